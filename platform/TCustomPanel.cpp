// The bevelled panel.
#include "platform/TCustomPanel.h"

namespace vqplatform {

// Draws a panel from the outside in as nested frames and fills what is left. Frame3D shrinks the
// caller's rectangle by one pixel on each side per ring, and PaintPanel passes the same r through
// every step, so the order of the calls sets the nesting.
void Frame3D(TCanvas& canvas, TRect& rect, TColor top, TColor bottom, int width) {
    canvas.Pen.Width = 1;
    canvas.Pen.Style = TPenStyle::psSolid;
    canvas.Pen.Mode = TPenMode::pmCopy;
    for (int i = 0; i < width && !rect.Empty(); ++i) {
        // Right and Bottom lie one past the last pixel: a width of 100 draws its right line at 99.
        const int right = rect.Right - 1;
        const int bottomY = rect.Bottom - 1;
        canvas.Pen.Color = top;
        canvas.MoveTo(rect.Left, bottomY);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(right, rect.Top);
        canvas.Pen.Color = bottom;
        canvas.LineTo(right, bottomY);
        canvas.LineTo(rect.Left, bottomY);
        rect = TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    }
}

void TCustomPanel::PaintOn(TCanvas& canvas) {
    PaintPanel(canvas);
}

void TCustomPanel::PaintPanel(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    // These two rings are the 2 that FrameWidth returns; the two must stay in step.
    if (BorderStyle == TBorderStyle::bsSingle) {
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
        Frame3D(canvas, r, cl3DDkShadow, clBtnFace, 1);
    }
    const auto bevel = [&](TBevelCut cut) {
        if (cut == TBevelCut::bvNone) return;
        const bool raised = cut == TBevelCut::bvRaised;
        Frame3D(canvas, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight,
                BevelWidth);
    };
    bevel(BevelOuter);
    // A BorderWidth of 0 draws nothing and leaves r alone. With the default fields a 100 by 50
    // panel is filled from (1, 1) up to (99, 49).
    Frame3D(canvas, r, Color, Color, BorderWidth);
    bevel(BevelInner);
    canvas.Brush.Color = Color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
}

}  // namespace vqplatform
