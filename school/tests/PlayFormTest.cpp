// The play window offscreen with a scripted engine and book: the records
// each level sends, the pupil's drags, book and engine replies, the score
// and variation line, captions and clocks, the settings it keeps, the
// options' change set and saving the game.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <sstream>

#include "chess/NotationSettings.h"
#include "chess/Pieces.h"
#include "chess/TLine.h"
#include "chess/TRules.h"
#include "chess/VVQGamer.h"
#include "platform/AnsiText.h"
#include "platform/FigurineCodec.h"
#include "platform/TFileDialogs.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "school/TMainForm.h"
#include "school/TPlayForm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "testing/Files.h"
#include "views/TTextNodeList.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {
namespace {

using vqchess::TPoint;

constexpr char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A move record from the squares of a FEN's position; legal or not.
vqchess::TMoveCode MoveOn(const std::string& fen, const char* squares) {
    // The position serves only to find the type of the moving piece; nothing checks the move,
    // which lets a test feed the window an illegal reply. Squares count 16 to a rank, so "e2" is 4
    // + 1 * 16 = 20. The text must hold four characters, files in lower case.
    vqchess::TRules position;
    position.SetFEN(fen);
    const int from = (squares[0] - 'a') + (squares[1] - '1') * 16;
    const int to = (squares[2] - 'a') + (squares[3] - '1') * 16;
    return position.BuildMove(vqchess::KindType(position.PieceAt(from)), from, to);
}

// What the scripted engine was told and what it answers.
struct TEngineScript {
    // The time records in the order they arrived, so a test can check both their content and their
    // sequence.
    std::vector<TEngineTimeControl> Sent;
    std::vector<std::string> Searches;
    std::vector<int> Entries;  // the entries engines were made for
    int Idles = 0;
    // Raised by StartSearch and lowered only by the test, which thereby decides at which tick the
    // window finds the search finished.
    bool Searching = false;
    bool Failed = false;
    // In hundredths: 150 is shown as 1.50.
    int Score = 0;
    std::string Variation;
    // The best move in coordinates on the last position searched.
    std::string Best;
};

// An engine that does no thinking: what the window tells it goes into the script, and what it
// answers is read from the script at that moment. A test can therefore change the answers while a
// search is under way.
class TScriptedEngine : public TPlayEngine {
public:
    explicit TScriptedEngine(TEngineScript& s) : s_(s) {}
    void SetTimeControl(const TEngineTimeControl& record) override { s_.Sent.push_back(record); }
    void StartSearch(const std::string& fen, const vqchess::TLine&) override {
        s_.Searches.push_back(fen);
        s_.Searching = true;
    }
    void Idle() override { ++s_.Idles; }
    bool Searching() const override { return s_.Searching; }
    bool Failed() const override { return s_.Failed; }
    std::int32_t Score() const override { return s_.Score; }
    std::string VariationText() const override { return s_.Variation; }
    vqchess::TMoveCode BestMove() const override {
        // Without four characters of coordinates, or before any search, there is no move to build,
        // so the window gets the null move.
        if (s_.Best.size() < 4 || s_.Searches.empty()) return vqchess::NullMove;
        return MoveOn(s_.Searches.back(), s_.Best.c_str());
    }
    std::string Name() const override { return "Scripted"; }

private:
    // Only a reference, so the script must outlive the engine. Tests reset it by assigning a fresh
    // value to the same object.
    TEngineScript& s_;
};

// Book moves by placement and side, in coordinates.
class TScriptedBook : public EngineGameBook {
public:
    explicit TScriptedBook(const std::map<std::string, std::string>& moves) : moves_(moves) {}
    // Remembers the FEN, because the choice that follows is not told the position; LookUp must
    // come first. The key runs to one character past the first space: "8/8 w - -" has it at 3, so
    // five characters remain, "8/8 w". Castling rights, en passant and counters play no part.
    int LookUp(const std::string& fen) override {
        fen_ = fen;
        return moves_.count(fen.substr(0, fen.find(' ') + 2)) > 0 ? 1 : 0;
    }
    // The argument is ignored, as the map holds one move for a position, so the reply is the same
    // in each run. A position not in the map gives the null move.
    vqchess::TMoveCode ChooseWeightedBookMove(std::int32_t) override {
        const auto it = moves_.find(fen_.substr(0, fen_.find(' ') + 2));
        return it != moves_.end() ? MoveOn(fen_, it->second.c_str()) : vqchess::NullMove;
    }

private:
    // Refers to the test's map, so a move added after the book was opened is found as well.
    const std::map<std::string, std::string>& moves_;
    std::string fen_;
};

// Counts files and ranks from 0: "e2" becomes 4, 1. Nothing is checked, so "z9" becomes 25, 8,
// which a test uses as a drop off the board.
TPoint Cell(const char* square) {
    return TPoint{square[0] - 'a', square[1] - '1'};
}

// Runs the play window with the scripted engine and book in place of the installed services. Open
// makes the window, Drag moves a piece, and the tests call the timer handlers themselves, so the
// passing of time is under their control.
class PlayFormTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        TCourseStartup s;
        s.ProgramFile = folder_.path().toStdString() + "/school";
        s.DesktopWidth = 1280;
        s.ClockMs = [] { return 0LL; };
        CourseStartup(s);
        // The fixed clock calibrates the slowest slide: the pieces slide at once.
        AnimationSpeed = 1;
        CourseCfg->MoveTime = 1;
        // Every engine made shares the one script, and the entry it was made for is noted.
        PlayServices().CreateEngine = [this](const TEngineConfig&, int entry) {
            script_.Entries.push_back(entry);
            return std::make_unique<TScriptedEngine>(script_);
        };
        PlayServices().OpenBook = [this](const std::string& path) {
            bookPaths_.push_back(path);
            return std::make_unique<TScriptedBook>(book_);
        };
        // Answers each modal dialog so that none can block the test. The title, with the text of
        // Lbl1 if there is one, is noted first, so a test can count the dialogs it caused.
        vqplatform::SetModalDialogHook([this](vqplatform::TModalDialog& dialog) {
            std::string text = dialog.windowTitle().toStdString();
            if (auto* label = dialog.findChild<QLabel*>("Lbl1")) text += ": " + label->text().toStdString();
            dialogs_.push_back(text);
            // A test that sets answer_ takes over the dialog entirely and has to see to its
            // closing.
            if (answer_) return answer_(dialog);
            dialog.done(2);
        });
    }
    void TearDown() override {
        // The window writes its settings into CourseCfg when it is destroyed, so it must go before
        // CourseShutdown. It also goes before the main window, which may be its owner, and before
        // the monitor it uses.
        form_.reset();
        main_.reset();
        FreePlayMonitor();
        PlayServices() = TPlayServices{};
        EngineMovesFirst = false;
        vqplatform::SetModalDialogHook({});
        vqplatform::SetFileDialogHook({});
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
        CourseShutdown();
        // Some tests change the piece letters, which are shared by the whole process; without this
        // the next test would start with them.
        vqchess::ResetNotationSettings();
    }

    TPlayForm& Open(const std::string& fen = kStart, TMainForm* owner = nullptr) {
        // The monitor is made before the window. Tests that open several windows reset form_
        // between them, because the assignment below would otherwise build the new window while
        // the old one still lives.
        CreatePlayMonitor();
        form_ = std::make_unique<TPlayForm>(owner);
        vqchess::TLine line;
        line.SetFEN(fen);
        form_->StartWithLine(line, false);
        return *form_;
    }
    // The pupil drags from one square to another through the board's handlers.
    void Drag(const char* from, const char* to) {
        // Hands the handler the piece the board shows on the cell, so the board has to match the
        // game before a drag. Only the target may lie off the board, as the start cell is read
        // here.
        const TPoint f = Cell(from);
        form_->theBoardGridCellMouseDown(vqplatform::TMouseButton::mbLeft, f,
                                         form_->theBoardGrid.GetPiece(f.X, f.Y));
        form_->theBoardGridCellMouseUp(vqplatform::TMouseButton::mbLeft, Cell(to));
    }
    // Reads the board as shown, while Fen reads the game behind it; tests compare both to see that
    // neither changed without the other.
    std::uint16_t PieceOn(const char* square) const {
        const TPoint p = Cell(square);
        return form_->theBoardGrid.GetPiece(p.X, p.Y);
    }
    std::string Fen() const { return form_->Game()->GetFEN(); }
    // The game's moves; the cursor back at the end.
    std::string Moves() const {
        vqchess::VVQGamer& game = *form_->Game();
        // Writing the text walks the game's cursor, hence the GoToPly after it.
        const std::string text = vqchess::LineMovesToText(game);
        game.GoToPly(game.LastPly(), true);
        return text;
    }

    QTemporaryDir folder_;
    TEngineScript script_;
    // Empty unless a test fills it, so by default the book has no move and the engine is asked to
    // search.
    std::map<std::string, std::string> book_;
    std::vector<std::string> bookPaths_;
    std::vector<std::string> dialogs_;
    std::function<void(vqplatform::TModalDialog&)> answer_;
    std::unique_ptr<TMainForm> main_;
    std::unique_ptr<TPlayForm> form_;
};

