// The exercise run's judge: the pupil's drops matched against the expected
// move and its variations, errors and the help they bring, the points of
// each move, and the answers to its questions. The exercise's end is in
// TExerciseRunEnd.cpp.
#include <algorithm>

#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TMoveCode.h"
#include "chess/TextFunctions.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TEngineGame.h"
#include "school/core/TExerciseRun.h"
#include "school/core/TExerciseRunShared.h"

namespace vqschool {

using exerciserun::gPromotionView;
using exerciserun::kPractice;
using exerciserun::kStudy;
using exerciserun::MainText;
using vqchess::TMoveCode;
using vqchess::TPoint;

// Set by CellMouseUp around its MatchMoveInput call and put back afterwards. It carries the view
// to AskPromotion, a plain function with no object to reach it through.
ExerciseDialogsView* exerciserun::gPromotionView = nullptr;

namespace {

// These two values time the blinking of the expected move's from-square in EscalateErrors; the
// error pictures are counted separately in ErrorTimerTimer.
constexpr int kErrorBlinks = 4;
constexpr int kErrorBlinkMs = 320;

int AskPromotion(int white) {
    return gPromotionView ? gPromotionView->ChoosePromotion(white != 0) : 4;
}

TPoint PointOf(int square) {
    return TPoint{vqchess::SquareFile(square), vqchess::SquareRank(square)};
}

bool OnBoard(TPoint p) {
    return p.X >= 0 && p.X < 8 && p.Y >= 0 && p.Y < 8;
}

}  // namespace

// ---- the pupil's moves

void TExerciseRun::CellMouseDown(TPoint cell, std::int16_t piece) {
    // A visible message button blocks new drags, so after a matched variation the pupil has to
    // deal with the button first. A running script timer blocks them as well.
    if (!OnBoard(cell) || Finished || view_.Blinking() || timerScript_.Enabled() ||
        view_.MessageButtonVisible())
        return;
    if (Dragging) return;
    if (EngineGame) {
        // The engine game says whose move it is and whether the game ended.
        if (!Engine || !Engine->MayDrag()) return;
    } else if (Gamer.Game->CurrentIndex() != AwaitPly) {
        // The pupil may move only while the game stands at the ply the script waits for.
        return;
    }
    const bool whiteToMove = Gamer.Game->SideToMove() == vqchess::White;
    const std::uint16_t code = static_cast<std::uint16_t>(piece);
    // White pieces have bits in 0x3F00 and black ones in 0x003F, so an empty cell or a piece of
    // the side not to move cannot be picked up.
    if (code == 0 || (whiteToMove ? (code & 0x3F00) == 0 : (code & 0x003F) == 0)) return;
    HideMessages();
    MessageText = CommonTexts[Common::YourMove];
    view_.ShowMessage(MessageText);
    DragFrom = cell;
    DragPiece = piece;
    // The piece is lifted from the view alone and the game stays unchanged. DragFrom and DragPiece
    // are what CellMouseUp needs to put it back.
    view_.SetPiece(cell, 0);
    view_.SetDragCursor(piece);
    Dragging = 1;
}

void TExerciseRun::CellMouseUp(TPoint cell) {
    // While the engine is thinking the drop is ignored and Dragging stays set, so the piece
    // remains in hand.
    if (!Dragging || (EngineGame && Engine && Engine->Thinking())) return;
    view_.SetDragCursor(0);
    Dragging = 0;
    if (!OnBoard(cell) || cell == DragFrom) {
        view_.SetPiece(DragFrom, DragPiece);
        return;
    }
    vqchess::VVQGamer& game = *Gamer.Game;
    TMoveCode move;
    const std::string text =
        vqchess::PointToSquareName(DragFrom.X, DragFrom.Y) + vqchess::PointToSquareName(cell.X, cell.Y);
    // The promotion callback and its view are global, so the former values are saved and restored
    // right after the match.
    ExerciseDialogsView* previousView = gPromotionView;
    const auto previousCallback = vqchess::GetPromotionCallback();
    gPromotionView = &view_;
    vqchess::SetPromotionCallback(&AskPromotion);
    const int found = game.MatchMoveInput(text, move);
    vqchess::SetPromotionCallback(previousCallback);
    gPromotionView = previousView;
    // Besides being a playable move, the match must join exactly the two squares of the drag;
    // otherwise the piece goes back.
    if ((found != vqchess::mtFound && found != vqchess::mtCapturesKing) ||
        PointOf(vqchess::MoveFromSquare(move)) != DragFrom || PointOf(vqchess::MoveToSquare(move)) != cell) {
        view_.SetPiece(DragFrom, DragPiece);
        return;
    }
    InProgress = 1;
    std::int16_t promotion = 0;
    // The game still holds the position before the move. A piece type that differs from the one on
    // the from-square therefore means a promotion; for other moves promotion stays 0.
    if (const int type = vqchess::MovePieceType(move);
        type != (game.PieceAt(vqchess::MoveFromSquare(move)) & 7))
        promotion = static_cast<std::int16_t>(
            vqchess::PieceTypeToCode(type | (game.SideToMove() == vqchess::Black ? vqchess::BlackBit : 0)));
    if (EngineGame) {
        if (Engine) Engine->Dropped(move, cell, promotion ? promotion : DragPiece);
        return;
    }

    TCourseGameMove* m = CurrentMove;
    // An expected move with Promotion 0 accepts whatever piece was chosen, whereas the variations
    // below need an exact match.
    if (m && DragFrom == m->From && cell == m->To && (m->Promotion == 0 || promotion == m->Promotion)) {
        if (promotion) DragPiece = promotion;
        // MoveMatched has to be set before ScoreMatchedMove, which returns without it.
        MoveMatched = 1;
        ScoreMatchedMove();
        view_.SetPiece(cell, DragPiece);
        PlayExpectedMove();
        ClearMarkersUnlessAtStart();
        timerScript_.Start();
        timerTime_.Stop();
        return;
    }
    bool variationMatched = false;
    for (int v = 0; m && v < m->VariationCount; ++v) {
        if (!(DragFrom == m->VarFrom[v] && cell == m->VarTo[v] && promotion == m->VarPromotion[v])) continue;
        // Read before the next SetPiece overwrites the cell, since this may be a captured piece.
        CapturedPiece = view_.GetPiece(cell);
        DropTo = cell;
        view_.SetPiece(cell, promotion ? promotion : DragPiece);
        // An inferior variation counts as an error but its piece stays on the target square; v + 1
        // gives the 1-based number that ShowMistake stores.
        if (!m->VarEqualAlternative[v]) {
            ShowMistake(MainText(m->VarUnmarked[v] ? MainWindow::YourSolutionIsNotTheBest2
                                                   : MainWindow::YouHaveMadeAMistakePress),
                        MainText(MainWindow::ShowVariation), v + 1);
            CountErrors(1);
            variationMatched = true;
            break;
        }
        timerTime_.Stop();
        AwaitPly = game.CurrentIndex();
        ShowMistake(MainText(MainWindow::YourSolutionIsCorrectButLets), MainText(MainWindow::MainLine),
                    v + 1);
        // An equal alternative earns the full MovePoints, without the halving for earlier errors.
        // Setting MovePoints to 0 makes ScoreMatchedMove return early, so the main-line move is
        // not paid a second time.
        if (MovePoints) {
            MoveErrors = 0;
            Points = static_cast<std::uint16_t>(Points + MovePoints);
            MovePoints = 0;
            view_.RepaintStatus(Points, Errors);
        }
        return;
    }
    if (!variationMatched) {
        ShowErrorMessage(MainText(MainWindow::BadMove));
        view_.SetPiece(DragFrom, DragPiece);
        CountErrors(1);
    }
    if (cfg_.PromptOnErrors) EscalateErrors(variationMatched);
}

void TExerciseRun::ClearMarkersUnlessAtStart() {
    if (MarkersShown && !MarkersAtStart) {
        view_.SetMarkersText("");
        MarkersShown = 0;
    }
}

// Each stage that has nothing to show falls through to the next. Without markers text or error
// scripts, the first bad move runs through stages 1 to 3 and blinks the from-square, and the
// second, at stage 4, plays the move. A matched variation gets no further than the markers or
// script 1.
void TExerciseRun::EscalateErrors(bool variationMatched) {
    const int stage = ThirdErrorStage ? 4 : !MarkersHintGiven ? 1 : !SecondErrorStage ? 2 : 3;
    const auto script = [this](int n) {
        return ErrorComponent &&
               StartSubScript(ErrorComponent->Scripts[static_cast<std::size_t>(n - 1)]->Components);
    };
    if (stage == 1) {
        // Markers already on view are no new help, so the hint is marked as given and the same
        // error goes on to stage 2.
        if (MarkersShown) {
            MarkersHintGiven = 1;
        } else {
            MarkersShown = 1;
            MarkersHintGiven = 1;
            if (!MarkersText.empty()) {
                view_.SetMarkersText(MarkersText);
                return;
            }
            if (script(1)) return;
        }
    }
    if (variationMatched) return;
    if (stage <= 2) {
        if (!SecondErrorStage) {
            SecondErrorStage = 1;
            if (script(2)) return;
        }
    }
    if (stage <= 3) {
        ThirdErrorStage = 1;
        if (script(3)) return;
        // Stopping the timer before hiding the pictures keeps a later tick from showing them again
        // beside the blinking square.
        errorTimer_.Stop();
        view_.SetPicture(RunPicture::Error1, false);
        view_.SetPicture(RunPicture::Error2, false);
        if (CurrentMove) view_.StartBlink(CurrentMove->From, kErrorBlinks, kErrorBlinkMs);
        return;
    }
    if (script(4)) return;
    PlayExpectedMove();
    HideMessages();
    ClearMarkersUnlessAtStart();
    timerScript_.Start();
    timerTime_.Stop();
}

// MoveErrors is cleared when a move is scored and sets how often its points are halved.
// ErrorsAtMove is left alone there, and ToggleMarkers reads it.
void TExerciseRun::CountErrors(int n) {
    ErrorsAtMove = static_cast<std::uint16_t>(ErrorsAtMove + n);
    Errors = static_cast<std::uint16_t>(Errors + n);
    MoveErrors = static_cast<std::uint16_t>(MoveErrors + n);
    view_.RepaintStatus(Points, Errors);
}

void TExerciseRun::ScoreMatchedMove() {
    if (!MovePoints || !MoveMatched) return;
    MoveMatched = 0;
    // Each error halves the points, rounding down, but at least 1 remains: 5 points with two
    // errors give 5, 2, 1, and a third error still leaves 1.
    for (int i = 0; i < MoveErrors; ++i) {
        MovePoints = static_cast<std::uint16_t>(MovePoints / 2);
        if (MovePoints == 0) {
            MovePoints = 1;
            break;
        }
    }
    MoveErrors = 0;
    Points = static_cast<std::uint16_t>(Points + MovePoints);
    view_.RepaintStatus(Points, Errors);
}

void TExerciseRun::ShowMistake(const std::string& message, const std::string& caption, int variation) {
    MistakeVariation = variation;
    ErrorBlinkCount = 0;
    ButtonCaption = caption;
    view_.ShowMessageButton(caption);
    // The error pictures stay still for an equal alternative. The case is recognised by its text,
    // so the caller must pass this same message.
    if (message != MainText(MainWindow::YourSolutionIsCorrectButLets)) errorTimer_.Start();
    MessageText = message;
    view_.ShowMessage(message);
}

// Shows no button, so the pupil can try again at once; the next CellMouseDown clears the message.
void TExerciseRun::ShowErrorMessage(const std::string& message) {
    ErrorBlinkCount = 0;
    errorTimer_.Start();
    MessageText = message;
    view_.ShowMessage(message);
}

void TExerciseRun::HideMessages() {
    errorTimer_.Stop();
    view_.HideMessage();
    view_.SetPicture(RunPicture::Error1, false);
    view_.SetPicture(RunPicture::Error2, false);
    view_.HideMessageButton();
    view_.ClearPanelCaption();
}

void TExerciseRun::ErrorTimerTimer() {
    ++ErrorBlinkCount;
    // The sixth tick stops the timer but still swaps the pictures. Starting with both hidden,
    // Error1 appears on tick 1 and Error2 on tick 6, where it stays until HideMessages.
    if (ErrorBlinkCount > 5) errorTimer_.Stop();
    const bool first = view_.PictureVisible(RunPicture::Error1),
               second = view_.PictureVisible(RunPicture::Error2);
    if (!first) {
        view_.SetPicture(RunPicture::Error2, false);
        view_.SetPicture(RunPicture::Error1, true);
    } else if (!second) {
        view_.SetPicture(RunPicture::Error1, false);
        view_.SetPicture(RunPicture::Error2, true);
    }
}

void TExerciseRun::ToggleMarkers() {
    if (MarkersText.empty()) return;
    if (Mode() != kStudy) InProgress = 1;
    MarkersShown = MarkersShown ? 0 : 1;
    view_.SetMarkersText(MarkersShown ? MarkersText : std::string());
    // With the hint marked as given, the next wrong move skips stage 1 of EscalateErrors.
    MarkersHintGiven = 1;
    // The first use at a move costs an error. That raises ErrorsAtMove, so further toggles are
    // free until SecondErrorStage is set, after which each one costs again, hiding included.
    if (!Finished && (ErrorsAtMove == 0 || SecondErrorStage)) CountErrors(1);
}

// ---- question callbacks

void TExerciseRun::QuestionRight() {
    InProgress = 1;
    MessageText = CommonTexts[Common::GoodAnswer];
    view_.ShowMessage(MessageText);
    view_.ShowAnswer(true);
}

void TExerciseRun::QuestionWrong() {
    InProgress = 1;
    if (Question && Question->ShowMarkersOnError) {
        view_.SetMarkersText(MarkersText);
        MarkersHintGiven = 1;
        MarkersShown = 1;
    }
    CountErrors(1);
    // The question loses its penalty with each wrong answer but does not fall below 0: 3 points
    // with a penalty of 2 become 1, then 0.
    if (Question)
        Question->Points = static_cast<std::int16_t>(std::max(Question->Points - Question->Penalty, 0));
    ShowErrorMessage(MainText(MainWindow::WrongAnswer));
    view_.ShowAnswer(false);
}

// Clears the display without resuming the script; QuestionContinue restarts the timer.
void TExerciseRun::QuestionDone() {
    HideMessages();
    view_.HideAnswer();
}

void TExerciseRun::QuestionContinue() {
    InProgress = 1;
    timerScript_.Start();
}

}  // namespace vqschool
