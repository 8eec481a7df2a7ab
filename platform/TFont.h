// Fonts as the views describe them (face name, size in points, style,
// colour) and their Qt form. The faces the program names map through a fixed
// table onto the Liberation fonts, which have the same metrics; any other
// face becomes Liberation Sans. Sizes are points at 96 pixels per inch.
#pragma once

#include <QFont>
#include <string>
#include <string_view>

#include "platform/Graphics.h"

namespace vqplatform {

struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TColor Color = clBlack;
    // The height in pixels in place of the size, when not 0.
    int Height = 0;

    bool operator==(const TFont&) const = default;
};

// The Liberation family that stands for a face (case ignored).
std::string_view FontFamilyFor(std::string_view face);
int FontPixelSize(const TFont& font);
QFont ToQFont(const TFont& font);

}  // namespace vqplatform
