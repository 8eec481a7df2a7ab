// The skin button.
#include "views/TMyBitBtn.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/SystemColors.h"
#include "platform/TCustomPanel.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"

namespace vqviews {

using namespace vqplatform;

namespace {

struct TKindInfo {
    bool Default;
    bool Cancel;
    int ModalResult;
    const char* Glyph;
};

constexpr TKindInfo kKinds[] = {
    {false, false, 0, ""},          {true, false, 1, "MBBOK"},     {false, true, 2, "MBBCANCEL"},
    {false, false, 0, "MBBHELP"},   {true, false, 6, "MBBYES"},    {false, true, 7, "MBBNO"},
    {false, false, 0, "MBBCLOSE"},  {false, false, 3, "MBBABORT"}, {false, false, 4, "MBBRETRY"},
    {false, false, 5, "MBBIGNORE"}, {false, false, 8, "MBBALL"},
};

constexpr TColor kGlyphTransparent = MakeColor(128, 128, 0);

// The stock pictures, loaded on first use.
const TBitmap& StockGlyph(TBitBtnKind kind) {
    static std::array<TBitmap, 11> glyphs;
    static std::array<bool, 11> loaded{};
    const auto i = static_cast<std::size_t>(kind);
    if (!loaded[i]) {
        glyphs[i] = Resources().LoadBitmap(kKinds[i].Glyph);
        loaded[i] = true;
    }
    return glyphs[i];
}

// A caption as drawn: "&" marks the next letter as the button's access key and is not shown; "&&" shows
// one "&".
std::string ShownCaption(std::string_view caption) {
    std::string shown;
    shown.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && ++i == caption.size()) break;
        shown += caption[i];
    }
    return shown;
}

}  // namespace

TMyBitBtn::TMyBitBtn() {
    Font.Name = "MS Sans Serif";
    Font.Size = 8;
    Widget()->setFocusPolicy(Qt::StrongFocus);
}

TBitBtnKind TMyBitBtn::Kind() {
    if (kind_ != bkCustom) {
        const TKindInfo& k = kKinds[kind_];
        if (Default != k.Default || Cancel != k.Cancel || ModalResult != k.ModalResult || glyphReplaced_)
            kind_ = bkCustom;
    }
    return kind_;
}

void TMyBitBtn::SetKind(TBitBtnKind kind) {
    if (kind == kind_) return;
    if (kind != bkCustom) {
        const TKindInfo& k = kKinds[kind];
        Default = k.Default;
        Cancel = k.Cancel;
        ModalResult = k.ModalResult;
        glyph_ = StockGlyph(kind);
        numGlyphs_ = 2;
        glyphReplaced_ = false;
    }
    kind_ = kind;
    Invalidate();
}

void TMyBitBtn::SetGlyph(const TBitmap& glyph) {
    glyph_ = glyph;
    // A strip of square images counts its images (more than 4: one).
    if (glyph_.Height() > 0 && glyph_.Width() % glyph_.Height() == 0) {
        const int count = glyph_.Width() / glyph_.Height();
        numGlyphs_ = count > 4 ? 1 : std::max(count, 1);
    }
    glyphReplaced_ = true;
    Invalidate();
}

void TMyBitBtn::SetNumGlyphs(int count) {
    count = std::min(count, 4);
    if (count <= 0 || count == numGlyphs_) return;
    numGlyphs_ = count;
    Invalidate();
}

void TMyBitBtn::SetMargin(int margin) {
    if (margin < -1 || margin == margin_) return;
    margin_ = margin;
    Invalidate();
}

void TMyBitBtn::SetSpacing(int spacing) {
    if (spacing == spacing_) return;
    spacing_ = spacing;
    Invalidate();
}

void TMyBitBtn::SetLayout(TButtonLayout layout) {
    if (layout == layout_) return;
    layout_ = layout;
    Invalidate();
}

void TMyBitBtn::SetStyle(TButtonStyle style) {
    if (style == style_) return;
    style_ = style;
    Invalidate();
}

void TMyBitBtn::SetCaption3dStyle(T3DStyle_ style) {
    captionStyle_ = style;
    Invalidate();
}

void TMyBitBtn::SetSingleFrame(bool on) {
    singleFrame_ = on;
    Invalidate();
}

