// The notation list on the pinned fonts: the text of the sample game read
// through a node dump and a row dump, numbering, diagrams, labels, the board
// after a selection, the keys and their messages to a fake main window, and
// pasting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/NotationSettings.h"
#include "chess/TextStyles.h"
#include "platform/ChessFonts.h"
#include "platform/TClipboard.h"
#include "platform/TMessageLink.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/CommonX2.h"
#include "views/StyledTextRenderer.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/TSpinDialog.h"
#include "views/tests/PinnedFonts.h"

namespace vqviews {
namespace {

using vqplatform::ssAlt;
using vqplatform::ssCtrl;
using vqplatform::ssShift;
using vqplatform::TModalDialog;

// Stands in for the main window and keeps sent and posted messages in one log, so a test can check
// their order as well as their content.
struct TFakeMainWindow : vqplatform::TMessageTarget {
    struct TMessage {
        std::uint32_t Message;
        std::uintptr_t W;
        std::intptr_t L;
        bool Posted;
        bool operator==(const TMessage&) const = default;
    };
    std::vector<TMessage> Log;
    std::intptr_t SendMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        // The second parameter of this message is dropped, so comparisons of the log do not depend
        // on it.
        if (m == kMsgPressed) l = 0;
        Log.push_back({m, w, l, false});
        return 0;
    }
    void PostMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        Log.push_back({m, w, l, true});
    }
    // "2035/10=1" for each message; posted ones end in "P".
    std::string Text() const {
        std::string out;
        for (const TMessage& x : Log) {
            if (!out.empty()) out += ' ';
            out += std::to_string(x.Message);
            // List commands show both parameters, even when they are zero. Other messages show W
            // alone, and just when one of the two is set: {2029, 1, 0} sent gives "2029/1", {2029,
            // 0, 0} posted gives "2029P".
            if (x.Message == kMsgListCommand)
                out += "/" + std::to_string(x.W) + "=" + std::to_string(x.L);
            else if (x.W || x.L)
                out += "/" + std::to_string(x.W);
            if (x.Posted) out += 'P';
        }
        return out;
    }
};

// The characters of a styled text without its style byte and switches.
std::string Chars(const std::string& styled) {
    std::string out;
    // Starts at 1 to pass over the style byte. A switch takes two bytes, the marker and its value,
    // so both are skipped; otherwise the value would turn up as a character.
    for (std::size_t i = 1; i < styled.size(); ++i) {
        if (styled[i] == vqchess::kStyledSwitch) {
            ++i;
            continue;
        }
        out += styled[i];
    }
    return out;
}

// The texts hold codes of the figurine font; this turns them into Unicode, so the expected rows
// can be written with chess symbols.
std::string Shown(const std::string& chars) {
    return vqplatform::FontText(vqplatform::TFontKind::Figurine, chars).toStdString();
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// Fixture with a list that talks to a fake main window. Fonts, styles, metrics, the main window
// and the dialog hook are global state, so SetUp puts them in a known state and TearDown takes
// them back.
class TChessListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fonts and styles come before BuildStyleMetrics, since the metrics are measured from
        // them. The row breaks the tests expect depend on these widths and on the list's width of
        // 420.
        testfonts::LoadPinnedFonts();
        vqchess::ResetTextStyles();
        BuildStyleMetrics();
        vqplatform::SetMainWindow(&main_);
        list_.SetBounds(0, 0, 420, 400);
        vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
    }
    void TearDown() override {
        // The hook may hold references to a finished test's locals, and the main window pointer
        // refers to a member of this fixture. Both are cleared before those objects are gone.
        vqplatform::SetModalDialogHook({});
        vqplatform::SetMainWindow(nullptr);
        FreeStyleMetrics();
        vqchess::ResetTextStyles();
    }
    // One line per laid-out row: the indent, then the trimmed texts.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int r = 0; r < list_.RowCount(); ++r) {
            const TTextRow& row = list_.RowAt(r);
            std::string line;
            // The nodes of all rows form one linked list, so the walk has to stop at row.Last;
            // following Next to its end would run into the rows below.
            for (TTextNode* n = row.First; n; n = n->Next) {
                std::string t;
                if (n->Type == ntDiagramAfter || n->Type == ntDiagramBefore)
                    t = "#D";
                else if (n->HasText())
                    t = Trim(Shown(Chars(n->Text)));
                // Nodes whose text is empty after trimming add no space, so the expected rows have
                // single spaces between texts.
                if (!t.empty()) line += (line.empty() ? "" : " ") + t;
                if (n == row.Last) break;
            }
            out.push_back(std::to_string(row.Indent) + " " + line);
        }
        return out;
    }
    std::string RowsText() const {
        std::string s;
        for (const std::string& r : Rows()) s += r + "\n";
        return s;
    }
    // Returns null when there is no node of that type at the address, so callers check the result
    // where its absence is possible.
    TTextNode* NodeOf(std::int32_t address, std::uint8_t type) const {
        return list_.Nodes().FindNode(address, type);
    }
    // Attaches the list without a game and lets BuildSampleGame create one, handing its holder
    // back through the reference. The failing assertion leaves this helper alone, not the test
    // that called it.
    void Sample(bool diagram = true, bool application = true) {
        EstimationGamer* holder = nullptr;
        list_.Attach(application, nullptr, nullptr);
        list_.BuildSampleGame(holder, board_, diagram);
        ASSERT_NE(holder, nullptr);
    }

    // A game from the FEN (none: the initial position) and moves, attached.
    void Load(const char* fen, const char* moves, bool application = true, TBoardGrid* board = nullptr) {
        // The list takes ownership of a fresh holder, so nothing of the game loaded before carries
        // over.
        list_.Attach(application, std::make_unique<EstimationGamer>(), board);
        vqchess::TLine line;
        if (fen) {
            // The two calls report success differently: SetFEN with 1, ParseMovesText with 0.
            ASSERT_EQ(line.SetFEN(fen), 1);
        }
        ASSERT_EQ(line.ParseMovesText(moves), 0) << moves;
        list_.LoadLine(&line);
    }
    // Needs a holder in the list, so Sample or Load has to come first. After a paste or another
    // Load the reference has to be fetched again.
    vqchess::VVQGamer& Game() { return *list_.Holder()->Game(); }
    // Answers every modal dialog: the button of that name, or the hook.
    void Answer(const char* button, int* asked = nullptr) {
        // The hook stays in place until it is replaced or TearDown clears it. It keeps the pointer
        // to the caller's counter, which therefore has to live as long as dialogs can open.
        vqplatform::SetModalDialogHook([button, asked](TModalDialog& d) {
            if (asked) ++*asked;
            vqplatform::ClickNamed(d, button);
        });
    }

    // Declared before the list, so it is destroyed after it.
    TFakeMainWindow main_;
    TBoardGrid* board_ = nullptr;
    TChessList list_;
};