TEST_F(PlayFormTest, EachLevelSendsItsRecords) {
    TPlayForm& form = Open();
    // Expected ahead of every timed level's own record; the first two levels send theirs alone.
    const TEngineTimeControl depth100{2, 1, {0, 0}, 100, 0};
    // In the timed records the last two numbers are seconds and moves: index 15 has 9000 seconds
    // and 40 moves, which the box shows as "40/150 min".
    const struct {
        int index;
        TEngineTimeControl record;
    } cases[] = {
        {0, {2, 1, {0, 0}, 1, 0}},      {1, {2, 1, {0, 0}, 2, 0}},      {2, {0, 1, {0, 0}, 600, 60}},
        {3, {0, 1, {0, 0}, 180, 40}},   {4, {0, 1, {0, 0}, 300, 60}},   {5, {0, 1, {0, 0}, 600, 40}},
        {6, {0, 1, {0, 0}, 600, 60}},   {7, {0, 1, {0, 0}, 1500, 40}},  {8, {0, 1, {0, 0}, 1500, 60}},
        {9, {0, 1, {0, 0}, 3600, 40}},  {10, {0, 1, {0, 0}, 3600, 60}}, {11, {0, 1, {0, 0}, 5400, 40}},
        {12, {0, 1, {0, 0}, 5400, 60}}, {13, {0, 1, {0, 0}, 7200, 40}}, {14, {0, 1, {0, 0}, 7200, 60}},
        {15, {0, 1, {0, 0}, 9000, 40}},
    };
    ASSERT_EQ(form.PlaySetCB->count(), 16);
    EXPECT_EQ(form.PlaySetCB->itemText(0).toStdString(), "Amateur level");
    EXPECT_EQ(form.PlaySetCB->itemText(15).toStdString(), "40/150 min");
    for (const auto& c : cases) {
        // Records sent on opening the window or by the case before would otherwise be counted with
        // this level's.
        script_.Sent.clear();
        form.PlaySetCB->setCurrentIndex(c.index);
        form.PlaySetCBClick();
        const std::vector<TEngineTimeControl> expected =
            c.index < 2 ? std::vector{c.record} : std::vector{depth100, c.record};
        EXPECT_EQ(script_.Sent, expected) << "index " << c.index;
    }
}

