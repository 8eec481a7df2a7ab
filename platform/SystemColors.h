// Colours as the views store them, 0x00BBGGRR, and the fixed table of system
// colours (a colour with the top bit set names system colour n by its low
// byte), so every machine draws the same.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"

namespace vqplatform {

inline constexpr std::uint32_t kSystemColorFlag = 0x80000000u;
inline constexpr std::uint32_t clBtnFaceRef = kSystemColorFlag | 15;
inline constexpr std::uint32_t clWindowTextRef = kSystemColorFlag | 8;

// The colour of a system colour index; black outside the table.
TColor SystemColor(int index);
// A stored colour (0x00BBGGRR or a system colour) as a canvas colour.
TColor ColorFromRef(std::uint32_t ref);

}  // namespace vqplatform
