// The exercise played against the engine: the start, the pupil's drops, the
// book's and the engine's replies, the checks of the task, and the time
// controls sent before each reply.
#include "school/core/TEngineGame.h"

#include <cstdio>

#include "chess/Squares.h"
#include "chess/TLine.h"
#include "chess/VVQGamer.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TExerciseRun.h"
#include "school/core/TExerciseRunShared.h"

namespace vqschool {

using exerciserun::MainText;
using vqchess::TMoveCode;
using vqchess::TPoint;

namespace {

// Plays an exercise as a game on the run's line, with the pupil on one side and a book or engine
// on the other. Dropped adds the pupil's move, checks whether the task has ended and passes the
// turn to ComputerMove. That replies from the book at once, or starts a search and returns;
// TimerEngineTimeTimer then polls the engine, adds its reply and makes its own end checks. The run
// clock and the engine timer take turns, so the run clock stands still during a search. StopEngine
// ends a wait that is no longer wanted.
constexpr const char* kCannotStartEngine = "Cannot start engine %s.";

// Minutes and moves of the levels 3..15; level 2 plays the first of them.
constexpr struct {
    int Minutes;
    int Moves;
} kLevelPeriods[] = {{3, 40},  {5, 60},  {10, 40}, {10, 60},  {25, 40},  {25, 60}, {60, 40},
                     {60, 60}, {90, 40}, {90, 60}, {120, 40}, {120, 60}, {150, 40}};

TEngineTimeControl Record(std::uint8_t mode, std::int32_t seconds, std::int32_t moves) {
    TEngineTimeControl r;
    r.Mode = mode;
    r.Seconds = seconds;
    r.Moves = moves;
    return r;
}

TPoint PointOf(int square) {
    return TPoint{vqchess::SquareFile(square), vqchess::SquareRank(square)};
}

// Compares squares and promotion piece instead of whole codes, since a code also carries marks
// such as mate, in which two codes of one move can differ.
bool SameSquaresAndPiece(TMoveCode candidate, TMoveCode move) {
    if (vqchess::MoveFromSquare(candidate) != vqchess::MoveFromSquare(move) ||
        vqchess::MoveToSquare(candidate) != vqchess::MoveToSquare(move))
        return false;
    if (vqchess::MoveIsPromotion(candidate) != vqchess::MoveIsPromotion(move)) return false;
    return !vqchess::MoveIsPromotion(move) ||
           vqchess::MovePieceType(candidate) == vqchess::MovePieceType(move);
}

}  // namespace

std::vector<TEngineTimeControl> EngineTimeControls(int level, bool advantageTask, int engineMoveCount) {
    // An advantage task ignores the level. Replies with a count of 0 to 3 get the first pair; the
    // fifth, at count 4, gets the second pair, and its score is the one TimerEngineTimeTimer
    // judges.
    if (advantageTask)
        return engineMoveCount < 4 ? std::vector{Record(0, 100, 1), Record(2, 2, 0)}
                                   : std::vector{Record(0, 40, 1), Record(2, 11, 0)};
    if (level <= 0) return {Record(2, 1, 100000)};
    if (level == 1) return {Record(2, 2, 100000)};
    // The index is held within the table: levels 2 and 3 give entry 0, level 4 gives entry 1 (300
    // seconds, 60 moves), and level 15 or above gives the last, entry 12.
    const auto& period = kLevelPeriods[std::min<std::size_t>(static_cast<std::size_t>(std::max(level - 3, 0)),
                                                             std::size(kLevelPeriods) - 1)];
    return {Record(2, 100, 0), Record(0, period.Minutes * 60, period.Moves)};
}

// Returns the position's own code for the move, not the one passed in, or NullMove when none
// matches. The position's move list is regenerated on the way.
TMoveCode LegalMoveOf(vqchess::TRules& position, TMoveCode move) {
    if (vqchess::MoveIsNull(move)) return vqchess::NullMove;
    position.GenerateMoves();
    for (const TMoveCode m : position.Moves())
        if (SameSquaresAndPiece(m, move)) return m;
    // Castling comes from a generator of its own, so it is tried once the ordinary moves hold no
    // match.
    position.GenerateCastlingMoves();
    for (const TMoveCode m : position.Moves())
        if (SameSquaresAndPiece(m, move)) return m;
    return vqchess::NullMove;
}

// Hooks this object into the run: the callback captures this, so the object must stay at its
// address while it is registered, and the destructor takes the hooks out again.
TEngineGame::TEngineGame(TExerciseRun& run, ExerciseView& view, RunTimer& engineTimer, RunTimer& runClock,
                         TCourseCfg& cfg)
    : run_(run), view_(view), engineTimer_(engineTimer), runClock_(runClock), cfg_(cfg) {
    // TimerEngineTimeTimer adds one second per tick, so the interval has to be 1000 milliseconds.
    engineTimer_.SetInterval(1000);
    run_.Engine = this;
    run_.EngineExercise = [this](TExerciseRun&) { Start(); };
}

TEngineGame::~TEngineGame() {
    // Another game may have registered with the run since; its hooks must then stay.
    if (run_.Engine == this) {
        run_.Engine = nullptr;
        run_.EngineExercise = nullptr;
    }
}

vqchess::TLine& TEngineGame::Game() const {
    return *run_.Gamer.Game;
}

std::string TEngineGame::EngineTimeText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", EngineHours, EngineMinutes, EngineSeconds);
    return text;
}