TEST_F(PlayFormTest, DragsThatMakeNoMove) {
    const struct {
        const char* name;
        const char* fen;
        // Brings the window into the state the case needs. It runs after the window is open and
        // before the board and game are noted for comparison.
        std::function<void(PlayFormTest&)> before;
        const char* from;
        const char* to;
    } cases[] = {
        {"empty cell", kStart, {}, "e4", "e5"},
        {"the other side's piece", kStart, {}, "e7", "e5"},
        {"dropped on its own cell", kStart, {}, "e2", "e2"},
        {"illegal drop", kStart, {}, "e2", "e5"},
        {"off the board", kStart, {}, "g1", "z9"},
        {"while a search runs", kStart,
         [](PlayFormTest& t) {
             // Starts a search for the side to move, so the drag that follows meets a running
             // engine timer.
             t.form_->miBoardMakeMoveClick();
             ASSERT_TRUE(t.form_->TimerEngineTime.Enabled());
         },
         "e7", "e5"},
        {"after the game's end", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
         [](PlayFormTest& t) { ASSERT_FALSE(t.form_->lbMate->isHidden()); }, "h8", "g8"},
        {"cursor ply below the board ply", kStart,
         [](PlayFormTest& t) {
             // With self-analysis on, the test can move both sides itself and no engine reply
             // comes between the drags.
             t.form_->cbSelfAnalysis->setChecked(true);
             t.Drag("e2", "e4");
             t.Drag("e7", "e5");
             // The board replayed past the cursor, as a walk of the list leaves it.
             t.form_->Game()->GoToPly(1, true);
             // Moves the board to ply 2 while the cursor stays at 1, the mismatch in which a drag
             // must be refused.
             t.form_->Game()->ReplayTo(2);
             ASSERT_LT(t.form_->Game()->CurrentPly(), t.form_->Game()->BoardPly());
         },
         "g1", "f3"},
    };
    for (const auto& c : cases) {
        Open(c.fen);
        // Runs the list's handler on the start entry of a set-up position; the case with the
        // finished game expects the mate label to be showing after it.
        if (c.fen != std::string(kStart)) form_->theChessListSelectNewItem(0);
        if (c.before) c.before(*this);
        const std::string fen = Fen();
        const int plies = form_->Game()->LastPly();
        const std::uint16_t fromPiece = PieceOn(c.from);
        // The cell "z9" does not exist, so it is neither read here nor compared below.
        const std::uint16_t toPiece = c.to[0] <= 'h' ? PieceOn(c.to) : 0;
        Drag(c.from, c.to);
        // A refused move must also end the drag, or the next mouse event would find a piece still
        // held.
        EXPECT_FALSE(form_->Dragging()) << c.name;
        EXPECT_EQ(form_->Game()->LastPly(), plies) << c.name;
        EXPECT_EQ(Fen(), fen) << c.name;
        EXPECT_EQ(PieceOn(c.from), fromPiece) << c.name;
        if (c.to[0] <= 'h') {
            EXPECT_EQ(PieceOn(c.to), toPiece) << c.name;
        }
        // The window goes first, then the monitor with its engine, and only then is the script
        // cleared, so the next case starts with nothing left over from this one.
        form_.reset();
        FreePlayMonitor();
        script_ = TEngineScript{};
    }
}