TEST_F(TChessListTest, SampleGameRows) {
    Sample();
    // A single variation stands in brackets, and several to one move are lettered a), b). The
    // indent grows by 25 with the depth. A Black move that follows a variation or a diagram
    // repeats its number, as in "2...e6".
    EXPECT_EQ(RowsText(),
              "0 1.d4 d5 Highlight text comment\n"
              "25 [ 1...♘f6 Text comment 2.g3 g6\n"
              "50 ( 2...♘c6 3.c4 ) ]\n"
              "0 2.e3\n"
              "0 #D\n"
              "0 2...e6\n"
              "25 [ a) 2...♘c6 ]\n"
              "25 [ b) 2...♕d6 ]\n"
              "0 [1:0]\n");
    // The closing text is found under its length: "|[1:0]" has 6 characters. The 11 further down
    // is the entry of d5, which carries the comment.
    const TTextNode* closing = NodeOf(6, ntText);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(vqchess::StyledTextStyle(closing->Text), 7);
    EXPECT_EQ(Chars(closing->Text), "[1:0] ");
    EXPECT_EQ(vqchess::StyledTextStyle(NodeOf(11, ntText)->Text), 5);  // "Highlight"
    // The annotations stay as they were after a second build.
    const auto before = list_.Holder()->Game()->SaveToBlock();
    list_.Rebuild(10, 1);
    EXPECT_EQ(list_.Holder()->Game()->SaveToBlock(), before);

    // With 0 as the first argument the variations are left out and a star marks the moves that
    // have them, d5 and e6. No closing text is passed, so the last row is gone too.
    list_.Rebuild(0, 1);
    EXPECT_EQ(RowsText(),
              "0 1.d4 d5* Highlight text comment 2.e3\n"
              "0 #D\n"
              "0 2...e6*\n");
}