bool TEngineGame::PupilToMove() const {
    // Two yes/no values are compared: it is the pupil's turn when White is to move and the pupil
    // is White, or when neither holds.
    return (Game().SideToMove() == vqchess::White) == (run_.PupilIsWhite != 0);
}

void TEngineGame::Start() {
    // Comes first, so that a search left from the previous exercise cannot add its move here, and
    // before the run clock starts, because ending a wait stops that clock.
    StopEngine();
    EngineMoveCount = 0;
    EngineScore = 0;
    EngineHours = EngineMinutes = EngineSeconds = 0;
    ShowEngineTime(EngineTimeText());
    if (run_.OwnPosition) view_.SetMarkersText("");
    // The load turned the board for a pupil playing Black; one who lets the
    // program begin plays Black too.
    if (run_.ComputerFirst && cfg_.InvertBlack) view_.SetBoardInverted(true);
    runClock_.Start();
    if (!run_.SolvedBefore) {
        run_.MessageText = CommonTexts[Common::YourMove];
        view_.ShowMessage(run_.MessageText);
    }
    if (run_.ComputerFirst) {
        // Set before ComputerMove, which asks PupilToMove whose turn it is after a book reply.
        run_.PupilIsWhite = 0;
        view_.ShowSideToMove(Game().SideToMove() == vqchess::White, !view_.BoardInverted());
        ComputerMove();
    }
}

bool TEngineGame::GameOver() const {
    const vqchess::TLine& game = Game();
    // At ply 0 no move has been played that could carry a mate or stalemate mark.
    if (game.CurrentPly() == 0) return false;
    const TMoveCode last = game.GetCurrentMove();
    return vqchess::MoveIsMate(last) || vqchess::MoveIsStalemate(last);
}

// More than a query: after a mate or stalemate it also replaces the message with the result and
// then refuses the drag.
bool TEngineGame::MayDrag() {
    if (Thinking() || !PupilToMove()) return false;
    vqchess::TLine& game = Game();
    if (game.CurrentPly() > 0) {
        const TMoveCode last = game.GetCurrentMove();
        const bool mate = vqchess::MoveIsMate(last);
        if (mate || vqchess::MoveIsStalemate(last)) {
            run_.HideMessages();
            run_.MessageText = MainWindowMateTexts[mate ? MainWindowMate::Mate : MainWindowMate::Stalemate];
            view_.ShowMessage(run_.MessageText);
            view_.ShowAnswer(false);
            return false;
        }
    }
    return true;
}

void TEngineGame::CutAfterCurrent() {
    vqchess::TLine& game = Game();
    const int ply = game.CurrentPly();
    if (ply >= game.LastPly()) return;
    // Steps onto the first move to be dropped, since the deletion begins at the current move: at
    // ply 3 of 5 it goes to 4, and moves 4 and 5 go.
    game.GoToPly(ply + 1, true);
    game.DeleteMovesFromCurrent();
    view_.Rebuild(false);
}

void TEngineGame::ShowEndMessage(const std::string& text, bool answerButton) {
    run_.MessageText = text;
    view_.ShowMessage(text);
    if (answerButton) {
        run_.ButtonCaption = MainText(MainWindow::Answer);
        view_.ShowMessageButton(run_.ButtonCaption);
    }
}

