// The game browser, offscreen: the item list per selection, the page and
// its scroll bar, each slot's arrow, labels, colours and diagram, the slot
// of an exercise missing from the base, and the choice through a click.
#include "school/TGameBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/TGenerator.h"
#include "platform/TResourceStore.h"
#include "school/TContents.h"
#include "school/core/CourseGameText.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/tests/DemoProgramKit.h"
#include "testing/Files.h"
#include "views/TBoardPanel.h"

namespace vqschool {
namespace {

// Themes with exercises and sub-themes, a second theme, and a theme
// without exercises (a top-level leaf).
constexpr std::string_view kTree =
    "@@Gen\r\nA\r\n@P(10) a1\r\n@P(10) a2\r\n>A1\r\n@P(10) a3\r\n>A2\r\n@P(10) a4\r\nB\r\n@P(10) "
    "b1\r\nLone\r\n";

// Walks the tree with First and Next and returns the first node whose text is exactly equal,
// letter case included, so "A" and "a1" never get mixed up. Returns nullptr if there is none;
// several tests dereference the result at once, so the names they pass must be in the loaded tree.
TContentsNode* Node(const TContentsModel& tree, std::string_view text) {
    for (TContentsNode* n = tree.First(); n != nullptr; n = tree.Next(n))
        if (n->Text == text) return n;
    return nullptr;
}

// Reduces the items to their texts, keeping the order, so that one comparison checks both which
// items are listed and in what sequence.
std::vector<std::string> Texts(const std::vector<TBrowserItem>& items) {
    std::vector<std::string> out;
    for (const TBrowserItem& i : items) out.push_back(i.Text);
    return out;
}

// Two mirrored back-rank mates: the side to move mates with its rook on the d-file. The w or b
// field is what gives the two slots different arrows.
constexpr const char* kWhiteFen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
constexpr const char* kBlackFen = "3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1";

// A game of the course text: white or black to move, maximum points n.
std::string Game(const std::string& key, bool white, int n) {
    // The key must equal the exercise's name in the contents, as that is how a slot finds its
    // game. Game("e2", false, 2) gives key e2, header P(2), the Black position and the move 1...
    // Rd1#.
    return "[Key \"" + key + "\"]\n[Header \"P(" + std::to_string(n) + ")\"]\n[FEN \"" +
           (white ? kWhiteFen : kBlackFen) + "\"]\n\n" + (white ? "1. Rd8# 1-0" : "1... Rd1# 0-1") + "\n\n";
}

// Holds the contents tree, the course text and the browser for one test. The usual order is Load,
// then Select, then Open; Finish comes after the checks on the slots and items, because it empties
// the item list.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override { SetInterfaceTexts(false); }
    // CourseCfg is a global and outlives the fixture. Without the reset, InvertBoard or
    // InvertBlack set by one test would still turn the diagrams of the next.
    void TearDown() override { CourseCfg.reset(); }

    // `count` exercises e1.. in one theme, the base holding `inBase` of them
    // (e1 with 1 point, e2 with 2 …; even ones Black to move).
    void Load(int count, int inBase) {
        // The contents get all `count` exercises but the course text only the first `inBase`, so
        // Load(3, 2) leaves e3 in the tree without a game.
        std::string contents = "@@Browse\r\nMany\r\n";
        std::string games;
        for (int i = 1; i <= count; ++i) {
            // The contents give 10 points to every exercise while the game's header gives i. A
            // slot showing 1 for e1 therefore proves that the number comes from the game.
            contents += "@P(10) e" + std::to_string(i) + "\r\n";
            if (i <= inBase) games += Game("e" + std::to_string(i), i % 2 == 1, i);
        }
        ASSERT_TRUE(tree.Model().LoadFromText(contents, 3));
        // The model was loaded directly, so the widget's items must be rebuilt before ItemOf can
        // find the item of a node.
        tree.Rebuild();
        ASSERT_TRUE(source.Load(games)) << source.Error;
    }
    // Selects through the widget, as a user would, while Selected reads the model. The tests thus
    // also depend on the widget passing its current item on to the model.
    void Select(std::string_view text) { tree.setCurrentItem(tree.ItemOf(Node(tree.Model(), text))); }
    std::string Selected() const {
        return tree.Model().Selected() != nullptr ? tree.Model().Selected()->Text : std::string();
    }
    // Slots are numbered from 1 here and in PanelClick, but from 0 in the array. isHidden reports
    // the panel's own state, so the answer does not depend on the parent window being on screen.
    bool SlotShown(int i) const {
        return !browser.Slots[static_cast<std::size_t>(i - 1)].Panel->Widget()->isHidden();
    }
    std::string Name(int i) const {
        return browser.Slots[static_cast<std::size_t>(i - 1)].Label->text().toStdString();
    }