TEST_F(TChessListTest, NumbersStartMarkerAndDiagramBefore) {
    auto board = std::make_unique<TBoardGrid>();
    Load("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "1...Kd7 2.e4", true, board.get());
    EXPECT_EQ(RowsText(), "0 [...] 1...♔d7 2.e4\n");
    // A game that does not begin at the initial position has a Move node at address 0, shown as
    // "[...]", so the position before the first move can be selected.
    ASSERT_NE(NodeOf(0, ntMove), nullptr);
    // Selects another move first, so that going to 0 is a real change of selection and sends its
    // messages.
    list_.SelectAddress(2);
    main_.Log.clear();
    list_.SelectAddress(0);
    EXPECT_EQ(list_.SelectedAddress(), 0);
    EXPECT_EQ(main_.Text(), "2035/10=1 2035/13=0 2035/3=0 2035/4=0 2035/5=0 2035/7=0 2033 2035/6=0");
    EXPECT_EQ(Game().CurrentIndex(), 0);
    // File and rank count from 0: (4, 7) is e8 and (4, 1) is e2, the position before either move
    // was made.
    EXPECT_EQ(board->GetPiece(4, 7), vqchess::PieceCode::BlackKing);
    EXPECT_EQ(board->GetPiece(4, 1), vqchess::PieceCode::WhitePawn);

    // A Black move after a commented White move carries its number.
    Load(nullptr, "1.e4 {a good move} e5 2.Nf3 Nc6");
    EXPECT_EQ(RowsText(), "0 1.e4 a good move 1...e5 2.♘f3 ♘c6\n");

    // A diagram before 1.d4.
    Load(nullptr, "1.d4");
    // This writes to the game alone; the text shows the diagram only after the Rebuild.
    Game().AppendText(1, vqchess::kKindFlag9, "DB");
    list_.Rebuild(10, 1);
    const TTextNode* d = NodeOf(1, ntDiagramBefore);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> lines;
    // The diagram's text is ten lines of ten characters run together, without a style byte in
    // front: a border line, eight ranks with a border character at either end, and a second border
    // line.
    for (int i = 0; i < 10; ++i) lines.push_back(d->Text.substr(static_cast<std::size_t>(i) * 10, 10));
    EXPECT_EQ(lines, (std::vector<std::string>{"MKKKKKKKKN", "I/(+47,'0J", "I$#$#$#$#J", "I?@?@?@?@J",
                                               "I@?@?@?@?J", "I?@?@?@?@J", "I@?@?@?@?J", "I!\"!\"!\"!\"J",
                                               "I.%*16)&-J", "PLLLLLLLLO"}));
    EXPECT_EQ(RowsText(), "0 #D\n0 1.d4\n");
}

// A comment after a variation's closing mark is shown after the variation:
// after its bracket, or at its end before a separator.
TEST_F(TChessListTest, CommentAfterAVariationFollowsIt) {
    // The cases cover both ways a variation can end. A bracketed one has the comment after its
    // bracket, as in "] Ugh"; a lettered one at the second level has it before the semicolon, as
    // in "3.exd5 one ;".
    const struct {
        const char* moves;
        const char* rows;
    } cases[] = {
        {"1.e4 e5 {Would pressure} (1...c5 2.Nf3) {Ugh} 2.Nf3 Nc6",
         "0 1.e4 e5 Would pressure\n25 [ 1...c5 2.\u2658f3 ] Ugh\n0 2.\u2658f3 \u2658c6\n"},
        {"1.e4 e5 ({lead} 1...c5) {after} 2.Nf3", "0 1.e4 e5\n25 [ 1...c5 ] after\n0 2.\u2658f3\n"},
        {"1.e4 e5 (1...c5) {first} (1...e6) {second} 2.Nf3",
         "0 1.e4 e5\n25 [ a) 1...c5 ] first\n25 [ b) 1...e6 ] second\n0 2.\u2658f3\n"},
        {"1.e4 e5 (1...c5 2.Nf3 (2.c3) {short} d6) {outer} 2.Nf3",
         "0 1.e4 e5\n25 [ 1...c5 2.\u2658f3 ( 2.c3 ) short 2...d6 ] outer\n0 2.\u2658f3\n"},
        {"1.e4 e5 (1...c5 2.Nf3 (2.c3 d5 3.exd5) {one} (2.d4) {two} d6) {outer} 2.Nf3",
         "0 1.e4 e5\n25 [ 1...c5 2.\u2658f3\n50 a) 2.c3 d5 3.exd5 one ;\n50 b) 2.d4 two ;\n25 2...d6 ] "
         "outer\n0 "
         "2.\u2658f3\n"},
        {"1.e4 e5 (1...c5) {Ugh}", "0 1.e4 e5\n25 [ 1...c5 ] Ugh\n"},
    };
    for (const auto& c : cases) {
        Load(nullptr, c.moves);
        EXPECT_EQ(RowsText(), c.rows) << c.moves;
    }
}

TEST_F(TChessListTest, VariationLabels) {
    const struct {
        std::vector<std::int32_t> levels;
        bool upper;
        const char* label;
    } cases[] = {
        {{1}, false, "a)"}, {{2, 12}, false, "b12)"},         {{1, 1}, false, "a1)"},
        {{1}, true, "A)"},  {{1, 123456789}, false, "?????"}, {{0, 3}, false, "c)"},
    };
    for (const auto& c : cases) {
        TVariationLabels labels;
        for (std::int32_t k : c.levels) labels.Push(k);
        EXPECT_EQ(TChessList::VariationLabel(labels, c.upper), c.label) << c.label;
    }
    // Levels past the 50 kept push nothing and label "?????"; popping back
    // under 50 gives the labels again.
    TVariationLabels deep;
    for (int i = 0; i < 60; ++i) deep.Push(1);
    // Count goes on past the levels that are kept, so that later pops stay matched with their
    // pushes.
    EXPECT_EQ(deep.Count, 60);
    EXPECT_EQ(TChessList::VariationLabel(deep, false), "?????");
    TVariationLabels two;
    two.Push(2);
    two.Push(3);
    // From b3) back to b): the pop removes the inner level and leaves the outer one as it was.
    two.Pop();
    EXPECT_EQ(TChessList::VariationLabel(two, false), "b)");
}

TEST_F(TChessListTest, SelectionShowsTheGameOnTheBoard) {
    auto board = std::make_unique<TBoardGrid>();
    EstimationGamer* holder = nullptr;
    // Attached without a board; BuildSampleGame brings the board along with the game.
    list_.Attach(true, nullptr, nullptr);
    list_.BuildSampleGame(holder, board.get(), true);
    main_.Log.clear();
    list_.SelectAddress(12);  // 2.e3
    // Of the three selections in this test, 2035/3 is 1 for d5, which has a variation itself,
    // 2035/4 is 1 for the two moves whose following move has one, and 2035/7 is 1 for the move
    // inside a variation.
    EXPECT_EQ(main_.Text(), "2035/10=1 2035/14=0 2035/3=0 2035/4=1 2035/5=0 2035/7=0 2033 2035/6=1");
    vqchess::TChessPosition expected;
    ASSERT_TRUE(expected.ReadFEN("rnbqkbnr/ppp1pppp/8/3p4/3P4/4P3/PPP2PPP/RNBQKBNR b KQkq - 0 2"));
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            EXPECT_EQ(board->GetPiece(file, rank), expected.GetPiece(file, rank)) << file << rank;
    // A second board gets the position directly. Equal images show that going through the list
    // leaves nothing else on the board.
    TBoardGrid straight;
    straight.SetPosition(expected);
    board->Repaint();
    straight.Repaint();
    EXPECT_EQ(board->Screen().Image(), straight.Screen().Image());

    // A move inside a variation with variations of its own.
    main_.Log.clear();
    list_.SelectAddress(4);  // 2.g3
    EXPECT_EQ(main_.Text(), "2035/10=1 2035/14=0 2035/3=0 2035/4=1 2035/5=1 2035/7=1 2033 2035/6=1");
    main_.Log.clear();
    list_.SelectAddress(11);  // d5 has a variation
    EXPECT_EQ(main_.Text(), "2035/10=1 2035/14=0 2035/3=1 2035/4=0 2035/5=1 2035/7=0 2033 2035/6=1");

    // An address without a Move node keeps the selection.
    main_.Log.clear();
    // The one message sent differs from the usual series, and the selection stays at 11.
    list_.SelectAddress(500);
    EXPECT_EQ(main_.Text(), "2053");
    EXPECT_EQ(list_.SelectedAddress(), 11);

    // A markers text shows; the next move clears the markers.
    Game().AppendText(12, 15, "A(e4)");
    list_.SelectAddress(12);
    EXPECT_TRUE(board->HasMarkers());
    list_.SelectAddress(19);
    EXPECT_FALSE(board->HasMarkers());
    // The next move's from-square is marked.
    list_.SelectAddress(12);
    // After 2.e3 the game goes on with 2...e6, which starts from e7, file 4 and rank 6 counted
    // from 0.
    EXPECT_EQ(list_.MarkedSquare(), vqchess::MakeSquare(4, 6));  // e7
}

TEST_F(TChessListTest, KeyMessages) {
    Sample();
    list_.SelectAddress(12);
    // Commands that end in 12 carry the address of the selected move, so the selection below has
    // to be 12 and no key of the table may change it.
    const struct {
        int key;
        vqplatform::TShiftState shift;
        const char* sent;  // with an application attached
    } cases[] = {
        {Qt::Key_Escape, 0, "2029/1"},       {Qt::Key_Space, 0, "2029P"},
        {Qt::Key_Down, ssCtrl, "2035/1=12"}, {Qt::Key_Insert, ssCtrl, "2063"},
        {Qt::Key_A, ssCtrl, "2035/2=12"},    {Qt::Key_P, ssCtrl, "2064"},
        {Qt::Key_F3, ssCtrl, "2035/2=-200"}, {Qt::Key_F5, ssAlt, "2035/11=1"},
        {Qt::Key_F5, ssCtrl, "2035/11=2"},   {Qt::Key_F6, ssAlt, "2035/11=2"},
        {Qt::Key_F7, ssAlt, "2035/11=3"},    {Qt::Key_F8, ssAlt, "2035/11=4"},
        {Qt::Key_F9, ssAlt, "2035/11=5"},    {Qt::Key_F7, 0, "2034"},
        {Qt::Key_F8, ssShift, "2034/1"},
    };
    for (bool application : {true, false}) {
        // The game is built again because the application flag is given when the list is attached.
        Sample(true, application);
        list_.SelectAddress(12);
        for (const auto& c : cases) {
            main_.Log.clear();
            // Without an application the key still counts as handled; the only difference is that
            // no message goes out.
            EXPECT_TRUE(list_.KeyDown(c.key, c.shift)) << c.sent;
            EXPECT_EQ(main_.Text(), application ? c.sent : "") << c.sent;
        }
    }
    // Alt+F4 is passed on.
    EXPECT_FALSE(list_.KeyDown(Qt::Key_F4, ssAlt));
}

// A variation's entries come before the move it replaces: 1.d4 is 1, the variation 1...Nf6 starts
// at 3, and d5 follows at 11. In the same way 2.e3 is 12, its two replies in variations are 14 and
// 17, and 2...e6 is 19.
TEST_F(TChessListTest, Navigation) {
    Sample();
    const struct {
        std::int32_t from;
        int key;
        vqplatform::TShiftState shift;
        std::int32_t to;
    } cases[] = {
        {1, Qt::Key_Right, 0, 11},  {11, Qt::Key_Down, 0, 3},  {3, Qt::Key_Up, 0, 11},
        {3, Qt::Key_Left, 0, 3},    {1, Qt::Key_Left, 0, 1},   {1, Qt::Key_End, 0, 17},
        {19, Qt::Key_Right, 0, 14}, {17, Qt::Key_Home, 0, 1},  {19, Qt::Key_Left, 0, 12},
        {4, Qt::Key_Right, 0, 9},   {12, Qt::Key_Left, 0, 11}, {14, Qt::Key_Down, 0, 17},
    };
    for (const auto& c : cases) {
        list_.SelectAddress(c.from);
        ASSERT_EQ(list_.SelectedAddress(), c.from);
        list_.KeyDown(c.key, c.shift);
        EXPECT_EQ(list_.SelectedAddress(), c.to) << c.from << " key " << c.key;
    }
}

TEST_F(TChessListTest, Signs) {
    Sample();
    // Kind 2 holds the signs after a move and kind 3 those before it. A missing list and an empty
    // one both give an empty string.
    auto signsAfter = [&](int entry) {
        const auto list = Game().GetTextList(entry, 2);
        return list && !list->empty() ? list->front() : std::string();
    };
    // Signs typed one after the other join up: "!" and "!" give "!!", and a third "!" changes
    // nothing. Plus and minus are stored as codes of the chess font.
    const struct {
        const char* name;
        std::vector<char> typed;
        const char* result;
    } typed[] = {
        {"!!", {'!', '!'}, "!!"}, {"!?", {'!', '?'}, "!?"}, {"!!!", {'!', '!', '!'}, "!!"},
        {"+", {'+'}, "\x9D"},     {"-", {'-'}, "\xB0"},     {"N", {'n'}, "n"},
    };
    for (const auto& c : typed) {
        // Clears the signs of the case before, since a new sign would otherwise join them.
        Game().DeleteTextsOfKind(12, 2);
        list_.SelectAddress(12);
        for (char ch : c.typed) list_.SignKeyPress(ch);
        EXPECT_EQ(signsAfter(12), c.result) << c.name;
        EXPECT_TRUE(list_.IsChanged());
    }
    Game().DeleteTextsOfKind(12, 2);
    list_.SelectAddress(12);
    list_.SignKeyPress('!');
    // Alt+1 adds to the typed "!" just as typing another one would.
    list_.KeyDown(Qt::Key_1, ssAlt);
    EXPECT_EQ(signsAfter(12), "!!");
    // Ctrl+E writes its sign before the move.
    list_.KeyDown(Qt::Key_E, ssCtrl);
    EXPECT_EQ(Game().GetTextList(12, 3)->front(), "\xB9 ");
    // The sign before the move stands ahead of the number as well, while the signs after it follow
    // the move.
    EXPECT_EQ(Shown(Chars(NodeOf(12, ntMove)->Text)), "⌓ 2.e3!! ");
    EXPECT_EQ(list_.SelectedAddress(), 12);
}

TEST_F(TChessListTest, MarksScriptMarkerAndDeletion) {
    Sample();
    // Kind 4 holds the marks that Ctrl+End and Ctrl+Home travel between. They are written to the
    // game directly, so the Rebuild brings them into the text and puts the selection back to 1.
    Game().AppendText(12, 4, "*");
    Game().AppendText(17, 4, "!");
    list_.Rebuild(10, 1);
    list_.KeyDown(Qt::Key_End, ssCtrl);
    EXPECT_EQ(list_.SelectedAddress(), 12);
    list_.KeyDown(Qt::Key_End, ssCtrl);
    EXPECT_EQ(list_.SelectedAddress(), 17);
    list_.KeyDown(Qt::Key_End, ssCtrl);  // the last marked move: nothing
    EXPECT_EQ(list_.SelectedAddress(), 17);
    list_.KeyDown(Qt::Key_Home, ssCtrl);
    EXPECT_EQ(list_.SelectedAddress(), 12);
    // Cleared so that the check below sees the change made by this deletion.
    list_.SetChanged(false);
    list_.KeyDown(Qt::Key_Delete, ssCtrl);
    // A list that is absent and one that is empty both count as deleted.
    EXPECT_FALSE(Game().GetTextList(12, 4).has_value() && !Game().GetTextList(12, 4)->empty());
    EXPECT_TRUE(list_.IsChanged());

    // The exercise marker: on, then off.
    list_.SelectAddress(12);
    list_.KeyDown(Qt::Key_Insert, 0);
    EXPECT_EQ(Game().GetTextList(12, 0)->front(), "%A10 %V1");
    EXPECT_NE(RowsText().find("2.e3 ⚑"), std::string::npos) << RowsText();
    // Texts of kinds 18 and 20 belong to the marker: switching it off has to take them along, or
    // they would stay behind without it.
    Game().AppendText(12, 18, "x");
    Game().AppendText(12, 20, "y");
    list_.KeyDown(Qt::Key_Insert, 0);
    for (int kind : {0, 18, 20}) {
        const auto l = Game().GetTextList(12, static_cast<std::uint8_t>(kind));
        EXPECT_TRUE(!l || l->empty()) << kind;
    }

    // Delete asks; No keeps everything, Yes deletes.
    Game().AppendText(11, 2, "!");
    list_.SelectAddress(11);
    int asked = 0;
    Answer("No", &asked);
    list_.KeyDown(Qt::Key_Delete, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Game().HasAnnotation(11));
    // The same counter serves both answers; the annotation is gone only after the second dialog.
    Answer("Yes", &asked);
    list_.KeyDown(Qt::Key_Delete, 0);
    EXPECT_FALSE(Game().HasAnnotation(11));
}

TEST_F(TChessListTest, TakeBackOnlyAtTheLastMove) {
    // Without variations the entry numbers equal the plies, so 2 is 1...e5 and 3 is the last move,
    // 2.Nf3.
    Load(nullptr, "1.e4 e5 2.Nf3");
    list_.SelectAddress(2);
    list_.KeyDown(Qt::Key_Backspace, ssAlt);
    EXPECT_EQ(Game().LastPly(), 3);
    list_.SelectAddress(3);
    list_.KeyDown(Qt::Key_Backspace, ssAlt);
    EXPECT_EQ(Game().LastPly(), 2);
    EXPECT_EQ(RowsText(), "0 1.e4 e5\n");
    // The selected entry has been removed, so the selection falls back to the move before it.
    EXPECT_EQ(list_.SelectedAddress(), 2);
}

TEST_F(TChessListTest, Paste) {
    // An empty list has nothing to lose, so the first paste goes in without a question. Tags and
    // the closing "*" are left out of the moves.
    Load(nullptr, "");
    int asked = 0;
    Answer("OK", &asked);
    list_.PasteGameText("[Event \"x\"]\r\n[Site \"y\"]\r\n\r\n1.e4 e5 2.Nf3 *");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(RowsText(), "0 1.e4 e5 2.♘f3\n");
    EXPECT_TRUE(list_.IsChanged());
    // The tags may end in a blank line made of either line feeds or carriage returns. The list now
    // holds a game, so replacing it needs the Yes.
    for (const char* header : {"[A \"1\"]\n\n", "[A \"1\"]\r\r"}) {
        Answer("Yes", &asked);
        list_.PasteGameText(std::string(header) + "1.d4 d5");
        EXPECT_EQ(RowsText(), "0 1.d4 d5\n") << header;
    }
    // Bad text warns and changes nothing; a full list asks, No keeps it.
    asked = 0;
    Answer("OK", &asked);
    // White cannot play e5 on the first move, so the text is refused with a single warning, and
    // the question about replacing the game is not asked.
    list_.PasteGameText("1.e5 xx");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(RowsText(), "0 1.d4 d5\n");
    Answer("No", &asked);
    list_.PasteGameText("1.c4");
    // The counter runs on from the warning above: 1 for that and 1 for this question.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(RowsText(), "0 1.d4 d5\n");
    // Through the clipboard and its codec (Shift+Insert).
    Answer("Yes");
    vqplatform::SetClipboardText("1.c4 e5");
    list_.KeyDown(Qt::Key_Insert, ssShift);
    EXPECT_EQ(RowsText(), "0 1.c4 e5\n");
    // A game of more than 5000 characters comes in whole.
    std::string longGame;
    // The four knight moves lead back to the position they started from, so the cycle can be
    // repeated for as long as needed with legal moves.
    const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int ply = 0; longGame.size() < 7000; ++ply) {
        if (ply % 2 == 0) longGame += std::to_string(ply / 2 + 1) + ". ";
        longGame += std::string(cycle[ply % 4]) + " {padding text} ";
    }
    Answer("Yes");
    list_.PasteGameText(longGame);
    vqchess::TLine whole;
    ASSERT_EQ(whole.ParseMovesText(longGame), 0);
    EXPECT_EQ(Game().LastPly(), whole.LastPly());
    // A ply takes about 21 characters here, so a text cut off at 5000 would give fewer than 250
    // plies.
    EXPECT_GT(Game().LastPly(), 300);
}