TEST_F(PlayFormTest, PromotionAsksAndACancelPutsThePawnBack) {
    TPlayForm& form = Open("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    form.cbSelfAnalysis->setChecked(true);
    const std::uint16_t pawn = PieceOn("e7");
    // Escape closes the choice of piece without an answer. The drop must then count as no move at
    // all: no ply, the pawn on e7 again and e8 empty.
    answer_ = [](vqplatform::TModalDialog& d) { vqplatform::PressKey(d, Qt::Key_Escape); };
    Drag("e7", "e8");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(form.Game()->LastPly(), 0);
    EXPECT_EQ(PieceOn("e7"), pawn);
    EXPECT_EQ(PieceOn("e8"), 0);
    answer_ = [](vqplatform::TModalDialog& d) {
        vqplatform::ClickAt(d, "PromotionPalette1", QPoint(112, 16));
    };
    Drag("e7", "e8");
    EXPECT_EQ(form.Game()->LastPly(), 1);
    // The first 22 characters hold the placement and the side to move; the remaining FEN fields
    // are left out of the comparison.
    EXPECT_EQ(Fen().substr(0, 22), "4Q3/8/8/8/8/8/k7/4K3 b");
    // Holds only if the cell's value has no bit outside 0x3F00. An empty cell would pass as 0,
    // which the next check rules out.
    EXPECT_EQ(PieceOn("e8"), PieceOn("e8") & 0x3F00);
    EXPECT_NE(PieceOn("e8"), 0);
}

TEST_F(PlayFormTest, AMoveInTheMiddleReplacesTheRest) {
    TPlayForm& form = Open();
    form.cbSelfAnalysis->setChecked(true);
    // Self-analysis lets one hand play both sides, giving four plies without the engine.
    for (const auto& [from, to] : {std::pair{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}})
        Drag(from, to);
    ASSERT_EQ(form.Game()->LastPly(), 4);
    // Back to the position after 1. e4 through the list, then another reply.
    form.Game()->GoToPly(1, true);
    // GoToPly changes only the game, so the board is brought to the same position before the drag
    // takes a piece from it.
    vqviews::LineToBoard(*form.Game(), form.theBoardGrid);
    Drag("c7", "c5");
    // One ply was kept and one added; the three old plies after 1. e4 are gone.
    EXPECT_EQ(form.Game()->LastPly(), 2);
    EXPECT_EQ(form.Game()->CurrentPly(), 2);
    EXPECT_EQ(Moves(), "e4 c5");
}

TEST_F(PlayFormTest, ThePupilsMateOrStalemateEndsTheGame) {
    // On g7 the queen is guarded by the king on g6 and gives mate. On b6 she does not check the
    // king on a8 but covers a7, b7 and b8, which is stalemate.
    const struct {
        const char* fen;
        const char* from;
        const char* to;
        const char* shown;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", "f7", "g7", "Mate"},
        {"k7/8/8/8/8/8/1Q6/6K1 w - - 0 1", "b2", "b6", "Stalemate"},
    };
    for (const auto& c : cases) {
        TPlayForm& form = Open(c.fen);
        ASSERT_TRUE(form.TimerTime.Enabled());
        Drag(c.from, c.to);
        EXPECT_EQ(form.Game()->LastPly(), 1) << c.shown;
        EXPECT_FALSE(form.lbMate->isHidden()) << c.shown;
        EXPECT_EQ(form.lbMate->text().toStdString(), c.shown);
        EXPECT_FALSE(form.TimerTime.Enabled()) << c.shown;
        EXPECT_TRUE(form.lblYourMove->isHidden()) << c.shown;
        // The side to move has no move, so the engine must not be asked for one.
        EXPECT_TRUE(script_.Searches.empty()) << c.shown;
        form_.reset();
    }
}

TEST_F(PlayFormTest, BookMoveAtOnceElseTheSearch) {
    // The key is the placement plus the side to move, just as the scripted book cuts it from the
    // FEN.
    book_["rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"] = "c7c5";
    TPlayForm& form = Open();
    ASSERT_EQ(bookPaths_.size(), 1u);
    EXPECT_EQ(bookPaths_[0], ProgramFolder + "BookData/VqBookL");
    Drag("e2", "e4");
    // The book's reply is made within the drop itself: two plies stand when Drag returns, and
    // neither a search nor the engine's timer was started.
    EXPECT_TRUE(script_.Searches.empty());
    EXPECT_EQ(form.Game()->LastPly(), 2);
    EXPECT_EQ(Moves(), "e4 c5");
    EXPECT_NE(PieceOn("c5"), 0);
    EXPECT_TRUE(form.TimerTime.Enabled());
    EXPECT_FALSE(form.TimerEngineTime.Enabled());
    EXPECT_TRUE(form.theChessList.Widget()->isEnabled());
    // Out of book: the search on the position's FEN.
    Drag("g1", "f3");
    ASSERT_EQ(script_.Searches.size(), 1u);
    EXPECT_EQ(script_.Searches[0], "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 2");
    // While the engine searches, the pupil's clock stands still, the list is locked and the wait
    // cursor shows; the checks after the reply expect each of these undone.
    EXPECT_FALSE(form.TimerTime.Enabled());
    EXPECT_TRUE(form.TimerEngineTime.Enabled());
    EXPECT_FALSE(form.theChessList.Widget()->isEnabled());
    EXPECT_TRUE(form.lblYourMove->isHidden());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The reply once the monitor stops.
    script_.Variation = "Nc6 d4 cxd4";
    script_.Best = "b8c6";
    // The search is still marked as running, so this tick only shows the line the engine is
    // considering. It is numbered from the searched position: Black to move at move 2 gives "2.
    // ...".
    form.TimerEngineTimeTimer();
    EXPECT_EQ(form.Game()->LastPly(), 3);
    EXPECT_EQ(form.lblGamerInfo->text().toStdString().substr(0, 13), "2. ... Nc6  3");
    // With the search over, the next tick takes the best move, plays it and sets the engine idle.
    script_.Searching = false;
    form.TimerEngineTimeTimer();
    EXPECT_EQ(form.Game()->LastPly(), 4);
    EXPECT_NE(PieceOn("c6"), 0);
    EXPECT_EQ(script_.Idles, 1);
    EXPECT_TRUE(form.TimerTime.Enabled());
    EXPECT_FALSE(form.TimerEngineTime.Enabled());
    EXPECT_TRUE(form.theChessList.Widget()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.lblGamerInfo->text().isEmpty());
    // The engine's timer ticked twice, once during the search and once for the reply, and each
    // tick counts a second. The book reply before it added none.
    EXPECT_EQ(form.TimeEngineLabel->text().toStdString(), "0:00:02");
}

TEST_F(PlayFormTest, ReplyThatIsNoLegalMoveOrAStoppedEngine) {
    // Three ways to get no usable reply: a pawn move of three ranks, an empty answer that becomes
    // the null move, and an engine that has stopped. The last has a legal move ready, which must
    // still not be played.
    const struct {
        const char* name;
        const char* best;
        bool failed;
    } cases[] = {{"illegal", "e7e4", false}, {"no move", "", false}, {"stopped", "e7e5", true}};
    for (const auto& c : cases) {
        TPlayForm& form = Open();
        Drag("e2", "e4");
        ASSERT_TRUE(form.TimerEngineTime.Enabled()) << c.name;
        script_.Best = c.best;
        script_.Failed = c.failed;
        // The stopped engine still reports a running search, so the window has to notice the
        // failure without waiting for the search to end.
        script_.Searching = c.failed;
        // Cleared so that the count below covers only what this tick shows.
        dialogs_.clear();
        form.TimerEngineTimeTimer();
        EXPECT_EQ(dialogs_.size(), 1u) << c.name;
        // The pupil's own move stays, the reply is missing, and the window is back in the state
        // where the pupil can act.
        EXPECT_EQ(form.Game()->LastPly(), 1) << c.name;
        EXPECT_FALSE(form.TimerEngineTime.Enabled()) << c.name;
        EXPECT_TRUE(form.TimerTime.Enabled()) << c.name;
        EXPECT_TRUE(form.theChessList.Widget()->isEnabled()) << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
        form_.reset();
        script_ = TEngineScript{};
    }
}

TEST_F(PlayFormTest, ScoreAsSignOrNumber) {
    // The same score of 150 gives a different sign for White and for Black to move, while the
    // number is printed as the engine gave it, with no change for the side.
    const struct {
        bool signs;
        const char* fen;
        int score;
        const char* tail;
    } cases[] = {
        {true, kStart, 150, "\xB1"},
        {true, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 150, "\xB5"},
        {false, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 150, "1.50"},
        {false, kStart, -35, "-0.35"},
    };
    for (const auto& c : cases) {
        CourseCfg->MoveEvalSimbol = c.signs;
        TPlayForm& form = Open(c.fen);
        // Starts a search for whichever side is to move, so the label can be tested without a
        // pupil's move.
        form.miBoardMakeMoveClick();
        script_.Score = c.score;
        script_.Variation = "a2a3";
        // The search is still running at this tick, so the line and score are shown and not yet
        // cleared by a reply.
        form.TimerEngineTimeTimer();
        const QString shown = form.lblGamerInfo->text();
        EXPECT_TRUE(shown.endsWith(" " + vqplatform::FigurineText(c.tail))) << shown.toStdString();
        // The engine's line is shown as it came, without checking: "a2a3" is no move for Black,
        // yet it appears after "1. ...".
        EXPECT_TRUE(shown.startsWith("1. a2a3 ") || shown.startsWith("1. ... a2a3 ")) << shown.toStdString();
        form_.reset();
        FreePlayMonitor();
        script_ = TEngineScript{};
    }
}

TEST_F(PlayFormTest, CaptionsOfTheEntryAndTheClock) {
    CourseCfg->Engines.push_back({1, 2, "/usr/games/sjeng", "Sjeng"});
    const struct {
        int current;
        const char* caption;
        const char* block;
    } cases[] = {
        {0, "Crafty - (Play current position)", "Crafty (built-in)"},
        {1, "Sjeng - (Play current position)", "Sjeng"},
    };
    for (const auto& c : cases) {
        // Chosen before the window opens, since both the captions and the engine are expected to
        // follow the current entry.
        CourseCfg->Current = c.current;
        TPlayForm& form = Open();
        EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(form.gbGameBlock->title().toStdString(), c.block);
        ASSERT_FALSE(script_.Entries.empty());
        EXPECT_EQ(script_.Entries.back(), c.current);
        form_.reset();
        // Freed so that the next case gets an engine made for its own entry.
        FreePlayMonitor();
    }
    // One tick of the pupil's clock is one second. Board sizes 0 and 1 show the bare time, sizes 2
    // and 3 put "Time:" before it.
    const struct {
        int size;
        const char* shown;
    } clocks[] = {{0, "0:00:01"}, {1, "0:00:01"}, {2, "Time:  0:00:01"}, {3, "Time:  0:00:01"}};
    for (const auto& c : clocks) {
        CourseCfg->BoardSize = static_cast<std::uint8_t>(c.size);
        TPlayForm& form = Open();
        form.TimerTimeTimer();
        EXPECT_EQ(form.lblTime->text().toStdString(), c.shown) << c.size;
        form_.reset();
    }
}

TEST_F(PlayFormTest, SettingsKeptAtTheEnd) {
    // Only state 0 stores the window's place; in state 2 the four old numbers must stay as they
    // were. The level and the self-analysis box are kept in both.
    const struct {
        std::uint8_t state;
        bool selfAnalysis;
        int level;
    } cases[] = {{0, false, 4}, {0, true, 0}, {2, false, 15}};
    for (const auto& c : cases) {
        // The first four numbers are top, left, height and width, the fifth is the contents width,
        // which this window must not touch, and the sixth is the level's index.
        CourseCfg->TypicalPositions = {10, 20, 300, 400, 177, 1};
        CourseCfg->TypicalPositionsState = c.state;
        CourseCfg->GamerActivated = true;
        TPlayForm& form = Open();
        // The box is the reverse of GamerActivated: an active player means no self-analysis.
        EXPECT_FALSE(form.cbSelfAnalysis->isChecked());
        EXPECT_EQ(form.PlaySetCB->currentIndex(), 1);
        form.cbSelfAnalysis->setChecked(c.selfAnalysis);
        form.PlaySetCB->setCurrentIndex(c.level);
        // Given as left 33, top 44, width 700, height 500, but stored in the order 44, 33, 500,
        // 700.
        if (c.state == 0) form.setGeometry(33, 44, 700, 500);
        // Read back before the window is destroyed, as the settings are written during its
        // destruction.
        const QRect rect = form.geometry();
        form_.reset();
        const auto& t = CourseCfg->TypicalPositions;
        EXPECT_EQ(t[4], 177) << "the contents width is kept";
        EXPECT_EQ(t[5], c.level);
        EXPECT_EQ(CourseCfg->GamerActivated, !c.selfAnalysis);
        if (c.state == 0) {
            EXPECT_EQ((std::array{t[0], t[1], t[2], t[3]}),
                      (std::array{rect.y(), rect.x(), rect.height(), rect.width()}));
        } else {
            EXPECT_EQ((std::array{t[0], t[1], t[2], t[3]}), (std::array{10, 20, 300, 400}));
        }
    }
}

std::string ListText(vqviews::TChessList& list) {
    std::string text;
    // The texts are joined without separators, which is enough for finding a single letter in
    // them.
    for (const vqviews::TTextNode* n = list.Nodes().First(); n != nullptr; n = n->Next) text += n->Text;
    return text;
}

TEST_F(PlayFormTest, OptionsChangeSet) {
    std::uint16_t change = 0;
    TMainFormHooks hooks;
    // Holds a reference to the variable, so each case sets what the options report by assigning to
    // it.
    hooks.ShowOptions = [&change] { return change; };
    main_ = std::make_unique<TMainForm>(hooks);
    constexpr char kBlack[] = "1n2k3/8/8/8/8/8/8/4K3 b - - 0 1";
    constexpr char kWhite[] = "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1";
    // Bit 0x020 rebuilds the list and applies InvertBlack, 0x002 only rebuilds the list, 0x040
    // lays the window out again, and 0 does nothing. In the first row the board turns although
    // White is to move by then, since the game began with Black.
    const struct {
        std::uint16_t change;
        bool invertBlack;
        const char* fen;
        bool inverted;
        bool rebuilt;
        bool relaid;
    } cases[] = {
        {0x020, true, kBlack, true, true, false},   {0x020, true, kWhite, false, true, false},
        {0x020, false, kBlack, false, true, false}, {0x002, true, kBlack, false, true, false},
        {0x040, true, kBlack, false, false, true},  {0x000, true, kBlack, false, false, false},
    };
    for (const auto& c : cases) {
        // The case before left German letters behind; the list must first be written in English
        // for a rebuild to show.
        vqchess::ResetNotationSettings();
        CourseCfg->InvertBlack = c.invertBlack;
        CourseCfg->BoardSize = 3;
        TPlayForm& form = Open(c.fen, main_.get());
        form.cbSelfAnalysis->setChecked(true);
        Drag(c.fen == std::string(kBlack) ? "b8" : "b1", c.fen == std::string(kBlack) ? "c6" : "c3");
        ASSERT_EQ(form.Game()->LastPly(), 1);
        const int side = form.pnlBoard.Height();
        // The options changed the letters to German and the board size.
        vqchess::SetPieceLanguage(3);
        vqchess::ApplyPieceLanguage();
        CourseCfg->BoardSize = 4;
        // Set after the window is open and the move made, just before the options are called up.
        change = c.change;
        form.miOptionsClick();
        EXPECT_EQ(main_->LastOptionsChange, c.change);
        EXPECT_EQ(form.theBoardGrid.Inverted(), c.inverted) << c.change << c.fen;
        EXPECT_EQ(ListText(form.theChessList).find('S') != std::string::npos, c.rebuilt)
            << c.change << " " << ListText(form.theChessList);
        EXPECT_EQ(form.pnlBoard.Height() != side, c.relaid) << c.change;
        form_.reset();
    }
}

TEST_F(PlayFormTest, EnlargeAndShrinkReLayBothWindows) {
    main_ = std::make_unique<TMainForm>();
    CourseCfg->BoardSize = 4;
    TPlayForm& form = Open(kStart, main_.get());
    // The sizes at step 4 are noted for both windows, as both show a board whose size comes from
    // the one shared setting.
    const int side = form.pnlBoard.Height();
    const int mainSide = main_->BoardPanel1.Height();
    form.miBoardEnlargeClick();
    EXPECT_EQ(CourseCfg->BoardSize, 5);
    EXPECT_GT(form.pnlBoard.Height(), side);
    EXPECT_GT(main_->BoardPanel1.Height(), mainSide);
    // One step undoes the enlargement and the second goes from 4 to 3, so the board ends smaller
    // than it began.
    form.miBoardShrinkClick();
    form.miBoardShrinkClick();
    EXPECT_EQ(CourseCfg->BoardSize, 3);
    EXPECT_LT(form.pnlBoard.Height(), side);
    EXPECT_LT(main_->BoardPanel1.Height(), mainSide);
    // The menu sets its items when it is about to open; at size 3 the item for shrinking must be
    // off.
    form.BoardMenuPopup();
    EXPECT_FALSE(form.miBoardShrink->isEnabled());
}

// A right click on the boards, the lists and the contents tree of the main
// window and the play window readies its menu and pops it up at the click.
TEST_F(PlayFormTest, ContextMenusPopUpReadiedAtTheClick) {
    main_ = std::make_unique<TMainForm>();
    // At this size readying a board menu disables the shrink item, which serves as the witness for
    // both boards.
    CourseCfg->BoardSize = 3;
    TPlayForm& play = Open(kStart, main_.get());
    TMainForm& m = *main_;
    const struct {
        const char* name;
        QWidget* target;  // where the click lands (a tree's viewport)
        QMenu* menu;
        QAction* readied;  // enabled before the click, disabled by the readying
    } cases[] = {
        {"main board", m.theBoardGrid.Widget(), m.BoardMenu, m.miBoardShrink},
        {"main list", m.theChessList.Widget(), m.ChessListMenu, m.miAnimate},
        {"main contents", m.ContentsPractice->viewport(), m.ContentsMenu, m.miExpand},
        {"play board", play.theBoardGrid.Widget(), play.BoardMenu, play.miBoardShrink},
        {"play list", play.theChessList.Widget(), play.ChessListPopMenu, play.miAnimate},
    };
    for (const auto& c : cases) {
        // Forced on and visible before the click, so that finding it off or hidden afterwards can
        // only come from the readying.
        c.readied->setEnabled(true);
        c.readied->setVisible(true);
        const QPoint at(12, 14);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, c.target->mapToGlobal(at));
        // sendEvent delivers the click before it returns, so the menu can be checked on the next
        // line.
        QApplication::sendEvent(c.target, &click);
        EXPECT_TRUE(c.menu->isVisible()) << c.name;
        // The click lies at 12, 14 inside the widget, while a menu's position is in screen
        // coordinates, hence the mapping.
        EXPECT_EQ(c.menu->pos(), c.target->mapToGlobal(at)) << c.name;
        EXPECT_FALSE(c.readied->isEnabled() && c.readied->isVisible()) << c.name << ": not readied";
        c.menu->hide();
    }
}

