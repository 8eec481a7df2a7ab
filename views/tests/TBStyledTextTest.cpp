// The styled-text view offscreen on the pinned fonts: layout, markup,
// selection, mouse and keys, painting, and invalid texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <vector>

#include "chess/EChessInvalid.h"
#include "platform/SystemColors.h"
#include "platform/TMessageLink.h"
#include "views/StyledTextRenderer.h"
#include "views/TBStyledText.h"
#include "views/tests/PinnedFonts.h"

namespace vqviews {
namespace {

using vqchess::MakeStyledText;
using vqplatform::TMouseButton;

// Records what reaches the main window; answers 2040 with PressPoint.
struct TFakeMainWindow : vqplatform::TMessageTarget {
    // The generated comparison lets whole lists of messages be checked in one expectation.
    struct TMessage {
        std::uint32_t Message;
        std::uintptr_t W;
        std::intptr_t L;
        bool Posted;
        bool operator==(const TMessage&) const = default;
    };
    // Sent and posted messages share one list in order of arrival; Posted tells them apart.
    std::vector<TMessage> Log;
    // Points to the view's own event list, so that sent messages and the view's hooks appear in a
    // single order. Posted messages are left out of it.
    std::vector<std::string>* Events = nullptr;
    // A packed point: x in the low 16 bits and y above them, so 10 | (20 << 16) is 10,20.
    std::uint32_t PressPoint = 0;
    QPoint Pressed;

    std::intptr_t SendMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        // This query is answered before anything is logged, so mouse moves don't add it to the
        // log.
        if (m == kMsgPressPoint) return PressPoint;
        if (m == kMsgPressed) {
            // The parameter is the address of a point, so the point is copied during the call. The
            // logged value is then set to 0, because an address differs from run to run and could
            // not be compared.
            Pressed = *reinterpret_cast<const QPoint*>(l);
            l = 0;
        }
        Log.push_back({m, w, l, false});
        if (Events) Events->push_back(std::to_string(m));
        return 0;
    }
    void PostMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        Log.push_back({m, w, l, true});
    }
    std::vector<TMessage> Of(std::uint32_t m) const {
        std::vector<TMessage> out;
        for (const TMessage& x : Log)
            if (x.Message == m) out.push_back(x);
        return out;
    }
};

// A view that logs its selection hooks.
class TLoggingView : public TBStyledText {
public:
    // Also filled by the main window through its Events pointer and by the handlers from Logger.
    std::vector<std::string> Events;

protected:
    // The three overrides record the call and do not pass it on to the base class.
    void AfterSelect(std::int32_t a) override { Events.push_back("AfterSelect " + std::to_string(a)); }
    void ShowAddress(std::int32_t a) override { Events.push_back("ShowAddress " + std::to_string(a)); }
    void MarkAddress(std::int32_t a) override { Events.push_back("MarkAddress " + std::to_string(a)); }
};

// Metrics are built from loaded fonts and freshly reset styles, then the view is connected to a
// main window that records. The window is disconnected in the tear-down, before the members are
// destroyed, so the view's destructor finds none. Tests can rely on a view of 300 by 200.
class TBStyledTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        testfonts::LoadPinnedFonts();
        vqchess::ResetTextStyles();
        BuildStyleMetrics();
        vqplatform::SetMainWindow(&main_);
        view_.SetBounds(0, 0, 300, 200);
        view_.OnDeselectLastItem = Logger("OnDeselectLastItem");
        view_.OnSelectNewItem = Logger("OnSelectNewItem");
        view_.OnShowPosition = Logger("OnShowPosition");
        main_.Events = &view_.Events;
    }
    void TearDown() override {
        vqplatform::SetMainWindow(nullptr);
        FreeStyleMetrics();
        vqchess::ResetTextStyles();
    }
    // The name is captured by copy because the handler outlives this call. Each handler also
    // checks that the view passes itself as the sender.
    TChessListEvent Logger(std::string name) {
        return [this, name](TBStyledText* sender, std::int32_t a) {
            EXPECT_EQ(sender, &view_);
            view_.Events.push_back(name + " " + std::to_string(a));
        };
    }
    static int WidthOf(int style, const char* text) { return StyleMetrics(style).Width(text); }
    static int Blank(int style) { return StyleMetrics(style).BlankWidth; }
    // Placed nodes of a row.
    std::vector<TTextNode*> RowNodes(int row) const {
        // The nodes form one chain through all rows, so the walk has to end at the row's last
        // node. The test for it comes after the push, or that node would be lost. Nodes with
        // neither text nor picture, such as breaks, are skipped, and a row without a first node
        // gives an empty list.
        std::vector<TTextNode*> out;
        const TTextRow& r = view_.RowAt(row);
        for (TTextNode* n = r.First; n; n = n->Next) {
            if (n->HasText() || n->Picture) out.push_back(n);
            if (n == r.Last) break;
        }
        return out;
    }
    int RowTop(int row) const {
        // Heights are added up row by row because a row with a diagram is taller than a text row.
        // Counting starts at the top row, so a row scrolled off above gives 0.
        int y = 0;
        for (int r = view_.TopRow(); r < row; ++r) y += view_.RowAt(r).Height;
        return y;
    }
    void Click(const TTextNode* n, vqplatform::TShiftState shift, TMouseButton b = TMouseButton::mbLeft) {
        // Looks for the row that holds the node and presses in the middle of the word, 2 pixels
        // below the row's top. A node that is in no row is clicked as if it were in row 0, so the
        // text must be laid out first.
        int row = 0;
        for (int r = 0; r < view_.RowCount(); ++r)
            for (TTextNode* x : RowNodes(r))
                if (x == n) row = r;
        view_.MouseDown(b, shift, (n->XStart + n->XEnd) / 2, RowTop(row) + 2);
    }
    // Moves 1..count, style 1, as single words.
    void Moves(int count, const char* text = "e4") {
        // The addresses equal the counter, so address 3 is the third move.
        for (int i = 1; i <= count; ++i) view_.AppendStyled(MakeStyledText(1, 1, text), i, ntMove);
    }

    TFakeMainWindow main_;
    TLoggingView view_;
};