// The ply base is 2 * (number - 1), plus 1 when Black is to move: number 10 with Black to move
// gives 2 * 9 + 1 = 19. The number entered wins over the one in the FEN, as the first case shows
// with 7.
TEST_F(TChessListTest, FirstMoveNumber) {
    const struct {
        const char* fen;
        const char* moves;
        int number;
        int plyBase;
        const char* row;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 7", "7.e4", 1, 0, "0 [...] 1.e4\n"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "1...Kd7", 1, 1, "0 [...] 1...♔d7\n"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "1...Kd7 2.e4", 10, 19, "0 [...] 10...♔d7 11.e4\n"},
    };
    for (const auto& c : cases) {
        Load(c.fen, c.moves);
        int shown = 0;
        vqplatform::SetModalDialogHook([&](TModalDialog& d) {
            // The cast to a reference throws if some other dialog opens, so the test cannot go on
            // with the wrong one.
            auto& s = dynamic_cast<TSpinDialog&>(d);
            shown = s.SpinEdit->Value();
            s.SpinEdit->setText(QString::number(c.number));
            vqplatform::ClickNamed(s, "btnOK");
        });
        list_.SetChanged(false);
        list_.KeyDown(Qt::Key_F3, ssAlt);
        EXPECT_EQ(Game().StartPly(), c.plyBase) << c.moves;
        EXPECT_EQ(RowsText(), c.row) << c.moves;
        EXPECT_TRUE(list_.IsChanged());
        // shown starts at 0, so this also proves that the dialog was opened.
        EXPECT_GE(shown, 1);
    }
    // A game from the initial position asks nothing.
    Load(nullptr, "1.e4");
    int asked = 0;
    Answer("btnOK", &asked);
    list_.KeyDown(Qt::Key_F3, ssAlt);
    EXPECT_EQ(asked, 0);
}

