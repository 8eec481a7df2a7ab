// Notation styles, piece letters and signs, global and in the settings object.
#include <gtest/gtest.h>

#include "chess/NotationSettings.h"

namespace vqchess {
namespace {

// Checks the notation style, piece letters and signs, which are kept twice: as global values read
// through free functions and as fields of the object NotationAndLang() returns. The setters called
// here are expected to change both copies, yet the two start with different values, so the tests
// read each side on its own. Choosing a piece language and putting its letters to use are two
// separate calls, SetPieceLanguage and then ApplyPieceLanguage. This state outlives a single test,
// so the fixture resets it before and after each one.
class NotationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetNotationSettings(); }
    void TearDown() override { ResetNotationSettings(); }
};

using Letters = std::array<std::string, 6>;
// Indexed from 0 with the pawn first, while GetPieceLetter numbers pieces from 1, so piece p is
// entry p - 1. The glyphs are single bytes above 127, not UTF-8 text.
const Letters kGlyphLetters{"", "\xA4", "\xA5", "\xA6", "\xA3", "\xA2"};
const Letters kEnglishLetters{"", "N", "B", "R", "Q", "K"};

TEST_F(NotationSettingsTest, StartUpLettersAndApply) {
    EXPECT_EQ(GetPieceLanguage(), 1);
    // Language 1 is selected at start, but the letters in use are still the English ones; they
    // become row 1's glyphs only when ApplyPieceLanguage runs.
    EXPECT_EQ(CurrentPieceLetters(), kEnglishLetters);
    EXPECT_EQ(ApplyPieceLanguage(), 1);
    EXPECT_EQ(CurrentPieceLetters(), kGlyphLetters);
    // The cast is needed where char is signed: byte 0xA4 would otherwise compare as -92 instead of
    // 164.
    EXPECT_EQ(static_cast<unsigned char>(CurrentPieceLetters()[1][0]), 164);
    EXPECT_EQ(static_cast<unsigned char>(CurrentPieceLetters()[5][0]), 162);

    ASSERT_TRUE(SetPieceLanguage(3));
    EXPECT_EQ(NotationAndLang().Language, 3);
    EXPECT_EQ(ApplyPieceLanguage(), 3);
    // The extra parentheses keep the commas of the braced list from being read as macro argument
    // separators.
    EXPECT_EQ(CurrentPieceLetters(), (Letters{"", "S", "L", "T", "D", "K"}));
    // Rows run from 0 to 9; a refused number leaves the earlier choice, 3, in place.
    EXPECT_FALSE(SetPieceLanguage(10));
    EXPECT_EQ(GetPieceLanguage(), 3);
}