// Thirty equal words make one paragraph of several rows and three more make a second one, so the
// place of each word can be worked out from its width and the blank.
TEST_F(TBStyledTextTest, WordsWrapAndRowsJustify) {
    for (int i = 0; i < 30; ++i) view_.AppendStyled(MakeStyledText(4, 1, "abc "), kHeaderAddress, ntText);
    view_.AddBreak();
    for (int i = 0; i < 3; ++i) view_.AppendStyled(MakeStyledText(4, 1, "abc "), kHeaderAddress, ntText);
    view_.Relayout();
    ASSERT_TRUE(view_.LaidOut());
    EXPECT_EQ(view_.UsableWidth(), 300 - 17 - 5);
    const int w = WidthOf(4, "abc"), gap = Blank(4);
    // n words need n * w + (n - 1) * gap, as the last one needs no blank after it. Adding one gap
    // to both sides turns this into a plain division.
    const int perRow = (view_.UsableWidth() + gap) / (w + gap);
    // Division rounded up: with 7 words to a row, (30 + 6) / 7 gives 5 rows.
    const int rows1 = (30 + perRow - 1) / perRow;
    ASSERT_EQ(view_.RowCount(), rows1 + 1);
    for (int r = 0; r < rows1; ++r) {
        std::vector<TTextNode*> nodes = RowNodes(r);
        EXPECT_EQ(nodes.front()->XStart, 0) << "row " << r;
        // Rows closed by wrapping are stretched until the last word touches the right edge. The
        // last row of a paragraph keeps the natural blank between words.
        if (r + 1 < rows1) {
            EXPECT_EQ(static_cast<int>(nodes.size()), perRow) << "row " << r;
            EXPECT_EQ(nodes.back()->XEnd, view_.UsableWidth()) << "closed row " << r;
        } else {
            for (std::size_t i = 1; i < nodes.size(); ++i)
                EXPECT_EQ(nodes[i]->XStart, nodes[i - 1]->XEnd + gap) << "ragged row, node " << i;
        }
        EXPECT_EQ(view_.RowAt(r).Height, vqchess::StyleLineHeight);
        EXPECT_EQ(view_.RowAt(r).Baseline, vqchess::StyleLineAscent);
    }
    EXPECT_EQ(RowNodes(rows1).size(), 3u);
}

