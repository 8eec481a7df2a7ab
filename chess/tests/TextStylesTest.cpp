// Style descriptions, the style table and the byte routines of styled text.
#include <gtest/gtest.h>

#include <vector>

#include "chess/EChessInvalid.h"
#include "chess/TextStyles.h"

namespace vqchess {
namespace {

// Checks three parts of styled text: reading and writing style descriptions split by slashes, the
// table of numbered styles, and the routines over byte strings. In those strings the first byte
// picks the style, and a byte 1 followed by a number switches the look of the text after it. The
// style table is shared state, so the fixture resets it before and after each test.
class TextStylesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTextStyles(); }
    void TearDown() override { ResetTextStyles(); }
};

TEST_F(TextStylesTest, ParseDescriptions) {
    struct Case {
        const char* text;
        TStyleDescription expected;
    };
    // The first part is the font name and the last the colour, so "Arial/12" means colour 12 and
    // keeps the default size 10, and "255" alone is only a colour. A part that can't be read falls
    // back on its own: "x" gives size 10, lower-case "bi" sets no flags, and "red" gives colour 0.
    const Case cases[] = {
        {"Arial/12/BIX/255", {"Arial", 12, fsBold | fsItalic, 255}},
        {"Arial//U/", {"Arial", 10, fsUnderline, 0}},
        {"VQ Chess/9//-2147483640", {"VQ Chess", 9, 0, 0x80000008u}},
        {"Arial/12", {"Arial", 10, 0, 12}},
        {"255", {"", 10, 0, 255}},
        {"", {"", 10, 0, 0}},
        {"Arial/x/SUIB/$FF00", {"Arial", 10, fsBold | fsItalic | fsUnderline | fsStrikeOut, 0xFF00}},
        {"Arial/12/bi/red", {"Arial", 12, 0, 0}},
        {"Arial/12//$80000008", {"Arial", 12, 0, 0x80000008u}},
        {"Arial/99999999999//1", {"Arial", 10, 0, 1}},
        {"A/B/C/D/7", {"A", 10, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseStyleDescription(c.text, 10), c.expected) << c.text;
}

TEST_F(TextStylesTest, WriteAndStoreDescriptions) {
    // Formatting works for table numbers only; 0 and 12 lie just outside the range 1 to 11 and
    // give empty text.
    EXPECT_EQ(FormatTextStyle(1), "VQ Chess/10/B/0");
    EXPECT_EQ(FormatTextStyle(7), "VQ Chess/10/BI/0");
    EXPECT_EQ(FormatTextStyle(3), "VQ Chess/10//16711680");
    EXPECT_EQ(FormatTextStyle(0), "");
    EXPECT_EQ(FormatTextStyle(12), "");

    // A description has no part for the back colour, so parsing must leave this value alone.
    StyledTextStyles[2].BackColor = 0x123456;
    ParseTextStyle(2, "Arial/12/SIUB/-2147483640");
    EXPECT_EQ(TextStyle(2).FontName, "Arial");
    EXPECT_EQ(TextStyle(2).Size, 12);
    EXPECT_EQ(TextStyle(2).Flags, fsBold | fsItalic | fsUnderline | fsStrikeOut);
    EXPECT_EQ(TextStyle(2).Color, 0x80000008u);
    EXPECT_EQ(TextStyle(2).BackColor, 0x123456u);
    // Flags come out in the fixed order BIUS whatever order was read, and the colour as a signed
    // number: 0x80000008 is -2147483640.
    EXPECT_EQ(FormatTextStyle(2), "Arial/12/BIUS/-2147483640");

    // The base size stands in for a size that the description leaves out.
    StyleBaseSize = 14;
    ParseTextStyle(5, "Courier New//I/");
    EXPECT_EQ(TextStyle(5).Size, 14);
    ParseTextStyle(12, "Arial/1//1");  // ignored
    // Compares addresses: a number outside the table yields style 1 itself, not a copy. The font
    // name below then shows that the ignored write did not land in style 1.
    EXPECT_EQ(&TextStyle(12), &TextStyle(1));
    EXPECT_EQ(&TextStyle(0), &TextStyle(1));
    EXPECT_EQ(TextStyle(1).FontName, "VQ Chess");
}

// Takes numbers so that control bytes and letters can be mixed; appending char by char also keeps
// zero bytes.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

TEST_F(TextStylesTest, Compact) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // Neighbouring pieces with the same switch become one, and empty pieces vanish first. In the
    // "empty pieces" case both switches to 2 have no text, so x and y meet under switch 3 and
    // share it.
    const Case cases[] = {
        {"same switch merges", Bytes({4, 1, 2, 'a', 'b', 'c', 1, 2, 'd', 'e', 'f'}),
         Bytes({4, 1, 2, 'a', 'b', 'c', 'd', 'e', 'f'})},
        {"different switches stay apart", Bytes({4, 1, 2, 'a', 1, 3, 'b', 1, 3, 'c'}),
         Bytes({4, 1, 2, 'a', 1, 3, 'b', 'c'})},
        {"switch and nothing after it", Bytes({4, 1, 2}), ""},
        {"no switch after the style byte", Bytes({4, 'a', 'b', 'c'}), ""},
        {"empty", "", ""},
        {"empty pieces add nothing", Bytes({4, 1, 2, 1, 3, 'x', 1, 2, 1, 3, 'y'}),
         Bytes({4, 1, 3, 'x', 'y'})},
        {"only switches", Bytes({4, 1, 2, 1, 3, 1, 2}), ""},
        {"lone byte 1 at the end", Bytes({4, 1, 2, 'a', 1}), Bytes({4, 1, 2, 'a'})},
    };
    for (const Case& c : cases) EXPECT_EQ(CompactStyledText(c.text), c.expected) << c.name;

    std::string longText = Bytes({1, 1, 5}) + std::string(200, 'x');
    // The limit counts the style and switch bytes too: 3 + 125 = 128.
    EXPECT_EQ(CompactStyledText(longText), Bytes({1, 1, 5}) + std::string(125, 'x'));
    // The 128-byte cut leaves a lone byte 1.
    std::string cut = Bytes({1, 1, 5}) + std::string(124, 'x') + Bytes({1, 6, 'y'});
    // The 3 + 124 bytes before it stay, so the result is 127 long.
    EXPECT_EQ(CompactStyledText(cut), Bytes({1, 1, 5}) + std::string(124, 'x'));
}

// Copies each piece into its own string, so the result doesn't depend on the lifetime of the text.
std::vector<std::pair<int, std::string>> Pieces(std::string_view text) {
    std::vector<std::pair<int, std::string>> out;
    TStyledPieceWalk walk(text);
    TStyledPiece p;
    while (walk.Next(p)) out.emplace_back(p.Switch, std::string(p.Text));
    return out;
}

TEST_F(TextStylesTest, PieceWalk) {
    using P = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(Pieces(Bytes({4, 1, 2, 'a', 'b', 1, 3, 'c'})), (P{{2, "ab"}, {3, "c"}}));
    // Text before the first switch counts as switch 1 here, while CompactStyledText drops it.
    EXPECT_EQ(Pieces(Bytes({4, 'a', 'b', 1, 3, 'c'})), (P{{1, "ab"}, {3, "c"}}));
    EXPECT_EQ(Pieces(Bytes({4, 1, 2, 'a', 1})), (P{{2, "a"}}));
    EXPECT_EQ(Pieces(Bytes({4, 1})), P{});
    EXPECT_EQ(Pieces(""), P{});
    EXPECT_EQ(Pieces(Bytes({4})), P{});
    EXPECT_EQ(TStyledPieceWalk(Bytes({12, 'a'})).Style(), 1);
    EXPECT_EQ(TStyledPieceWalk(Bytes({0, 'a'})).Style(), 1);
    EXPECT_EQ(TStyledPieceWalk(Bytes({11, 'a'})).Style(), 11);

    // Kept in a named string because the walk is used over several statements. The good piece must
    // come out before the bad switch throws, and after the throw the walk is at its end.
    const std::string bad = Bytes({4, 1, 2, 'a', 1, 255, 'b'});
    TStyledPieceWalk walk(bad);
    TStyledPiece p;
    ASSERT_TRUE(walk.Next(p));
    EXPECT_EQ(p.Text, "a");
    try {
        walk.Next(p);
        ADD_FAILURE() << "no exception";
    } catch (const EChessInvalid& e) {
        EXPECT_STREQ(e.what(), "Incorrect chess switch");
    }
    EXPECT_FALSE(walk.Next(p));
}

}  // namespace
}  // namespace vqchess
