// The renderer of styled text: the font metrics of the eleven text styles
// (built once, rebuilt when the base size changes) and the routines that
// draw and measure a styled text on a canvas.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "chess/TextStyles.h"
#include "platform/ChessFonts.h"
#include "platform/FigurineCodec.h"
#include "platform/TCanvas.h"

namespace vqviews {

// The metrics of a style with the font they were read from, so measuring
// makes no font. The diagram font is a square of the pixel size per
// character.
struct TFontStyleMetrics : vqchess::TStyleMetrics {
    explicit TFontStyleMetrics(const vqplatform::TFont& font);
    vqplatform::TFont Font;
    vqplatform::TFontKind Kind;
    QFont QtFont;
    QFontMetrics Metrics;
    int BlankWidth = 0;
    int Cell = 0;

    // The width of a piece, remembered (game text repeats its words).
    int Width(std::string_view piece) const;
    // The metrics and the Qt font of a figurine run's face.
    const QFontMetrics& RunMetrics(vqplatform::TFigurineFace face) const;
    QFont RunFont(vqplatform::TFigurineFace face) const;

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    static constexpr std::size_t kWidthCacheLimit = 8192;
    mutable std::unordered_map<std::string, int, THash, std::equal_to<>> widths_;
    mutable std::array<std::unique_ptr<QFontMetrics>, 3> runMetrics_;
};

// The font of style n (1..11, others style 1), text colour included.
vqplatform::TFont StyleFont(int n);

void BuildStyleMetrics();
void FreeStyleMetrics();
// Sets both base sizes, rebuilds the metrics (styles 1-7 take the size) and
// the line height and ascent (style 6's).
void SetStyledTextBaseSize(std::uint8_t size);
// The metrics of style n (built when missing).
const TFontStyleMetrics& StyleMetrics(int n);

// Draws the pieces from x on, the text's top at rect.Top; y is not used.
// Throws EChessInvalid at a switch byte 255 after drawing the pieces before
// it.
void DrawStyledText(int x, int y, std::string_view text, bool useOverrideColor, const vqplatform::TRect& rect,
                    vqplatform::TColor brushColor, vqplatform::TColor overrideColor,
                    vqplatform::TCanvas& canvas);
// The width of the text without its trailing blanks, and the width of one
// blank of its style. Throws EChessInvalid at a switch byte 255.
void MeasureStyledText(vqplatform::TCanvas& canvas, std::string_view text, int& width, std::uint8_t& gap);

}  // namespace vqviews