// The first part places one bracket after one word at widths chosen to the pixel; the second part
// looks at indents and the size of a diagram.
TEST_F(TBStyledTextTest, BracketsLevelsAndDiagrams) {
    const int ww = WidthOf(1, "abcdef"), gap = Blank(1), bw = WidthOf(1, "(");
    struct Case {
        const char* name;
        // The opening bracket needs the word, a blank and four bracket widths: at exactly that
        // width it stays, and with one pixel less it moves to the next row. This keeps it from
        // standing alone at the end of a row. The closing bracket stays even with a single pixel
        // left.
        int usable;
        std::uint8_t type;
        const char* bracket;
        int bracketRow;
    };
    const Case cases[] = {
        {"closing bracket stays", ww + 1, ntClose, ")", 0},
        {"opening bracket moves on", ww + gap + 4 * bw - 1, ntOpen, "(", 1},
        {"opening bracket fits four times", ww + gap + 4 * bw, ntOpen, "(", 0},
        {"addressed text moves like an opening one", ww + gap + 4 * bw - 1, ntAddressedText, "(", 1},
    };
    for (const Case& c : cases) {
        view_.ClearText();
        // The 22 is the 17 and 5 that the view takes off its width, so the usable width comes out
        // as the case demands.
        view_.SetBounds(0, 0, c.usable + 22, 200);
        view_.AppendStyled(MakeStyledText(1, 1, "abcdef "), 1, ntMove);
        TTextNode* b = view_.AppendStyled(MakeStyledText(1, 1, c.bracket), kLabelAddress, c.type);
        view_.Relayout();
        // Has to stop the test on failure, because the row is fetched right after it.
        ASSERT_GE(view_.RowCount(), c.bracketRow + 1) << c.name;
        std::vector<TTextNode*> nodes = RowNodes(c.bracketRow);
        EXPECT_EQ(nodes.back(), b) << c.name;
        if (c.type == ntClose) {
            // The closing bracket touches the word: the blank at the end of "abcdef " is not laid
            // out before it.
            EXPECT_EQ(b->XStart, ww) << c.name;
        }
        // The flag belongs to the row that holds the bracket: 1 for an opening one and 2 for a
        // closing one. Addressed text wraps like an opening bracket but sets no flag.
        EXPECT_EQ(view_.RowAt(c.bracketRow).Flags, c.type == ntOpen    ? 1
                                                   : c.type == ntClose ? 2
                                                                       : 0)
            << c.name;
    }

    view_.ClearText();
    view_.SetBounds(0, 0, 600, 400);
    Moves(1);
    // The level is changed before the break, so the row that starts after it is the first to be
    // indented. Going back to 0 before the next break works the same way.
    view_.SetLevel(2);
    view_.AddBreak();
    TTextNode* indented = view_.AppendStyled(MakeStyledText(3, 1, "d4 "), 2, ntMove);
    view_.SetLevel(0);
    view_.AddBreak();
    // A diagram is 100 characters, ten rows of ten: the eight by eight squares and a frame of one
    // character around them.
    TTextNode* diagram = view_.AppendText(std::string(100, '?'), 2, ntDiagramAfter);
    view_.AddBreak();
    view_.Relayout();
    // The break after the diagram adds no fourth row.
    ASSERT_EQ(view_.RowCount(), 3);
    EXPECT_EQ(indented->XStart, 2 * kIndentStep);
    EXPECT_EQ(view_.RowAt(1).Indent, 50);
    const int cell = StyleMetrics(8).Cell;
    EXPECT_EQ(cell, 13);
    EXPECT_EQ(diagram->XStart, 25);
    EXPECT_EQ(diagram->XEnd - diagram->XStart, WidthOf(8, "I") + 8 * WidthOf(8, "!") + WidthOf(8, "J"));
    // Ten cells of 13 pixels make 130, so the diagram runs from 25 to 155, and its row is 130 high
    // as well.
    EXPECT_EQ(diagram->XEnd, 25 + 10 * cell);
    EXPECT_EQ(view_.RowAt(2).Height, 10 * cell);
    EXPECT_EQ(view_.RowAt(2).Baseline, 0);
}

// An empty header node ends the header text and an empty footer node starts the footer text. They
// also separate rows: two header rows, one row of moves and two footer rows make five, although no
// break was added around the moves.
TEST_F(TBStyledTextTest, HeaderAndFooterRows) {
    view_.AppendStyled(MakeStyledText(4, 2, "Event "), kHeaderAddress, ntText);
    view_.AddBreak();
    view_.AppendStyled(MakeStyledText(4, 2, "Site "), kHeaderAddress, ntText);
    view_.AppendStyled({}, kHeaderAddress, ntHeader);
    Moves(3);
    view_.AppendStyled({}, kFooterAddress, ntFooter);
    view_.AppendStyled(MakeStyledText(4, 3, "end "), kFooterAddress, ntText);
    view_.AddBreak();
    view_.AppendStyled(MakeStyledText(4, 3, "end "), kFooterAddress, ntText);
    view_.Relayout();
    ASSERT_EQ(view_.RowCount(), 5);
    EXPECT_EQ(view_.HeaderRows(), 2);
    EXPECT_EQ(view_.FooterRows(), 2);
    view_.ClearText();
    Moves(3);
    view_.Relayout();
    // A layout without these nodes must bring the counts back to 0 and not keep those of the
    // layout before.
    EXPECT_EQ(view_.HeaderRows(), 0);
    EXPECT_EQ(view_.FooterRows(), 0);
}

