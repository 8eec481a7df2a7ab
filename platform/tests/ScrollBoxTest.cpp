// The scroll box: its range sizes the paint box (never below the client),
// positions stay inside the range, the bars step by 16 pixels, and the
// paint box paints through its handler on a canvas of its size.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "platform/TApplication.h"
#include "platform/TScrollBox.h"

namespace vqplatform {
namespace {

TEST(ScrollBox, RangesPositionsAndSteps) {
    EnsureApplication();
    TScrollBox box;
    box.resize(300, 200);
    struct Row {
        int rangeW, rangeH, setH, setV;
        int boxW, boxH, posH, posV;
    } const rows[] = {
        {800, 1000, 100, 900, 800, 1000, 100, 1000 - box.ClientHeight()},
        {100, 100, 50, 50, box.ClientWidth(), box.ClientHeight(), 0, 0},
        {0, 0, -5, -5, box.ClientWidth(), box.ClientHeight(), 0, 0},
    };
    for (const Row& r : rows) {
        box.SetRange(r.rangeW, r.rangeH);
        box.SetHorzPosition(r.setH);
        box.SetVertPosition(r.setV);
        EXPECT_EQ(box.HorzRange(), std::max(0, r.rangeW));
        EXPECT_EQ(box.PaintBox()->size(), QSize(r.boxW, r.boxH)) << r.rangeW;
        EXPECT_EQ(box.HorzPosition(), r.posH) << r.rangeW;
        EXPECT_EQ(box.VertPosition(), r.posV) << r.rangeW;
    }
    EXPECT_EQ(box.horizontalScrollBar()->singleStep(), 16);
    EXPECT_EQ(box.verticalScrollBar()->singleStep(), 16);
    EXPECT_GT(ScrollBarExtent(), 0);
}

TEST(ScrollBox, PaintBoxPaintsThroughItsHandler) {
    EnsureApplication();
    TScrollBox box;
    box.resize(200, 150);
    box.SetRange(400, 300);
    QSize painted;
    box.PaintBox()->OnPaint = [&](TCanvas& canvas, int width, int height) {
        painted = QSize(width, height);
        canvas.Brush = {clRed, TBrushStyle::bsSolid};
        canvas.FillRect({0, 0, width, height});
    };
    const QImage image = box.PaintBox()->grab().toImage();
    EXPECT_EQ(painted, QSize(400, 300));
    EXPECT_EQ(image.pixel(10, 10) | 0xFF000000u, clRed);
}

}  // namespace
}  // namespace vqplatform
