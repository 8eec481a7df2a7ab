// A panel that tiles a background bitmap over its interior and can draw a
// frame of four corner and four edge bitmaps over it; the frame colour
// `frameTrnspColor` is left out where they are drawn.
#pragma once

#include "platform/TBitmap.h"
#include "platform/TCustomPanel.h"

namespace vqviews {

class TBgrPanel : public vqplatform::TCustomPanel {
public:
    vqplatform::TBitmap Background;
    vqplatform::TBitmap FrameLeft;
    vqplatform::TBitmap FrameRight;
    vqplatform::TBitmap FrameBottom;
    vqplatform::TBitmap FrameTop;
    vqplatform::TBitmap CornerLeftTop;
    vqplatform::TBitmap CornerLeftBottom;
    vqplatform::TBitmap CornerRightTop;
    vqplatform::TBitmap CornerRightBottom;
    vqplatform::TColor frameTrnspColor = vqplatform::clBlack;
    bool showBackground = false;
    bool showFrame = false;

    // Left, top, right, bottom of the interior inside bevels and borders.
    vqplatform::TRect Interior() const;
    void PaintOn(vqplatform::TCanvas& canvas) override;

private:
    void DrawKeyed(vqplatform::TCanvas& canvas, int x, int y, const vqplatform::TBitmap& bitmap) const;
    // The edge bitmap repeated over a strip of that size, drawn at (x, y).
    void DrawEdge(vqplatform::TCanvas& canvas, int x, int y, int w, int h,
                  const vqplatform::TBitmap& edge) const;
};

}  // namespace vqviews