// Describes a row by the line numbers of its end nodes and the positions of its words, so two
// layouts can be compared without pointers. Count comes from the row itself and includes nodes
// that RowNodes skips.
struct TRowShape {
    std::uint32_t First, Last, Count;
    std::vector<int> XStarts;
    bool operator==(const TRowShape&) const = default;
};

TEST_F(TBStyledTextTest, LayoutRangeGivesTheRowsOfAFullLayout) {
    // Words of different lengths make the rows break and stretch unevenly, so a wrong start or end
    // of the range shows up in the positions.
    const char* words[] = {"alpha ", "be ", "gamma ", "d ", "epsilon ", "zeta "};
    TTextNode* break1 = nullptr;
    TTextNode* last2 = nullptr;
    for (int p = 0; p < 3; ++p) {
        if (p > 0) view_.AddBreak();
        // Of the three paragraphs the middle one is laid out again. break1 is the break in front
        // of it and last2 its last word, so there are untouched rows on both sides.
        if (p == 1) break1 = view_.Nodes().Last();
        for (int i = 0; i < 25; ++i) {
            TTextNode* n = (i % 4 == 1)
                               ? view_.AppendStyled(MakeStyledText(1, 1, "12.e4 "), p * 100 + i, ntMove)
                               : view_.AppendStyled(MakeStyledText(4, 5, words[i % 6]), p * 100 + i, ntText);
            if (p == 1) last2 = n;
        }
    }
    view_.Relayout();
    auto shapes = [&] {
        std::vector<TRowShape> out;
        for (int r = 0; r < view_.RowCount(); ++r) {
            TRowShape s{view_.RowAt(r).First->LineNumber,
                        view_.RowAt(r).Last->LineNumber,
                        view_.RowAt(r).NodeCount,
                        {}};
            for (TTextNode* n : RowNodes(r)) s.XStarts.push_back(n->XStart);
            out.push_back(s);
        }
        return out;
    };
    const std::vector<TRowShape> full = shapes();
    // The first row is looked up through the node after the break, the first word of the
    // paragraph.
    const int firstRow = view_.RowOfNode(break1->Next), lastRow = view_.RowOfNode(last2);
    ASSERT_GT(lastRow, firstRow);
    // Positions of -7 can't come from a layout, so a word that the new layout missed would be
    // noticed instead of passing with its old place.
    for (TTextNode* n = break1; n != last2->Next; n = n->Next) n->XStart = n->XEnd = -7;
    // The first argument is the row after the last one to go and the second the number of rows: to
    // remove rows 3 to 5 the call is DeleteRows(6, 3).
    view_.DeleteRows(lastRow + 1, lastRow - firstRow + 1);
    EXPECT_EQ(view_.RowCount(), static_cast<int>(full.size()) - (lastRow - firstRow + 1));
    // The new rows go in after row firstRow - 1, and the result is the index of the last row made,
    // the same as before the deletion.
    EXPECT_EQ(view_.LayoutRange(break1, last2, false, firstRow - 1), lastRow);
    EXPECT_EQ(shapes(), full);
}

// Laying out 40 nodes at once must give the same rows and positions as laying out 23 and then
// adding 17. The loop below has to create the nodes exactly as build does, or the comparison means
// nothing.
TEST_F(TBStyledTextTest, LayoutFromContinuesTheLastRow) {
    auto build = [&](int count) {
        for (int i = 1; i <= count; ++i) {
            // Every twelfth node starts a new paragraph. The split after 23 falls just before one,
            // so the first node added later is a break.
            if (i % 12 == 0) view_.AddBreak();
            view_.AppendStyled(MakeStyledText(i % 3 ? 1 : 4, 1, i % 3 ? "Rxe8+ " : "wins "), i,
                               i % 3 ? ntMove : ntText);
        }
    };
    build(40);
    view_.Relayout();
    std::vector<std::pair<int, int>> full;
    const auto collect = [&] {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < view_.RowCount(); ++r)
            for (TTextNode* n : RowNodes(r)) out.push_back({r, n->XStart});
        return out;
    };
    full = collect();
    view_.ClearText();
    build(23);
    view_.Relayout();
    // The old end is remembered before more is added; its Next leads to the first new node only
    // after the appending.
    TTextNode* last = view_.Nodes().Last();
    for (int i = 24; i <= 40; ++i) {
        if (i % 12 == 0) view_.AddBreak();
        view_.AppendStyled(MakeStyledText(i % 3 ? 1 : 4, 1, i % 3 ? "Rxe8+ " : "wins "), i,
                           i % 3 ? ntMove : ntText);
    }
    // Continues from the break before node 24 and leaves the earlier nodes as they were laid out.
    view_.LayoutFrom(last->Next);
    EXPECT_EQ(collect(), full);
}

