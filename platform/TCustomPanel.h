// A panel: a control framed by an outer and an inner bevel with a border of
// the panel colour between them, filled with that colour; a single border
// adds a sunken two-pixel edge around it all. Children sit in the client
// area, inside that edge.
#pragma once

#include <cstdint>

#include "platform/SystemColors.h"
#include "platform/TCanvas.h"
#include "platform/TControl.h"
#include "platform/TCustomGrid.h"

namespace vqplatform {

enum class TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised };

// Top and left lines in `top`, bottom and right in `bottom`, `width` times,
// the rectangle shrinking by one each time.
void Frame3D(TCanvas& canvas, TRect& rect, TColor top, TColor bottom, int width);

class TCustomPanel : public TControl {
public:
    TBevelCut BevelOuter = TBevelCut::bvRaised;
    TBevelCut BevelInner = TBevelCut::bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TBorderStyle BorderStyle = TBorderStyle::bsNone;
    TColor Color = clBtnFace;

    // The width of the single border's edge on each side (0 without one).
    int FrameWidth() const { return BorderStyle == TBorderStyle::bsSingle ? 2 : 0; }
    // The panel drawn on any canvas.
    virtual void PaintOn(TCanvas& canvas);

protected:
    void Paint() override { PaintOn(Canvas()); }
    void PaintPanel(TCanvas& canvas);
};

}  // namespace vqplatform