// Takes a move already made on the board. The end checks run in a fixed order: mate in a mate
// task, then move limit, stalemate or draw, then any other mate; if none applies, the reply
// follows.
void TEngineGame::Dropped(TMoveCode move, TPoint to, std::int16_t piece) {
    vqchess::TLine& game = Game();
    view_.SetPiece(to, piece);
    // A move played from the middle of the line replaces what came after it, so the old
    // continuation goes before the new move is added.
    if (game.CurrentPly() < game.LastPly()) {
        CutAfterCurrent();
        view_.HideAnswer();
    }
    game.AddMove(move, true);
    // The whole position: castling, en passant and promotion included.
    view_.ShowLinePlyOnBoard(game, game.CurrentPly());
    view_.RebuildTail();
    if (view_.ListEntryCount() == 2) view_.Rebuild(false);
    view_.SelectAddress(game.CurrentIndex());
    view_.SetButtonEnabled(RunButton::Play, true);

    const TMoveCode played = game.GetCurrentMove();
    const bool mate = vqchess::MoveIsMate(played);
    if (mate && run_.MateTask) {
        run_.Points = run_.MaxPoints;
        run_.FinishExercise();
        return;
    }
    // Works for either side beginning: index 3 gives 2 and index 4 also gives 2, the pupil's
    // second move when the engine opened.
    const int pupilMoves = (game.CurrentIndex() - 1) / 2 + 1;
    const bool stalemate = vqchess::MoveIsStalemate(played);
    const bool draw = !stalemate && !mate && game.IsDrawPosition();
    if (pupilMoves >= run_.MoveLimit || stalemate || draw) {
        run_.FinishExercise();
        std::string text = run_.OwnPosition ? std::string() : MainText(MainWindow::YourSolutionIsNotTheBest);
        if (draw) text = MainText(MainWindow::DRAW) + "! " + text;
        if (stalemate) text = MainWindowMateTexts[MainWindowMate::Stalemate] + "! " + text;
        ShowEndMessage(text, !run_.OwnPosition);
        return;
    }
    if (mate) {
        // A mate outside a mate task stops the clock and shows the result, without finishing the
        // exercise.
        runClock_.Stop();
        ShowEndMessage(MainWindowMateTexts[MainWindowMate::Mate] + "!", false);
        view_.ShowAnswer(true);
        return;
    }
    ComputerMove();
}

// Common path of book and engine replies. On a move that is not legal here it returns false with
// line and board unchanged, and the caller falls back or reports a failure.
bool TEngineGame::AddReply(TMoveCode move) {
    vqchess::TLine& game = Game();
    const TMoveCode legal = LegalMoveOf(game, move);
    if (vqchess::MoveIsNull(legal)) return false;
    // Animated before AddMove, while the board still shows the position the piece leaves from.
    view_.AnimateMove(PointOf(vqchess::MoveFromSquare(legal)), PointOf(vqchess::MoveToSquare(legal)));
    game.AddMove(legal, true);
    view_.ShowLinePlyOnBoard(game, game.CurrentPly());
    view_.RebuildTail();
    view_.SelectAddress(game.CurrentIndex());
    return true;
}

void TEngineGame::ComputerMove() {
    vqchess::TLine& game = Game();
    if (Engine)
        for (const TEngineTimeControl& record :
             EngineTimeControls(cfg_.EngineLevel(), run_.AdvantageTask != 0, EngineMoveCount))
            Engine->SetTimeControl(record);
    view_.SetListEnabled(false);
    // Taken once for both uses: the book looks the position up by it, and the search starts from
    // it.
    const std::string fen = game.GetFEN();
    // A book move that is no legal move here falls through to the search.
    if (Book && Book->LookUp(fen) > 0 && AddReply(Book->ChooseWeightedBookMove(cfg_.BookLineWidth))) {
        // A book reply is complete at this point, so the list disabled above is released here; the
        // search path leaves that to the timer or EndWait.
        view_.SetListEnabled(true);
        // "Make move" played the pupil's side: the engine answers for its own.
        if (!PupilToMove() && !GameOver()) ComputerMove();
        return;
    }
    if (Engine == nullptr || Engine->Failed()) {
        EngineFailed();
        return;
    }
    run_.MessageText = MainText(MainWindow::ComputersMove);
    view_.ShowMessage(run_.MessageText);
    SetBusyCursor(true);
    // The pupil is not charged for the engine's thinking. StartSearch does not deliver the move
    // here; the ticks of engineTimer_ collect it.
    runClock_.Stop();
    engineTimer_.Start();
    Engine->StartSearch(fen, game);
}

// Undoes what ComputerMove set up for a search, for a cancelled or failed wait. The run clock
// stays stopped, so a caller that goes on must start it.
void TEngineGame::EndWait() {
    if (Engine) Engine->Idle();
    engineTimer_.Stop();
    runClock_.Stop();
    view_.SetListEnabled(true);
    SetBusyCursor(false);
}