// One word of the result: its style, its text without the leading control bytes, and the switch
// value.
struct TWord {
    int Style;
    std::string Text;
    int Tag;
    bool operator==(const TWord&) const = default;
};

// The test library prints values with this operator when a comparison fails. It must be in the
// namespace of TWord to be found.
std::ostream& operator<<(std::ostream& os, const TWord& w) {
    return os << w.Style << ":\"" << w.Text << "\":" << w.Tag;
}

// Plain words come out in style 4. Tildes switch to style 5 if TildeOn is set, and bars to style 7
// with tag 1 but not with tag 2; markers that don't apply stay in the text. A word is stored with
// one blank after it, except just before a break, and several blanks count as one.
TEST_F(TBStyledTextTest, Markup) {
    struct Case {
        const char* name;
        bool tilde;
        int tag;
        const char* text;
        std::vector<TWord> words;  // style 0: a Break
    };
    const Case cases[] = {
        {"tilde set", true, 4, "~word~ second", {{5, "word ", 4}, {4, "second ", 4}}},
        {"tilde clear", false, 4, "~word~ second", {{4, "~word~ ", 4}, {4, "second ", 4}}},
        {"bar with tag 1", false, 1, "a |bold| c", {{4, "a ", 1}, {7, "bold ", 1}, {4, "c ", 1}}},
        {"bar with tag 2", false, 2, "a |b| c", {{4, "a ", 2}, {4, "|b| ", 2}, {4, "c ", 2}}},
        {"CR LF is one break", false, 4, "a\r\nb", {{4, "a", 4}, {0, "", 0}, {4, "b ", 4}}},
        {"lone LF breaks", false, 4, "a\nb", {{4, "a", 4}, {0, "", 0}, {4, "b ", 4}}},
        {"CR at the end", false, 4, "a\r", {{4, "a", 4}, {0, "", 0}}},
        {"two CRs", false, 4, "a\r\rb", {{4, "a", 4}, {0, "", 0}, {0, "", 0}, {4, "b ", 4}}},
        {"punctuation ends words",
         false,
         4,
         "x,  y-z. w;v",
         {{4, "x, ", 4}, {4, "y- ", 4}, {4, "z. ", 4}, {4, "w; ", 4}, {4, "v ", 4}}},
        {"blanks only", false, 4, "   ", {}},
    };
    for (const Case& c : cases) {
        view_.ClearText();
        view_.TildeOn = c.tilde;
        view_.AddMarkupText(static_cast<std::uint8_t>(c.tag), c.text, 7);
        std::vector<TWord> got;
        for (TTextNode* n = view_.Nodes().First(); n; n = n->Next) {
            // A break is recognised by its type and its text is left alone, since the indexing
            // below needs at least three bytes.
            if (n->Type == ntBreak) {
                got.push_back({0, "", 0});
                continue;
            }
            EXPECT_EQ(n->Type, ntText) << c.name;
            EXPECT_EQ(n->Address, 7) << c.name;
            // Byte 0 is the style, byte 1 opens the switch, byte 2 is its value and the word
            // starts at byte 3: 5, 1, 4, "word " becomes style 5, "word ", tag 4.
            got.push_back({n->Text[0], n->Text.substr(3), n->Text[2]});
        }
        EXPECT_EQ(got, c.words) << c.name;
    }
}

TEST_F(TBStyledTextTest, SelectionOrder) {
    Moves(4);
    view_.Relayout();
    view_.SelectAddress(2);
    // The main window's message 2033 stands among the hooks because both write to one list. The
    // view's own AfterSelect comes before the message and the two outside handlers come last.
    // Nothing was selected before, so there is no deselect event.
    EXPECT_EQ(view_.Events,
              (std::vector<std::string>{"AfterSelect 2", "2033", "ShowAddress 2", "MarkAddress 2",
                                        "OnSelectNewItem 2", "OnShowPosition 2"}));
    view_.Events.clear();
    view_.SelectAddress(2);
    // Selecting the selected address again does nothing at all, so a handler that selects the same
    // move does not start a new round.
    EXPECT_TRUE(view_.Events.empty());
    view_.SelectAddress(3);
    ASSERT_FALSE(view_.Events.empty());
    EXPECT_EQ(view_.Events.front(), "OnDeselectLastItem 2");
    // One deselect event for the old move and then the same six as before.
    EXPECT_EQ(view_.Events.size(), 7u);
    view_.Events.clear();
    view_.SelectAddress(99);
    // An address that isn't in the text sends one message and leaves the old selection as it was.
    EXPECT_EQ(view_.Events, std::vector<std::string>{"2053"});
    EXPECT_EQ(view_.SelectedAddress(), 3);
    EXPECT_EQ(view_.SelectedNode(), view_.Nodes().FindNode(3, ntMove));
}

