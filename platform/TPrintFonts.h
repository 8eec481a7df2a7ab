// Fonts at printer resolution. A printer font is a face name, a size in
// points, a charset byte (kept, not used), a style and a colour; its pixel
// height at a resolution is MulDiv(size, dpi, 72). The faces the program
// names are drawn with pinned files registered after a SHA-256 check
// ("Courier New", "Arial", "Times New Roman" as Liberation Mono, Sans and
// Serif); bytes reach Qt only through the codec chosen by the face name:
// "VQ Chess" draws its piece codes 162-167 as the chess figurines of DejaVu
// Sans, its annotation signs (one or two characters a byte) from DejaVu Sans
// or, for those DejaVu Sans lacks, from STIX General at 5/4 of the size
// (not pinned: the system's), and everything else as Windows-1251 in
// Liberation Sans; every other face is Windows-1251.
//
// "KVDiagram", the diagram face, draws every byte as one square cell as wide
// and high as the font's pixel height: "?" an empty light square, "@" an
// empty dark square (filled grey), 0x21-0x38 the pieces (type, colour and
// square colour from the code) as DejaVu Sans chess glyphs centred in their
// cells, the largest glyph 85 percent of the cell; any other byte an empty
// light square.
//
// A byte's width is its glyph's advance at the pixel size rounded to whole
// pixels (no kerning, no hinting) and a text's width is the sum; text is
// drawn as glyph runs at exactly those advances, so drawn equals measured.
#pragma once

#include <QPainter>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Graphics.h"

namespace vqplatform {

enum TPrintFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TPrintFont {
    std::string Name = "Courier New";
    int Size = 10;
    std::uint8_t CharSet = 1;
    std::uint8_t Style = 0;  // TPrintFontStyle bits
    TColor Color = clBlack;

    bool operator==(const TPrintFont&) const = default;
};

// Registers the pinned font files once per process. Returns the files that
// were missing or whose checksum differed (those faces fall back to what the
// system finds under the family name); empty when all were registered.
const std::vector<std::string>& RegisterPrintFonts();

// The pixel height of a font at a resolution (at least 1).
int PrintFontPixelHeight(const TPrintFont& font, int dpi);

// The face's physical font families of a byte, for tests and checks.
std::string PrintFamilyOf(std::string_view face, std::uint8_t byte);
// The character a byte of a face stands for.
char16_t PrintCharOf(std::string_view face, std::uint8_t byte);

// Byte widths and glyphs of fonts, cached per face, style and pixel size.
// Not thread-safe: one per thread (the window thread has PrintMetrics()).
class TPrintFontCache {
public:
    TPrintFontCache();
    ~TPrintFontCache();
    TPrintFontCache(const TPrintFontCache&) = delete;
    TPrintFontCache& operator=(const TPrintFontCache&) = delete;

    int CharWidth(const TPrintFont& font, int dpi, std::uint8_t byte);
    int TextWidth(const TPrintFont& font, int dpi, std::string_view text);
    // The distance from the top of a text line to its baseline.
    int Ascent(const TPrintFont& font, int dpi);
    // The space the font leaves above its glyphs between lines.
    int ExternalLeading(const TPrintFont& font, int dpi);
    // Draws the text with its top-left corner at (x, y) in the font's
    // colour, one glyph run per physical font.
    void Draw(QPainter& painter, int x, int y, const TPrintFont& font, int dpi, std::string_view text);

private:
    struct TFace;
    TFace& FaceOf(const TPrintFont& font, int dpi);
    static void BuildDiagramFace(TFace& face, const TPrintFont& font, int px);
    // A sign of the figurine face from the font that holds it; false when
    // the byte is no sign or that font lacks one of its glyphs.
    static bool SetSign(TFace& face, std::uint8_t byte);
    static void DrawDiagram(QPainter& painter, int x, int y, const TFace& face, std::string_view text);

    std::vector<TFace*> faces_;
    TFace* last_ = nullptr;
};

TPrintFontCache& PrintMetrics();

// The diagram face's colour of dark squares.
inline constexpr TColor kDiagramDarkSquare = MakeColor(168, 168, 168);
// The chess character a diagram byte shows (0 for an empty square) and
// whether its square is dark.
char16_t DiagramPieceOf(std::uint8_t byte);
bool DiagramDarkSquare(std::uint8_t byte);

}  // namespace vqplatform