TEST_F(TChessListTest, SwapColours) {
    // Swapping turns the board over between the sides: e4 for White becomes e5 for Black, and Kd7
    // becomes Kd2. Black is then to move, so the text starts with "1...".
    Load("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "1.e4 Kd7");
    int reset = -1;
    // Keeps the first address reported and ignores later ones; -1 stands for no call yet.
    list_.OnSelectNewItem = [&](TBStyledText*, std::int32_t a) {
        if (reset < 0) reset = a;
    };
    list_.SetChanged(true);
    main_.Log.clear();
    list_.KeyDown(Qt::Key_F11, ssAlt);
    EXPECT_EQ(reset, 0);
    // 2053 is what a selection without a Move node sends, so its absence shows that the swap
    // selected entries that exist.
    EXPECT_EQ(main_.Text().find("2053"), std::string::npos);
    EXPECT_EQ(RowsText(), "0 [...] 1...e5 2.♔d2\n");
    EXPECT_TRUE(list_.IsChanged());

    // A game from the initial position cannot be swapped: nothing happens.
    Load(nullptr, "1.e4");
    // The same holder afterwards means that no new game was put in place. Setting reset back to -1
    // lets a call made during the key press show up.
    EstimationGamer* before = list_.Holder();
    reset = -1;
    list_.KeyDown(Qt::Key_F11, ssAlt);
    EXPECT_EQ(list_.Holder(), before);
    EXPECT_EQ(reset, -1);
}

TEST_F(TChessListTest, Mouse) {
    Sample();
    int row = 0;
    const TTextNode* d5 = list_.FindMoveRow(11, row);
    ASSERT_NE(d5, nullptr);
    // Two pixels down is inside the first row, which holds both d4 and d5.
    const int y = 2;
    list_.MouseMove(0, (d5->XStart + d5->XEnd) / 2, y);
    EXPECT_EQ(list_.Cursor(), -500);
    const TTextNode* d4 = NodeOf(1, ntMove);
    list_.MouseMove(0, (d4->XStart + d4->XEnd) / 2, y);
    EXPECT_EQ(list_.Cursor(), 0);
    main_.Log.clear();
    // d5 is used again after this click, so selecting a move must leave the nodes in place.
    list_.MouseDown(vqplatform::TMouseButton::mbLeft, 0, (d5->XStart + d5->XEnd) / 2, y);
    EXPECT_EQ(list_.SelectedAddress(), 11);
    EXPECT_NE(main_.Text().find("2035/3=1"), std::string::npos) << main_.Text();
    // Selecting d5 by address ends its messages with 2035/6, so a 2035/3=1 in last place is the
    // click's own.
    EXPECT_EQ(main_.Log.back(), (TFakeMainWindow::TMessage{kMsgListCommand, 3, 1, false}));
    main_.Log.clear();
    list_.MouseDown(vqplatform::TMouseButton::mbLeft, vqplatform::ssDouble, (d5->XStart + d5->XEnd) / 2, y);
    // The move is selected already, so the double click sends its command and nothing of the
    // selection's series.
    EXPECT_EQ(main_.Text(), "2035/0=11");
    // With its own handler the list sends nothing.
    int handled = 0;
    list_.OnDblClick = [&](TChessList&) { ++handled; };
    main_.Log.clear();
    list_.DblClick();
    EXPECT_EQ(main_.Text(), "");
    EXPECT_EQ(handled, 1);
}

// pgn-extract's SAN of five eco.pgn games (tools/fixtures/make_eco_paste_games.sh),
// pasted with their tags: the moves of the rows, in English letters, are
// pgn-extract's moves.
TEST_F(TChessListTest, PastedGamesShowTheSanOfPgnExtract) {
    std::ifstream in(vqtesting::SourcePath("views/tests/data/eco_paste.pgn"), std::ios::binary);
    ASSERT_TRUE(in) << "missing fixture";
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // Check, mate and capture signs are set to those of the fixture's SAN. The setting is global
    // and is therefore reset at the end.
    vqchess::SetNotationSigns("+", "#", "x");
    Load(nullptr, "");
    Answer("Yes");
    int games = 0;
    for (std::size_t at = text.find("[Event"); at != std::string::npos; ++games) {
        // A game reaches up to the next "[Event", so no other tag in the fixture may begin with
        // these characters.
        const std::size_t next = text.find("[Event", at + 1);
        const std::string game = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        list_.PasteGameText(game);
        std::vector<std::string> expected;
        // The moves start after the first blank line, which is looked for as two line feeds; the
        // fixture has to keep such line ends. Tokens that begin with a digit are dropped, which
        // covers move numbers and results like 1-0.
        std::istringstream moves(game.substr(game.find("\n\n") + 2));
        for (std::string token; moves >> token;)
            if (token != "*" && !std::isdigit(static_cast<unsigned char>(token[0])))
                expected.push_back(token);
        std::vector<std::string> shown;
        for (TTextNode* n = list_.Nodes().First(); n; n = n->Next) {
            if (n->Type != ntMove) continue;
            std::string move = Trim(Shown(Chars(n->Text)));
            for (auto [figurine, letter] :
                 {std::pair{"♔", "K"}, {"♕", "Q"}, {"♖", "R"}, {"♗", "B"}, {"♘", "N"}})
                for (std::size_t p; (p = move.find(figurine)) != std::string::npos;)
                    move.replace(p, std::string_view(figurine).size(), letter);
            // Cuts the number off after its last dot, so "2.Nf3" and "2...Nf3" both leave "Nf3". A
            // move without a number has no dot and stays as it is.
            if (const std::size_t dot = move.rfind('.'); dot != std::string::npos) move.erase(0, dot + 1);
            shown.push_back(move);
        }
        EXPECT_EQ(shown, expected) << game;
    }
    // Without this count the test would also pass on a fixture in which no game was found.
    EXPECT_EQ(games, 5);
    vqchess::ResetNotationSettings();
}

// Type, level, address, style, switch and characters of every node, and
// every row's indent with its placed nodes' positions.
std::string Dump(const TChessList& list, bool blackNumbers) {
    // Puts all that a rebuild can change into one string, so that an edited list and a freshly
    // built one can be compared at once and the difference read in the failure.
    std::ostringstream out;
    for (TTextNode* n = list.Nodes().First(); n; n = n->Next) {
        std::string chars = Chars(n->Text);
        // With blackNumbers off, "3...Nf6" becomes "Nf6", so a repeated Black number makes no
        // difference. A text that is just "[...]" is kept.
        if (!blackNumbers && n->Type == ntMove) {
            const std::size_t dots = chars.find("...");
            if (dots != std::string::npos && chars != "[...]") chars.erase(0, dots + 3);
        }
        out << int(n->Type) << ' ' << int(n->Level) << ' ' << n->Address << ' '
            << int(vqchess::StyledTextStyle(n->Text)) << ' ' << int(n->SwitchByte()) << " [" << chars
            << "]\n";
    }
    for (int r = 0; r < list.RowCount(); ++r) {
        const TTextRow& row = list.RowAt(r);
        out << "row " << row.Indent << ' ' << row.Height;
        // Stops at row.Last, since the list of nodes runs on into the next row.
        for (TTextNode* n = row.First; n; n = n->Next) {
            out << ' ' << n->LineNumber << '@' << n->XStart;
            if (n == row.Last) break;
        }
        out << '\n';
    }
    return out.str();
}

// Makes random edits, takes a dump of what the list built for each, then forces a full build with
// the same closing text and selection and compares. LastPartialRows is negative when the list did
// a full build itself.
TEST_F(TChessListTest, PartialRebuildsEqualFullBuilds) {
    for (bool sample : {true, false}) {
        if (sample)
            Sample();
        else
            Load(nullptr,
                 "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 (3...Nf6 4.O-O) 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 "
                 "(7...O-O 8.c3 (8.h3) d5) 8.c3 O-O 9.h3 Nb8 10.d4 Nbd7 11.c4 c6 12.cxb5 axb5 13.Nc3 Bb7");
        const std::string closing = "|[1:0]";
        // Fixed seeds repeat the same sequence of edits, so a failing step can be found again by
        // its number.
        std::mt19937 random(sample ? 7 : 11);
        int partial = 0, inVariations = 0;
        for (int step = 0; step < 60; ++step) {
            vqchess::VVQGamer& g = Game();
            // A move of the text: of the main line or of a variation.
            std::vector<std::int32_t> moves;
            // Address 0, the start marker, is left out because there is no move to edit there.
            for (TTextNode* n = list_.Nodes().First(); n; n = n->Next)
                if (n->Type == ntMove && n->Address > 0) moves.push_back(n->Address);
            ASSERT_FALSE(moves.empty());
            const std::int32_t entry = moves[random() % moves.size()];
            list_.SelectAddress(entry);
            ASSERT_EQ(list_.SelectedAddress(), entry) << step;
            const int kind = static_cast<int>(random() % 4);
            bool tail = false;
            switch (kind) {
                case 0:
                    list_.SignKeyPress("!?+-=N"[random() % 6]);
                    break;
                case 1:
                    // This edit bypasses the list, which has to be told by Refresh. The sign and
                    // the marker go through the list's own keys.
                    g.AppendText(entry, vqchess::kKindComment, "note " + std::to_string(step));
                    list_.Refresh();
                    break;
                case 2:
                    list_.KeyDown(Qt::Key_Insert, 0);
                    break;
                case 3: {
                    // The move is added at the end of the line that holds the selection, which may
                    // be a variation. In a position without legal moves the step is skipped.
                    g.GoToPly(g.LastPly(), true);
                    g.GenerateMoves();
                    if (g.MoveCount() == 0) continue;
                    g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))),
                              true);
                    list_.RebuildTail();
                    // After a new tail the comparison leaves Black's numbers out, as RebuildTail
                    // may place them differently from a full build.
                    tail = true;
                    break;
                }
            }
            if (list_.LastPartialRows() >= 0) {
                ++partial;
                if (g.LineDepth() > 0) ++inVariations;
                EXPECT_LT(list_.LastPartialRows(), list_.RowCount()) << step;
            }
            const std::int32_t selected = list_.SelectedAddress();
            // The dump comes before the Rebuild, which replaces the nodes and rows it describes.
            const std::string edited = Dump(list_, !tail);
            list_.Rebuild(10, sample ? &closing : nullptr, selected);
            EXPECT_EQ(edited, Dump(list_, !tail)) << "step " << step << " edit " << kind;
            // Stops at the first difference, because later steps would build on it and only repeat
            // the failure.
            if (HasFailure()) return;
        }
        // Makes sure that the partial path was really taken; with full builds alone the
        // comparisons would hold without testing anything.
        EXPECT_GT(partial, 10);
        EXPECT_GT(inVariations, 3);
    }
}