TEST_F(TBStyledTextTest, MouseMessages) {
    Moves(3);
    // The comment has the same address as the third move but another type, which is why the search
    // below asks for ntMove.
    TTextNode* comment = view_.AppendStyled(MakeStyledText(4, 4, "nice "), 3, ntText);
    TTextNode* label = view_.AppendStyled(MakeStyledText(6, 1, "a) "), kLabelAddress, ntText);
    view_.Relayout();
    const auto move = [&](int a) { return view_.Nodes().FindNode(a, ntMove); };
    using M = TFakeMainWindow::TMessage;

    // Shift is held, so besides selecting the move the click posts a list command with 0 and the
    // move's address.
    Click(move(1), vqplatform::ssShift);
    EXPECT_TRUE(view_.HasFocus());
    EXPECT_EQ(main_.Of(kMsgListCommand), (std::vector<M>{{kMsgListCommand, 0, 1, true}}));
    EXPECT_EQ(main_.Of(kMsgSelectionChanged).size(), 2u);  // the focus, the selection
    ASSERT_EQ(main_.Of(kMsgPressed).size(), 1u);
    // The window gets the point of the click itself: the middle of the word, and 2 because the row
    // is the first.
    EXPECT_EQ(main_.Pressed, QPoint((move(1)->XStart + move(1)->XEnd) / 2, 2));
    EXPECT_EQ(view_.SelectedAddress(), 1);

    struct Case {
        const char* name;
        TTextNode* node;
        vqplatform::TShiftState shift;
        bool quiet;
        std::vector<M> posted;
    };
    const Case cases[] = {
        {"ctrl on a move", move(2), vqplatform::ssCtrl, false, {{kMsgListCommand, 1, 2, true}}},
        {"comment word", comment, 0, false, {{kMsgListCommand, 2, 4, true}}},
        {"quiet comment word", comment, 0, true, {}},
        {"label", label, 0, false, {}},
        {"plain move", move(3), 0, false, {}},
    };
    for (const Case& c : cases) {
        main_.Log.clear();
        view_.Quiet = c.quiet;
        Click(c.node, c.shift);
        std::vector<M> posted;
        // Messages that are sent, such as those for the selection, are not part of this
        // comparison.
        for (const M& m : main_.Log)
            if (m.Posted) posted.push_back(m);
        EXPECT_EQ(posted, c.posted) << c.name;
    }
    view_.Quiet = false;

    // Alt flips the bit of value 2 in the move's switch byte: the first click sets it and the
    // second clears it. The mask leaves the other bits out of the check.
    Click(move(2), vqplatform::ssAlt);
    EXPECT_EQ(move(2)->SwitchByte() & 2, 2);
    Click(move(2), vqplatform::ssAlt);
    EXPECT_EQ(move(2)->SwitchByte() & 2, 0);

    // A right click keeps the selection; a point below the rows does nothing.
    Click(move(1), 0, TMouseButton::mbRight);
    // Move 2 became the selection through the Alt clicks, so the right click on move 1 changed
    // nothing.
    EXPECT_EQ(view_.SelectedAddress(), 2);
    main_.Log.clear();
    view_.MouseDown(TMouseButton::mbLeft, 0, 5, 190);
    EXPECT_TRUE(main_.Log.empty());

    // The button is taken to have gone down at 10,20; the distances below are measured from there.
    main_.PressPoint = 10 | (20u << 16);
    struct Drag {
        int x, y;
        vqplatform::TShiftState shift;
        bool drags;
    };
    // A drag begins at more than 5 pixels, sideways or up and down, with the left button held: 15
    // - 10 is 5 and does nothing, 16 - 10 is 6 and drags. The direction does not matter.
    const Drag drags[] = {{15, 20, vqplatform::ssLeft, false},
                          {10, 25, vqplatform::ssLeft, false},
                          {16, 20, 0, false},
                          {16, 20, vqplatform::ssLeft, true},
                          {10, 14, vqplatform::ssLeft, true},
                          {4, 20, vqplatform::ssLeft, true}};
    for (const Drag& d : drags) {
        // A drag that has begun would go on into the next case, so it is ended first.
        view_.EndDrag();
        view_.MouseMove(d.shift, d.x, d.y);
        EXPECT_EQ(view_.Dragging(), d.drags) << d.x << "," << d.y;
    }
    // The last case left a drag running, and letting the button go ends it.
    view_.MouseUp(TMouseButton::mbLeft, 0, 4, 20);
    EXPECT_FALSE(view_.Dragging());
}

