// The walker's board routines and the stepping of the notation list with its
// board on the sample game: change events of a board set from a line, the
// slides, waits and selections of each step on a clock of the test's own, a
// stop asked for by a handler, a list or board freed by one, and the pixels
// after a run to the end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "chess/TextStyles.h"
#include "platform/TClock.h"
#include "platform/TMessageLink.h"
#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/StyledTextRenderer.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/VisualGamerBoard.h"
#include "views/tests/PinnedFonts.h"

namespace vqviews {
namespace {

using vqchess::TChessPosition;
using vqplatform::ssCtrl;

// Sleeping moves its time on; each message pass calls the hook.
class TStepClock : public vqplatform::TClock {
public:
    // No real time passes. The slices are kept in order, and Waits later adds them up.
    void Sleep(int ms) override {
        now_ += ms;
        Sleeps.push_back(ms);
    }
    void ProcessMessages() override {
        ++Passes;
        // The hook may be empty, as it is while the fixture is still being set up.
        if (OnMessages) OnMessages();
    }
    std::int64_t Now() const override { return now_; }

    std::function<void()> OnMessages;
    std::vector<int> Sleeps;
    int Passes = 0;

private:
    std::int64_t now_ = 0;
};

struct TMainWindowStub : vqplatform::TMessageTarget {
    // Counts messages sent; posted ones are dropped without a count.
    int Sent = 0;
    std::intptr_t SendMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override {
        ++Sent;
        return 0;
    }
    void PostMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
};

// Both numbers run from 0, so file 3 and rank 4 give "d5".
std::string SquareName(int file, int rank) {
    return {static_cast<char>('a' + file), static_cast<char>('1' + rank)};
}

class VisualGamerBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        testfonts::LoadPinnedFonts();
        vqchess::ResetTextStyles();
        BuildStyleMetrics();
        vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        vqplatform::SetMainWindow(&main_);
        vqplatform::SetClock(&clock_);
        // The test owns this board and gives it back through TBoardGrid::Free. A test that frees
        // it earlier must set the pointer to null, or TearDown would free it again.
        board_ = new TBoardGrid();
        list_ = std::make_unique<TChessList>();
        list_->SetBounds(0, 0, 420, 400);
        EstimationGamer* holder = nullptr;
        list_->Attach(true, nullptr, nullptr);
        list_->BuildSampleGame(holder, board_, true);
        // Set last, so message passes during the building of the game do not reach Watch.
        clock_.OnMessages = [this] { Watch(); };
    }
    void TearDown() override {
        // The flag lives outside the fixture, so a test that leaves it set would affect the next
        // one.
        StepActive = false;
        // The list goes before the board that its game was built with.
        list_.reset();
        if (board_ != nullptr) TBoardGrid::Free(board_);
        // The clock and the main window are members of this fixture, so the program must let go of
        // them before they are destroyed.
        vqplatform::SetClock(nullptr);
        vqplatform::SetMainWindow(nullptr);
        FreeStyleMetrics();
        vqchess::ResetTextStyles();
    }

