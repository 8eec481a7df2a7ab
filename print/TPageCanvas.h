// The canvas a page is drawn on while it is laid out: it measures text with
// a text metric and records every drawing call into the page being recorded
// (or into nothing, for a scratch canvas that only measures). Font, pen and
// brush records are written only when a drawing call needs a changed one.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Graphics.h"
#include "platform/TPrintFonts.h"
#include "print/TPageRecord.h"

namespace vqprint {

using vqplatform::TPrintFont;

// Text widths and heights at printer resolution. The real one measures the
// pinned fonts' glyph advances; tests give fixed widths.
class TTextMetric {
public:
    virtual ~TTextMetric() = default;
    virtual int CharWidth(const TPrintFont& font, int dpi, std::uint8_t byte) = 0;
    virtual int TextWidth(const TPrintFont& font, int dpi, std::string_view text);
    // The font's pixel height: MulDiv(size, dpi, 72).
    virtual int FontHeight(const TPrintFont& font, int dpi);
    // The font's external leading in pixels (0 here).
    virtual int ExternalLeading(const TPrintFont& font, int dpi);
};

class TGlyphMetric : public TTextMetric {
public:
    int CharWidth(const TPrintFont& font, int dpi, std::uint8_t byte) override;
    int TextWidth(const TPrintFont& font, int dpi, std::string_view text) override;
    int ExternalLeading(const TPrintFont& font, int dpi) override;
};

// The process's glyph metric.
TTextMetric& GlyphMetric();

class TPageCanvas {
public:
    TPageCanvas(TTextMetric& metric, int dpiY) : metric_(&metric), dpi_(dpiY) {}

    // The page the calls go to; null records nothing.
    void Attach(TPageRecord* page);
    TPageRecord* Page() const { return page_; }
    int Dpi() const { return dpi_; }
    void SetDpi(int dpiY) { dpi_ = dpiY; }
    TTextMetric& Metric() const { return *metric_; }

    const TPrintFont& Font() const { return font_; }
    void SetFont(const TPrintFont& font);
    void SetFontName(std::string_view name);
    void SetFontSize(int size);
    void SetFontCharSet(std::uint8_t charset);
    void SetFontStyle(std::uint8_t style);
    void SetFontColor(vqplatform::TColor color);
    const vqplatform::TPen& Pen() const { return pen_; }
    void SetPen(const vqplatform::TPen& pen);
    const vqplatform::TBrush& Brush() const { return brush_; }
    void SetBrush(const vqplatform::TBrush& brush);
    void SetBrushColor(vqplatform::TColor color);
    // How many setter calls were made (values changed or not).
    int Assignments() const { return assignments_; }

    int TextWidth(std::string_view text) const { return metric_->TextWidth(font_, dpi_, text); }
    int CharWidth(std::uint8_t byte) const { return metric_->CharWidth(font_, dpi_, byte); }
    int FontHeight() const { return metric_->FontHeight(font_, dpi_); }

    void TextOut(int x, int y, std::string_view text);
    void MoveTo(int x, int y) {
        penX_ = x;
        penY_ = y;
    }
    void LineTo(int x, int y);
    void Rectangle(const vqplatform::TRect& rect);
    void FillRect(const vqplatform::TRect& rect);
    void SetClip(const vqplatform::TRect& rect);
    void ClearClip();

private:
    void UseFont();
    void UsePen();
    void UseBrush();
    void Emit(TPageItem item);

    TTextMetric* metric_;
    int dpi_;
    TPageRecord* page_ = nullptr;
    TPrintFont font_;
    vqplatform::TPen pen_;
    vqplatform::TBrush brush_{vqplatform::clWhite, vqplatform::TBrushStyle::bsClear};
    bool fontSent_ = false, penSent_ = false, brushSent_ = false;
    int penX_ = 0, penY_ = 0;
    int assignments_ = 0;
};

}  // namespace vqprint