TEST_F(TBStyledTextTest, Keys) {
    // Exactly three text rows are visible, so a page is three rows. The narrow width makes forty
    // moves fill more than six rows, enough to page down.
    view_.SetBounds(0, 0, 150, 3 * vqchess::StyleLineHeight);
    Moves(40, "Nf3");
    view_.Relayout();
    ASSERT_GT(view_.RowCount(), 6);
    ASSERT_EQ(view_.VisibleRowCount(), 3);
    const int perRow = static_cast<int>(RowNodes(0).size());
    view_.SelectAddress(1);
    view_.Events.clear();
    // At the first move Left and Up count as handled, although the selection stays and no event
    // comes. A false result is kept for keys the view does not use.
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Left, 0));
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Up, 0));
    EXPECT_TRUE(view_.Events.empty());
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Right, 0));
    EXPECT_EQ(view_.SelectedAddress(), 2);
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Left, 0));
    EXPECT_EQ(view_.SelectedAddress(), 1);
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Down, 0));
    // With perRow moves in a row, move perRow + 1 is the first of the second row.
    EXPECT_EQ(view_.SelectedAddress(), perRow + 1);
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Up, 0));
    // Up goes to the last move of the row above, not to the one in the same column: from the first
    // move of row 1 it lands on perRow and not on 1.
    EXPECT_EQ(view_.SelectedAddress(), perRow);
    EXPECT_TRUE(view_.KeyDown(Qt::Key_PageDown, 0));
    // Three rows down from row 0 is row 3, and the first move there is chosen although the last
    // one of row 0 was selected.
    EXPECT_EQ(view_.SelectedAddress(), 3 * perRow + 1);
    EXPECT_EQ(view_.SelectedRow(), 3);
    // With three rows visible, row 3 can be seen only after the view has scrolled by at least one.
    EXPECT_GE(view_.TopRow(), 1);
    EXPECT_TRUE(view_.KeyDown(Qt::Key_PageUp, 0));
    EXPECT_EQ(view_.SelectedAddress(), 1);
    view_.SelectAddress(40);
    view_.Events.clear();
    EXPECT_TRUE(view_.KeyDown(Qt::Key_Down, 0));
    EXPECT_TRUE(view_.Events.empty());
    EXPECT_FALSE(view_.KeyDown(Qt::Key_A, 0));

    // Laid out without rows: keys and clicks do nothing.
    view_.ClearText();
    view_.Relayout();
    EXPECT_TRUE(view_.LaidOut());
    EXPECT_EQ(view_.RowCount(), 0);
    main_.Log.clear();
    // Without rows even an arrow key is reported as not handled, unlike at the ends of a text.
    EXPECT_FALSE(view_.KeyDown(Qt::Key_Down, 0));
    view_.MouseDown(TMouseButton::mbLeft, 0, 5, 5);
    // A single break gives the view something to lay out but nothing to select, so clicks and keys
    // must still be ignored.
    view_.AddBreak();
    view_.Relayout();
    view_.MouseDown(TMouseButton::mbLeft, 0, 5, 5);
    EXPECT_FALSE(view_.KeyDown(Qt::Key_Down, 0));
    EXPECT_TRUE(main_.Log.empty());
}

// Counts by kind of colour. The kinds are tested separately, so they need not add up to the area.
struct TPixelCount {
    int Grey = 0, Dark = 0, Blue = 0, Face = 0;
};

TPixelCount Count(const vqplatform::TBitmap& b, int from, int to) {
    TPixelCount c;
    // Goes over the full height and the columns from up to but not including to, so counting from
    // XStart to XEnd leaves the neighbours out.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = from; x < to; ++x) {
            vqplatform::TColor p = b.Pixel(x, y);
            int r = vqplatform::RedOf(p), g = vqplatform::GreenOf(p), bl = vqplatform::BlueOf(p);
            // Backgrounds are flat and compared exactly. Letters have blended edges, so dark and
            // blue are ranges of red, green and blue.
            if (p == TBStyledText::kSelectedBack) ++c.Grey;
            if (r < 50 && g < 50 && bl < 50) ++c.Dark;
            if (bl > 150 && r < 110 && g < 110) ++c.Blue;
            if (p == vqplatform::ColorFromRef(vqplatform::clBtnFaceRef)) ++c.Face;
        }
    return c;
}