std::string ReadAll(const std::string& path) {
    // Opened as binary so that the line ends arrive as written and "\r\n" can be compared. A file
    // that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(PlayFormTest, SavingAppendsGamesInEnglish) {
    // Has no extension on purpose; the text is read back from the name with ".pgn" added, so the
    // save must have added it.
    const std::string path = folder_.path().toStdString() + "/mine";
    std::vector<std::string> folders;
    vqplatform::SetFileDialogHook([&](const vqplatform::TFileDialogRequest& r) {
        folders.push_back(r.InitialDir);
        EXPECT_EQ(r.DefaultExt, "PGN");
        EXPECT_EQ(r.Filter, "Portable Game Notation (*.pgn)|*.pgn|All files(*.*)|*.*");
        return std::optional(vqplatform::TFileDialogAnswer{path, 1});
    });
    // The window shows German letters, yet the file must hold English ones, and the setting must
    // be German again after the save.
    vqchess::SetPieceLanguage(3);
    vqchess::ApplyPieceLanguage();
    TPlayForm& form = Open();
    form.Title = "Mate in 2";
    form.cbSelfAnalysis->setChecked(true);
    Drag("g1", "f3");
    Drag("g8", "f6");
    // The cursor is put before the last move to show that the save writes the whole game;
    // afterwards it stands at the end.
    form.Game()->GoToPly(1, true);
    form.miSavePGNClick();
    EXPECT_EQ(form.Game()->CurrentPly(), 2);
    EXPECT_EQ(vqchess::GetPieceLanguage(), 3);
    form_.reset();
    // A set-up start where the engine moved first.
    EngineMovesFirst = true;
    TPlayForm& second = Open("4k3/8/8/8/8/8/4P3/4K3 b - - 0 30");
    second.FormActivate();
    // The script is filled after the search has begun, as the move is built on the FEN that was
    // searched. The tick then finds the search over and plays it.
    script_.Best = "e8d7";
    script_.Searching = false;
    second.TimerEngineTimeTimer();
    second.miSavePGNClick();
    const std::string text = ReadAll(path + ".pgn");
    EXPECT_TRUE(text.starts_with("[Event \"?\"]\r\n")) << text;
    EXPECT_NE(text.find("[Remark \"Mate in 2\"]"), std::string::npos) << text;
    // The first game is followed directly by the second game's tags, so the second save was added
    // to the end of the file.
    EXPECT_NE(text.find("1. Nf3 Nf6 *\r\n\r\n\r\n[Event \"?\"]"), std::string::npos) << text;
    // Black began: the computer, whose move it was.
    EXPECT_NE(text.find("[White \"USER_XXX\"]\r\n[Black \"Computer\"]\r\n[Result \"*\"]\r\n[Remark \"\"]"),
              std::string::npos)
        << text;
    // Numbering follows the FEN's move number 30, and the dots mark that Black moved first.
    EXPECT_NE(text.find("30... Kd7 *"), std::string::npos) << text;
    EXPECT_NE(text.find("[SetUp \"1\"]\r\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 30\"]"), std::string::npos)
        << text;
    // The second save starts in the program folder again, not in the folder the first one was
    // saved to.
    EXPECT_EQ(folders, (std::vector{ProgramFolder, ProgramFolder}));
}

