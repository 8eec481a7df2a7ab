// The hover and 3-D labels.
#include "views/SkinLabels.h"

#include "views/RegisterPieceCursors.h"

namespace vqviews {

using namespace vqplatform;

// Draws two kinds of caption label whose look follows the mouse. Both share one path: the caption
// loses its accelerator marks, is split into lines, and Text draws them at an offset in one
// colour; effects come from drawing the caption several times, shifted, with the unshifted face
// last. TZeploLabel swaps its effect fields for the hover set on entry and puts the saved ones
// back on leaving. TmyLabel3d keeps its fields and picks style and colours from its hot, pressed
// and enabled state while drawing.
std::string TSkinLabelBase::ShownText() const {
    if (!ShowAccelChar) return Caption;
    std::string out;
    for (std::size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&') {
            // A lone mark at the end has no character to accelerate and is dropped.
            if (i + 1 >= Caption.size()) break;
            // The character after the mark is copied unseen, so "A&&B" gives "A&B" and "&File"
            // gives "File".
            ++i;
        }
        out += Caption[i];
    }
    return out;
}

// Splits at line feeds first and wraps each part on its own. An empty caption still gives one
// empty line, and so does the end of a caption that closes with a line feed.
std::vector<std::string> TSkinLabelBase::ShownLines(TCanvas& canvas, int width) const {
    const std::string text = ShownText();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Takes the carriage return off a CR LF pair, which would otherwise be drawn and measured
        // as a character.
        if (!part.empty() && part.back() == '\r') part.pop_back();
        if (!WordWrap) {
            lines.push_back(part);
        } else {
            // Words are added while the line fits; a word wider than the
            // label stands on a line of its own.
            std::string line;
            std::size_t i = 0;
            while (i < part.size()) {
                std::size_t j = part.find(' ', i);
                if (j == std::string::npos) j = part.size();
                const std::string word = part.substr(i, j - i);
                const std::string tried = line.empty() ? word : line + " " + word;
                // An empty line accepts any word, so a too-wide first word does not push an empty
                // line before it.
                if (!line.empty() && canvas.TextWidth(tried) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = tried;
                }
                // Steps over the blank. A second blank in a row yields an empty word, which keeps
                // the extra space inside a line but vanishes at its start.
                i = j + 1;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Sets the font before measuring because both the wrapping and the line height depend on it.
int TSkinLabelBase::TextBlockHeight() {
    TCanvas& canvas = Canvas();
    canvas.Font = Font;
    return static_cast<int>(ShownLines(canvas, Width()).size()) * canvas.TextHeight("Ag");
}

void TSkinLabelBase::Text(TCanvas& canvas, int dx, int dy, TColor color) const {
    canvas.Font = Font;
    canvas.Font.Color = color;
    // A clear brush keeps the shifted copies visible, since a later pass does not paint a
    // background over an earlier one.
    canvas.Brush.Style = TBrushStyle::bsClear;
    if (!WordWrap && Caption.find('\n') == std::string::npos) {
        canvas.TextOut(dx, dy, ShownText());
        return;
    }
    const int step = canvas.TextHeight("Ag");
    int y = dy;
    for (const std::string& line : ShownLines(canvas, Width())) {
        canvas.TextOut(dx, y, line);
        y += step;
    }
}

TZeploLabel::TZeploLabel() {
    Font.Name = "Arial";
    Font.Size = 20;
    SetBounds(0, 0, 180, 30);
    SetCursor(kPointCursor);
}

void TZeploLabel::SetBorderColor(TColor color) {
    if (color == borderColor_) return;
    borderColor_ = color;
    Invalidate();
}

void TZeploLabel::SetBorderWidth(int width) {
    // Widths outside 0 to 255 are ignored and the old one stays.
    if (width == borderWidth_ || width < 0 || width > 255) return;
    borderWidth_ = width;
    Invalidate();
}

void TZeploLabel::SetTextStyle(TTextStyle style) {
    if (style == textStyle_) return;
    textStyle_ = style;
    Invalidate();
}

void TZeploLabel::SetShadowColor(TColor color) {
    if (color == shadowColor_) return;
    shadowColor_ = color;
    Invalidate();
}

void TZeploLabel::SetShadowWidth(int width) {
    if (width == shadowWidth_ || width < 0 || width >= 10) return;
    shadowWidth_ = width;
    Invalidate();
}

void TZeploLabel::SetOnMouseBorderWidth(int width) {
    if (width == mouseBorderWidth_ || width < 0 || width >= 10) return;
    mouseBorderWidth_ = width;
    Invalidate();
}

void TZeploLabel::SetOnMouseShadowWidth(int width) {
    if (width == mouseShadowWidth_ || width < 0 || width >= 10) return;
    mouseShadowWidth_ = width;
    Invalidate();
}

void TZeploLabel::MouseEnter() {
    // A second entry without a leave would save the hover look as the normal one, and MouseLeave
    // could no longer restore it.
    if (hot_) return;
    hot_ = true;
    // The values stand in the order of TSaved's fields; a new field needs its place in both and in
    // MouseLeave.
    saved_ = {borderWidth_, borderColor_, textStyle_, shadowColor_, shadowWidth_};
    borderWidth_ = mouseBorderWidth_;
    borderColor_ = OnMouseBorderColor;
    textStyle_ = OnMouseTextStyle;
    shadowColor_ = OnMouseShadowColor;
    shadowWidth_ = mouseShadowWidth_;
    Repaint();
    if (OnMouseEnter) OnMouseEnter();
}

void TZeploLabel::MouseLeave() {
    if (!hot_) return;
    hot_ = false;
    borderWidth_ = saved_.BorderWidth;
    borderColor_ = saved_.BorderColor;
    textStyle_ = saved_.Style;
    shadowColor_ = saved_.ShadowColor;
    shadowWidth_ = saved_.ShadowWidth;
    Repaint();
    if (OnMouseLeave) OnMouseLeave();
}

void TZeploLabel::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button == TMouseButton::mbLeft && textStyle_ == taShadow) {
        // At offset 0 the shadow lies exactly under the face, which makes the label look pushed
        // in.
        shadowWidth_ = 0;
        Repaint();
    }
}

void TZeploLabel::MouseUp(TMouseButton button, TShiftState, int, int) {
    if (button == TMouseButton::mbLeft && textStyle_ == taShadow) {
        shadowWidth_ = mouseShadowWidth_;
        Repaint();
    }
}

void TZeploLabel::PaintOn(TCanvas& canvas) {
    TBitmap b(Width(), Height());
    if (!captured_) background_ = TBitmap(Width(), Height());
    if (!Transparent) {
        b.Canvas().Brush = TBrush{Color, TBrushStyle::bsSolid};
        b.Canvas().FillRect(TRect{0, 0, Width(), Height()});
    } else if (captured_) {
        b.Canvas().Draw(0, 0, background_);
    } else {
        // The picture under the label, taken once for its lifetime.
        if (ParentControl != nullptr) {
            // The parent paints first so that its picture is current when the label's rectangle is
            // copied from it.
            ParentControl->Repaint();
            b.Canvas().CopyRect(TRect{0, 0, Width(), Height()}, ParentControl->Screen(),
                                TRect{Left(), Top(), Left() + Width(), Top() + Height()});
        } else {
            b.Canvas().Draw(0, 0, Screen());
        }
        // The copy is kept before any text goes onto it; otherwise later paints would start from a
        // background with the old caption in it.
        background_.Canvas().Draw(0, 0, b);
        captured_ = true;
        ++captures_;
    }
    TCanvas& c = b.Canvas();
    switch (textStyle_) {
        // Light above left and dark below right reads as raised; tsRecessed swaps the two. Only
        // the edges stay visible once the face is drawn.
        case tsRaised:
            Text(c, 1, 1, clBtnShadow);
            Text(c, -1, -1, clBtnHighlight);
            break;
        case tsRecessed:
            Text(c, 1, 1, clBtnHighlight);
            Text(c, -1, -1, clBtnShadow);
            break;
        case taShadow:
            Text(c, shadowWidth_, shadowWidth_, shadowColor_);
            break;
        case tsNone:
            break;
    }
    // Four diagonal copies form the outline: width 1 draws at (1, 1), (1, -1), (-1, 1) and (-1,
    // -1).
    if (const int w = borderWidth_; w > 0) {
        Text(c, w, w, borderColor_);
        Text(c, w, -w, borderColor_);
        Text(c, -w, w, borderColor_);
        Text(c, -w, -w, borderColor_);
    }
    Text(c, 0, 0, Enabled ? Font.Color : clGrayText);
    // The label was composed off screen and appears in one step, so the passes do not flicker.
    canvas.Draw(0, 0, b);
}

TmyLabel3d::TmyLabel3d() {
    Transparent = true;
}

void TmyLabel3d::SetAShadeLeftTop(TColor color) {
    if (ltSet_ || color == shadeLeftTop_) return;
    shadeLeftTop_ = color;
    Invalidate();
}

void TmyLabel3d::SetAShadeLTSet(bool on) {
    // Acts only on a change: switching on twice would remember the white shade in place of the
    // caller's colour.
    if (on != ltSet_) {
        if (on) {
            rememberedShade_ = shadeLeftTop_;
            shadeLeftTop_ = clWhite;
        } else {
            shadeLeftTop_ = rememberedShade_;
        }
        ltSet_ = on;
    }
    Invalidate();
}

void TmyLabel3d::MouseEnter() {
    hot_ = true;
    if (Active && !Hidden) DrawText(Canvas(), AStyle3D);
    if (OnMouseEnter) OnMouseEnter();
}

void TmyLabel3d::MouseLeave() {
    hot_ = false;
    if (Active && !Hidden) DrawText(Canvas(), AStyle3D);
    if (OnMouseLeave) OnMouseLeave();
}

void TmyLabel3d::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft || !Enabled) return;
    pressed_ = true;
    Repaint();
}