// The same word three times in a blue style: selected, marked and plain. Any difference in the
// counts therefore comes from the state and not from the letters.
TEST_F(TBStyledTextTest, PaintingSelectedAndMarkedMoves) {
    for (int a = 1; a <= 3; ++a) view_.AppendStyled(MakeStyledText(3, 1, "Qxe4 "), a, ntMove);
    view_.Relayout();
    view_.SelectAddress(1);
    TTextNode* marked = view_.Nodes().FindNode(2, ntMove);
    // Sets the same bit that an Alt click flips, directly in the switch byte.
    marked->Text[2] = static_cast<char>(marked->Text[2] | 2);
    const vqplatform::TBitmap& row = view_.PaintRow(0);
    const TTextNode* first = view_.Nodes().First();
    TPixelCount sel = Count(row, first->XStart, first->XEnd);
    TPixelCount mark = Count(row, marked->XStart, marked->XEnd);
    TTextNode* plainNode = view_.Nodes().Last();
    TPixelCount plain = Count(row, plainNode->XStart, plainNode->XEnd);
    EXPECT_GT(sel.Grey, 50);
    EXPECT_GT(sel.Dark, 10);
    // A selected move is dark on grey. A marked one gets the same grey but keeps its blue letters,
    // and a plain one stays blue on the face colour.
    EXPECT_EQ(sel.Blue, 0);
    EXPECT_GT(mark.Grey, 50);
    EXPECT_GT(mark.Blue, 10);
    EXPECT_EQ(plain.Grey, 0);
    EXPECT_GT(plain.Blue, 10);
    EXPECT_GT(plain.Face, 50);

    view_.TakeFocus();
    view_.Repaint();
    EXPECT_TRUE(view_.CaretShown());
    // The caret stands at the right end of the selected word, at the top of its row.
    EXPECT_EQ(view_.CaretPos(), QPoint(first->XEnd, 0));
    // The rest puts markup and a full diagram into one picture for looking at. Only the saving is
    // checked, not what the picture shows.
    const QString dir = QDir::tempPath() + "/vq_styled_text";
    QDir().mkpath(dir);
    view_.AddBreak();
    view_.TildeOn = true;
    view_.AddMarkupText(1, "A ~comment~ with |two| styles", 3);
    view_.AddBreak();
    // Ten strings of ten characters; the outer ones are the frame, and \" counts as one character.
    view_.AppendText(
        "MKKKKKKKKN"
        "I-?.?5?@?J"
        "I!\"!\"!\"!\"J"
        "I?@?@?@?@J"
        "I@?@?@?@?J"
        "I?@?@?@?@J"
        "I@?@?@?@?J"
        "I#$#$#$#$J"
        "I/?+?7?@0J"
        "PLLLLLLLLO",
        3, ntDiagramAfter);
    view_.Relayout();
    // Only the height grows; the width stays at 300, so the rows just laid out still fit.
    view_.SetBounds(0, 0, 300, 260);
    view_.Repaint();
    EXPECT_TRUE(view_.Screen().SaveToFile(dir + "/view.png"));
}

TEST_F(TBStyledTextTest, InvalidSwitches) {
    Moves(3);
    // The literal is in parts because a hex escape takes in every hex digit after it, so \x02
    // directly before "ab" would read as one number. The 8 is the full length: style, switch,
    // "ab", the invalid switch of 1 and FF, and "c".
    view_.AppendStyled(std::string("\x04\x01\x02"
                                   "ab\x01\xff"
                                   "c",
                                   8),
                       3, ntText);
    // A bad switch found during layout throws to the caller and leaves no half-made rows: the view
    // counts as not laid out, and keys are not handled.
    EXPECT_THROW(view_.Relayout(), vqchess::EChessInvalid);
    EXPECT_FALSE(view_.LaidOut());
    EXPECT_EQ(view_.RowCount(), 0);
    EXPECT_FALSE(view_.KeyDown(Qt::Key_Right, 0));

    view_.ClearText();
    Moves(3);
    view_.Relayout();
    view_.SelectAddress(1);
    TTextNode* bad = view_.Nodes().FindNode(2, ntMove);
    // This time the text is spoiled after a good layout, so the bad switch is first met while
    // painting.
    bad->Text +=
        "\x01\xff"
        "x";
    // Painting must not let the exception out, since a throw here would fail the test. It keeps
    // the message and counts it instead: once for the row and once for the whole view, which makes
    // two.
    view_.PaintRow(0);
    view_.Repaint();
    EXPECT_EQ(view_.LastError(), "Incorrect chess switch");
    EXPECT_EQ(view_.ErrorCount(), 2);
}

}  // namespace
}  // namespace vqviews
