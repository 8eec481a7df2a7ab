// The exercise run's script runner: the script's items on the script timer's
// ticks, the expected moves played out, the notation kept in step, sub-scripts
// and the walk through the variations with the pupil's choices between them.
#include <algorithm>
#include <cstdlib>

#include "chess/Squares.h"
#include "chess/TMoveCode.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/LangText.h"
#include "school/core/ScriptTexts.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TExerciseRun.h"
#include "school/core/TExerciseRunShared.h"

namespace vqschool {

using exerciserun::kPractice;
using exerciserun::MainText;
using vqchess::TMoveCode;
using vqchess::TPoint;

namespace {

// Milliseconds per king step: the animation time over the move's length.
int StepTime(const TCourseGameMove& m) {
    if (m.IsNull) return 0;
    // The longer of the two axis distances counts, so a knight's move is 2 steps and an animation
    // time of 600 gives 300 a step.
    const int steps = std::max(std::abs(m.To.X - m.From.X), std::abs(m.To.Y - m.From.Y));
    // The floor of 1 keeps the division defined when From and To are the same square.
    return m.AnimationTime / std::max(steps, 1);
}

}  // namespace

// ---- script runner

void TExerciseRun::TimerScriptTimer() {
    // A tick that finds the board busy is dropped before StepIndex moves, so the same item is
    // tried again on the next tick.
    if (view_.BoardBusy()) return;
    // StepIndex stands on the item last run. Whoever enters a list sets it to -1, so the first
    // tick there runs item 0.
    ++StepIndex;
    if (StepIndex >= 0 && StepIndex < static_cast<std::int32_t>(Components->size())) {
        // The short interval is set before the step runs, because UpdateNotation may replace it
        // with the move delay during that step.
        timerScript_.SetInterval(1);
        ExecuteStep();
        return;
    }
    // Past the end the timer stays stopped unless EndOfList starts it again. The end of a
    // sub-script therefore leaves the run standing at the item that was interrupted.
    timerScript_.Stop();
    if (InSubScript)
        EndSubScript();
    else if (EndOfList(true))
        FinishExercise();
}

// Runs the item at StepIndex according to its class. A question and a move awaited from the pupil
// stop the script timer, and the script then waits for the pupil; after other items the next tick
// goes on by itself.
void TExerciseRun::ExecuteStep() {
    TCourseGameComponent* item = (*Components)[static_cast<std::size_t>(StepIndex)].get();
    view_.SetBoardEnabled(true);
    if (view_.QuestionVisible()) {
        // A question is paid for when the step after it runs, not at the moment of the answer. One
        // left unanswered is hidden without points, and negative points count as 0.
        if (view_.QuestionAnswered() && Question) {
            Points = static_cast<std::uint16_t>(Points + std::max<int>(Question->Points, 0));
            view_.RepaintStatus(Points, Errors);
        }
        view_.HideQuestion();
    }
    if (auto* q = dynamic_cast<TCourseGameQuestion*>(item)) {
        timerScript_.Stop();
        timerTime_.Start();
        view_.SetBoardEnabled(false);
        Question = q;
        view_.ShowQuestion(*q);
    } else if (auto* m = dynamic_cast<TCourseGameMove*>(item)) {
        CurrentMove = m;
        MovePoints = static_cast<std::uint16_t>(std::max<int>(m->Points, 0));
        if (m->HasAnimationTime)
            view_.SetAnimationTime(StepTime(*m));
        else
            view_.ApplyBoardAnimation();
        // Outside practice and tests an awaited move is played out like the others. The prompt is
        // left out for an exercise solved before and not in progress, but the script still waits
        // for the move.
        if (m->AwaitPupil && PracticeOrTest()) {
            if (!(SolvedBefore && !InProgress)) {
                MessageText = CommonTexts[Common::YourMove];
                view_.ShowMessage(MessageText);
            }
            timerScript_.Stop();
            ErrorsAtMove = 0;
            ThirdErrorStage = 0;
            timerTime_.Start();
            // The expected move is not yet in the game, so this is the entry before it.
            AwaitPly = Gamer.Game->CurrentIndex();
        } else {
            view_.HideMessage();
            PlayExpectedMove();
        }
    } else if (auto* k = dynamic_cast<TCourseGameMarkers*>(item)) {
        if (MarkersShown) view_.SetMarkersText("");
        MarkersHintGiven = 0;
        MarkersShown = 0;
        MarkersText = k->Text;
        // The condition covers the whole "or": in practice or a test only AlwaysShow sets Show,
        // elsewhere it is always set. A sub-script shows the markers even when Show stays 0.
        k->Show = k->AlwaysShow || (Mode() != kPractice && !TestRunning) ? 1 : 0;
        if (k->Show || InSubScript) {
            view_.SetMarkersText(MarkersText);
            MarkersHintGiven = 1;
            MarkersShown = 1;
        }
    } else if (auto* e = dynamic_cast<TCourseGameUserError*>(item)) {
        ErrorComponent = e;
    } else if (auto* task = dynamic_cast<TCourseGameTask*>(item)) {
        if (const std::string text = ScriptLinesText(task->Lines); !text.empty()) view_.ShowTask(text);
    } else if (auto* words = dynamic_cast<TCourseGameTexts*>(item)) {
        // An empty text leaves the former message standing. MessageText is kept equal to what is
        // shown because MessageBtnClick compares it to decide what the button does.
        if (const std::string text = ScriptLinesText(words->Lines); !text.empty()) {
            MessageText = text;
            view_.ShowMessage(text);
        }
    }
}

// Plays CurrentMove in a fixed order: the board, then line and game together, then the notation,
// and last the descent into the move's variations. The descent comes after UpdateNotation(1)
// because at depth 0 that call sets TopMove, from which WalkVariation reads the task flags.
void TExerciseRun::PlayExpectedMove() {
    TCourseGameMove* m = CurrentMove;
    if (!m) return;
    // The board follows main line moves without task variations and the moves of a first-level
    // variation with tasks. Null moves and deeper variations go into the game without animation.
    if (!m->IsNull &&
        ((VariationDepth == 0 && !m->VariationTasks) || (VariationDepth == 1 && ShownVariationHasTasks))) {
        view_.AnimateMove(m->From, m->To);
        ApplyMoveSideEffects();
        if (MarkersShown) view_.ShowMarkersReplay(*Gamer.Game, MarkersText);
    }
    vqchess::VVQGamer& game = *Gamer.Game;
    game.BeginDeletionLog();
    LogIndex = game.CurrentIndex();
    // WalkVariation has already taken line and game into the variation, so its first move is
    // transferred without a step. The flag serves one move and is cleared at once.
    if (!JustEnteredVariation) Gamer.StepForward();
    JustEnteredVariation = 0;
    Gamer.TransferCurrentMove();
    game.EndDeletionLog(LogFirst, LogCount);
    // LogIndex was taken before the change and must follow the entries. With LogIndex 10, a change
    // of 3 from entry 8 gives 13, while one from entry 12 leaves 10; a negative LogFirst shifts
    // nothing.
    if (LogFirst >= 0 && LogFirst <= LogIndex) LogIndex += LogCount;
    UpdateNotation(1);
    if (m->VariationCount > 0) {
        PushVariationLevel();
        WalkVariation(1);
    }
}

void TExerciseRun::ApplyMoveSideEffects() {
    const TCourseGameMove* m = CurrentMove;
    if (!m || m->IsNull) return;
    if (m->Promotion) view_.SetPiece(m->To, m->Promotion);
    if (m->IsCastling) {
        // The rook is read from its old square before that square is cleared; the other order
        // would copy an empty square.
        view_.SetPiece(m->RookTo, view_.GetPiece(m->RookFrom));
        view_.SetPiece(m->RookFrom, 0);
    }
    if (m->IsEnPassant) view_.SetPiece(m->EpVictim, 0);
}

// Goes one level down and remembers where to come back. Depth 0 is the main line, so the first
// level used is Levels[1]. At the greatest depth, or without a current move, nothing changes.
void TExerciseRun::PushVariationLevel() {
    if (VariationDepth >= kMaxVariationDepth || !CurrentMove) return;
    ++VariationDepth;
    TVariationLevel& level = Levels[VariationDepth];
    level.VariationNumber = 1;
    level.LevelMove = CurrentMove;
    level.ReturnList = Components;
    // This is the index of the move that owns the variations, so after the return the next tick
    // runs the item behind it.
    level.ReturnIndex = StepIndex;
    Components = &CurrentMove->VarList[0];
    StepIndex = -1;
}

// Starts the n-th variation, counted from 1, of the move at the current level; a number out of
// range does nothing. Line and game enter it together, the script turns to its list and the timer
// runs again.
void TExerciseRun::WalkVariation(int n) {
    TVariationLevel& level = Levels[VariationDepth];
    if (VariationDepth == 0 || !level.LevelMove || n < 1 || n > level.LevelMove->VariationCount) return;
    JustEnteredVariation = 1;
    // The flag of the first-level variation is saved on the first descent from it. For n above 1
    // it is too late, since UpdateNotation(3) has cleared the flag on leaving the variation
    // before.
    if (VariationDepth == 2 && n == 1) SavedShownFlag = ShownVariationHasTasks;
    ShownVariationHasTasks = TopMove && n <= TopMove->VariationCount ? TopMove->VarHasTasks[n - 1] : 0;
    vqchess::VVQGamer& game = *Gamer.Game;
    game.BeginDeletionLog();
    LogIndex = game.CurrentIndex();
    Gamer.EnterVariation(n);
    game.EndDeletionLog(LogFirst, LogCount);
    if (LogFirst >= 0 && LogFirst <= LogIndex) LogIndex += LogCount;
    if (VariationDepth == 1 && TopHasTaskVariations) view_.SelectAddress(game.CurrentIndex());
    Components = &level.LevelMove->VarList[static_cast<std::size_t>(n - 1)];
    StepIndex = -1;
    timerScript_.Start();
}

void TExerciseRun::LeaveVariationPly() {
    UpdateNotation(3);
    Gamer.LeaveVariation();
}

// Returns to the list and item from which the level was entered. setAwaitPly takes precedence:
// when it is true the notation is updated whatever keepNotation says.
void TExerciseRun::PopVariationLevel(bool setAwaitPly, bool keepNotation) {
    if (VariationDepth == 0) return;
    TVariationLevel& level = Levels[VariationDepth];
    Components = level.ReturnList;
    StepIndex = level.ReturnIndex;
    // Clearing the level comes after its list and index are copied out, because level is a
    // reference into Levels.
    level = TVariationLevel{};
    // The depth drops before UpdateNotation(4), which reads it as the depth returned to.
    --VariationDepth;
    if (setAwaitPly) {
        AwaitPly = Gamer.Game->CurrentIndex();
        UpdateNotation(4);
        view_.SelectAddress(AwaitPly);
    } else if (!keepNotation) {
        UpdateNotation(4);
    }
}

void TExerciseRun::StepGameBack() {
    vqchess::VVQGamer& game = *Gamer.Game;
    // This moves the game's cursor, so the callers store AwaitPly first; the clamp keeps the start
    // position at ply 0.
    game.GoToPly(std::max(game.CurrentPly() - 1, 0), true);
    view_.SelectAddress(game.CurrentIndex());
}

void TExerciseRun::GameToAwaitPly() {
    if (Gamer.Game->CurrentIndex() != AwaitPly) Gamer.Game->GoToIndex(AwaitPly, true);
    view_.SelectAddress(AwaitPly);
}

// Decides what follows a finished list: a question to the pupil, the next variation, or the return
// to the level above. True means the main line has no item left. atEnd is false when the pupil has
// just pressed the main line button, which keeps the same question from being asked again.
bool TExerciseRun::EndOfList(bool atEnd) {
    if (atEnd && VariationDepth == 1 && ShownVariationHasTasks) {
        const TVariationLevel& level = Levels[1];
        // The last variation of a null move is the exception and goes on without asking.
        if (!(level.VariationNumber == level.LevelMove->VariationCount && level.LevelMove->IsNull)) {
            AskReturnToMainLine();
            return false;
        }
    }
    if (VariationDepth > 0) {
        LeaveVariationPly();
        TVariationLevel& level = Levels[VariationDepth];
        const TCourseGameMove& move = *level.LevelMove;
        const int n = ++level.VariationNumber;
        bool tasksBefore = false;
        // Looks at the variations already gone through. With flags 0, 1, 0 and n = 3, variations 1
        // and 2 are checked and the result is true.
        for (int v = 1; v < n && v <= move.VariationCount; ++v)
            tasksBefore = tasksBefore || move.VarHasTasks[v - 1];
        const bool topIsMove = Levels[1].LevelMove && !Levels[1].LevelMove->IsNull;
        if (n > move.VariationCount) {
            // The level stays pushed while the pupil is asked; the button's branch in
            // MessageBtnClick pops it.
            if (tasksBefore && topIsMove) {
                AwaitPly = Gamer.Game->CurrentIndex();
                StepGameBack();
                AskContinueMainLine();
                return false;
            }
            PopVariationLevel(topIsMove,
                              move.VarHasTasks[static_cast<std::size_t>(move.VariationCount - 1)] != 0);
        } else {
            // The pupil is asked between variations only when an earlier one and the next one both
            // have tasks; otherwise the walk goes straight on.
            if (tasksBefore && move.VarHasTasks[static_cast<std::size_t>(n - 1)]) {
                AwaitPly = Gamer.Game->CurrentIndex();
                StepGameBack();
                AskNextVariation();
                return false;
            }
            WalkVariation(n);
        }
        timerScript_.Start();
    }
    // Judged after a possible return. In a list of 5, coming back to a move at index 4 gives true,
    // coming back to index 2 gives false and the timer runs index 3.
    return VariationDepth == 0 && StepIndex >= static_cast<std::int32_t>(Components->size()) - 1;
}

// Keeps the notation list in step with the game. Mode 0 rebuilds it, 1 follows a played move, 3 a
// variation being left and 4 the return to the level above. Paths that break also set the Play
// button and the timer's pace; those that return skip both.
void TExerciseRun::UpdateNotation(int mode) {
    vqchess::VVQGamer& game = *Gamer.Game;
    switch (mode) {
        case 0:
            view_.Rebuild(false);
            break;
        case 1: {
            // Each main line move becomes the new TopMove, and the flags about its variations
            // start over.
            if (VariationDepth == 0) {
                TopMove = CurrentMove;
                TopHasTaskVariations = CurrentMove ? CurrentMove->VariationTasks : 0;
                PendingFirstMove = 1;
                LeftVariationPly = TaskVariationShown = ShownVariationHasTasks = RebuildAtReturn = 0;
                const bool variations = CurrentMove && CurrentMove->VariationCount > 0;
                if (variations) view_.SetAutoRedraw(false);
                view_.RebuildTail();
                if (variations) view_.SetAutoRedraw(true);
                if (TopHasTaskVariations) {
                    // The game steps back one ply just to learn the index of the entry before the
                    // top move, then returns to its last ply.
                    game.GoToPly(std::max(game.CurrentPly() - 1, 0), true);
                    EntryBeforeTopMove = game.CurrentIndex();
                    game.GoToPly(game.LastPly(), true);
                }
                break;
            }
            // Such moves are not written one by one but when the variation is returned from.
            // Returning here also leaves the timer at the short interval set by the tick, so they
            // pass without a pause.
            if (!TopHasTaskVariations || (TaskVariationShown && !ShownVariationHasTasks)) return;
            // The entry just played: the list's selections below move the game's cursor.
            const int here = game.CurrentIndex();
            if (VariationDepth == 1) {
                if (PendingFirstMove) {
                    if (LeftVariationPly) {
                        // After an earlier variation, one with tasks has the tail rebuilt now,
                        // while one without tasks leaves that to the return. TaskVariationShown
                        // then makes the check above skip its remaining moves.
                        RebuildAtReturn = ShownVariationHasTasks ? 0 : 1;
                        TaskVariationShown = 1;
                        if (ShownVariationHasTasks) {
                            view_.SetAutoRedraw(false);
                            view_.RebuildTail();
                            view_.SetAutoRedraw(true);
                        }
                    } else if (ShownVariationHasTasks) {
                        view_.SetAutoRedraw(false);
                        view_.SelectAddress(EntryBeforeTopMove);
                        view_.InsertMoveText(LogCount, LogFirst, LogIndex);
                        view_.SetAutoRedraw(true);
                    }
                    if (ShownVariationHasTasks) view_.SelectAddress(LogFirst >= 0 ? LogFirst : here);
                    PendingFirstMove = 0;
                } else if (ShownVariationHasTasks) {
                    view_.RebuildVariation(LogFirst, LogCount);
                }
            } else if (ShownVariationHasTasks) {
                RebuildAtReturn = 1;
            }
            break;
        }
        case 3:
            // The next move played counts as the first of a later variation. With the shown flag
            // cleared, the tail of this method sets the short interval.
            LeftVariationPly = 1;
            PendingFirstMove = 1;
            TaskVariationShown = 0;
            ShownVariationHasTasks = 0;
            break;
        case 4:
            // VariationDepth is already the level returned to, so 1 means a second-level walk has
            // ended and the flag saved by WalkVariation applies again.
            if (VariationDepth == 1) ShownVariationHasTasks = SavedShownFlag;
            if (RebuildAtReturn) {
                view_.RebuildTail();
                return;
            }
            if (VariationDepth == 0) {
                if (TopHasTaskVariations) {
                    view_.RebuildTail();
                } else {
                    view_.SetAutoRedraw(false);
                    view_.InsertMoveText(LogCount, LogFirst, LogIndex);
                    view_.SetAutoRedraw(true);
                }
            } else if (TopHasTaskVariations) {
                view_.RebuildVariation(LogFirst, LogCount);
            }
            break;
        default:
            return;
    }
    if (view_.ListEntryCount() == 2) view_.Rebuild(false);
    view_.SetButtonEnabled(RunButton::Play, view_.ListEntryCount() > 1);
    // Moves the pupil is meant to follow are paced, others rush by: a MoveDelay of 15 gives an
    // interval of 1500, otherwise it is 1.
    const bool paced = VariationDepth == 0 || (VariationDepth == 1 && ShownVariationHasTasks);
    timerScript_.SetInterval(paced ? cfg_.MoveDelay * 100 : 1);
}

// Lets another list run in place of the current one until EndSubScript. There is one set of saved
// fields, so a sub-script must end before the next starts. An empty list returns false and leaves
// the run untouched.
bool TExerciseRun::StartSubScript(TComponentList& list) {
    if (list.empty()) return false;
    SavedComponents = Components;
    SavedStepIndex = StepIndex;
    SavedCurrentMove = CurrentMove;
    SavedErrorComponent = ErrorComponent;
    Components = &list;
    StepIndex = -1;
    ErrorComponent = nullptr;
    InSubScript = 1;
    timerScript_.Start();
    return true;
}

// Puts back what StartSubScript saved and does not start the timer, so the interrupted item stays
// current until something else moves the script on.
void TExerciseRun::EndSubScript() {
    Components = SavedComponents;
    StepIndex = SavedStepIndex;
    CurrentMove = SavedCurrentMove;
    ErrorComponent = SavedErrorComponent;
    InSubScript = 0;
}

void TExerciseRun::AskReturnToMainLine() {
    // The entry is stored here, whereas for the other two questions EndOfList stores it before
    // stepping the game back.
    AwaitPly = Gamer.Game->CurrentIndex();
    timerScript_.Stop();
    ButtonCaption = MainText(MainWindow::MainLine);
    view_.ShowMessageButton(ButtonCaption);
    MessageText = MainText(MainWindow::EndOfVariationPressButtonTo);
    view_.ShowMessage(MessageText);
}

void TExerciseRun::AskNextVariation() {
    timerScript_.Stop();
    ButtonCaption = MainText(MainWindow::Continue);
    view_.ShowMessageButton(ButtonCaption);
    MessageText = MainText(MainWindow::LetsConsiderAnotherVariationPressButton);
    view_.ShowMessage(MessageText);
}

void TExerciseRun::AskContinueMainLine() {
    timerScript_.Stop();
    // The trailing space tells this button from the one of AskNextVariation. MessageBtnClick
    // compares captions, and without the space it would walk a variation instead of returning to
    // the main line.
    ButtonCaption = MainText(MainWindow::Continue) + " ";
    view_.ShowMessageButton(ButtonCaption);
    MessageText = MainText(MainWindow::PressButtonToContinueTheMain);
    view_.ShowMessage(MessageText);
}

// Restores the two squares on the view alone; line and game are not touched.
void TExerciseRun::TakeBackPupilMove() {
    view_.SetPiece(DropTo, CapturedPiece);
    view_.SetPiece(DragFrom, DragPiece);
}

// The button has no state of its own: its caption or the message shown with it selects the action.
// Texts set by the Ask methods must therefore stay equal to those compared here.
void TExerciseRun::MessageBtnClick() {
    // Copies are taken because the members change below: the variation request still needs the old
    // message, while MessageText becomes the prompt for the move.
    const std::string caption = ButtonCaption, message = MessageText;
    HideMessages();
    view_.StopBlink();
    if (!OwnPosition && caption == MainText(MainWindow::ShowVariation)) {
        TVariationRequest request;
        // The request borrows line and game; Gamer goes on owning them.
        request.Exercise = Gamer.Line.get();
        request.Game = Gamer.Game.get();
        request.Variation = MistakeVariation;
        request.Inverted = view_.BoardInverted();
        request.Message = message;
        view_.ShowVariation(request);
        TakeBackPupilMove();
        MessageText = CommonTexts[Common::YourMove];
        view_.ShowMessage(MessageText);
        return;
    }
    // This case is known by its message, so it is tested before the remaining captions. The
    // pupil's move comes off the board and the script's own move is played instead.
    if (message == MainText(MainWindow::YourSolutionIsCorrectButLets)) {
        TakeBackPupilMove();
        PlayExpectedMove();
        timerScript_.Start();
        return;
    }
    if (caption == MainText(MainWindow::MainLine)) {
        GameToAwaitPly();
        // When this is true the next tick runs past the end of the list and finishes the exercise.
        // When it is false EndOfList has either started the timer itself or asked the pupil again.
        if (EndOfList(false)) timerScript_.Start();
    } else if (caption == MainText(MainWindow::Continue)) {
        GameToAwaitPly();
        // EndOfList had already advanced VariationNumber before asking, so this is the next
        // variation.
        WalkVariation(Levels[VariationDepth].VariationNumber);
        timerScript_.Start();
    } else if (caption == MainText(MainWindow::Continue) + " ") {
        GameToAwaitPly();
        PopVariationLevel(true, true);
        timerScript_.Start();
    } else if (SetUpTask && !Finished && caption == CommonTexts[Common::SetUpPosition]) {
        RunSetUpTask();
    } else if (caption == MainText(MainWindow::Answer)) {
        ShowSolution();
    } else if (caption == CommonTexts[Common::Close]) {
        view_.CloseWindow();
    }
}

}  // namespace vqschool
