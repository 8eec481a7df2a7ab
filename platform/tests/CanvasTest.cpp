// Bitmaps, image lists and both canvas back ends.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/TBitmap.h"
#include "platform/TImageList.h"

namespace vqplatform {
namespace {

constexpr TColor kMask = MakeColor(128, 128, 0);

// A 3-image strip of 4 × 4: image k has the mask colour in its left half
// and colour k + 1 (as blue) in its right half.
TBitmap Strip() {
    TBitmap strip(12, 4);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) strip.SetPixel(4 * k + x, y, x < 2 ? kMask : MakeColor(0, 0, k + 1));
    return strip;
}

TEST(TImageList, AMaskedDrawLeavesTheCanvasUnderMaskPixels) {
    TImageList list(4, 4);
    EXPECT_EQ(list.AddMasked(Strip(), kMask), 0);
    ASSERT_EQ(list.Count(), 3);
    TImageList plain(4, 4);
    plain.Add(Strip());

    TBitmap target(8, 4);
    target.Canvas().Brush.Color = clRed;
    target.Canvas().FillRect(MakeRect(0, 0, 8, 4));
    list.Draw(target.Canvas(), 2, 0, 1);
    for (int x = 0; x < 8; ++x) {
        const TColor expected = x >= 4 && x < 6 ? MakeColor(0, 0, 2) : clRed;
        EXPECT_EQ(target.Pixel(x, 2), expected) << x;
    }
    plain.Draw(target.Canvas(), 0, 0, 2);  // unmasked: the mask colour is drawn
    EXPECT_EQ(target.Pixel(0, 0), kMask);

    // Nothing for an index outside the list or an empty list.
    const QImage before = target.Image().copy();
    list.Draw(target.Canvas(), 0, 0, 3);
    list.Draw(target.Canvas(), 0, 0, -1);
    TImageList().Draw(target.Canvas(), 0, 0, 0);
    EXPECT_EQ(target.Image(), before);
    // A strip lower than the list's images adds nothing.
    EXPECT_EQ(TImageList(8, 8).AddMasked(Strip(), kMask), -1);
}

TEST(TBitmap, TransparentDrawPixelsAndCopies) {
    TBitmap source(2, 1);
    source.SetPixel(0, 0, clBlack);
    source.SetPixel(1, 0, clLime);
    TBitmap target(2, 1);
    target.Canvas().Brush.Color = clBlue;
    target.Canvas().FillRect(MakeRect(0, 0, 2, 1));
    source.Transparent = true;
    source.TransparentColor = clBlack;
    target.Canvas().Draw(0, 0, source);
    EXPECT_EQ(target.Pixel(0, 0), clBlue);
    EXPECT_EQ(target.Pixel(1, 0), clLime);

    // A copy taken while its source is being painted keeps its pixels.
    TBitmap copy = target;
    target.Canvas().Brush.Color = clRed;
    target.Canvas().FillRect(MakeRect(0, 0, 2, 1));
    EXPECT_EQ(copy.Pixel(0, 0), clBlue);
    EXPECT_EQ(target.Pixel(0, 0), clRed);
    EXPECT_EQ(target.Pixel(5, 5), 0u);  // outside

    // Scaled copy of a part; a rectangle's outline on its outermost pixels.
    TBitmap big(6, 6);
    big.Canvas().CopyRect(MakeRect(0, 0, 4, 2), copy, MakeRect(0, 0, 2, 1));
    EXPECT_EQ(big.Pixel(1, 1), clBlue);
    EXPECT_EQ(big.Pixel(3, 0), clLime);
    big.Canvas().Pen.Color = clBlack;
    big.Canvas().Brush.Color = clYellow;
    big.Canvas().Rectangle(MakeRect(1, 1, 6, 6));
    EXPECT_EQ(big.Pixel(1, 1), clBlack);
    EXPECT_EQ(big.Pixel(5, 5), clBlack);
    EXPECT_EQ(big.Pixel(3, 3), clYellow);
}

TEST(TRecordingCanvas, LogsEachCall) {
    TRecordingCanvas c;
    c.Brush.Color = MakeColor(127, 127, 0);
    c.FillRect(MakeRect(1, 2, 41, 42));
    c.Pen.Color = clRed;
    c.Pen.Width = 2;
    c.Pen.Mode = TPenMode::pmXor;
    c.MoveTo(0, 0);
    c.LineTo(5, 6);
    c.Brush.Style = TBrushStyle::bsClear;
    c.Rectangle(MakeRect(0, 0, 3, 3));
    TImageList list(4, 4);
    list.AddMasked(Strip(), kMask);
    list.Draw(c, 10, 20, 2);
    list.Draw(c, 10, 20, 7);  // outside the list: nothing
    c.TextOut(3, 4, "e4");
    const std::vector<std::string> expected = {
        "FillRect 1,2,41,42 brush #7F7F00",
        "Line 0,0 5,6 pen #FF0000 2 solid xor",
        "Rectangle 0,0,3,3 pen #FF0000 2 solid xor brush clear",
        "Image 10,20 index 2 size 4",
        "TextOut 3,4 \"e4\" font MS Sans Serif 8 #000000 brush clear",
    };
    EXPECT_EQ(c.Lines(), expected);
    EXPECT_EQ(c.PenPos(), QPoint(5, 6));
}

TEST(TFont, FacesMapToLiberationFonts) {
    const std::pair<const char*, const char*> faces[] = {
        {"Arial", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"MS Sans Serif", "Liberation Sans"},
        {"No Such Face", "Liberation Sans"},
    };
    for (const auto& [face, family] : faces) EXPECT_EQ(FontFamilyFor(face), family) << face;
    TFont font;
    font.Name = "Times New Roman";
    font.Size = 12;
    font.Bold = true;
    const QFont q = ToQFont(font);
    EXPECT_EQ(q.pixelSize(), 16);
    EXPECT_TRUE(q.bold());
    EXPECT_EQ(QFontInfo(q).family(), QStringLiteral("Liberation Serif"));

    TBitmap b(200, 40);
    b.Canvas().Font = font;
    const int one = b.Canvas().TextWidth("W");
    EXPECT_GT(one, 0);
    EXPECT_GT(b.Canvas().TextWidth("WWW"), 2 * one);
    EXPECT_GE(b.Canvas().TextHeight("W"), 16);
    // Text is painted in the font's colour over the brush.
    b.Canvas().Brush.Color = clYellow;
    b.Canvas().Font.Color = clRed;
    b.Canvas().TextOut(0, 0, "\xC6");  // a Cyrillic capital
    int red = 0, yellow = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x) {
            red += b.Pixel(x, y) == clRed;
            yellow += b.Pixel(x, y) == clYellow;
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(yellow, 10);
}

}  // namespace
}  // namespace vqplatform