// Edits made to the game from outside, as the game walker makes them, with
// the deletion log's first entry and count: a move appended to a variation
// (RebuildVariation) and a new variation begun at a main-line move
// (InsertMoveText). After each, nodes and rows equal a full build's, and
// the labels (65534) and the closing text (address: its length, here
// beyond the insertions) keep their addresses.
TEST_F(TChessListTest, OutsideInsertionsEqualFullBuilds) {
    for (bool sample : {true, false}) {
        // A closing text's address is its length. The short one can equal an entry index of the
        // sample game, the long one lies past the indices, so a shift of addresses by mistake
        // would show.
        const std::string closing =
            sample ? "|[1:0]"
                   : "|A closing text longer than the entry indices of this game, so it must keep it|";
        if (sample) {
            Sample();
        } else {
            Load(nullptr,
                 "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 (3...Nf6 4.O-O) 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 "
                 "(7...O-O 8.c3 (8.h3) d5) 8.c3 O-O 9.h3 Nb8 10.d4 Nbd7 11.c4 c6 12.cxb5 axb5 13.Nc3 Bb7");
            list_.Rebuild(10, &closing, 1);
        }
        std::mt19937 random(sample ? 5 : 9);
        int partial[2] = {0, 0}, made[2] = {0, 0};  // by kind: new variation, move appended
        for (int step = 0; step < 40; ++step) {
            vqchess::VVQGamer& g = Game();
            const bool variationEdit = random() % 2 == 0;
            std::vector<std::int32_t> candidates;
            // Variation edits pick from moves at a level above 0 and new variations from the main
            // line.
            for (TTextNode* n = list_.Nodes().First(); n; n = n->Next)
                if (n->Type == ntMove && n->Address > 0 && (n->Level > 0) == variationEdit)
                    candidates.push_back(n->Address);
            // The candidates are tried in random order until one allows the edit, and the break at
            // the end leaves after the first. If none does, what stays empty and the step is not
            // counted.
            std::shuffle(candidates.begin(), candidates.end(), random);
            std::string what;
            int first = -1, total = 0;
            for (std::int32_t entry : candidates) {
                list_.SelectAddress(entry);
                if (variationEdit) {
                    // The last move of a variation's line.
                    if (g.LineDepth() == 0 || g.CurrentPly() != g.LastPly()) continue;
                    // The log has to be open before the game changes. EndDeletionLog then gives
                    // the first entry touched and the number of entries, which the list needs to
                    // move the addresses behind them.
                    g.BeginDeletionLog();
                    g.GenerateMoves();
                    g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))),
                              true);
                    // Read while the game still stands on the new move, before the list is called.
                    const int added = g.CurrentIndex();
                    g.EndDeletionLog(first, total);
                    list_.RebuildVariation(false, first, total);
                    EXPECT_EQ(list_.SelectedAddress(), added) << step;
                    what = "variation";
                } else {
                    // A new variation to the move after the selected one.
                    const int ply = g.CurrentPly();
                    // A new variation replaces the next move of the main line, so there has to be
                    // one.
                    if (g.LineDepth() != 0 || ply >= g.LastPly()) continue;
                    g.BeginDeletionLog();
                    g.BeginVariation();
                    g.GenerateMoves();
                    g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))),
                              true);
                    const int added = g.CurrentIndex();
                    g.EndDeletionLog(first, total);
                    const bool stepOut = random() % 2 == 0;
                    // Takes the count before the first entry, the other way round from
                    // RebuildVariation. Both are plain ints, so a swap would compile.
                    list_.InsertMoveText(random() % 2 == 0, stepOut, total, first);
                    // When the list steps out of the variation, the new move is not the one
                    // selected, so this check applies only to staying inside.
                    if (!stepOut) {
                        EXPECT_EQ(list_.SelectedAddress(), added) << step;
                    }
                    what = "new variation";
                }
                break;
            }
            if (what.empty()) continue;
            ++made[variationEdit];
            if (list_.LastPartialRows() >= 0) {
                ++partial[variationEdit];
                EXPECT_LT(list_.LastPartialRows(), list_.RowCount()) << step;
            }
            const std::int32_t selected = list_.SelectedAddress();
            const std::string edited = Dump(list_, true);
            // The full build gets the same closing text and selection, so the two dumps can differ
            // only through the partial work.
            list_.Rebuild(10, &closing, selected);
            EXPECT_EQ(list_.SelectedAddress(), selected) << step;
            EXPECT_EQ(edited, Dump(list_, true)) << "step " << step << ": " << what << " at " << first;
            if (HasFailure()) return;
        }
        // Begun at a move with variations, a new variation lies in the next
        // stretch: a full build.
        EXPECT_GT(partial[0], made[0] / 6) << sample;
        // A move appended to the selected variation has to be done by a partial rebuild without
        // exception, unlike a new variation.
        EXPECT_EQ(partial[1], made[1]) << sample;
    }
}

