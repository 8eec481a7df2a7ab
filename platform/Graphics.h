// Colours, rectangles and the pen and brush of a canvas, in the terms the
// views are written in: a colour is 0x00RRGGBB-like QRgb with full alpha, a
// rectangle is left, top and an exclusive right and bottom.
#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>

namespace vqplatform {

using TColor = QRgb;

constexpr TColor MakeColor(int r, int g, int b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r & 255) << 16) |
           (static_cast<std::uint32_t>(g & 255) << 8) | static_cast<std::uint32_t>(b & 255);
}
constexpr int RedOf(TColor c) {
    return static_cast<int>((c >> 16) & 255);
}
constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 255);
}
constexpr int BlueOf(TColor c) {
    return static_cast<int>(c & 255);
}

inline constexpr TColor clBlack = MakeColor(0, 0, 0);
inline constexpr TColor clMaroon = MakeColor(128, 0, 0);
inline constexpr TColor clGreen = MakeColor(0, 128, 0);
inline constexpr TColor clOlive = MakeColor(128, 128, 0);
inline constexpr TColor clNavy = MakeColor(0, 0, 128);
inline constexpr TColor clPurple = MakeColor(128, 0, 128);
inline constexpr TColor clTeal = MakeColor(0, 128, 128);
inline constexpr TColor clGray = MakeColor(128, 128, 128);
inline constexpr TColor clSilver = MakeColor(192, 192, 192);
inline constexpr TColor clRed = MakeColor(255, 0, 0);
inline constexpr TColor clLime = MakeColor(0, 255, 0);
inline constexpr TColor clYellow = MakeColor(255, 255, 0);
inline constexpr TColor clBlue = MakeColor(0, 0, 255);
inline constexpr TColor clFuchsia = MakeColor(255, 0, 255);
inline constexpr TColor clAqua = MakeColor(0, 255, 255);
inline constexpr TColor clWhite = MakeColor(255, 255, 255);

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    bool operator==(const TRect&) const = default;
};

constexpr TRect MakeRect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}
constexpr TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

enum class TPenStyle : std::uint8_t { psSolid, psDash, psDot, psClear };
// How the pen and the brush combine with what is there.
enum class TPenMode : std::uint8_t { pmCopy, pmXor, pmNot, pmNotXor };
// The hatched styles fill only their lines, in the brush colour.
enum class TBrushStyle : std::uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    TPenMode Mode = TPenMode::pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

}  // namespace vqplatform
