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

// Draws a push button by hand and turns mouse, key and focus events into its looks and clicks. The
// input handlers keep held_ and Pressed, ask for a repaint and lead to Click, which shows help,
// closes the window or calls OnClick. PaintOn builds the face from those flags, the tiled
// background kept in work_ and the glyph object, which draws picture and caption. Choosing a kind
// fills the public fields Default, Cancel and ModalResult from a table, and Kind later checks that
// they still match it.
struct TKindInfo {
    bool Default;
    bool Cancel;
    int ModalResult;
    const char* Glyph;
};

// Indexed by TBitBtnKind, so the rows must keep the order of that enumeration: row 2 is bkCancel,
// with Cancel set and modal result 2.
constexpr TKindInfo kKinds[] = {
    {false, false, 0, ""},          {true, false, 1, "MBBOK"},     {false, true, 2, "MBBCANCEL"},
    {false, false, 0, "MBBHELP"},   {true, false, 6, "MBBYES"},    {false, true, 7, "MBBNO"},
    {false, false, 0, "MBBCLOSE"},  {false, false, 3, "MBBABORT"}, {false, false, 4, "MBBRETRY"},
    {false, false, 5, "MBBIGNORE"}, {false, false, 8, "MBBALL"},
};

// The stock pictures, loaded on first use.
const TBitmap& StockGlyph(TBitBtnKind kind) {
    static std::array<TBitmap, 11> glyphs;
    static std::array<bool, 11> loaded{};
    const auto i = static_cast<std::size_t>(kind);
    // A flag of its own marks the slot, so a picture that loads empty is not requested again.
    if (!loaded[i]) {
        glyphs[i] = Resources().LoadBitmap(kKinds[i].Glyph);
        loaded[i] = true;
    }
    return glyphs[i];
}

}  // namespace

TMyBitBtn::TMyBitBtn() {
    Font.Name = "MS Sans Serif";
    Font.Size = 8;
    Widget()->setFocusPolicy(Qt::StrongFocus);
    glyph_.OnChange = [this] { Invalidate(); };
}

TBitBtnEnabled& TBitBtnEnabled::operator=(bool on) {
    on_ = on;
    owner_.Widget()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    return *this;
}

TBitBtnKind TMyBitBtn::Kind() {
    if (kind_ != bkCustom) {
        const TKindInfo& k = kKinds[kind_];
        // The fields are public and can change without notice, so the kind is checked when it is
        // asked for. After SetKind(bkOK), setting ModalResult to 5 makes this return bkCustom, and
        // from then on it stays bkCustom even if 1 is put back.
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
        glyph_.SetPicture(StockGlyph(kind));
        glyph_.SetNumGlyphs(2);
        // Clears the mark of an earlier SetGlyph, without which Kind would at once fall back to
        // bkCustom.
        glyphReplaced_ = false;
    }
    kind_ = kind;
    Invalidate();
}

void TMyBitBtn::SetGlyph(const TBitmap& glyph) {
    glyph_.SetPicture(glyph);
    glyphReplaced_ = true;
    Invalidate();
}

void TMyBitBtn::SetNumGlyphs(int count) {
    glyph_.SetNumGlyphs(count);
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
            // A missing property converts to 0, so the search goes on to the dialog's own field
            // and then to the next parent.
            int context = p->property("HelpContext").toInt();
            if (auto* dialog = dynamic_cast<TModalDialog*>(p); dialog != nullptr && context == 0)
                context = dialog->HelpContext;
            if (context != 0) {
                ShowHelp(context);
                return;
            }
        }
    }
    // A button that is its own window has no form to close and goes on to OnClick.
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
    // SetActiveDefault returns early when its state is unchanged, as it can be on a Default
    // button, so the focus rectangle needs this repaint.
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
    // held_ stays set while the mouse is outside, so only the look changes and coming back presses
    // the button again.
    Pressed = inside;
    Invalidate();
}

void TMyBitBtn::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (button != TMouseButton::mbLeft || !held_) return;
    // The state is reset before Click, so OnClick runs with the button already released.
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
    // A release counts only after a press seen here, so Space pressed before the focus arrived
    // does not click.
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
    // Tiles start at the top left and may overhang: a width of 100 with a tile 32 wide draws at 0,
    // 32, 64 and 96.
    for (int x = 0; x < work_.Width(); x += background_.Width())
        for (int y = 0; y < work_.Height(); y += background_.Height()) work_.Canvas().Draw(x, y, background_);
    tiled_ = true;
}

QImage TMyBitBtn::StateImage(TButtonState state) const {
    return glyph_.StateImage(state);
}

void TMyBitBtn::PaintOn(TCanvas& canvas) {
    // Resized only clears tiled_, so the background is rebuilt at the next paint.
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
    // With a background, pressed and raised faces differ in the order of these two colours: shadow
    // at the top left looks sunken. The second frame works on its own copy, so r ends the same
    // with one frame or two.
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
    // Replaces whatever the branches above left in r: a default button of 75 by 25 lays out its
    // content in {1, 1, 74, 24}, pressed or not.
    if (activeDefault_) r = TRect{1, 1, Width() - 1, Height() - 1};
    canvas.Font = Font;
    QRect client(r.Left, r.Top, r.Width(), r.Height());
    // Picture and caption move one pixel right and down with the press.
    if (Pressed) client.translate(1, 1);
    glyph_.Render(canvas, client, QPoint(0, 0), Caption, layout_, margin_, spacing_, state, false,
                  captionStyle_);
    if (activeDefault_ && focus_ && !noFocus_) {
        canvas.Pen = TPen{clBlack, 1, TPenStyle::psDot};
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle(TRect{4, 4, Width() - 4, Height() - 4});
    }
    // Puts back the default pen and brush, so the dotted pen and clear brush do not carry over to
    // later drawing on this canvas.
    canvas.Pen = TPen{};
    canvas.Brush = TBrush{};
}

}  // namespace vqviews
