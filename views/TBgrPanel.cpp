// The background panel.
#include "views/TBgrPanel.h"

namespace vqviews {

using namespace vqplatform;

// Paints in layers: the panel's own look first, then the tiled background, then corners and edges,
// placed within the rectangle that Interior gets by taking the frame width, the border and one
// bevel width per visible bevel off each side. The corner sizes decide where the edge strips start
// and end. Edges are tiled into a strip first and then, like the corners, go through the one keyed
// draw.
TRect TBgrPanel::Interior() const {
    int b = BorderWidth;
    if (BevelOuter != TBevelCut::bvNone) b += BevelWidth;
    if (BevelInner != TBevelCut::bvNone) b += BevelWidth;
    const int f = FrameWidth();
    return TRect{f + b, f + b, Width() - f - b, Height() - f - b};
}

void TBgrPanel::DrawKeyed(TCanvas& canvas, int x, int y, const TBitmap& bitmap) const {
    // The bitmap comes in as const, so the key colour is set on a copy.
    TBitmap keyed(bitmap);
    keyed.Transparent = true;
    keyed.TransparentColor = frameTrnspColor;
    canvas.Draw(x, y, keyed);
}

void TBgrPanel::DrawEdge(TCanvas& canvas, int x, int y, int w, int h, const TBitmap& edge) const {
    // An empty edge has no size for the tiling loops to step by. Corners that meet or overlap
    // leave w or h at zero or below, and then no edge is left to draw.
    if (edge.Empty() || w <= 0 || h <= 0) return;
    TBitmap strip(w, h);
    for (int sy = 0; sy < h; sy += edge.Height())
        for (int sx = 0; sx < w; sx += edge.Width()) strip.Canvas().Draw(sx, sy, edge);
    DrawKeyed(canvas, x, y, strip);
}

void TBgrPanel::PaintOn(TCanvas& canvas) {
    PaintPanel(canvas);
    const TRect in = Interior();
    if (in.Empty()) return;
    if (showBackground && !Background.Empty()) {
        // Tiles are cut off at the border of this bitmap instead of running over the bevels. With
        // an interior 100 wide and tiles 30 wide, x takes 0, 30, 60 and 90, and the last tile
        // shows 10 columns.
        TBitmap work(in.Width(), in.Height());
        for (int x = 0; x < in.Width(); x += Background.Width())
            for (int y = 0; y < in.Height(); y += Background.Height()) work.Canvas().Draw(x, y, Background);
        canvas.Draw(in.Left, in.Top, work);
    }
    if (!showFrame) return;
    if (!CornerLeftTop.Empty()) DrawKeyed(canvas, in.Left, in.Top, CornerLeftTop);
    if (!CornerLeftBottom.Empty())
        DrawKeyed(canvas, in.Left, in.Bottom - CornerLeftBottom.Height(), CornerLeftBottom);
    if (!CornerRightTop.Empty()) DrawKeyed(canvas, in.Right - CornerRightTop.Width(), in.Top, CornerRightTop);
    if (!CornerRightBottom.Empty())
        DrawKeyed(canvas, in.Right - CornerRightBottom.Width(), in.Bottom - CornerRightBottom.Height(),
                  CornerRightBottom);
    // An empty corner takes no room.
    const int leftTop = in.Top + CornerLeftTop.Height();
    const int leftBottom = in.Bottom - CornerLeftBottom.Height();
    const int rightTop = in.Top + CornerRightTop.Height();
    const int rightBottom = in.Bottom - CornerRightBottom.Height();
    const int bottomLeft = in.Left + CornerLeftBottom.Width();
    const int bottomRight = in.Right - CornerRightBottom.Width();
    const int topLeft = in.Left + CornerLeftTop.Width();
    const int topRight = in.Right - CornerRightTop.Width();
    // With an interior from 4 to 104 and left corners 20 and 10 high, this strip runs from 24 to
    // 94, 70 pixels.
    DrawEdge(canvas, in.Left, leftTop, FrameLeft.Width(), leftBottom - leftTop, FrameLeft);
    DrawEdge(canvas, in.Right - FrameRight.Width(), rightTop, FrameRight.Width(), rightBottom - rightTop,
             FrameRight);
    DrawEdge(canvas, bottomLeft, in.Bottom - FrameBottom.Height(), bottomRight - bottomLeft,
             FrameBottom.Height(), FrameBottom);
    DrawEdge(canvas, topLeft, in.Top, topRight - topLeft, FrameTop.Height(), FrameTop);
}

}  // namespace vqviews
