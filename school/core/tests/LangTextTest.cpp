// The interface text table: rows whose blanks, accelerators or repeats are
// easy to lose, basic and full assignment, and the mode letters.
#include <gtest/gtest.h>

#include <vector>

#include "chess/TextFunctions.h"
#include "school/core/LangText.h"

namespace vqschool {
namespace {

using vqchess::CleanCaption;

// Lets tables of different lengths be walked in one loop. The pointer leads into the global table
// itself, so clearing a row through a group clears the real interface text.
struct TGroup {
    const char* name;
    std::string* rows;
    std::size_t count;
};

// N is deduced from the array, so the count follows when a table gains or loses rows.
template <std::size_t N>
TGroup Group(const char* name, std::array<std::string, N>& rows) {
    return {name, rows.data(), N};
}

// A table left out here escapes both the emptiness count and the full-assignment check below, so a
// new text group has to be added to this list.
std::vector<TGroup> Groups() {
    return {Group("CourseData", CourseDataTexts),
            Group("Common", CommonTexts),
            Group("MainWindowMate", MainWindowMateTexts),
            Group("MainWindow", MainWindowTexts),
            Group("PositionQuestion", PositionQuestionTexts),
            Group("Navigator", NavigatorTexts),
            Group("SmallDialogs", SmallDialogsTexts),
            Group("Tests", TestsTexts),
            Group("Play", PlayTexts),
            Group("Options", OptionsTexts),
            Group("Preview", PreviewTexts),
            Group("Promotion", PromotionTexts)};
}

TEST(LangText, BasicAssignmentLeavesOtherRowsEmpty) {
    SetInterfaceTexts(true);  // as at load: only the basic rows
    // The tables are globals and an earlier test in the same process may have filled them. Without
    // this clearing, leftover rows would be counted as basic ones.
    for (auto& s : DialogKindTitles) s.clear();
    for (auto& s : ButtonCaptions) s.clear();
    for (const auto& g : Groups())
        for (std::size_t i = 0; i < g.count; ++i) g.rows[i].clear();
    SetInterfaceTexts(true);
    EXPECT_EQ(CommonTexts[Common::OK], "OK");
    EXPECT_EQ(CourseDataTexts[CourseData::UnableToReadFile], "Unable to read file ");
    EXPECT_EQ(CourseDataTexts[CourseData::UnableToReadIndexFile], "Unable to read index file ");
    // Adds one for each non-empty row. The three rows compared above make 3, so a fourth row set
    // by the basic assignment gives 4 and fails, whichever table it is in.
    std::size_t filled = 0;
    for (const auto& g : Groups())
        for (std::size_t i = 0; i < g.count; ++i) filled += !g.rows[i].empty();
    EXPECT_EQ(filled, 3u);
    for (const auto& s : DialogKindTitles) EXPECT_TRUE(s.empty());
    for (const auto& s : ButtonCaptions) EXPECT_TRUE(s.empty());

    // The full assignment runs on top of the basic one and must leave no row empty; a failure
    // names the group and the row index.
    SetInterfaceTexts(false);
    for (const auto& g : Groups())
        for (std::size_t i = 0; i < g.count; ++i) EXPECT_FALSE(g.rows[i].empty()) << g.name << " row " << i;
    // The fifth title is a single blank, not an empty string, so comparing whole arrays catches a
    // trimmed one.
    EXPECT_EQ(DialogKindTitles,
              (std::array<std::string, 5>{"Warning", "Error", "Information", "Confirmation", " "}));
    EXPECT_EQ(ButtonCaptions,
              (std::array<std::string, 11>{"&Yes", "&No", "OK", "Cancel", "Abort", "&Retry", "&Ignore",
                                           "&All", "&No to all", "&Yes to all", "&Help"}));
}

// The text is a reference to the live table row, so the expectation loop reads the table and not a
// copy.
struct TRow {
    const char* name;
    const std::string& text;
    const char* expected;
};

TEST(LangText, RowsKeepBlanksAcceleratorsAndRepeats) {
    // Fills the tables here too, so the test also passes when run alone or in another order.
    SetInterfaceTexts(false);
    const TRow rows[] = {
        {"intermediate", CommonTexts[Common::IntermediateLevel], "Intermediate level "},
        {"margins", OptionsTexts[Options::MarginsCm], " Margins (cm)   "},
        {"columns", OptionsTexts[Options::Columns], " Columns   "},
        {"current ELO", TestsTexts[Tests::CurrentELO], "Current ELO = "},
        {"solved by", MainWindowTexts[MainWindow::HasBeenSolvedByUser], " has been solved by user "},
        {"number", OptionsTexts[Options::Number], "N&umber: "},
        {"unable", CourseDataTexts[CourseData::UnableToReadFile], "Unable to read file "},
        {"title 4", DialogKindTitles[4], " "},
        {"exit", MainWindowTexts[MainWindow::Exit], "E&xit"},
        {"test results", TestsTexts[Tests::TestResults2], "Test resu&lts"},
        {"new", OptionsTexts[Options::New], "<Ne&w"},
        {"delete", OptionsTexts[Options::Delete], "&Delete>"},
        {"no to all", ButtonCaptions[8], "&No to all"},
        {"browse 1", CommonTexts[Common::Browse], "&Browse..."},
        {"browse 2", MainWindowTexts[MainWindow::Browse], "&Browse..."},
        {"browse 3", OptionsTexts[Options::Browse], "&Browse..."},
        {"ELO 1", MainWindowTexts[MainWindow::ELO], "&ELO"},
        {"ELO 2", NavigatorTexts[Navigator::ELO], "&ELO"},
        {"ELO 3", TestsTexts[Tests::ELO2], "&ELO"},
        {"user 1", NavigatorTexts[Navigator::User], "&User"},
        {"user 2", TestsTexts[Tests::User], "&User"},
        {"mate", MainWindowMateTexts[MainWindowMate::MateSecond], "Mate"},
        {"stalemate", MainWindowMateTexts[MainWindowMate::StalemateSecond], "Stalemate"},
        {"promotion", PromotionTexts[Promotion::Select], "Select"},
        {"last common", CommonTexts[Common::Stalemate], "Stalemate"},
        {"last options", OptionsTexts[Options::PagePreview], "Page preview: "},
    };
    // Exact comparison: a lost trailing blank, as in "Page preview: ", or a moved ampersand fails
    // the row named in the message.
    for (const auto& r : rows) EXPECT_EQ(r.text, r.expected) << r.name;

    // Cleaning drops the accelerator mark and the trailing dots: "&Browse..." becomes "Browse".
    EXPECT_EQ(CleanCaption(CommonTexts[Common::Browse]), "Browse");
    EXPECT_EQ(CleanCaption(CommonTexts[Common::Time]), "Time");
    EXPECT_EQ(CleanCaption(PositionQuestionTexts[PositionQuestion::SetUpTheFollowingPosition]),
              "Set up the following position");
}

TEST(LangText, ModeLetters) {
    const struct {
        // Adding 128 to a code does not change its letter: 130 is 128 + 2 and gives 'S', 139 is
        // 128 + 11 and gives 'o', and 128 alone gives '?' just as 0 does. Code 12, past the last
        // kind, also gives '?'.
        std::uint8_t code;
        char letter;
    } toLetter[] = {{130, 'S'}, {12, '?'}, {0, '?'}, {139, 'o'}, {8, '*'}, {1, '#'}, {5, 't'}, {128, '?'}};
    // The cast to int matters for the message only; a std::uint8_t would be printed as a
    // character.
    for (const auto& c : toLetter) EXPECT_EQ(KindToLetter(c.code), c.letter) << int(c.code);
    const struct {
        // Case matters: 's' is 10 but 'S' is 2, 't' is 5 but 'T' is 4. The unlisted 'x' and the
        // zero character fall back to 1, the code of '#'.
        char letter;
        std::uint8_t code;
    } toKind[] = {{'s', 10}, {'x', 1},  {'t', 5}, {'T', 4}, {'#', 1},
                  {'S', 2},  {'o', 11}, {'*', 8}, {'\0', 1}};
    for (const auto& c : toKind) EXPECT_EQ(LetterToKind(c.letter), c.code) << c.letter;
    // Codes 1 to 11 must survive the way to a letter and back, so no two of them may share a
    // letter.
    for (std::uint8_t code = 1; code <= 11; ++code)
        EXPECT_EQ(LetterToKind(KindToLetter(code)), code) << int(code);
    // 0.5 has an exact binary form, so plain equality is sound here.
    EXPECT_EQ(ScoreFactor, 0.5f);
}

}  // namespace
}  // namespace vqschool