// A new variation begun at a main-line move, inserted with the selection on
// a move of one stretch: re-emitted when that stretch holds the insertion,
// a full build otherwise; the text equals a full build's either way.
TEST_F(TChessListTest, InsertionsOutsideTheStretchRebuildEverything) {
    // The stretches end at main-line moves with variations: plies 1 and 2 up to e5, plies 3 and 4
    // up to Nc6, then plies 5 to 8. Selecting ply 1 and branching at ply 5 therefore falls into
    // two stretches, while 5 and 7 share one.
    const char* moves = "1.e4 e5 (1...c5 2.Nf3) 2.Nf3 Nc6 (2...d6 3.d4) 3.Bb5 a6 4.Ba4 Nf6";
    struct Case {
        const char* name;
        int selectPly;  // selected in the list
        int branchPly;  // the move the new variation replaces
        bool partial;
    };
    const Case cases[] = {
        {"in a later stretch", 1, 5, false},
        {"in an earlier stretch", 6, 3, false},
        {"at a middle move of the stretch", 5, 7, true},
        {"at the stretch's last move, beside its variation", 3, 4, true},
        {"at the game's last move", 6, 8, true},
    };
    for (const Case& c : cases) {
        Load(nullptr, moves);
        vqchess::VVQGamer& g = Game();
        g.GoToStart();
        // Both indices are read on the main line and before the edit, because the insertion moves
        // the entries behind it.
        const int selected = g.PlyEntryIndex(c.selectPly);
        const int before = g.PlyEntryIndex(c.branchPly - 1);
        list_.SelectAddress(selected);
        // Moves the game but not the list's selection, so the insertion can lie away from the
        // selected move. It stops one ply early, since the variation replaces the move that
        // follows.
        g.GoToIndex(before, true);
        g.BeginDeletionLog();
        g.BeginVariation();
        g.GenerateMoves();
        g.AddMove(g.Move(0), true);
        int first = -1, total = 0;
        g.EndDeletionLog(first, total);
        list_.InsertMoveText(false, true, total, first);
        EXPECT_EQ(list_.LastPartialRows() >= 0, c.partial) << c.name;
        const std::int32_t now = list_.SelectedAddress();
        const std::string edited = Dump(list_, true);
        list_.Rebuild(10, now);
        EXPECT_EQ(edited, Dump(list_, true)) << c.name;
    }

    // A move appended to another variation than the selected one's.
    Load(nullptr, moves);
    vqchess::VVQGamer& g = Game();
    list_.SelectAddress(3);  // 1...c5
    ASSERT_EQ(list_.SelectedAddress(), 3);
    g.GoToStart();
    // Goes to 2...Nc6, enters its variation 2...d6 3.d4 and appends there, while the list still
    // has 1...c5 selected. The partial path covers the selected variation, so a full build is
    // expected.
    g.GoToIndex(g.PlyEntryIndex(4), false);
    g.EnterVariation(1);
    g.GoToPly(g.LastPly(), true);  // 3.d4
    g.BeginDeletionLog();
    g.GenerateMoves();
    g.AddMove(g.Move(0), true);
    int first = -1, total = 0;
    g.EndDeletionLog(first, total);
    list_.RebuildVariation(false, first, total);
    EXPECT_EQ(list_.LastPartialRows(), -1);
    const std::string edited = Dump(list_, true);
    list_.Rebuild(10, list_.SelectedAddress());
    EXPECT_EQ(edited, Dump(list_, true));
}

