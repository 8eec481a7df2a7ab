// Metrics, drawing and measuring of styled text on the pinned fonts.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "chess/EChessInvalid.h"
#include "platform/SystemColors.h"
#include "platform/TBitmap.h"
#include "views/StyledTextRenderer.h"
#include "views/tests/PinnedFonts.h"

namespace vqviews {
namespace {

using vqchess::MakeStyledText;

// The order of the setup matters: the metrics are measured with the fonts and from the style
// table, so both must be ready before they are built. The tear-down frees the metrics first and
// then resets the table, because tests change it.
class StyledTextRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        testfonts::LoadPinnedFonts();
        vqchess::ResetTextStyles();
        BuildStyleMetrics();
    }
    void TearDown() override {
        FreeStyleMetrics();
        vqchess::ResetTextStyles();
    }
};

// Builds texts with control bytes and values above 127, which a literal makes hard to read. The
// first byte is the style; after it, a byte 1 followed by a switch value opens each piece, so 1,
// 1, 1, 'e', 1, 2, '4' is style 1 with "e" under switch 1 and "4" under switch 2.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

TEST_F(StyledTextRendererTest, BaseSizeAndLineMetrics) {
    SetStyledTextBaseSize(14);
    // The base size reaches styles 1 to 7; styles 8 to 11 are at 10 with a base of 14.
    for (int n = 1; n <= 11; ++n) EXPECT_EQ(vqchess::TextStyle(n).Size, n <= 7 ? 14 : 10) << "style " << n;
    // Style 6: Liberation Sans, underlined, 14 pt = 19 px at 96 dpi.
    QFont f(QStringLiteral("Liberation Sans"));
    // 14 * 96 / 72 is 18.67, rounded to 19. The expected metrics are taken from Qt for the same
    // font instead of being written as numbers.
    f.setPixelSize(19);
    f.setUnderline(true);
    QFontMetrics fm(f);
    EXPECT_EQ(vqchess::StyleLineHeight, fm.ascent() + fm.descent());
    EXPECT_EQ(vqchess::StyleLineAscent, fm.ascent());
    EXPECT_EQ(vqchess::StyleBaseSize2, 14);
    const auto& m = StyleMetrics(6);
    EXPECT_EQ(m.FirstChar, 32);
    // Starting at 32, 224 characters reach up to byte 255.
    EXPECT_EQ(m.CharCount, 224);
    EXPECT_EQ(m.Height, m.Ascent + m.Descent);
    EXPECT_TRUE(vqchess::StyleFontsBuilt);
    // The tear-down frees once more, so freeing twice has to be harmless.
    FreeStyleMetrics();
    EXPECT_FALSE(vqchess::StyleFontsBuilt);
    EXPECT_EQ(vqchess::TextStyle(6).Metrics, nullptr);
}

TEST_F(StyledTextRendererTest, MeasureTrailingBlankAndEmptyTexts) {
    vqplatform::TRecordingCanvas canvas;
    // The outputs start at -1, so a width that was not written can't pass for an empty text.
    int width = -1, plain = -1;
    std::uint8_t gap = 0, plainGap = 0;
    MeasureStyledText(canvas, MakeStyledText(1, 1, "e4 "), width, gap);
    MeasureStyledText(canvas, MakeStyledText(1, 1, "e4"), plain, plainGap);
    // Liberation Sans Bold at 13 px.
    EXPECT_EQ(width, 14);
    EXPECT_EQ(width, plain);
    // The blank at the end is not part of the width but is handed back separately, which lets a
    // caller decide whether to leave room for it.
    EXPECT_EQ(gap, 4);
    EXPECT_EQ(gap, StyleMetrics(1).Metrics.horizontalAdvance(QLatin1Char(' ')));

    // Two pieces add up; the piece glyphs measure as chess symbols.
    int two = 0;
    MeasureStyledText(canvas, Bytes({1, 1, 1, 'e', 1, 2, '4'}), two, gap);
    // A change of switch splits the text into pieces but puts no space between them.
    EXPECT_EQ(two, StyleMetrics(1).Width("e") + StyleMetrics(1).Width("4"));
    int knight = 0;
    MeasureStyledText(canvas, Bytes({1, 1, 1, 0xA4}), knight, gap);
    // Byte 0xA4 is measured as the Unicode white knight, not as the Latin-1 character of that
    // value.
    EXPECT_EQ(knight, StyleMetrics(1).Metrics.horizontalAdvance(QChar(0x2658)));
    EXPECT_GT(knight, 0);

    struct Case {
        const char* name;
        std::string text;
        int width;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"style byte only", Bytes({1}), 0},
        {"lone byte 1", Bytes({1, 1}), 0},
        {"ends in a lone byte 1", Bytes({1, 1, 1, 'e', '4', 1}), 14},
    };
    for (const Case& c : cases) {
        MeasureStyledText(canvas, c.text, width, gap);
        EXPECT_EQ(width, c.width) << c.name;
        canvas.Clear();
        DrawStyledText(0, 0, c.text, false, vqplatform::MakeRect(0, 0, 100, 20), vqplatform::clWhite, 0,
                       canvas);
        // A text without width draws nothing at all. A lone byte 1 at the end is dropped and the
        // "e4" before it is still drawn as one piece.
        EXPECT_EQ(canvas.Lines().size(), c.width ? 1u : 0u) << c.name;
    }
}