    vqchess::VVQGamer& Game() { return *list_->Game(); }
    // Going to the start first leaves any variation, so the ply is looked up on the main line. The
    // game stays at its start afterwards; fetch an entry before placing the game with AtStart or
    // Select.
    int MainEntry(int ply) {
        Game().GoToStart();
        return Game().PlyEntryIndex(ply);
    }
    // The game and its board at the start, nothing selected.
    void AtStart() {
        list_->ClearSelection();
        Game().GoToStart();
        LineToBoard(Game(), *board_);
    }
    void Select(int entry) {
        list_->ClearSelection();
        list_->SelectAddress(entry);
    }
    void Reset() {
        clock_.Sleeps.clear();
        clock_.Passes = 0;
        slides_.clear();
        sliding_ = false;
        // The first slide is compared with this position, so Reset has to come after the board has
        // been placed.
        stable_ = board_->Position();
    }
    // At each message pass: the slide of a piece just ended is noted as
    // from-square and to-square against the position before it.
    void Watch() {
        // A handler may have freed the board and cleared the pointer by now.
        if (board_ == nullptr) return;
        if (board_->Animating()) {
            // While a piece slides, the position before the move is left in stable_; it is
            // replaced once the slide has ended.
            sliding_ = true;
            return;
        }
        const TChessPosition& now = board_->Position();
        if (sliding_) {
            std::string from, to;
            for (int rank = 0; rank < 8; ++rank)
                for (int file = 0; file < 8; ++file) {
                    // For 1.d4 two squares differ: d2 is now empty and goes to from, d4 now has a
                    // piece and goes to to, giving "d2d4". A step back gives the reverse, as
                    // "e3e2".
                    if (now.GetPiece(file, rank) == stable_.GetPiece(file, rank)) continue;
                    (now.GetPiece(file, rank) == 0 ? from : to) += SquareName(file, rank);
                }
            slides_.push_back(from + to);
            sliding_ = false;
        }
        stable_ = now;
    }
    // The waits: runs of 10 ms slices, summed; the slide's pauses are 3 ms.
    std::vector<int> Waits() const {
        std::vector<int> out;
        bool inWait = false;
        for (int ms : clock_.Sleeps) {
            // A slide's pause ends the current wait. Sleeps of 3, 3, ten times 10, then 3 give one
            // wait of 100; two waits with no slide between them would be summed as one.
            if (ms == 3) {
                inWait = false;
                continue;
            }
            if (!inWait) out.push_back(0);
            out.back() += ms;
            inWait = true;
        }
        return out;
    }

    TStepClock clock_;
    TMainWindowStub main_;
    TBoardGrid* board_ = nullptr;
    std::unique_ptr<TChessList> list_;
    TChessPosition stable_;
    std::vector<std::string> slides_;
    bool sliding_ = false;
};

TEST_F(VisualGamerBoardTest, StepsAsATable) {
    const int last = MainEntry(4);
    const int e3 = MainEntry(3);
    const int d5 = MainEntry(2);
    // Entries are not plies. The variations at ply 2 take entries of their own, so the second move
    // of the main line stands at 11, not at 2.
    ASSERT_EQ(e3, 12);
    ASSERT_EQ(d5, 11);
    const struct {
        const char* name;
        int from;  // the selected entry, or -1 for the start
        int key;
        // Ctrl repeats the step to the end of the line, or back to the first move.
        vqplatform::TShiftState flags;
        std::vector<std::string> slides;
        std::vector<int> waits;
        // Stepping back stops at the first move, entry 1, not at the position before it. Even from
        // the start with nothing selected, entry 1 is selected in the end.
        int selected;
    } cases[] = {
        {"Right at the start", -1, StepOnKey(), 0, {"d2d4"}, {100}, 1},
        {"Ctrl+Right from 1.d4", 1, StepOnKey(), ssCtrl, {"d7d5", "e2e3", "e7e6"}, {100, 100, 100}, last},
        {"Left at 2.e3", e3, StepBackKey(), 0, {"e3e2"}, {100}, d5},
        {"Ctrl+Left from the end", last, StepBackKey(), ssCtrl, {"e6e7", "e3e2", "d5d7"}, {100, 100, 100}, 1},
        {"Right at the end", last, StepOnKey(), 0, {}, {}, last},
        {"Ctrl+Right at the end", last, StepOnKey(), ssCtrl, {}, {}, last},
        {"Left at the start", -1, StepBackKey(), 0, {}, {}, 1},
        {"Left at the first move", 1, StepBackKey(), ssCtrl, {}, {}, 1},
        {"another key", 1, Qt::Key_Up, 0, {}, {}, 1},
    };
    for (const auto& c : cases) {
        if (c.from < 0)
            AtStart();
        else
            Select(c.from);
        Reset();
        // Without this flag the call would only set the speed and process messages.
        StepActive = true;
        StepListAndBoard(list_.get(), board_, c.key, c.flags, 3, 1);
        StepActive = false;
        // The slides are compared in order, so a run back must undo the last move first.
        EXPECT_EQ(slides_, c.slides) << c.name;
        EXPECT_EQ(Waits(), c.waits) << c.name;
        EXPECT_EQ(list_->SelectedAddress(), c.selected) << c.name;
        EXPECT_EQ(board_->AnimationSpeed, 3) << c.name;
        // The board shows the selected move's position.
        TChessPosition shown;
        LineToChessPosition(Game(), shown);
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file)
                ASSERT_EQ(board_->GetPiece(file, rank), shown.GetPiece(file, rank)) << c.name << file << rank;
    }
}