void TMyBitBtn::SetDoNotDrawFocus(bool on) {
    noFocus_ = on;
    Invalidate();
}

void TMyBitBtn::SetBackGround(const TBitmap& tile) {
    background_ = tile;
    Tile();
    Invalidate();
}

void TMyBitBtn::SetActiveDefault(bool on) {
    if (on == activeDefault_) return;
    activeDefault_ = on;
    Invalidate();
}

void TMyBitBtn::Click() {
    QWidget* w = Widget();
    if (kind_ == bkHelp && w != nullptr) {
        for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
            int context = p->property("HelpContext").toInt();
            if (auto* dialog = dynamic_cast<TModalDialog*>(p); dialog != nullptr && context == 0)
                context = dialog->HelpContext;
            if (context != 0) {
                ShowHelp(context);
                return;
            }
        }
    }
    if (kind_ == bkClose && w != nullptr && w->window() != w) {
        w->window()->close();
        return;
    }
    if (OnClick) OnClick();
}

void TMyBitBtn::FocusChanged(bool on) {
    if (on == focus_) return;
    focus_ = on;
    SetActiveDefault(on || Default);
    Invalidate();
}

void TMyBitBtn::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft || !Enabled) return;
    held_ = true;
    Pressed = true;
    Invalidate();
}

void TMyBitBtn::MouseMove(TShiftState, int x, int y) {
    if (!held_) return;
    const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    if (inside == Pressed) return;
    Pressed = inside;
    Invalidate();
}

void TMyBitBtn::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (button != TMouseButton::mbLeft || !held_) return;
    held_ = false;
    Pressed = false;
    Invalidate();
    if (x >= 0 && y >= 0 && x < Width() && y < Height()) Click();
}

bool TMyBitBtn::KeyDown(int key, TShiftState) {
    if (!Enabled) return false;
    if (key == Qt::Key_Space) {
        held_ = true;
        if (!Pressed) {
            Pressed = true;
            Invalidate();
        }
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Click();
        return true;
    }
    return false;
}

bool TMyBitBtn::KeyUp(int key, TShiftState) {
    if (key != Qt::Key_Space || !held_) return false;
    held_ = false;
    Pressed = false;
    Invalidate();
    Click();
    return true;
}

void TMyBitBtn::Tile() {
    work_ = TBitmap(std::max(Width(), 1), std::max(Height(), 1));
    tiled_ = false;
    if (background_.Empty()) return;
    for (int x = 0; x < work_.Width(); x += background_.Width())
        for (int y = 0; y < work_.Height(); y += background_.Height()) work_.Canvas().Draw(x, y, background_);
    tiled_ = true;
}

QImage TMyBitBtn::StateImage(TButtonState state) const {
    if (glyph_.Empty() || numGlyphs_ < 1) return {};
    if (state == bsDown && numGlyphs_ < 3) state = bsUp;
    const int w = glyph_.Width() / numGlyphs_;
    const int h = glyph_.Height();
    if (w == 0 || h == 0) return {};
    const int source = state < numGlyphs_ ? state : 0;
    const QImage strip = glyph_.Image().convertToFormat(QImage::Format_ARGB32);
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(kGlyphTransparent);
    const auto at = [&](int x, int y) { return strip.pixel(source * w + x, y) | 0xFF000000u; };
    if (state == bsDisabled && numGlyphs_ == 1) {
        // Embossed: the black pixels in highlight one pixel down and right,
        // then in shadow in place.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == clBlack && x + 1 < w && y + 1 < h) out.setPixel(x + 1, y + 1, clBtnHighlight);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == clBlack) out.setPixel(x, y, clBtnShadow);
        return out;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = at(x, y);
            if (p == kGlyphTransparent) continue;
            if (state == bsDisabled) {
                if (p == clWhite)
                    out.setPixel(x, y, clBtnHighlight);
                else if (p == clGray)
                    out.setPixel(x, y, clBtnShadow);
                else
                    out.setPixel(x, y, p);
            } else {
                out.setPixel(x, y, p);
            }
        }
    return out;
}

