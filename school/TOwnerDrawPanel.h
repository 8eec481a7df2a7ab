// A control drawn by its owner: the status bar's one panel and the
// pictures the main window paints itself. OnDraw gets the canvas and the
// control's rectangle.
#pragma once

#include <functional>

#include "platform/TCanvas.h"
#include "platform/TControl.h"

namespace vqschool {

class TOwnerDrawPanel : public vqplatform::TControl {
public:
    std::function<void(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect)> OnDraw;

    void PaintOn(vqplatform::TCanvas& canvas) {
        if (OnDraw) OnDraw(canvas, vqplatform::Bounds(0, 0, Width(), Height()));
    }

protected:
    void Paint() override { PaintOn(Canvas()); }
};

}  // namespace vqschool
