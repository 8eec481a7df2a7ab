// The labels of the course forms: TZeploLabel, whose text effect, outline
// and shadow change while the mouse is over it, and TmyLabel3d, with raised,
// recessed or shadowed text, a highlight colour and outline on mouse-over
// and a pressed look.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/SystemColors.h"
#include "platform/TBitmap.h"
#include "platform/TControl.h"
#include "platform/TFont.h"

namespace vqviews {

enum TTextStyle : std::uint8_t { tsNone, tsRaised, tsRecessed, taShadow };
enum T3DEffect : std::uint8_t { Normal3d, Resit3d, Raised3d, Shadowed3d };

// What both labels share: caption, font, colour, transparency and the parent
// whose picture a transparent label shows.
class TSkinLabelBase : public vqplatform::TControl {
public:
    std::string Caption;
    vqplatform::TFont Font;
    vqplatform::TColor Color = vqplatform::clBtnFace;
    bool Transparent = false;
    bool Enabled = true;
    // On: "&" marks the next character as the accelerator and is not drawn
    // ("&&" draws one "&"); off: the caption is drawn as written.
    bool ShowAccelChar = true;
    // On: the caption breaks at blanks to fit the label's width.
    bool WordWrap = false;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    // The control under the label (a form), or none.
    vqplatform::TControl* ParentControl = nullptr;

    bool Hot() const { return hot_; }
    // The text drawn: the caption, its accelerator marks taken out unless
    // ShowAccelChar is off.
    std::string ShownText() const;
    // The lines drawn, broken to the width when WordWrap is on, measured
    // with the label's font on `canvas`.
    std::vector<std::string> ShownLines(vqplatform::TCanvas& canvas, int width) const;
    // The height of the lines drawn at the label's width.
    int TextBlockHeight();
    // The label drawn on any canvas of its size.
    virtual void PaintOn(vqplatform::TCanvas& canvas) = 0;

protected:
    void Paint() override { PaintOn(Canvas()); }
    // The caption at (dx, dy) from the label's origin in a colour.
    void Text(vqplatform::TCanvas& canvas, int dx, int dy, vqplatform::TColor color) const;

    bool hot_ = false;
};

class TZeploLabel : public TSkinLabelBase {
public:
    TZeploLabel();

    vqplatform::TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(vqplatform::TColor color);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    TTextStyle TextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle style);
    vqplatform::TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(vqplatform::TColor color);
    int ShadowWidth() const { return shadowWidth_; }
    // Values of 10 and more are ignored.
    void SetShadowWidth(int width);

    vqplatform::TColor OnMouseBorderColor = vqplatform::clYellow;
    int OnMouseBorderWidth() const { return mouseBorderWidth_; }
    void SetOnMouseBorderWidth(int width);
    TTextStyle OnMouseTextStyle = tsNone;
    vqplatform::TColor OnMouseShadowColor = vqplatform::clBtnShadow;
    int OnMouseShadowWidth() const { return mouseShadowWidth_; }
    void SetOnMouseShadowWidth(int width);

    // Times the parent picture was taken (once for a transparent label).
    int Captures() const { return captures_; }

    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void PaintOn(vqplatform::TCanvas& canvas) override;

private:
    vqplatform::TColor borderColor_ = vqplatform::clYellow;
    int borderWidth_ = 0;
    TTextStyle textStyle_ = tsNone;
    vqplatform::TColor shadowColor_ = vqplatform::clBtnShadow;
    int shadowWidth_ = 1;
    int mouseBorderWidth_ = 1;
    int mouseShadowWidth_ = 1;
    struct TSaved {
        int BorderWidth;
        vqplatform::TColor BorderColor;
        TTextStyle Style;
        vqplatform::TColor ShadowColor;
        int ShadowWidth;
    } saved_{};
    vqplatform::TBitmap background_;
    bool captured_ = false;
    int captures_ = 0;
};

class TmyLabel3d : public TSkinLabelBase {
public:
    TmyLabel3d();

    T3DEffect AStyle3D = Normal3d;
    vqplatform::TColor AShadeRightBottom = vqplatform::clGray;
    vqplatform::TColor AShadeLeftTop() const { return shadeLeftTop_; }
    // Ignored while AShadeLTSet is on.
    void SetAShadeLeftTop(vqplatform::TColor color);
    int AShadowWidth = 1;
    int AHShadeOffSet = 5;
    int AVShadeOffSet = -5;
    bool AShadeLTSet() const { return ltSet_; }
    // On: the light shade is remembered and becomes white; off: it comes back.
    void SetAShadeLTSet(bool on);
    bool Active = false;
    vqplatform::TColor ActiveColor = vqplatform::clBlack;
    int ActiveBorderWidth = 0;
    vqplatform::TColor ActiveBorderColor = vqplatform::clBlack;
    bool Pressable = false;
    T3DEffect PressedStyle3d = Normal3d;
    bool Hidden = false;

    bool Pressed() const { return pressed_; }
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void PaintOn(vqplatform::TCanvas& canvas) override;

private:
    void DrawText(vqplatform::TCanvas& canvas, T3DEffect style) const;

    vqplatform::TColor shadeLeftTop_ = vqplatform::clWhite;
    vqplatform::TColor rememberedShade_ = vqplatform::clWhite;
    bool ltSet_ = false;
    bool pressed_ = false;
};

}  // namespace vqviews