    // Members are destroyed in reverse order, so the browser goes before the source and the tree
    // it was opened with. Keep it last.
    TContents tree;
    TGameTextSource source;
    TGameBrowser browser;
};

TEST(BrowserItems, FollowTheSelection) {
    TContentsModel tree;
    ASSERT_TRUE(tree.LoadFromText(kTree, 3));
    // Lone has no exercise line of its own, yet it is listed: a leaf counts as an item. The themes
    // A, A1, A2 and B are passed over.
    const std::vector<std::string> all = {"a1", "a2", "a3", "a4", "b1", "Lone"};
    struct Case {
        const char* selected;  // none for nullptr
        std::vector<std::string> items;
        int current;
    } cases[] = {
        {"A", {"a1", "a2", "a3", "a4"}, 0},   // a theme: its subtree, depth first
        {"A1", {"a3"}, 0},                    // a sub-theme
        {"a2", {"a1", "a2", "a3", "a4"}, 1},  // an exercise: its parent's subtree
        {"a4", {"a4"}, 0},                    // in a sub-theme
        {"b1", {"b1"}, 0},                    //
        {"Lone", all, 5},                     // a top-level leaf: the whole course
        {nullptr, all, 0},                    // no selection: the whole course
    };
    for (const Case& c : cases) {
        tree.Select(c.selected != nullptr ? Node(tree, c.selected) : nullptr);
        const TBrowserItems got = CollectBrowserItems(tree);
        EXPECT_EQ(Texts(got.Items), c.items) << (c.selected ? c.selected : "none");
        // Current is an index into the returned list, not a place in the tree: a2 is 1 within a1
        // to a4. It is 0 when the selection is a theme or there is none.
        EXPECT_EQ(got.Current, c.current) << (c.selected ? c.selected : "none");
    }
}

// The node's image decides the state: practice done and worked give 1, test done gives 2, and lost
// points count as no state at all.
TEST(BrowserItems, StateByImage) {
    TContentsModel tree;
    ASSERT_TRUE(tree.LoadFromText(kTree, 3));
    const struct {
        const char* node;
        int image;
        int state;
    } cases[] = {
        {"a1", ciPracticeDone, 1}, {"a2", ciWorked, 1}, {"a3", ciTestDone, 2}, {"a4", ciPointsLost, 0}};
    for (const auto& c : cases) Node(tree, c.node)->StateIndex = c.image;
    // Selecting A lists a1 to a4 in the same order as the cases, which lets the loop below pair
    // items and cases by index.
    tree.Select(Node(tree, "A"));
    const TBrowserItems got = CollectBrowserItems(tree);
    ASSERT_EQ(got.Items.size(), 4u);
    // Compares the whole of Flags, not single bits. The 0 expected for a4 shows that collecting
    // does not yet set the read mark; it is there only after Open has found the game.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(got.Items[i].Flags, cases[i].state) << cases[i].node;
}

// The search covers the same range of nodes as the item list, but it can also return a theme: from
// Lone, the text "B" finds the theme B, which is never a browser item.
TEST(BrowserItems, FindByExactText) {
    TContentsModel tree;
    ASSERT_TRUE(tree.LoadFromText(kTree, 3));
    const struct {
        const char* selected;
        const char* text;
        const char* found;  // nullptr: none
    } cases[] = {
        {"a2", "a4", "a4"},     // the parent's subtree, depth first
        {"a2", "A4", nullptr},  // exact: letter case counts
        {"a2", "b1", nullptr},  // outside the subtree
        {"A", "a3", "a3"},      // the selection's parent is none: its own subtree
        {"Lone", "B", "B"},     // a top-level leaf: the top-level nodes
        {"Lone", "b", nullptr}, {nullptr, "Lone", "Lone"},
    };
    for (const auto& c : cases) {
        tree.Select(c.selected != nullptr ? Node(tree, c.selected) : nullptr);
        const TContentsNode* n = FindBrowserNode(tree, c.text);
        // A null result is turned into the word "none", which no node of the tree has as its text,
        // so found and not found go through one string comparison.
        EXPECT_EQ(n != nullptr ? n->Text : std::string("none"), c.found ? c.found : "none")
            << c.selected << " / " << c.text;
    }
}

TEST_F(BrowserTest, FiveExercisesNeedNoScrollBar) {
    Load(5, 5);
    Select("e3");
    browser.Open(tree, true, &source);
    EXPECT_FALSE(browser.ScrollBar1.Visible());
    // Five exercises fit into the eight slots, so slots 6 to 8 stay hidden and no scrolling is
    // needed.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(SlotShown(i), i <= 5) << "slot " << i;
    EXPECT_EQ(browser.CurrentIndex(), 2);
    // Without a click Finish returns -1 and leaves the tree's selection where it was.
    EXPECT_EQ(browser.Finish(), -1) << "nothing chosen";
    EXPECT_EQ(Selected(), "e3");
}

TEST_F(BrowserTest, TwentyExercisesPageFromTheSelection) {
    Load(20, 20);
    Select("e12");
    browser.Open(tree, true, &source);
    EXPECT_EQ(browser.CurrentIndex(), 11);
    EXPECT_TRUE(browser.ScrollBar1.Visible());
    EXPECT_EQ(browser.ScrollBar1.Min(), 1);
    EXPECT_EQ(browser.ScrollBar1.Max(), 20);
    // The position counts from 1 and names the item in the first slot, while CurrentIndex counts
    // from 0. Here the page starts at e11, and the selected e12, index 11, stands in slot 2.
    EXPECT_EQ(browser.ScrollBar1.Position(), 11);
    EXPECT_EQ(browser.ScrollBar1.SmallChange(), 4);
    EXPECT_EQ(browser.ScrollBar1.LargeChange(), 8);
    EXPECT_EQ(Name(1), "e11");
    EXPECT_EQ(Name(2), "e12");
    // Slot s shows item position + s - 1, so slot 8 at position 11 shows item 18.
    EXPECT_EQ(Name(8), "e18");
    const QString fuchsia = "color: #ff00ff;", maroon = "color: #800000;";
    EXPECT_EQ(browser.Slots[1].Label->styleSheet(), fuchsia) << "the selected exercise";
    EXPECT_EQ(browser.Slots[0].Label->styleSheet(), maroon);
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(SlotShown(i)) << i;

    // Setting the position is enough to refill the slots. At 20 only slot 1 has an item; the other
    // seven would run past the end of the list and are hidden, not left with old content.
    browser.ScrollBar1.SetPosition(20);  // the last position
    EXPECT_EQ(Name(1), "e20");
    for (int i = 2; i <= 8; ++i) EXPECT_FALSE(SlotShown(i)) << "slot " << i;
    browser.ScrollBar1.SetPosition(1);
    EXPECT_EQ(Name(1), "e1");
    EXPECT_EQ(browser.Slots[0].LabelS->text(), "1110") << "the rating of 1 point";
    EXPECT_EQ(browser.Slots[0].LabelS_->text(), "1");

    // A click on slot 3 at position 1: item 3.
    browser.PanelClick(3);
    // Slot 3 at position 1 is item 3, which has the zero-based index 2. Finish returns the same
    // index and the tree's selection moves from e12 to e3.
    EXPECT_EQ(browser.ChosenIndex(), 2);
    EXPECT_EQ(browser.Finish(), 2);
    EXPECT_EQ(Selected(), "e3");
    EXPECT_TRUE(browser.Items().empty()) << "the list lives only during Browse";
}

TEST_F(BrowserTest, ShowRatingsHidesBothNumbers) {
    Load(2, 2);
    Select("e1");
    // The same browser is opened twice, first without ratings. The second pass shows that labels
    // hidden by one Open come back with the next.
    for (bool show : {false, true}) {
        browser.Open(tree, show, &source);
        EXPECT_EQ(browser.Slots[0].LabelS->isHidden(), !show);
        EXPECT_EQ(browser.Slots[0].LabelS_->isHidden(), !show);
        browser.Finish();
    }
}

// InvertBoard turns the diagram for either side, InvertBlack only when Black is to move, so e1
// ignores it. The arrow points up when the side to move sits at the bottom.
TEST_F(BrowserTest, ArrowAndLabelsFollowSideAndTurning) {
    Load(2, 2);  // e1 White to move, e2 Black
    CourseCfg = std::make_unique<TCourseCfg>();
    const struct {
        int slot;
        bool invertBoard, invertBlack;
        const char* arrow;
        int ratingY;
    } cases[] = {
        {1, false, false, "MOVEWHITEUP", 0}, {1, true, false, "MOVEWHITEDOWN", 13},
        {1, false, true, "MOVEWHITEUP", 0},  {2, false, false, "MOVEBLACKDOWN", 13},
        {2, false, true, "MOVEBLACKUP", 0},  {2, true, false, "MOVEBLACKUP", 0},
    };
    Select("e1");
    for (const auto& c : cases) {
        CourseCfg->InvertBoard = c.invertBoard;
        CourseCfg->InvertBlack = c.invertBlack;
        // Both settings are written before Open, and each case opens the browser afresh, since the
        // slots are filled from the settings in force then.
        browser.Open(tree, true, &source);
        const TGameBrowser::TSlot& s = browser.Slots[static_cast<std::size_t>(c.slot - 1)];
        const std::string what = "slot " + std::to_string(c.slot) + (c.invertBoard ? " InvertBoard" : "") +
                                 (c.invertBlack ? " InvertBlack" : "");
        EXPECT_EQ(s.ArrowName, c.arrow) << what;
        // QImage's comparison also takes the pixel format into account, so both sides are brought
        // to one format first and only the colours decide.
        EXPECT_EQ(s.ImageMove->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  vqplatform::Resources().LoadImage(c.arrow).convertToFormat(QImage::Format_RGB32))
            << what;
        EXPECT_EQ(s.LabelS->y(), c.ratingY) << what;
        // The two numbers swap places with the arrow: with the rating at 0 the points are at 13,
        // and the other way round.
        EXPECT_EQ(s.LabelS_->y(), 13 - c.ratingY) << what;
        browser.Finish();
    }
}

TEST_F(BrowserTest, SolvedAndTestedExercises) {
    Load(3, 3);
    // States are set on the nodes before Open, which collects them into the items; a later change
    // would not be in the list.
    Node(tree.Model(), "e1")->StateIndex = ciWorked;
    Node(tree.Model(), "e2")->StateIndex = ciTestDone;
    Select("e3");
    browser.Open(tree, true, &source);
    // Both states add "(Solved)" to the name, but only a finished test disables the picture, the
    // name and the rating. The points label stays enabled in every case.
    const struct {
        int slot;
        const char* name;
        bool enabled;
    } cases[] = {{1, "e1 (Solved)", true}, {2, "e2 (Solved)", false}, {3, "e3", true}};
    for (const auto& c : cases) {
        const TGameBrowser::TSlot& s = browser.Slots[static_cast<std::size_t>(c.slot - 1)];
        EXPECT_EQ(Name(c.slot), c.name);
        EXPECT_EQ(s.Image->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(s.Label->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(s.LabelS->isEnabled(), c.enabled) << c.name;
        EXPECT_TRUE(s.LabelS_->isEnabled()) << c.name;
        EXPECT_TRUE(browser.Items()[static_cast<std::size_t>(c.slot - 1)].Flags & kBrowserItemRead) << c.name;
    }
    browser.Finish();
}

TEST_F(BrowserTest, AnExerciseMissingFromTheBase) {
    Load(3, 2);  // e3 has no game
    CourseCfg = std::make_unique<TCourseCfg>();
    // Switched on to show that a slot without a game ignores it: a White exercise that could be
    // read would get MOVEWHITEDOWN and a rating at 13.
    CourseCfg->InvertBoard = true;
    Select("e1");
    browser.Open(tree, true, &source);
    const TGameBrowser::TSlot& s = browser.Slots[2];
    EXPECT_EQ(Name(3), "??? e3");
    EXPECT_EQ(s.LabelS->text(), "???");
    EXPECT_EQ(s.LabelS_->text(), "");
    EXPECT_EQ(s.ArrowName, "MOVEWHITEUP") << "White to move, not turned";
    EXPECT_EQ(s.LabelS->y(), 0);
    EXPECT_FALSE(browser.Items()[2].Flags & kBrowserItemRead);
    browser.PanelClick(3);
    // Clicking an unreadable exercise yields -1, as if nothing had been chosen, yet it still moves
    // the selection. Callers must not take -1 to mean that the selection is unchanged.
    EXPECT_EQ(browser.Finish(), -1);
    EXPECT_EQ(Selected(), "e3") << "selected all the same";
}

TEST_F(BrowserTest, NoSelectionListsTheWholeTree) {
    ASSERT_TRUE(tree.Model().LoadFromText(kTree, 3));
    tree.Rebuild();
    tree.Model().Select(nullptr);
    browser.Open(tree, false, nullptr);
    EXPECT_EQ(Texts(browser.Items()), (std::vector<std::string>{"a1", "a2", "a3", "a4", "b1", "Lone"}));
    EXPECT_EQ(browser.CurrentIndex(), 0);
    EXPECT_EQ(Name(1), "??? a1") << "without a course nothing can be read";
    browser.Finish();
}

TEST_F(BrowserTest, SlotPictureIsTheDiagram) {
    Load(2, 2);
    Select("e2");
    // Must be set before Open, which draws the slot pictures with it.
    browser.Background = vqviews::bbgWood;
    browser.Open(tree, true, &source);
    for (int slot : {1, 2}) {
        const TGameBrowser::TSlot& s = browser.Slots[static_cast<std::size_t>(slot - 1)];
        vqchess::TGenerator g;
        ASSERT_EQ(g.SetFEN(slot == 1 ? kWhiteFen : kBlackFen), 1);
        // The generator numbers its squares in rows of sixteen, the slot's position by column and
        // row. Square 59 is column 3, row 7, and so index 7 * 16 + 3 = 115 in the generator.
        for (int sq = 0; sq < 64; ++sq)
            EXPECT_EQ(s.Position.GetPiece(sq % 8, sq / 8),
                      vqchess::PieceTypeToCode(g.PieceAt((sq / 8) * 16 + sq % 8)))
                << "slot " << slot << " square " << sq;
        vqplatform::TBitmap expected(s.Picture.Width(), s.Picture.Height());
        expected.Canvas().Brush.Color = vqplatform::clBtnFace;
        // The whole bitmap is filled first because the diagram starts at an offset; the comparison
        // covers the margin around it as well.
        expected.Canvas().FillRect({0, 0, expected.Width(), expected.Height()});
        vqviews::DrawPositionOnCanvas(expected.Canvas(), browser.DiagramOffset(), s.Position, vqviews::bms18,
                                      vqviews::bbgWood, false, true);
        EXPECT_EQ(s.Picture.Image(), expected.Image()) << "slot " << slot;
        EXPECT_EQ(s.Image->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  expected.Image().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_EQ(browser.DiagramOffset(), QPoint(3, 3));
    browser.Finish();
}

using BrowserProgramTest = test::DemoProgramTest;

// "Mates in one" of the demo course through the main window's Browse: four
// diagrams of the base's games, then a click on slot 3.
TEST_F(BrowserProgramTest, BrowseMatesInOneAndChooseTheThird) {
    SetInterfaceTexts(false);
    TMainForm& form = StartActive();
    Click(*form.ContentsPractice, "Mates in one");
    // The positions are read straight from the base's text, so the slots are checked against a
    // source that does not pass through the browser.
    std::map<std::string, std::string> fens;
    for (const TCourseGameText& g :
         SplitCourseGames(vqtesting::ReadText(vqtesting::SourcePath("tools/build/demo_course/plover.pgn"))))
        fens[g.Key] = g.Fen;
    // Set inside the handler and checked after the call, as the handler's own checks would pass
    // unnoticed if no dialog ever opened.
    bool shown = false;
    // The handler runs while btBrowseClick has the dialog open, so it must be in place before that
    // call. It captures the test's locals by reference.
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        auto* b = dynamic_cast<TGameBrowser*>(&dialog);
        ASSERT_NE(b, nullptr);
        shown = true;
        EXPECT_EQ(b->windowTitle(), "Demo course");
        EXPECT_FALSE(b->ScrollBar1.Visible());
        const char* keys[] = {"m1-1", "m1-2", "m1-3", "m1-4"};
        for (int i = 0; i < 8; ++i) {
            const TGameBrowser::TSlot& s = b->Slots[static_cast<std::size_t>(i)];
            EXPECT_EQ(s.Panel->Widget()->isHidden(), i >= 4) << "slot " << i + 1;
            // Only four keys exist, so the hidden slots must be skipped before keys[i] is read.
            if (i >= 4) continue;
            EXPECT_EQ(s.Label->text().toStdString(), keys[i]);
            vqchess::TGenerator g;
            ASSERT_EQ(g.SetFEN(fens[keys[i]]), 1) << keys[i];
            for (int sq = 0; sq < 64; ++sq)
                ASSERT_EQ(s.Position.GetPiece(sq % 8, sq / 8),
                          vqchess::PieceTypeToCode(g.PieceAt((sq / 8) * 16 + sq % 8)))
                    << keys[i] << " square " << sq;
            // The slot's position stores the side to move as 0 for White and 1 for Black.
            EXPECT_EQ(s.Position.Side, g.SideToMove() == vqchess::White ? 0 : 1) << keys[i];
        }
        EXPECT_EQ(b->Slots[0].LabelS->text(), "1200") << "m1-1's rating";
        EXPECT_EQ(b->Slots[0].LabelS_->text(), "10") << "m1-1's maximum score";
        EXPECT_EQ(b->Slots[3].ArrowName, "MOVEBLACKUP") << "m1-4: Black to move, Black turned to the bottom";
        vqplatform::TBitmap expected(b->Slots[0].Picture.Width(), b->Slots[0].Picture.Height());
        expected.Canvas().Brush.Color = vqplatform::clBtnFace;
        expected.Canvas().FillRect({0, 0, expected.Width(), expected.Height()});
        // The expected picture takes its background from the main window's board, so the test also
        // checks that Browse hands this setting on to the browser.
        vqviews::DrawPositionOnCanvas(expected.Canvas(), b->DiagramOffset(), b->Slots[0].Position,
                                      vqviews::bms18, form.theBoardGrid.BGType(), false, true);
        EXPECT_EQ(b->Slots[0].Picture.Image(), expected.Image());
        // The click comes last, so that all checks above see the dialog before a choice is made.
        b->PanelClick(3);
    };
    form.btBrowseClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Selected(form), "m1-3");
    const std::string caption = form.windowTitle().toStdString();
    // Only the end of the caption is compared. The numbers are the exercise's place within its
    // theme: m1-3 is the third of four.
    EXPECT_TRUE(caption.ends_with("m1-3 (#3 from 4)")) << caption;
}

}  // namespace
}  // namespace vqschool
