// The skin button of the course forms: an owner-drawn push button with an
// optional picture strip, a tiled background bitmap as its face, a single or
// double 3-D frame and a caption drawn flat, recessed or raised. It keeps the
// bit button's kinds (default, cancel, modal result and a stock picture) and
// its picture and caption layout.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/TBitmap.h"
#include "platform/TControl.h"
#include "platform/TFont.h"
#include "views/TButtonGlyph.h"

namespace vqviews {

enum TBitBtnKind : std::uint8_t {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum TButtonStyle : std::uint8_t { bsAutoDetect, bsWin31, bsNew };

class TMyBitBtn;

// The enabled state of a skin button, read and written as a bool. The button
// draws its disabled state itself on a widget that stays enabled; disabled,
// it leaves the Tab chain and takes no focus (a focus it has stays).
class TBitBtnEnabled {
public:
    explicit TBitBtnEnabled(TMyBitBtn& owner) : owner_(owner) {}
    TBitBtnEnabled(const TBitBtnEnabled&) = delete;
    TBitBtnEnabled& operator=(const TBitBtnEnabled& other) { return *this = other.on_; }
    TBitBtnEnabled& operator=(bool on);
    operator bool() const { return on_; }

private:
    TMyBitBtn& owner_;
    bool on_ = true;
};

class TMyBitBtn : public vqplatform::TControl {
public:
    TMyBitBtn();

    std::string Caption;
    bool Default = false;
    bool Cancel = false;
    int ModalResult = 0;
    TBitBtnEnabled Enabled{*this};
    vqplatform::TFont Font;
    std::function<void()> OnClick;

    TBitBtnKind Kind();
    void SetKind(TBitBtnKind kind);
    const vqplatform::TBitmap& Glyph() const { return glyph_.Picture(); }
    void SetGlyph(const vqplatform::TBitmap& glyph);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    // The glyph object that draws the picture and the caption.
    TButtonGlyph& GlyphObject() { return glyph_; }
    void SetNumGlyphs(int count);
    int Margin() const { return margin_; }
    void SetMargin(int margin);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);
    TButtonStyle Style() const { return style_; }
    void SetStyle(TButtonStyle style);
    T3DStyle_ Caption3dStyle() const { return captionStyle_; }
    void SetCaption3dStyle(T3DStyle_ style);
    bool SingleFrame() const { return singleFrame_; }
    void SetSingleFrame(bool on);
    bool DoNotDrawFocus() const { return noFocus_; }
    void SetDoNotDrawFocus(bool on);
    const vqplatform::TBitmap& BackGround() const { return background_; }
    void SetBackGround(const vqplatform::TBitmap& tile);

    // What the platform tells the owner-drawn button: whether it shows as
    // the dialog's default (the focused button does, and the default button
    // when the focus leaves it), and whether it looks pressed (the left
    // button or Space held down on it, the mouse inside).
    void SetActiveDefault(bool on);
    bool ActiveDefault() const { return activeDefault_; }
    bool Pressed = false;
    // The focus as the button shows it.
    bool FocusShown() const { return focus_; }
    void FocusChanged(bool on) override;

    // bkHelp asks the help of the first parent with a help context, bkClose
    // closes the parent form; otherwise, and when neither applies, OnClick.
    void Click();
    // A left press and release inside the button click; a double click is a
    // second press.
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseMove(vqplatform::TShiftState shift, int x, int y) override;
    // Space presses the button and clicks it when released; Enter clicks.
    bool KeyDown(int key, vqplatform::TShiftState shift) override;
    bool KeyUp(int key, vqplatform::TShiftState shift) override;

    // The picture of a state, RGB(128,128,0) where the face shows; null
    // without a picture.
    QImage StateImage(TButtonState state) const;
    // The face drawn on any canvas of the button's size.
    void PaintOn(vqplatform::TCanvas& canvas);

protected:
    void Paint() override { PaintOn(Canvas()); }
    void Resized() override { tiled_ = false; }

private:
    void Tile();

    TButtonGlyph glyph_;
    vqplatform::TBitmap work_;
    vqplatform::TBitmap background_;
    bool tiled_ = false;
    TButtonStyle style_ = bsAutoDetect;
    TBitBtnKind kind_ = bkCustom;
    TButtonLayout layout_ = blGlyphLeft;
    int spacing_ = 4;
    int margin_ = -1;
    T3DStyle_ captionStyle_ = Normal;
    bool singleFrame_ = false;
    bool noFocus_ = false;
    bool glyphReplaced_ = false;
    bool activeDefault_ = false;
    bool focus_ = false;
    bool held_ = false;  // the left button or Space went down on the button
};

}  // namespace vqviews
