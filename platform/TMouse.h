// Mouse buttons and the shift state that comes with mouse and key events.
#pragma once

#include <Qt>
#include <cstdint>

namespace vqplatform {

enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// False for buttons other than the three.
bool MouseButtonOf(Qt::MouseButton button, TMouseButton& out);

}  // namespace vqplatform
