// The face table and the Qt font of a font description.
#include "platform/TFont.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/PlatformMath.h"

namespace vqplatform {
namespace {

// Turns a font description into a QFont. ToQFont takes the family from FontFamilyFor, which
// searches kFaces, and the size from FontPixelSize, then copies the style flags. The colour stays
// behind, since a QFont has none.
struct TFace {
    std::string_view Face;
    std::string_view Family;
};

// FontFamilyFor returns views into this table, which stay valid because they point at string
// literals.
constexpr TFace kFaces[] = {
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Verdana", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Fixedsys", "Liberation Mono"},
    {"Liberation Sans", "Liberation Sans"},
    {"DejaVu Sans", "DejaVu Sans"},
    {"STIX General", "STIXGeneral"},
};

bool SameFace(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 may have.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string_view FontFamilyFor(std::string_view face) {
    for (const TFace& f : kFaces)
        if (SameFace(f.Face, face)) return f.Family;
    return "Liberation Sans";
}

int FontPixelSize(const TFont& font) {
    if (font.Height > 0) return font.Height;
    // At 96 pixels per inch, 9 points give 9 * 96 / 72 = 12 pixels. A negative size counts by its
    // magnitude, and size 0 becomes 1 because Qt refuses a pixel size of 0.
    return std::max(1, MulDiv(std::abs(font.Size), 96, 72));
}

QFont ToQFont(const TFont& font) {
    QFont q(QString::fromLatin1(FontFamilyFor(font.Name).data(),
                                static_cast<qsizetype>(FontFamilyFor(font.Name).size())));
    q.setPixelSize(FontPixelSize(font));
    q.setBold(font.Bold);
    q.setItalic(font.Italic);
    q.setUnderline(font.Underline);
    q.setStrikeOut(font.StrikeOut);
    return q;
}

}  // namespace vqplatform