TEST_F(NotationSettingsTest, GetPieceLetter) {
    struct Case {
        int language, piece;
        const char* letter;
    };
    // The sign of the piece is ignored, so -2 and 2 give the same letter. Piece 0, pieces beyond 6
    // and rows outside 0 to 9 give an empty string rather than an error.
    const Case cases[] = {
        {8, -2, "KT"}, {8, 2, "KT"}, {2, 7, ""},     {2, 0, ""},   {2, -7, ""},
        {10, 1, ""},   {-1, 1, ""},  {0, 1, "\xA7"}, {6, -1, "P"}, {3, 5, "D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPieceLetter(c.language, c.piece), c.letter) << c.language << "," << c.piece;
}

TEST_F(NotationSettingsTest, TablesDifferOnlyInRowsZeroSixNine) {
    const TNotationAndLang& obj = NotationAndLang();
    for (int row = 0; row < kPieceLanguageCount; ++row) {
        for (int piece = 1; piece <= 6; ++piece) {
            const std::string global = GetPieceLetter(row, piece);
            const std::string object = obj.GetPieceLetter(row, piece);
            if (row == 0)
                EXPECT_EQ(object, "") << piece;
            else if (row == 6 && piece == 1)
                EXPECT_EQ(std::make_pair(object, global), std::make_pair(std::string(), std::string("P")));
            else if (row == 9)
                EXPECT_EQ(std::make_pair(object, global),
                          std::make_pair(kEnglishLetters[piece - 1], kGlyphLetters[piece - 1]));
            else
                EXPECT_EQ(object, global) << row << "," << piece;
        }
        EXPECT_EQ(obj.GetPieceLetter(row, 0), "");
    }
    EXPECT_EQ(GetPieceLetter(0, 1), "\xA7");

    ASSERT_EQ(PieceLanguageNames().size(), 10u);
    EXPECT_EQ(PieceLanguageNames()[0], "Chess");
    EXPECT_EQ(PieceLanguageNames()[7], "Turkish");
    EXPECT_EQ(PieceLanguageNames()[9], "User-defined");
    // The object's names start at row 1, so an index here is one less than the row. Row 7 is
    // expected to differ: Turkish in the global list, Dutch here.
    EXPECT_EQ(obj.LanguageNames[0], "Chess");         // row 1
    EXPECT_EQ(obj.LanguageNames[6], "Dutch");         // row 7
    EXPECT_EQ(obj.LanguageNames[8], "User-defined");  // row 9
    EXPECT_EQ(obj.StyleNames, (std::array<std::string, 5>{"Short", "USCF", "Long", "Simple", ""}));
    ASSERT_EQ(NotationStyleExamples().size(), 4u);
    EXPECT_EQ(NotationStyleExamples()[2], "e4xf5");
    EXPECT_EQ(NotationStyleNames()[1], "USCF");
}

TEST_F(NotationSettingsTest, Style) {
    EXPECT_EQ(GetNotationStyle(), 0);
    // The copies start apart, 0 globally and 1 in the object, and agree only once a style has been
    // set.
    EXPECT_EQ(NotationAndLang().Style, 1);
    EXPECT_TRUE(SetNotationStyle(3));
    EXPECT_EQ(GetNotationStyle(), 3);
    EXPECT_EQ(NotationAndLang().Style, 3);
    EXPECT_FALSE(SetNotationStyle(4));
    EXPECT_EQ(GetNotationStyle(), 3);
}

TEST_F(NotationSettingsTest, Signs) {
    // Each sign is padded on the left to two characters and joined by slashes. The global capture
    // sign starts empty while the object's is "x".
    EXPECT_EQ(GetNotationSignsText(), "  / #/  ");
    EXPECT_EQ(NotationAndLang().CaptureSign, "x");

    struct Case {
        const char* text;
        const char* check;
        const char* mate;
        const char* capture;
        const char* out;
    };
    // The first two slashes split the text and the third part takes the rest, so "a/b/c/d" gives
    // the capture sign "c/". Parts lose outer spaces and keep at most two characters, as "xyz"
    // becomes "xy"; missing parts become empty.
    const Case cases[] = {
        {"+/#/x", "+", "#", "x", " +/ #/ x"},     {" ++ / ## / xyz", "++", "##", "xy", "++/##/xy"},
        {"+", "+", "", "", " +/  /  "},           {"a/b/c/d", "a", "b", "c/", " a/ b/c/"},
        {"? x/# #/x", "?", "#", "x", " ?/ #/ x"},
    };
    for (const auto& c : cases) {
        SetNotationSignsText(c.text);
        EXPECT_EQ(CheckSign(), c.check) << c.text;
        EXPECT_EQ(MateSign(), c.mate) << c.text;
        EXPECT_EQ(CaptureSign(), c.capture) << c.text;
        EXPECT_EQ(NotationAndLang().CheckSign, c.check) << c.text;
        EXPECT_EQ(NotationAndLang().MateSign, c.mate) << c.text;
        EXPECT_EQ(NotationAndLang().CaptureSign, c.capture) << c.text;
        EXPECT_EQ(GetNotationSignsText(), c.out) << c.text;
        // Reading the padded output back must give the same text, so saving and loading signs
        // repeatedly does not change them.
        SetNotationSignsText(c.out);
        EXPECT_EQ(GetNotationSignsText(), c.out) << "read back " << c.out;
    }

    // Signs passed directly are cut to two characters but not trimmed: " +" keeps its space,
    // unlike in the text form.
    SetNotationSigns(" +", "mate", ":");
    EXPECT_EQ(CheckSign(), " +");
    EXPECT_EQ(MateSign(), "ma");
    EXPECT_EQ(NotationAndLang().CaptureSign, ":");
}

TEST_F(NotationSettingsTest, UserLetters) {
    EXPECT_EQ(GetUserPieceLettersText(), "/\xA4/\xA5/\xA6/\xA3/\xA2");

    // The sixth letter takes all that is left after the fifth slash, cut to two characters:
    // "K/extra" becomes "K/".
    SetUserPieceLettersText("p/Sp/L/T/D/K/extra");
    EXPECT_EQ(GetUserPieceLettersText(), "p/Sp/L/T/D/K/");
    EXPECT_EQ(NotationAndLang().GetPieceLetter(9, 2), "Sp");
    EXPECT_EQ(NotationAndLang().GetPieceLetter(9, 6), "K/");

    // A short list clears the remaining letters instead of keeping their old values.
    SetUserPieceLettersText("A/B");
    EXPECT_EQ(GetUserPieceLettersText(), "A/B////");

    SetUserPieceLetter(5, "Dame");
    EXPECT_EQ(GetPieceLetter(9, -5), "Da");
    EXPECT_EQ(NotationAndLang().GetPieceLetter(9, 5), "Da");
    // Pieces outside 1 to 6 are ignored, so the text below shows only the change to piece 5.
    SetUserPieceLetter(7, "X");
    SetUserPieceLetter(0, "X");
    EXPECT_EQ(GetUserPieceLettersText(), "A/B///Da/");

    ASSERT_TRUE(SetPieceLanguage(9));
    ApplyPieceLanguage();
    EXPECT_EQ(CurrentPieceLetters(), (Letters{"A", "B", "", "", "Da", ""}));
    EXPECT_EQ(NotationAndLang().GetCurrentLetter(2), "B");
}

TEST_F(NotationSettingsTest, ResetRestoresStartUpValues) {
    // Each setting is moved off its start value first, so a value the reset misses would show.
    SetNotationStyle(2);
    SetPieceLanguage(4);
    ApplyPieceLanguage();
    SetNotationSignsText("!/!/!");
    SetUserPieceLettersText("1/2/3/4/5/6");
    ResetNotationSettings();
    EXPECT_EQ(GetNotationStyle(), 0);
    EXPECT_EQ(GetPieceLanguage(), 1);
    EXPECT_EQ(CurrentPieceLetters(), kEnglishLetters);
    EXPECT_EQ(GetNotationSignsText(), "  / #/  ");
    EXPECT_EQ(GetUserPieceLettersText(), "/\xA4/\xA5/\xA6/\xA3/\xA2");
    EXPECT_EQ(NotationAndLang().Style, 1);
    EXPECT_EQ(NotationAndLang().Language, 1);
    EXPECT_EQ(NotationAndLang().CaptureSign, "x");
    // Reset gives the object's user row English letters, while the global user row above returns
    // to the glyphs.
    EXPECT_EQ(NotationAndLang().GetPieceLetter(9, 2), "N");
}

}  // namespace
}  // namespace vqchess
