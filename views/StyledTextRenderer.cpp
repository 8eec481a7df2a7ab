// Metrics, drawing and measuring of styled text.
#include "views/StyledTextRenderer.h"

#include <QPainter>

#include "base/Text.h"
#include "platform/FigurineCodec.h"

#include "platform/SystemColors.h"

namespace vqviews {

using vqchess::StyledTextStyles;
using vqchess::TextStyle;

// Turns text styles into fonts with measured metrics and uses them to measure and draw styled
// text. The metrics live in the shared style table: BuildStyleMetrics fills it, StyleMetrics adds
// a missing entry on demand, and a new base size frees and rebuilds it. Measuring and drawing both
// split the text with TStyledPieceWalk and take widths from the same TFontStyleMetrics, so the
// layout and the picture agree. Figurine text is split further into runs, each with the font of
// its face.
TFontStyleMetrics::TFontStyleMetrics(const vqplatform::TFont& font)
    : Font(font), Kind(vqplatform::FontKindOf(font.Name)), QtFont(vqplatform::FontOf(font)), Metrics(QtFont) {
    if (Kind == vqplatform::TFontKind::Diagram) {
        Cell = vqplatform::FontPixelSize(font);
        Height = Cell;
        Ascent = Cell;
        Descent = 0;
        BlankWidth = Cell;
    } else {
        Ascent = Metrics.ascent();
        Descent = Metrics.descent();
        Height = Ascent + Descent;
        BlankWidth = Metrics.horizontalAdvance(QLatin1Char(' '));
    }
    Ascent2 = Ascent;
    FirstChar = 32;
    CharCount = 224;
}

int TFontStyleMetrics::Width(std::string_view piece) const {
    // With a cell of 20, ten characters are 200 wide, whatever they are.
    if (Kind == vqplatform::TFontKind::Diagram) return Cell * static_cast<int>(piece.size());
    // The transparent hash lets the string_view be looked up without building a std::string.
    if (auto it = widths_.find(piece); it != widths_.end()) return it->second;
    // A full cache is emptied as a whole, which bounds its memory at the price of measuring the
    // words again.
    if (widths_.size() >= kWidthCacheLimit) widths_.clear();
    int width = 0;
    if (Kind == vqplatform::TFontKind::Figurine) {
        for (const vqplatform::TFigurineRun& run : vqplatform::FigurineRuns(piece))
            width += RunMetrics(run.Face).horizontalAdvance(run.Text);
    } else {
        width = Metrics.horizontalAdvance(vqplatform::FontText(Kind, piece));
    }
    widths_.emplace(piece, width);
    return width;
}

const QFontMetrics& TFontStyleMetrics::RunMetrics(vqplatform::TFigurineFace face) const {
    if (face == vqplatform::TFigurineFace::Plain) return Metrics;
    // The face is the index into three slots, so its value must stay below 3. Each slot is filled
    // on first use.
    auto& slot = runMetrics_[static_cast<std::size_t>(face)];
    if (!slot) slot = std::make_unique<QFontMetrics>(vqplatform::FigurineRunQFont(Font, face));
    return *slot;
}

QFont TFontStyleMetrics::RunFont(vqplatform::TFigurineFace face) const {
    return face == vqplatform::TFigurineFace::Plain ? QtFont : vqplatform::FigurineRunQFont(Font, face);
}

vqplatform::TFont StyleFont(int n) {
    const vqchess::THtextStyle& s = TextStyle(n);
    vqplatform::TFont f;
    f.Name = s.FontName;
    f.Size = s.Size;
    f.Bold = s.Flags & vqchess::fsBold;
    f.Italic = s.Flags & vqchess::fsItalic;
    f.Underline = s.Flags & vqchess::fsUnderline;
    f.StrikeOut = s.Flags & vqchess::fsStrikeOut;
    f.Color = vqplatform::ColorFromRef(s.Color);
    return f;
}

void BuildStyleMetrics() {
    for (int n = 1; n <= vqchess::kTextStyleCount; ++n) {
        vqchess::THtextStyle& s = StyledTextStyles[n];
        // Styles 1 to 7 follow the base size, while the later ones keep the size in their table
        // entry. It must be set before StyleFont reads it.
        if (n <= 7) s.Size = vqchess::StyleBaseSize;
        auto metrics = std::make_unique<TFontStyleMetrics>(StyleFont(n));
        if (n <= 6) {
            // Each of the first six styles overwrites the last, so the shared line height and
            // ascent end as those of style 6.
            vqchess::StyleLineHeight = metrics->Height;
            vqchess::StyleLineAscent = metrics->Ascent;
        }
        s.Metrics = std::move(metrics);
    }
    vqchess::StyleFontsBuilt = true;
}

void FreeStyleMetrics() {
    if (!vqchess::StyleFontsBuilt) return;
    // References handed out by StyleMetrics end here and must not be held across a change of size.
    for (int n = 1; n <= vqchess::kTextStyleCount; ++n) StyledTextStyles[n].Metrics.reset();
    vqchess::StyleFontsBuilt = false;
}

void SetStyledTextBaseSize(std::uint8_t size) {
    FreeStyleMetrics();
    vqchess::StyleBaseSize = size;
    vqchess::StyleBaseSize2 = size;
    // Provisional; the rebuild below replaces it with the measured height.
    vqchess::StyleLineHeight = size;
    BuildStyleMetrics();
}

const TFontStyleMetrics& StyleMetrics(int n) {
    vqchess::THtextStyle& s = TextStyle(n);
    if (!s.Metrics) s.Metrics = std::make_unique<TFontStyleMetrics>(StyleFont(n));
    // The cast holds because both this function and BuildStyleMetrics store a TFontStyleMetrics in
    // the entry.
    return static_cast<const TFontStyleMetrics&>(*s.Metrics);
}

void DrawStyledText(int x, int, std::string_view text, bool useOverrideColor, const vqplatform::TRect& rect,
                    vqplatform::TColor brushColor, vqplatform::TColor overrideColor,
                    vqplatform::TCanvas& canvas) {
    vqchess::TStyledPieceWalk walk(text);
    // The style is read once, so all pieces of the text share its metrics.
    const TFontStyleMetrics& m = StyleMetrics(walk.Style());
    canvas.Brush.Color = brushColor;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    auto* painterCanvas = dynamic_cast<vqplatform::TPainterCanvas*>(&canvas);
    vqchess::TStyledPiece piece;
    while (walk.Next(piece)) {
        // Set again for each piece, as the override colour and the figurine runs change the canvas
        // font.
        canvas.Font = m.Font;
        if (useOverrideColor) canvas.Font.Color = overrideColor;
        // Trimming the last piece keeps the background from being painted beyond the visible text.
        std::string_view chars = walk.AtEnd() ? vqbase::Trim(piece.Text, vqbase::Blanks::Spaces) : piece.Text;
        if (chars.empty()) continue;
        int width = m.Width(chars);
        QPainter* p = painterCanvas ? painterCanvas->Painter() : nullptr;
        if (m.Kind == vqplatform::TFontKind::Figurine) {
            // Runs of one face each, from the last one's end, on one baseline.
            if (p) {
                p->setCompositionMode(QPainter::CompositionMode_SourceOver);
                // QPainter's drawText leaves the background alone, so the piece's rectangle is
                // filled first.
                p->fillRect(x, rect.Top, width, m.Height, QColor::fromRgb(brushColor));
                p->setPen(QColor::fromRgb(canvas.Font.Color));
            }
            // Kept aside because giving the canvas a run's font below also replaces its colour.
            const vqplatform::TColor color = canvas.Font.Color;
            int runX = x;
            for (const vqplatform::TFigurineRun& run : vqplatform::FigurineRuns(chars)) {
                const QFontMetrics& rm = m.RunMetrics(run.Face);
                if (p) {
                    p->setFont(m.RunFont(run.Face));
                    p->drawText(runX, rect.Top + m.Ascent, run.Text);
                } else {
                    canvas.Font = run.Face == vqplatform::TFigurineFace::Plain
                                      ? m.Font
                                      : vqplatform::FigurineRunFont(m.Font, run.Face);
                    canvas.Font.Color = color;
                    // TextOut takes the top of the text, not the baseline. With a style ascent of
                    // 12 and a run ascent of 10 the run starts 2 pixels lower.
                    canvas.TextOut(runX, rect.Top + m.Ascent - rm.ascent(), run.Bytes);
                }
                // The same advances are summed in Width, so the last run ends where the next piece
                // starts.
                runX += rm.horizontalAdvance(run.Text);
            }
        } else if (p) {
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            p->fillRect(x, rect.Top, width, m.Height, QColor::fromRgb(brushColor));
            p->setFont(m.QtFont);
            p->setPen(QColor::fromRgb(canvas.Font.Color));
            p->drawText(x, rect.Top + m.Ascent, vqplatform::FontText(m.Kind, chars));
        } else {
            canvas.TextOut(x, rect.Top, chars);
        }
        x += width;
    }
}

void MeasureStyledText(vqplatform::TCanvas&, std::string_view text, int& width, std::uint8_t& gap) {
    width = 0;
    text = vqbase::TrimRight(text.substr(0, vqchess::kStyledTextLimit), vqbase::Blanks::Spaces);
    vqchess::TStyledPieceWalk walk(text);
    const TFontStyleMetrics& m = StyleMetrics(walk.Style());
    // The gap is one byte; a wider blank is held at 255 instead of wrapping round.
    gap = static_cast<std::uint8_t>(std::min(m.BlankWidth, 255));
    vqchess::TStyledPiece piece;
    while (walk.Next(piece))
        if (!piece.Text.empty()) width += m.Width(piece.Text);
}

}  // namespace vqviews
