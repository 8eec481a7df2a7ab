// The page printer's preview: the page picture, the scroll range and
// positions, zooming to the client, the shown page, and what PaintPage
// draws (checked at pixels; the pictures are written as PNGs beside the
// test for a person to look at).
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "platform/SystemColors.h"
#include "platform/TCanvas.h"
#include "platform/TScrollBox.h"
#include "print/TPagePrinter.h"
#include "print/tests/SampleDocument.h"

namespace vqprint {
namespace {

using vqplatform::MakeColor;

// A4 at 300 dpi: 210 mm / 25.4 * 300 is 2480 device pixels and 297 mm is 3508. The offset is the
// unprintable strip at the left and top in the same pixels, so 60 stands for 0.2 inch.
TPrinterCaps A4(int offset = 0) {
    TPrinterCaps c;
    c.LogPixelsX = c.LogPixelsY = 300;
    c.PhysicalWidth = 2480;
    c.PhysicalHeight = 3508;
    c.PhysicalOffsetX = c.PhysicalOffsetY = offset;
    return c;
}

TEST(Preview, Geometry) {
    TFakePrinter fake(A4());
    struct Row {
        const char* name;
        bool printer;
        unsigned zoom;
        // At 100 % the width is 2480 * 96 / 300 = 793.6, rounded to 794, and the height 1122.56,
        // rounded to 1123. Other zooms round from the exact size, not from the 100 % picture: 200
        // % gives 1587.2, so 1587 and not 2 * 794 = 1588. The range is the picture plus 12 pixels
        // in each direction.
        int pictureW, pictureH, rangeW, rangeH;
    } const rows[] = {
        {"zoom 100", true, 100, 794, 1123, 806, 1135},
        {"zoom 50", true, 50, 397, 561, 409, 573},
        {"zoom 200", true, 200, 1587, 2245, 1599, 2257},
        {"no printer, 210 x 297 mm", false, 100, 794, 1123, 806, 1135},
    };
    for (const Row& r : rows) {
        // Without a printer there are no caps to read, so the picture comes from the paper in
        // millimetres: 210 / 25.4 * 96 = 793.7, which rounds to the same 794.
        TPagePrinter p(r.printer ? &fake : nullptr);
        p.SetMeasureUnit(TMeasureUnit::muMillimeters);
        p.SetScreenDpi(96, 96);
        p.SetZoomPercent(r.zoom);
        EXPECT_EQ(p.PagePicture(), QSize(r.pictureW, r.pictureH)) << r.name;
        EXPECT_EQ(p.HorzRange(), r.rangeW) << r.name;
        EXPECT_EQ(p.VertRange(), r.rangeH) << r.name;
    }
}

TEST(Preview, ZoomLocationPlacesTheScrollPositions) {
    TFakePrinter fake(A4());
    struct Row {
        TZoomLocation location;
        int h, v;
    } const rows[] = {
        {TZoomLocation::zlTopLeft, 0, 0},
        {TZoomLocation::zlTopCenter, (806 - 600) / 2, 0},
        {TZoomLocation::zlCenter, (806 - 600) / 2, (1135 - 800) / 2},
    };
    for (const Row& r : rows) {
        TPagePrinter p(&fake);
        // The client size and the location are set first, because the positions are read straight
        // after SetZoomPercent. The centred values are integer halves of what does not fit: 206 /
        // 2 = 103 and 335 / 2 = 167.
        p.SetClientSize(600, 800);
        p.SetZoomLocation(r.location);
        p.SetZoomPercent(100);
        EXPECT_EQ(p.HorzPosition(), r.h) << static_cast<int>(r.location);
        EXPECT_EQ(p.VertPosition(), r.v) << static_cast<int>(r.location);
    }
}

TEST(Preview, ZoomToTheClient) {
    TFakePrinter fake(A4());
    const int e = vqplatform::ScrollBarExtent();
    ASSERT_GT(e, 0);
    const double ratio = 300.0 / 96.0;
    // The zoom at which the page is as wide as the client less one scroll bar and the 12 pixels of
    // the range. The ratio turns screen pixels into device pixels. Truncating keeps the page from
    // growing past the client, as rounding up could.
    auto width = [&](int cw) {
        return static_cast<unsigned>(std::trunc(100.0 * (cw - e - 12) * ratio / 2480));
    };
    auto height = [&](int ch) {
        return static_cast<unsigned>(std::trunc(100.0 * (ch - e - 12) * ratio / 3508));
    };
    enum Kind { kWidth, kHeight, kFit };
    struct Row {
        int cw, ch;
        Kind kind;
        // Fit expects the smaller of the two zooms: the height decides at 800 x 600 and 600 x 800,
        // the width at 500 x 800. At 10 x 10 nothing is left after the scroll bar and the 12
        // pixels, so the zoom stops at 1 instead of going negative.
        unsigned expected;
    } const rows[] = {
        {800, 600, kWidth, width(800)},
        {800, 600, kHeight, height(600)},
        {800, 600, kFit, height(600)},
        {600, 800, kWidth, width(600)},
        {600, 800, kHeight, height(800)},
        {600, 800, kFit, height(800)},
        {500, 800, kFit, width(500)},
        {10, 10, kWidth, 1},
        {10, 10, kFit, 1},
    };
    for (const Row& r : rows) {
        TPagePrinter p(&fake);
        p.SetClientSize(r.cw, r.ch);
        if (r.kind == kWidth) p.ZoomToWidth();
        if (r.kind == kHeight) p.ZoomToHeight();
        if (r.kind == kFit) p.ZoomToFit();
        EXPECT_EQ(p.ZoomPercent(), r.expected) << r.cw << "x" << r.ch << " kind " << r.kind;
    }
}

TEST(Preview, SetPageNumber) {
    TFakePrinter fake(A4());
    TPagePrinter p(&fake);
    testing::WriteSampleDocument(p, 3);
    ASSERT_EQ(p.PageCount(), 3);
    EXPECT_EQ(p.PageNumber(), 1);
    p.SetPageNumber(3);
    EXPECT_EQ(p.PageNumber(), 3);
    // Zero, one past the end and a negative number: each has to throw and leave page 3 shown.
    for (int bad : {0, 4, -1}) {
        try {
            p.SetPageNumber(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const EPagePrinter& e) {
            EXPECT_STREQ(e.what(), "PageNumber must be between 1 and 3");
        }
        EXPECT_EQ(p.PageNumber(), 3);
    }
    // A document without pages has page number 0, and setting it there is no error, unlike the 0
    // refused above.
    TPagePrinter empty(&fake);
    empty.SetPageNumber(0);
    EXPECT_EQ(empty.PageNumber(), 0);
}

// Paints page 1 of the sample into a 900 × 700 image and checks it.
QImage Paint(TPagePrinter& p) {
    // Magenta is no colour of the preview, so a pixel that still has it was not painted.
    QImage image(900, 700, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    vqplatform::TPainterCanvas canvas(&image);
    p.PaintPage(canvas, 900, 700);
    // The painter has to end before the image is read or handed on.
    canvas.End();
    return image;
}

void CheckPicture(const QImage& image, TPagePrinter& p, const char* name) {
    SCOPED_TRACE(name);
    const QSize pic = p.PagePicture();
    // PaintPage centres the page in the 900 x 700 client. At 50 % the picture is 397 x 561, so the
    // page starts at 251, 69 and ends before 648, 630.
    const int left = (900 - pic.width()) / 2, top = (700 - pic.height()) / 2;
    const int right = left + pic.width(), bottom = top + pic.height();
    // The top byte of an RGB32 pixel carries no colour; it is set here so that the values compare
    // equal to the opaque colours.
    auto at = [&](int x, int y) { return image.pixel(x, y) | 0xFF000000u; };
    // The gradient: black at the top, the control's colour at the bottom.
    EXPECT_EQ(at(2, 0), MakeColor(0, 0, 0));
    EXPECT_EQ(at(2, 699), vqplatform::clBtnFace);
    // A linear blend over the 699 steps from first to last row: 240 * 350 / 699 is 120 in each
    // channel.
    EXPECT_EQ(at(2, 350), MakeColor(240 * 350 / 699, 240 * 350 / 699, 240 * 350 / 699));
    // The shadow strips, 5 pixels, offset by 5.
    EXPECT_EQ(at(right + 2, top + 40), vqplatform::clBtnShadow);
    EXPECT_EQ(at(left + 40, bottom + 2), vqplatform::clBtnShadow);
    EXPECT_NE(at(right + 2, top + 2), vqplatform::clBtnShadow);  // above the strip's start
    // One pixel beyond the strip, which covers right to right + 4.
    EXPECT_NE(at(right + 6, top + 40), vqplatform::clBtnShadow);
    // The frame is black; inside the page it is white where nothing is.
    EXPECT_EQ(at(left, top + 100), MakeColor(0, 0, 0));
    EXPECT_EQ(at(right - 1, top + 100), MakeColor(0, 0, 0));
    EXPECT_EQ(at(left + 100, bottom - 1), MakeColor(0, 0, 0));
    EXPECT_EQ(at(left + 3, top + 3), vqplatform::clWhite);
    // The dotted margin rectangle in silver, 20 mm left, 25 mm top.
    const double scale = pic.width() / 794.0;
    // 20 mm at 96 dpi are 75.6 pixels, so 76, scaled to the current zoom: 38 at 50 %.
    const int marginX = left + static_cast<int>(std::lround(76 * scale));
    // Three columns are searched, since rounding may put the line a pixel to either side.
    int silver = 0;
    for (int y = top + 10; y < bottom - 10; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (at(marginX + dx, y) == vqplatform::clSilver) ++silver;
    // The line is dotted, so only a quarter of the rows has to show silver.
    EXPECT_GT(silver, (bottom - top - 20) / 4);
    // Ink of the content lies inside the margins, shifted by the 60-pixel
    // minimal margins: nothing dark left of the margin or above the top one.
    int inkInside = 0, inkOutside = 0;
    // 25 mm at 96 dpi are 94.5 pixels, taken as 94; the one-pixel tolerance below covers the
    // rounding.
    const int marginTop = top + static_cast<int>(std::lround(94 * scale));
    for (int y = top + 2; y < bottom - 2; ++y)
        for (int x = left + 2; x < right - 2; ++x) {
            const QRgb c = image.pixel(x, y);
            if (qGray(c) >= 100) continue;
            if (x >= marginX - 1 && y >= marginTop - 1)
                ++inkInside;
            else
                ++inkOutside;
        }
    // A page without any text would pass the outside check too, so some ink is required.
    EXPECT_GT(inkInside, 200);
    EXPECT_EQ(inkOutside, 0);
}

TEST(Preview, PaintPageAtHalfAndAtFit) {
    // With an offset of 60 a drawing that ignored the unprintable strip would be shifted by 0.2
    // inch, which the ink check can notice.
    TFakePrinter fake(A4(60));
    TPagePrinter p(&fake);
    testing::WriteSampleDocument(p, 3);
    p.SetScreenDpi(96, 96);
    p.SetClientSize(900, 700);
    ASSERT_EQ(p.PageNumber(), 1);

    p.SetZoomPercent(50);
    const QImage half = Paint(p);
    half.save("preview_paint_50.png");
    CheckPicture(half, p, "50 %");

    p.ZoomToFit();
    EXPECT_GT(p.ZoomPercent(), 50u);
    const QImage fit = Paint(p);
    fit.save("preview_paint_fit.png");
    CheckPicture(fit, p, "fit");

    // Without gradient, shadow and margins: the background is left alone.
    p.GradientBackground = false;
    p.ShowMargins = false;
    p.SetShadowOffset(0);
    const QImage plain = Paint(p);
    // The corner keeps the magenta of Paint, so nothing was drawn outside the page.
    EXPECT_EQ(plain.pixel(2, 2) | 0xFF000000u, MakeColor(255, 0, 255));
}

TEST(Preview, ScrollBoxTakesTheRange) {
    TFakePrinter fake(A4());
    TPagePrinter p(&fake);
    // Made without a parent, so the test deletes the box itself, while the printer still exists.
    vqplatform::TScrollBox* box = p.CreateWidget(nullptr);
    box->resize(400, 300);
    p.SetZoomPercent(100);
    EXPECT_EQ(box->HorzRange(), 806);
    // The paint box has the size of the whole range, not of the 400 x 300 view.
    EXPECT_EQ(box->PaintBox()->width(), 806);
    EXPECT_EQ(box->PaintBox()->height(), 1135);
    p.SetZoomLocation(TZoomLocation::zlCenter);
    // The positions are read after the range is updated. They use the box's client size, which may
    // be less than its outer size because of scroll bars.
    p.UpdateScrollRange();
    EXPECT_EQ(p.HorzPosition(), (806 - box->ClientWidth()) / 2);
    EXPECT_EQ(p.VertPosition(), (1135 - box->ClientHeight()) / 2);
    delete box;
}

}  // namespace
}  // namespace vqprint