TEST_F(StyledTextRendererTest, DrawPiecesStylesAndColours) {
    vqplatform::TRecordingCanvas canvas;
    const vqplatform::TRect rect = vqplatform::MakeRect(0, 5, 200, 25);
    // The 99 passed as y does not show up in the result: the text stands at 5, the top of the
    // rectangle. The blanks around "c" are dropped and take no room, so it starts right after
    // "ab".
    DrawStyledText(10, 99, Bytes({3, 1, 1, 'a', 'b', 1, 2, ' ', 'c', ' '}), false, rect, vqplatform::clWhite,
                   0, canvas);
    ASSERT_EQ(canvas.Lines().size(), 2u);
    const int ab = StyleMetrics(3).Width("ab");
    EXPECT_EQ(canvas.Lines()[0], "TextOut 10,5 \"ab\" font VQ Chess 10 #0000FF brush #FFFFFF");
    EXPECT_EQ(canvas.Lines()[1],
              "TextOut " + std::to_string(10 + ab) + ",5 \"c\" font VQ Chess 10 #0000FF brush #FFFFFF");

    struct Case {
        int style;
        bool useOverride;
        const char* font;
    };
    // Styles 0 and 12 lie outside the table's 1 to 11 and are drawn in black. Style 3 is blue by
    // itself and turns lime only when the override is switched on.
    const Case cases[] = {
        {0, false, "font VQ Chess 10 #000000"},
        {12, false, "font VQ Chess 10 #000000"},
        {3, true, "font VQ Chess 10 #00FF00"},
        {2, false, "font VQ Chess 10 #FFFF00"},
    };
    for (const Case& c : cases) {
        canvas.Clear();
        DrawStyledText(0, 0, MakeStyledText(static_cast<std::uint8_t>(c.style), 1, "x"), c.useOverride, rect,
                       vqplatform::clWhite, vqplatform::clLime, canvas);
        ASSERT_EQ(canvas.Lines().size(), 1u);
        EXPECT_NE(canvas.Lines()[0].find(c.font), std::string::npos) << c.style << ": " << canvas.Lines()[0];
    }

    canvas.Clear();
    vqplatform::TCanvas& c = canvas;
    try {
        DrawStyledText(0, 0, Bytes({1, 1, 1, 'a', 1, 255, 'b'}), false, rect, vqplatform::clWhite, 0, c);
        ADD_FAILURE() << "no exception";
    } catch (const vqchess::EChessInvalid& e) {
        EXPECT_STREQ(e.what(), "Incorrect chess switch");
    }
    // Pieces are drawn as they are read, so an invalid switch leaves the earlier ones on the
    // canvas.
    EXPECT_EQ(canvas.Lines().size(), 1u);  // the piece before the bad one
    int width = 0;
    std::uint8_t gap = 0;
    EXPECT_THROW(MeasureStyledText(c, Bytes({1, 1, 255, 'a'}), width, gap), vqchess::EChessInvalid);
}

TEST_F(StyledTextRendererTest, PaintsOnAnImage) {
    vqplatform::TBitmap bitmap(60, 20);
    DrawStyledText(2, 0, MakeStyledText(3, 1, "e4"), false, vqplatform::MakeRect(0, 0, 60, 20),
                   vqplatform::clYellow, 0, bitmap.Canvas());
    int blue = 0, yellow = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            vqplatform::TColor p = bitmap.Pixel(x, y);
            // Antialiasing blends the edges of the letters with the background, so blue is
            // recognised by a range, while the flat yellow is compared exactly.
            if (vqplatform::BlueOf(p) > 150 && vqplatform::RedOf(p) < 100 && vqplatform::GreenOf(p) < 100)
                ++blue;
            if (p == vqplatform::clYellow) ++yellow;
        }
    EXPECT_GT(blue, 10);
    EXPECT_GT(yellow, 50);
    // The background is filled only behind the text, not over the whole rectangle, which reaches
    // to 60.
    EXPECT_EQ(bitmap.Pixel(40, 5), vqplatform::clWhite);  // right of the text
}

}  // namespace
}  // namespace vqviews