// Scrolling the rows through the scroll bar keeps the caret at the
// selected move; a selection brought into view moves the bar.
TEST_F(TChessListTest, ScrollingKeepsTheCaretAtTheSelectedMove) {
    // Small enough to leave rows outside the view. It is set before the game is built, so the rows
    // are broken to this width.
    list_.SetBounds(0, 0, 200, 120);
    Sample();
    ASSERT_GT(list_.RowCount(), list_.VisibleRowCount() + 2);
    QScrollBar* bar = list_.ScrollBar();
    ASSERT_NE(bar, nullptr);
    // The last row can become the top one, so the range goes up to the row count less one and not
    // less the visible rows.
    EXPECT_EQ(bar->maximum(), list_.RowCount() - 1);
    EXPECT_EQ(bar->geometry(), QRect(200 - kScrollBarWidth, 0, kScrollBarWidth, 120));
    // The caret is shown only while the list has the focus.
    list_.TakeFocus();
    list_.SelectAddress(4);  // 2.g3, in the second row
    int row = -1;
    const TTextNode* node = list_.FindMoveRow(4, row);
    ASSERT_NE(node, nullptr);
    ASSERT_GE(row, 1);
    list_.Repaint();
    const int y0 = list_.CaretPos().y();
    // The caret stands at the end of the selected move, not at its start.
    EXPECT_EQ(list_.CaretPos().x(), node->XEnd);

    bar->setValue(1);
    EXPECT_EQ(list_.TopRow(), 1);
    EXPECT_TRUE(list_.CaretShown());
    // One row has scrolled away, so the caret moves up by the height of row 0 and keeps its
    // column.
    EXPECT_EQ(list_.CaretPos(), QPoint(node->XEnd, y0 - list_.RowAt(0).Height));
    // Painted where it now stands: the caret's column is black there.
    list_.Repaint();
    const QPoint caret = list_.CaretPos();
    // Two pixels below the caret's top, well inside its line.
    EXPECT_EQ(list_.Screen().Pixel(caret.x(), caret.y() + 2), vqplatform::clBlack);
    // Scrolled past it, the caret leaves the visible rows.
    bar->setValue(row + 1);
    // A negative position places the caret above the view. Scrolling changes the caret alone; the
    // selected move stays the same.
    EXPECT_LT(list_.CaretPos().y(), 0);
    EXPECT_EQ(list_.SelectedAddress(), 4);

    // Without the focus there is no caret to place.
    list_.FocusChanged(false);
    bar->setValue(0);
    EXPECT_FALSE(list_.CaretShown());

    // Selecting the last move brings it into view, and the bar follows.
    list_.SelectAddress(list_.Nodes().LastMoveAddress(-1));
    EXPECT_GT(list_.TopRow(), 0);
    EXPECT_EQ(bar->value(), list_.TopRow());
}

}  // namespace
}  // namespace vqviews
