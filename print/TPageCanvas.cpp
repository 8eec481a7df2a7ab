// Measuring and recording page calls.
#include "print/TPageCanvas.h"

#include "platform/PlatformMath.h"

namespace vqprint {

using vqplatform::TBrushStyle;
using vqplatform::TRect;

// Measures text for layout and records drawing calls as items on a page. The base metric adds up
// single character widths, while the glyph metric passes each question to the platform's print
// metrics. The canvas keeps a current font, pen and brush, each with a flag telling whether the
// page already has it. Setters change only this state and clear the flag; a drawing call first
// emits the state it needs, then its own item, so the items must be replayed in order.
int TTextMetric::TextWidth(const TPrintFont& font, int dpi, std::string_view text) {
    int w = 0;
    for (char c : text) w += CharWidth(font, dpi, static_cast<std::uint8_t>(c));
    return w;
}

int TTextMetric::FontHeight(const TPrintFont& font, int dpi) {
    return vqplatform::PrintFontPixelHeight(font, dpi);
}

int TTextMetric::ExternalLeading(const TPrintFont&, int) {
    return 0;
}

int TGlyphMetric::ExternalLeading(const TPrintFont& font, int dpi) {
    return vqplatform::PrintMetrics().ExternalLeading(font, dpi);
}

int TGlyphMetric::CharWidth(const TPrintFont& font, int dpi, std::uint8_t byte) {
    return vqplatform::PrintMetrics().CharWidth(font, dpi, byte);
}

int TGlyphMetric::TextWidth(const TPrintFont& font, int dpi, std::string_view text) {
    return vqplatform::PrintMetrics().TextWidth(font, dpi, text);
}

// The metric is built on the first call and shared by all callers, who must not delete it.
TTextMetric& GlyphMetric() {
    static TGlyphMetric metric;
    return metric;
}

// A new page knows no font, pen or brush, so all three count as unsent and are emitted again at
// first use, even if unchanged. With a null page the drawing calls record nothing.
void TPageCanvas::Attach(TPageRecord* page) {
    page_ = page;
    fontSent_ = penSent_ = brushSent_ = false;
}

// The assignment is counted even when the font is the same, but only a real change makes it due
// for sending again.
void TPageCanvas::SetFont(const TPrintFont& font) {
    ++assignments_;
    if (font == font_) return;
    font_ = font;
    fontSent_ = false;
}

void TPageCanvas::SetFontName(std::string_view name) {
    ++assignments_;
    if (font_.Name == name) return;
    font_.Name = std::string(name);
    fontSent_ = false;
}

void TPageCanvas::SetFontSize(int size) {
    ++assignments_;
    if (font_.Size == size) return;
    font_.Size = size;
    fontSent_ = false;
}

void TPageCanvas::SetFontCharSet(std::uint8_t charset) {
    ++assignments_;
    if (font_.CharSet == charset) return;
    font_.CharSet = charset;
    fontSent_ = false;
}

void TPageCanvas::SetFontStyle(std::uint8_t style) {
    ++assignments_;
    if (font_.Style == style) return;
    font_.Style = style;
    fontSent_ = false;
}

void TPageCanvas::SetFontColor(vqplatform::TColor color) {
    ++assignments_;
    if (font_.Color == color) return;
    font_.Color = color;
    fontSent_ = false;
}

// Unlike the font setters this does not compare, so setting an equal pen still emits a new pen
// item before the next line.
void TPageCanvas::SetPen(const vqplatform::TPen& pen) {
    ++assignments_;
    pen_ = pen;
    penSent_ = false;
}

void TPageCanvas::SetBrush(const vqplatform::TBrush& brush) {
    ++assignments_;
    brush_ = brush;
    brushSent_ = false;
}

void TPageCanvas::SetBrushColor(vqplatform::TColor color) {
    ++assignments_;
    if (brush_.Color == color) return;
    brush_.Color = color;
    brushSent_ = false;
}

// Uses the page without a check; callers must have made sure one is attached.
void TPageCanvas::Emit(TPageItem item) {
    page_->Items.push_back(std::move(item));
}

// Sending late merges changes: setting name, size and style before one TextOut yields a single
// font item.
void TPageCanvas::UseFont() {
    if (fontSent_) return;
    TPageItem it;
    it.Op = TPageOp::Font;
    it.A = font_.Size;
    it.CharSet = font_.CharSet;
    it.Style = font_.Style;
    it.Color = font_.Color;
    it.Text = font_.Name;
    Emit(std::move(it));
    fontSent_ = true;
}

void TPageCanvas::UsePen() {
    if (penSent_) return;
    TPageItem it;
    it.Op = TPageOp::Pen;
    it.Color = pen_.Color;
    it.A = pen_.Width;
    it.Style = static_cast<std::uint8_t>(pen_.Style);
    Emit(std::move(it));
    penSent_ = true;
}

void TPageCanvas::UseBrush() {
    if (brushSent_) return;
    TPageItem it;
    it.Op = TPageOp::Brush;
    it.Color = brush_.Color;
    it.Style = static_cast<std::uint8_t>(brush_.Style);
    Emit(std::move(it));
    brushSent_ = true;
}

// Empty text returns before the font and brush are sent, so it leaves no items at all.
void TPageCanvas::TextOut(int x, int y, std::string_view text) {
    if (!page_ || text.empty()) return;
    UseFont();
    UseBrush();
    TPageItem it;
    it.Op = TPageOp::Text;
    it.A = x;
    it.B = y;
    it.Text = std::string(text);
    Emit(std::move(it));
}

void TPageCanvas::LineTo(int x, int y) {
    if (page_) {
        UsePen();
        Emit(TPageItem{TPageOp::Line, penX_, penY_, x, y, 0, 0, 0, {}});
    }
    // The position moves even without a page, so the next line starts where this one ended.
    penX_ = x;
    penY_ = y;
}

void TPageCanvas::Rectangle(const TRect& r) {
    if (!page_) return;
    UsePen();
    UseBrush();
    Emit(TPageItem{TPageOp::Rectangle, r.Left, r.Top, r.Right, r.Bottom, 0, 0, 0, {}});
}

void TPageCanvas::FillRect(const TRect& r) {
    if (!page_) return;
    UseBrush();
    Emit(TPageItem{TPageOp::Fill, r.Left, r.Top, r.Right, r.Bottom, 0, 0, 0, {}});
}

// Clipping has no sent flag: each call adds an item, and it holds in the record until a later clip
// item or ClearClip.
void TPageCanvas::SetClip(const TRect& r) {
    if (!page_) return;
    Emit(TPageItem{TPageOp::Clip, r.Left, r.Top, r.Right, r.Bottom, 0, 0, 0, {}});
}

void TPageCanvas::ClearClip() {
    if (!page_) return;
    Emit(TPageItem{TPageOp::NoClip, 0, 0, 0, 0, 0, 0, 0, {}});
}

}  // namespace vqprint