void TEngineGame::StopEngine() {
    if (Thinking()) EndWait();
}

void TEngineGame::EngineFailed() {
    EndWait();
    view_.HideMessage();
    run_.MessageText.clear();
    const std::string name = Engine ? Engine->Name() : EngineName;
    std::string text = Engine ? Engine->FailureText() : std::string();
    // The engine's own explanation is preferred; without one the general text gets the name, which
    // comes from EngineName when there is no engine object.
    if (text.empty()) {
        text = kCannotStartEngine;
        text.replace(text.find("%s"), 2, name);
    }
    ShowError(text);
}

void TEngineGame::TimerEngineTimeTimer() {
    if (!Thinking()) return;
    // Seconds carry into minutes and minutes into hours: 0:59:59 becomes 1:00:00.
    if (++EngineSeconds == 60) {
        EngineSeconds = 0;
        if (++EngineMinutes == 60) {
            EngineMinutes = 0;
            ++EngineHours;
        }
    }
    ShowEngineTime(EngineTimeText());
    if (Engine == nullptr || Engine->Failed()) {
        EngineFailed();
        return;
    }
    // Still searching: the tick has done its work by updating the time, and the next one asks
    // again.
    if (Engine->Searching()) return;
    EngineScore = Engine->Score();
    engineTimer_.Stop();
    // An engine move that is not legal in the position counts as an engine failure.
    if (!AddReply(Engine->BestMove())) {
        EngineFailed();
        return;
    }
    runClock_.Start();
    view_.SetListEnabled(true);
    SetBusyCursor(false);

    if (run_.AdvantageTask) {
        // The first four searched replies pass unjudged; the fifth resets the count and has its
        // score tested. Book replies do not come through here and so do not count.
        if (EngineMoveCount < 4) {
            ++EngineMoveCount;
        } else {
            EngineMoveCount = 0;
            // A lower engine score is better for the pupil. With AdvantageLow 100 and
            // AdvantageHigh 300, a score of -50 loses the task, -350 wins it, and values from -300
            // to -100 let the game go on.
            if (EngineScore > -run_.AdvantageLow) {
                run_.FinishExercise();
                ShowEndMessage(MainText(MainWindow::YouHaveLostYourPositionalAdvantage) + "! " +
                                   MainText(MainWindow::PressButtonToSeeTheSolution),
                               true);
                view_.ShowAnswer(false);
                return;
            }
            if (EngineScore < -run_.AdvantageHigh) {
                run_.Points = run_.MaxPoints;
                run_.FinishExercise();
                ShowEndMessage(MainText(MainWindow::WellDoneYouHaveUtilizedYour), false);
                view_.ShowAnswer(true);
                return;
            }
        }
    }
    const TMoveCode played = Game().GetCurrentMove();
    const bool mate = vqchess::MoveIsMate(played);
    if (mate || vqchess::MoveIsStalemate(played)) {
        const std::string& word =
            MainWindowMateTexts[mate ? MainWindowMate::Mate : MainWindowMate::Stalemate];
        // With a move limit under 100, or in an advantage task, mate or stalemate by the engine
        // finishes the exercise; otherwise just the game ends and the clock stops.
        if (run_.MoveLimit < 100 || run_.AdvantageTask) {
            run_.FinishExercise();
            ShowEndMessage(word + "! " + MainText(MainWindow::PressButtonToSeeTheSolution),
                           !run_.OwnPosition);
        } else {
            runClock_.Stop();
            ShowEndMessage(word, false);
            view_.ShowAnswer(false);
        }
        return;
    }
    // "Make move" played the pupil's side: the engine answers for its own.
    if (!PupilToMove()) {
        ComputerMove();
        return;
    }
    run_.MessageText = CommonTexts[Common::YourMove];
    view_.ShowMessage(run_.MessageText);
}

// Lets the engine or book play for the side to move, the pupil's included; ComputerMove then goes
// on with the engine's own answer.
void TEngineGame::btMakeMoveClick() {
    if (Thinking() || run_.Finished || !run_.EngineGame) return;
    // A game that has ended in mate or stalemate has no move to make.
    vqchess::TLine& game = Game();
    if (game.CurrentPly() > 0 && game.CurrentPly() == game.LastPly() &&
        (vqchess::MoveIsMate(game.GetCurrentMove()) || vqchess::MoveIsStalemate(game.GetCurrentMove())))
        return;
    // As in Dropped, later moves are removed first, so that the reply extends the line from the
    // position shown.
    CutAfterCurrent();
    run_.InProgress = 1;
    ComputerMove();
}

}  // namespace vqschool