void TmyLabel3d::MouseUp(TMouseButton button, TShiftState, int, int) {
    // Enabled is not asked here, so a label disabled while held down still loses its pressed
    // state.
    if (button != TMouseButton::mbLeft) return;
    pressed_ = false;
    Repaint();
}

void TmyLabel3d::PaintOn(TCanvas& canvas) {
    if (!Transparent) {
        canvas.Brush = TBrush{Color, TBrushStyle::bsSolid};
        canvas.FillRect(TRect{0, 0, Width(), Height()});
    }
    canvas.Brush.Style = TBrushStyle::bsClear;
    // The press is recorded for every enabled label, but changes the look only of a Pressable one.
    if (!Hidden) DrawText(canvas, pressed_ && Pressable ? PressedStyle3d : AStyle3D);
}

void TmyLabel3d::DrawText(TCanvas& canvas, T3DEffect style) const {
    // Resit3d swaps the shades, so the light one falls below right and the text looks sunk in.
    // Shadowed3d uses just the first.
    const TColor first = style == Resit3d ? shadeLeftTop_ : AShadeRightBottom;
    const TColor second = style == Resit3d ? AShadeRightBottom : shadeLeftTop_;
    const bool hovered = Active && hot_;
    // The hover outline takes the place of the 3-D effect; with ActiveBorderWidth 0 the effect
    // stays and only the colour changes.
    if (hovered && ActiveBorderWidth > 0) {
        const int w = ActiveBorderWidth;
        Text(canvas, w, w, ActiveBorderColor);
        Text(canvas, w, -w, ActiveBorderColor);
        Text(canvas, -w, w, ActiveBorderColor);
        Text(canvas, -w, -w, ActiveBorderColor);
    } else if (style == Resit3d || style == Raised3d) {
        Text(canvas, AShadowWidth, AShadowWidth, first);
        Text(canvas, -AShadowWidth, -AShadowWidth, second);
    } else if (style == Shadowed3d) {
        Text(canvas, AHShadeOffSet, AVShadeOffSet, first);
    }
    // Disabled grey goes before the hover colour, and that before the font's own.
    Text(canvas, 0, 0, !Enabled ? clGrayText : hovered ? ActiveColor : Font.Color);
}

}  // namespace vqviews
