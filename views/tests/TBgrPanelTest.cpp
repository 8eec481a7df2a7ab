// The background panel: the interior inside the bevel, the tiled
// background, corners and edges with the transparent frame colour left out.
#include <gtest/gtest.h>

#include "platform/SystemColors.h"
#include "views/TBgrPanel.h"

namespace vqviews {
namespace {

using namespace vqplatform;

// Filling the whole bitmap with one colour lets a single pixel read show which bitmap was drawn
// there.
TBitmap Solid(int w, int h, TColor color) {
    TBitmap b(w, h);
    b.Canvas().Brush.Color = color;
    b.Canvas().FillRect(TRect{0, 0, w, h});
    return b;
}

constexpr TColor kTile = MakeColor(10, 120, 10);
constexpr TColor kCorner = MakeColor(200, 20, 20);
constexpr TColor kEdge = MakeColor(20, 20, 200);

TEST(BgrPanel, BackgroundCornersAndEdges) {
    TBgrPanel panel;
    panel.SetBounds(0, 0, 100, 60);
    EXPECT_EQ(panel.Interior(), (TRect{1, 1, 99, 59}));
    // Repaints before each read, so an expectation sees the properties as they stand at that
    // moment.
    const auto pixel = [&](int x, int y) {
        panel.Repaint();
        return panel.Screen().Pixel(x, y);
    };
    panel.showBackground = true;
    EXPECT_EQ(pixel(10, 10), clBtnFace) << "no Background: the plain panel";
    panel.Background = Solid(16, 16, kTile);
    EXPECT_EQ(pixel(1, 1), kTile);
    EXPECT_EQ(pixel(98, 58), kTile);
    EXPECT_EQ(pixel(0, 0), clBtnHighlight) << "the bevel stays";
    EXPECT_EQ(pixel(99, 59), clBtnShadow);

    panel.showFrame = true;
    panel.CornerLeftTop = Solid(8, 8, kCorner);
    // The corner starts at the interior's origin (1, 1), so its pixel (3, 3) lands on panel pixel
    // (4, 4), where the tile must show through.
    panel.CornerLeftTop.SetPixel(3, 3, clBlack);
    panel.CornerLeftBottom = Solid(8, 8, kCorner);
    panel.CornerRightTop = Solid(8, 8, kCorner);
    panel.CornerRightBottom = Solid(8, 8, kCorner);
    EXPECT_EQ(pixel(1, 1), kCorner);
    EXPECT_EQ(pixel(4, 4), kTile) << "frameTrnspColor shows the tile";
    EXPECT_EQ(pixel(98, 58), kCorner);
    EXPECT_EQ(pixel(1, 30), kTile) << "corners alone: no edges";

    panel.FrameLeft = Solid(4, 4, kEdge);
    panel.FrameRight = Solid(4, 4, kEdge);
    panel.FrameTop = Solid(4, 4, kEdge);
    panel.FrameBottom = Solid(4, 4, kEdge);
    // The points sit on both sides of each border. Corners of 8 cover x 1 to 8 and 91 to 98, and y
    // 1 to 8 and 51 to 58. The left edge is 4 wide, so x 4 is edge and x 5 is tile; it runs from y
    // 9 to 50 between its corners. The bottom edge starts at y 55, because 59 - 4 = 55.
    const struct {
        int x, y;
        TColor color;
    } expected[] = {
        {1, 9, kEdge},   {4, 50, kEdge},  {5, 30, kTile},    {1, 51, kCorner}, {1, 8, kCorner},
        {9, 55, kEdge},  {90, 58, kEdge}, {91, 58, kCorner}, {50, 54, kTile},  {50, 55, kEdge},
        {98, 30, kEdge}, {94, 30, kTile}, {50, 1, kEdge},    {50, 5, kTile},
    };
    for (const auto& e : expected) EXPECT_EQ(pixel(e.x, e.y), e.color) << e.x << "," << e.y;

    // An empty bitmap takes a corner away, and the edges then reach into the space it held, up to
    // the ends of the interior.
    panel.CornerLeftTop = TBitmap();
    panel.CornerLeftBottom = TBitmap();
    panel.CornerRightTop = TBitmap();
    panel.CornerRightBottom = TBitmap();
    EXPECT_EQ(pixel(1, 1), kEdge) << "edges alone run the inner length";
    EXPECT_EQ(pixel(1, 58), kEdge);
    EXPECT_EQ(pixel(98, 1), kEdge);
}

}  // namespace
}  // namespace vqviews