void TMyBitBtn::PaintCaption(TCanvas& canvas, const QRect& bounds, TButtonState state) {
    const std::string caption = ShownCaption(Caption);
    if (caption.empty()) return;
    canvas.Brush.Style = TBrushStyle::bsClear;
    const TColor color = canvas.Font.Color;
    if (state == bsDisabled) {
        canvas.Font.Color = clBtnHighlight;
        canvas.TextOut(bounds.left() + 1, bounds.top() + 1, caption);
        canvas.Font.Color = clBtnShadow;
        canvas.TextOut(bounds.left(), bounds.top(), caption);
        canvas.Font.Color = color;
        return;
    }
    if (captionStyle_ != Normal) {
        const bool resit = captionStyle_ == Resit;
        canvas.Font.Color = resit ? clBtnHighlight : clBtnShadow;
        canvas.TextOut(bounds.left() + 1, bounds.top() + 1, caption);
        canvas.Font.Color = resit ? clBtnShadow : clBtnHighlight;
        canvas.TextOut(bounds.left() - 1, bounds.top() - 1, caption);
        canvas.Font.Color = color;
    }
    const int tw = canvas.TextWidth(caption);
    const int th = canvas.TextHeight(caption);
    canvas.TextOut(bounds.left() + (bounds.width() - tw) / 2, bounds.top() + (bounds.height() - th) / 2,
                   caption);
}

void TMyBitBtn::PaintOn(TCanvas& canvas) {
    if (!tiled_ || work_.Width() < Width() || work_.Height() < Height()) Tile();
    const bool hasBackground = !background_.Empty();
    const TButtonState state = !Enabled ? bsDisabled : Pressed ? bsDown : bsUp;
    TRect r{0, 0, Width(), Height()};
    canvas.Pen = TPen{};
    if (activeDefault_ || focus_) {
        canvas.Pen.Color = clBlack;
        canvas.Brush.Style = TBrushStyle::bsClear;
        if (hasBackground) canvas.Draw(0, 0, work_);
        canvas.Rectangle(r);
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    const auto frames = [&](TColor topLeft, TColor bottomRight) {
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Draw(1, 1, work_);
        TRect inner = r;
        Frame3D(canvas, inner, topLeft, bottomRight, 1);
        if (!singleFrame_) {
            TRect second{inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1};
            Frame3D(canvas, second, topLeft, bottomRight, 1);
        }
        r = inner;
    };
    if (Pressed) {
        if (!hasBackground) {
            canvas.Pen = TPen{clBtnShadow, 1};
            canvas.Brush = TBrush{clBtnFace, TBrushStyle::bsSolid};
            canvas.Rectangle(r);
        } else {
            frames(clBtnShadow, clBtnHighlight);
        }
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    } else if (!hasBackground) {
        // The system push button: a raised two-pixel frame around the face.
        Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
        Frame3D(canvas, r, clBtnFace, clBtnShadow, 1);
        canvas.Brush = TBrush{clBtnFace, TBrushStyle::bsSolid};
        canvas.FillRect(r);
    } else {
        frames(clBtnHighlight, clBtnShadow);
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    if (activeDefault_) r = TRect{1, 1, Width() - 1, Height() - 1};
    canvas.Font = Font;
    QRect client(r.Left, r.Top, r.Width(), r.Height());
    if (Pressed) client.translate(1, 1);
    const QImage picture = StateImage(state);
    const std::string caption = ShownCaption(Caption);
    const QSize text =
        caption.empty() ? QSize(0, 0) : QSize(canvas.TextWidth(caption), canvas.TextHeight(caption));
    const TGlyphPlacement place =
        ComputeLayout(client, QPoint(0, 0), picture.isNull() ? QSize(0, 0) : picture.size(), text, layout_,
                      margin_, spacing_);
    if (!picture.isNull()) {
        TBitmap image(picture);
        image.Transparent = true;
        image.TransparentColor = kGlyphTransparent;
        canvas.Draw(place.Picture.x(), place.Picture.y(), image);
    }
    PaintCaption(canvas, place.Text, state);
    if (activeDefault_ && focus_ && !noFocus_) {
        canvas.Pen = TPen{clBlack, 1, TPenStyle::psDot};
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle(TRect{4, 4, Width() - 4, Height() - 4});
    }
    canvas.Pen = TPen{};
    canvas.Brush = TBrush{};
}

}  // namespace vqviews
