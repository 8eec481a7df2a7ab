// Applying a display style to a canvas font.
#include "client/ui/ApplyOptionsItemFont.h"

#include "platform/SystemColors.h"

namespace vqclient {

// Changes a copy of the canvas font, so fields that the style does not set, and the colour unless
// asked for, keep their values. The copy is written back only if it differs, which also decides
// the result.
bool ApplyOptionsItemFont(const TOptionsItem& item, vqplatform::TCanvas& canvas, bool alsoColor) {
    vqplatform::TFont font = canvas.Font;
    font.Name = item.GetFontName();
    font.Size = item.GetFontSize();
    const std::uint8_t style = item.GetFontStyle();
    font.Bold = (style & fsBold) != 0;
    font.Italic = (style & fsItalic) != 0;
    font.Underline = (style & fsUnderline) != 0;
    font.StrikeOut = (style & fsStrikeOut) != 0;
    if (alsoColor) font.Color = vqplatform::ColorFromRef(item.GetTextColor());
    if (font == canvas.Font) return false;
    canvas.Font = font;
    return true;
}

}  // namespace vqclient