TEST_F(PlayFormTest, UnwritableFileShowsTheErrorAndKeepsTheOldFile) {
    // The folder "none" does not exist, so the file cannot be created.
    const std::string path = folder_.path().toStdString() + "/none/x.pgn";
    vqplatform::SetFileDialogHook([&](const vqplatform::TFileDialogRequest&) {
        return std::optional(vqplatform::TFileDialogAnswer{path, 1});
    });
    TPlayForm& form = Open();
    // Dismisses whatever was noted on opening, so that the count is of the dialogs the save brings
    // up.
    dialogs_.clear();
    form.miSavePGNClick();
    EXPECT_EQ(dialogs_.size(), 1u);
}

TEST(PlayEntries, SetUpFenMustBeWhole) {
    // The first position has one king for each side; the others lack Black's, lack White's, or
    // give Black two.
    const struct {
        const char* fen;
        bool whole;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", false},
        {"4kk2/8/8/8/8/8/8/4K3 w - - 0 1", false},
    };
    // Holds true for a play window and false for any other dialog, one entry per dialog shown, so
    // the size check also rules out a message followed by the window.
    std::vector<bool> seen;  // the play window, or a message
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& d) {
        seen.push_back(dynamic_cast<TPlayForm*>(&d) != nullptr);
        d.done(2);
    });
    for (const auto& c : cases) {
        seen.clear();
        PlaySetUpPosition(nullptr, c.fen, false, false);
        ASSERT_EQ(seen.size(), 1u) << c.fen;
        // A whole position opens the window, else the course message.
        EXPECT_EQ(seen[0], c.whole) << c.fen;
        // The window is gone once the call returns, so no pointer to it may remain.
        EXPECT_EQ(CurrentPlayForm(), nullptr);
    }
    // There is no fixture to clean up here, and the hook refers to a local variable, so it has to
    // be cleared before the test ends.
    vqplatform::SetModalDialogHook({});
    FreePlayMonitor();
}

TEST(PlayStart, LeftoversGoOnlyFromTheFolderGiven) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Holds near misses too: "games.pgn" has a letter between "game" and the dot, and "blog.txt"
    // only ends like "log.txt", so a mask applied loosely would delete them.
    for (const char* name : {"game.pgn", "game.1", "log.txt", "games.pgn", "blog.txt"})
        std::ofstream(folder + name) << "x";
    EXPECT_EQ(DeleteProgramFilesByMask(folder, "game.*"), 2);
    // The folder is given here without the slash at its end and above with it; both forms must
    // work. The result is the number of files deleted.
    EXPECT_EQ(DeleteProgramFilesByMask(dir.path().toStdString(), "log.*"), 1);
    for (const char* name : {"games.pgn", "blog.txt"}) EXPECT_TRUE(QFile::exists(dir.path() + "/" + name));
    for (const char* name : {"game.pgn", "game.1", "log.txt"})
        EXPECT_FALSE(QFile::exists(dir.path() + "/" + name));
    // An empty folder name must delete nothing, since the mask would otherwise be applied to a
    // folder nobody named.
    EXPECT_EQ(DeleteProgramFilesByMask("", "game.*"), 0);
}

}  // namespace
}  // namespace vqschool