TEST_F(VisualGamerBoardTest, StepActiveAndStops) {
    // Not active: the speed is set and messages processed, nothing else.
    Select(1);
    Reset();
    // Building the game may already have sent messages, so the count is compared with its value
    // here.
    const int sent = main_.Sent;
    StepListAndBoard(list_.get(), board_, StepOnKey(), ssCtrl, 7, 1);
    EXPECT_EQ(board_->AnimationSpeed, 7);
    EXPECT_EQ(clock_.Passes, 1);
    EXPECT_TRUE(clock_.Sleeps.empty());
    EXPECT_EQ(Game().CurrentIndex(), 1);
    EXPECT_EQ(main_.Sent, sent);

    // A handler that clears StepActive during a wait: the move played is
    // shown, no further move.
    Select(1);
    Reset();
    // Watch runs first, so the slide that just ended is already noted when the flag is cleared in
    // the same pass.
    clock_.OnMessages = [this] {
        Watch();
        if (!board_->Animating() && !slides_.empty()) StepActive = false;
    };
    StepActive = true;
    StepListAndBoard(list_.get(), board_, StepOnKey(), ssCtrl, 3, 1);
    EXPECT_EQ(slides_, std::vector<std::string>{"d7d5"});
    // The flag is seen before the first slice of the wait, so no 10 ms sleep is made.
    EXPECT_EQ(Waits(), std::vector<int>{});
    EXPECT_EQ(list_->SelectedAddress(), 11);
    EXPECT_EQ(Game().CurrentIndex(), 11);

    // Cleared during the slide: the slide ends, the step ends at its wait.
    Select(1);
    Reset();
    clock_.OnMessages = [this] {
        Watch();
        // Clearing the flag does not break off a slide already under way: the pawn still reaches
        // d5, and its move is selected.
        if (board_->Animating()) StepActive = false;
    };
    StepActive = true;
    StepListAndBoard(list_.get(), board_, StepOnKey(), ssCtrl, 3, 1);
    EXPECT_EQ(list_->SelectedAddress(), 11);
    EXPECT_EQ(board_->GetPiece(3, 4), vqchess::PieceCode::BlackPawn);
}

TEST_F(VisualGamerBoardTest, AHandlerFreesTheList) {
    Select(1);
    clock_.OnMessages = [this] {
        // A sleep must have been made first. Otherwise a pass before the first slide would free
        // the list and the step would not be tested.
        if (!board_->Animating() && !clock_.Sleeps.empty()) list_.reset();
    };
    StepActive = true;
    StepListAndBoard(list_.get(), board_, StepOnKey(), ssCtrl, 3, 1);
    // Also shows that the handler ran at all.
    EXPECT_EQ(list_, nullptr);
}

TEST_F(VisualGamerBoardTest, AHandlerFreesTheBoard) {
    // Freed during its slide: the slide ends, then the board goes and the
    // step ends.
    Select(1);
    clock_.OnMessages = [this] {
        // The null check matters, because message passes may follow after the board is gone.
        if (board_ != nullptr && board_->Animating()) {
            TBoardGrid::Free(board_);
            board_ = nullptr;
        }
    };
    StepActive = true;
    TBoardGrid* board = board_;
    StepListAndBoard(list_.get(), board, StepOnKey(), ssCtrl, 3, 1);
    EXPECT_EQ(board_, nullptr);
    // The selection has not moved on: with the board gone the step ends before it selects the move
    // it was playing.
    EXPECT_EQ(list_->SelectedAddress(), 1);
}

TEST_F(VisualGamerBoardTest, ForwardToTheEndPaintsTheFinalPosition) {
    AtStart();
    // The run to the end needs no flag set by its caller, and it leaves the flag false.
    StepActive = false;
    StepForwardAnimated(list_.get(), board_, 3, 1);
    EXPECT_FALSE(StepActive);
    EXPECT_EQ(list_->SelectedAddress(), MainEntry(4));
    TChessPosition expected;
    ASSERT_TRUE(expected.ReadFEN("rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3"));
    // This board gets the position directly, with no slides. Comparing the images after a full
    // repaint of both shows whether the animated run ended in the same picture.
    TBoardGrid straight;
    straight.SetPosition(expected);
    board_->Repaint();
    straight.Repaint();
    EXPECT_EQ(board_->Screen().Image(), straight.Screen().Image());
}

TEST(VisualGamerBoardRoutines, EventsOfABoardSetFromALine) {
    vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
    TBoardGrid board;
    int events = 0;
    // Counts changed squares, which lets the tests see that squares keeping their piece raise no
    // event.
    board.OnCellChanged = [&events](TBoardGrid&, int, int, std::uint16_t) { ++events; };
    board.SetMarkersText("A(e4)");
    ClearBoardGrid(board);
    // A new board has the 32 pieces of the initial position, so clearing it changes that many
    // squares. The markers go as well.
    EXPECT_EQ(events, 32) << "one per occupied square";
    EXPECT_FALSE(board.HasMarkers());

    const struct {
        const char* name;
        const char* fen;
        const char* moves;
        // The squares that differ between the two positions: two for a plain move, four for
        // castling with king and rook, and three for en passant, where e5 and d5 are emptied and
        // d6 is filled.
        int events;
    } cases[] = {
        {"one move", nullptr, "1.e4", 2},
        {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1.O-O", 4},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "1.exd6", 3},
    };
    for (const auto& c : cases) {
        vqchess::TLine line;
        if (c.fen) {
            ASSERT_EQ(line.SetFEN(c.fen), 1) << c.name;
        }
        ASSERT_EQ(line.ParseMovesText(c.moves), 0) << c.name;
        line.GoToStart();
        // Brings the board to the line's start. The events this raises are dropped by the reset
        // below, so just the move itself is counted.
        LineToBoard(line, board);
        line.GoToPly(1, true);
        events = 0;
        LineToBoard(line, board);
        EXPECT_EQ(events, c.events) << c.name;
        TChessPosition position;
        LineToChessPosition(line, position);
        EXPECT_EQ(events, c.events) << c.name << ": none for a position";
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file)
                ASSERT_EQ(position.GetPiece(file, rank), board.GetPiece(file, rank)) << c.name;
    }

    // Ply 99 on a ten-ply line shows its last position.
    vqchess::TLine line;
    ASSERT_EQ(line.ParseMovesText("1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7"), 0);
    ShowLinePlyOnBoard(line, 99, board);
    // A ply beyond the end puts the line one past its last ply, at 11 for ten plies, while the
    // board shows the position after the tenth.
    EXPECT_EQ(line.CurrentPly(), 11);
    TChessPosition last;
    ASSERT_TRUE(last.ReadFEN("r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6"));
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            ASSERT_EQ(board.GetPiece(file, rank), last.GetPiece(file, rank)) << file << rank;
}

TEST(VisualGamerBoardRoutines, MarkersReplayStandsBeforeTheMove) {
    vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
    TBoardGrid board;
    vqchess::TLine game;
    ASSERT_EQ(game.ParseMovesText("1.d4 d5 (1...Nf6 2.g3 g6 (2...Nc6 3.c4)) 2.e3 e6 (2...Nc6) (2...Qd6)"), 0);
    // Every move, on the main line and in the variations at each depth.
    int moves = 0;
    // Entries run through the main line and the variations in one sequence. Those that merely open
    // or close a variation are skipped, and the last index is one past the final move.
    for (int entry = 1; entry < game.LastIndex(); ++entry) {
        if (game.IsVariationStartAt(entry) || game.IsVariationEnd(entry)) continue;
        ++moves;
        // The position before the move is taken here for comparison; the game is then put after
        // the move, so the replay has to step back by itself.
        game.GoToIndex(entry, false);
        const vqchess::TBoardBlock before = game.BoardBlock();
        game.GoToIndex(entry, true);
        // Clears the markers of the previous entry, so those found below come from this replay.
        board.SetMarkersText({});
        ShowMarkersReplay(game, board, "A(e4)");
        EXPECT_EQ(game.CurrentIndex(), entry);
        EXPECT_EQ(game.BoardPly(), game.CurrentPly() - 1) << entry;
        EXPECT_TRUE(game.BoardBlock() == before) << entry;
        EXPECT_TRUE(board.HasMarkers()) << entry;
    }
    // Four moves on the main line, five in the variation at 1...Nf6 with its inner one, and two
    // single replies at move 2 make 11.
    EXPECT_EQ(moves, 11);
}

}  // namespace
}  // namespace vqviews
