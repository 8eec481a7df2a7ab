// The exercise run: loading and start, stopping and the run clock (the
// script runner is in TExerciseRunScript.cpp, the judge of the pupil's moves
// in TExerciseRunJudge.cpp).
#include "school/core/TExerciseRun.h"

#include <algorithm>
#include <cstdlib>

#include "base/ParseInt.h"
#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TMoveCode.h"
#include "chess/TNotaMoveText.h"
#include "chess/TextFunctions.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/LangText.h"
#include "school/core/Rating.h"
#include "school/core/ScriptTexts.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TCourseUser.h"
#include "school/core/TEngineGame.h"
#include "school/core/TExerciseCompiler.h"
#include "school/core/TExerciseRunShared.h"

namespace vqschool {

using vqchess::TMoveCode;
using vqchess::TPoint;

using exerciserun::gPromotionView;
using exerciserun::kPractice;
using exerciserun::kStudy;
using exerciserun::MainText;

namespace {

// "E&LO" comes out as "ELO".
std::string WithoutAmpersand(std::string text) {
    std::erase(text, '&');
    return text;
}

// Deepest nesting of variations in a compiled list.
int VariationDepthOf(const TComponentList& list) {
    // A list without variations has depth 0, and a variation inside a variation gives 2.
    // LoadExercise compares the result with kMaxVariationDepth before a run may start.
    int depth = 0;
    for (const auto& c : list)
        if (auto* m = dynamic_cast<const TCourseGameMove*>(c.get()))
            for (int v = 0; v < m->VariationCount; ++v)
                depth = std::max(depth, 1 + VariationDepthOf(m->VarList[static_cast<std::size_t>(v)]));
    return depth;
}

// The integer of a whole text; false for anything else.
bool ParseInt(std::string_view text, int& value) {
    // On failure `value` keeps what the caller put there.
    const auto v = vqbase::ParseInt32(text, vqbase::int_rules::kStrict);
    if (v) value = *v;
    return v.has_value();
}

}  // namespace

TExerciseRun::TExerciseRun(ExerciseView& view, RunTimer& timerScript, RunTimer& timerTime,
                           RunTimer& errorTimer, TCourseCfg& cfg)
    : view_(view), timerScript_(timerScript), timerTime_(timerTime), errorTimer_(errorTimer), cfg_(cfg) {
    // Components points into Exercise's own script, so it has to be set again whenever the walk is
    // to begin from the main list.
    Components = &Exercise.Script->Components;
    errorTimer_.SetInterval(150);
    // TimerTimeTimer adds one second per tick, so this interval must stay at one second or the run
    // clock goes wrong.
    timerTime_.SetInterval(1000);
    timerScript_.SetInterval(1);
}

TExerciseRun::~TExerciseRun() {
    // The pointer is shared beyond this object, so it is cleared only while it still names this
    // run's view; another run's view is left in place.
    if (gPromotionView == &view_) gPromotionView = nullptr;
}

int TExerciseRun::Mode() const {
    // A running test counts as practice whatever mode the configuration holds.
    return TestRunning ? kPractice : cfg_.CurrentConfig.Mode;
}

bool TExerciseRun::PracticeOrTest() const {
    return Mode() == kPractice || TestRunning;
}

std::string TExerciseRun::TimeText() const {
    // Minutes and seconds get two digits, hours do not: 1 hour, 2 minutes and 5 seconds read
    // "1:02:05".
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(Hours) + ":" + two(Minutes) + ":" + two(Seconds);
}

int TExerciseRun::RunSeconds() const {
    return std::min(Hours * 3600 + Minutes * 60 + Seconds, kMaxRunSeconds);
}

void TExerciseRun::SetTimeFromSeconds(int seconds) {
    // Values outside 0..kMaxRunSeconds are pulled to the nearer end before the split. 3725 seconds
    // become 1 hour, 2 minutes and 5 seconds.
    seconds = std::clamp(seconds, 0, kMaxRunSeconds);
    Hours = static_cast<std::uint16_t>(seconds / 3600);
    Minutes = static_cast<std::uint16_t>(seconds % 3600 / 60);
    Seconds = static_cast<std::uint16_t>(seconds % 60);
}

// ---- loading and start

void TExerciseRun::ContentsChange(TContentsModel& model, TContentsNode* node) {
    if (!node) return;
    view_.StopAnimation();
    model.Select(node);
    view_.SetButtonEnabled(RunButton::NextGame, model.HasNextOpen());
    view_.SetButtonEnabled(RunButton::PrevGame, model.HasPrevOpen());
    view_.ProcessMessages();
    // The exercise still running is stopped before node_, SlotNumber and the loaded game are
    // replaced, so that its points and timers are settled against its own state.
    if (!Finished) StopExercise();
    view_.HideAnswer();
    HideMessages();
    if (node->HasChildren()) {
        // A theme: its first exercise is selected, which runs this again.
        if (TContentsNode* next = model.Next(node)) {
            model.Select(next);
            view_.ContentsSelected(model, next);
            ContentsChange(model, next);
        }
        return;
    }
    model_ = &model;
    node_ = node;
    view_.SetMoveHint("");
    // In a test the clock resumes from the seconds kept in the item's Reserved, up to the cap;
    // elsewhere it starts at 0. StartExercise sets the clock from this value.
    TestSeconds = static_cast<std::int16_t>(
        TestRunning && node->Item ? std::min<int>(node->Item->Reserved, kMaxRunSeconds) : 0);
    // Numbers count on from the model's offset: offset 40 and number 3 give slot 43. 0 stands for
    // an exercise without a slot.
    SlotNumber = node->Item && node->Item->Number > 0 ? model.ExerciseOffset + node->Item->Number : 0;
    ExerciseName = node->Text;
    // A failed load has already cleared the board and the game, so nothing more is to be done
    // here.
    if (LoadExercise()) StartExercise();
}

// True means that a mate or stalemate task was found and its text is on the task label, which the
// script's own task must then not replace. An advantage task alone returns false.
bool TExerciseRun::ApplyTaskTags(const std::string& text) {
    // Reset first, so that the limits of the exercise before do not apply to one without tags.
    MoveLimit = 30000;
    AdvantageTask = 0;
    MateTask = 0;
    // A D or V tag without a number sets no engine task, and the advantage tag is not read either.
    if (text.find(" +D ") != std::string::npos || text.find(" +V ") != std::string::npos) return false;
    if (const auto a = text.find(" +A("); a != std::string::npos) {
        const auto comma = text.find(',', a), close = text.find(')', a);
        int low = 0, high = 0;
        // Both bounds must be whole numbers, with the comma ahead of the bracket, or the tag is
        // ignored. " +A(50, 200)" gives low 50 and high 200.
        if (comma != std::string::npos && close != std::string::npos && comma < close &&
            ParseInt(vqchess::TrimBlanks(text.substr(a + 4, comma - a - 4)), low) &&
            ParseInt(vqchess::TrimBlanks(text.substr(comma + 1, close - comma - 1)), high)) {
            AdvantageTask = 1;
            AdvantageLow = low;
            AdvantageHigh = high;
        }
    }
    // D is looked for first and the method returns at the first tag found, so D wins when both are
    // present.
    for (const char tag : {'D', 'V'}) {
        const std::string key = std::string(" +") + tag;
        const auto at = text.find(key);
        if (at == std::string::npos) continue;
        // The number runs from behind the letter to the next blank, which must be there. " +V3 "
        // gives MateTask 1 and MoveLimit 3.
        const auto end = text.find(' ', at + 3);
        if (end == std::string::npos) continue;
        const std::string number = text.substr(at + 3, end - at - 3);
        int n = 0;
        // A number that cannot be read counts as one move.
        if (!ParseInt(number, n)) n = 1;
        MateTask = tag == 'V' ? 1 : 0;
        MoveLimit = static_cast<std::uint16_t>(n);
        std::string task =
            MainText(tag == 'V' ? MainWindow::MateTheBlackKingInNo : MainWindow::StalemateTheBlackKingInNo);
        // The blanks around N keep the replacement from hitting an N inside a word. A text without
        // " N " is shown unchanged.
        if (const auto n_at = task.find(" N "); n_at != std::string::npos)
            task.replace(n_at, 3, " " + number + " ");
        view_.ShowTask(task);
        return true;
    }
    return false;
}

bool TExerciseRun::LoadExercise() {
    // Everything is switched off first; the branches below turn on what the mode allows.
    view_.SetButtonEnabled(RunButton::Play, false);
    view_.SetButtonEnabled(RunButton::NextMove, false);
    view_.SetButtonEnabled(RunButton::PrevMove, false);
    view_.SetOptionsPanelEnabled(true, false);
    if (Mode() == kStudy) {
        view_.SetButtonEnabled(RunButton::Print, true);
        view_.SetListPanelVisible(false);
        view_.SetListEnabled(true);
        view_.SetButtonEnabled(RunButton::NextMove, true);
        view_.SetButtonEnabled(RunButton::PrevMove, true);
    } else {
        view_.SetButtonEnabled(RunButton::Print, false);
        view_.SetListPanelVisible(true);
        view_.SetListEnabled(node_ && node_->HasChildren());
        view_.SetButtonEnabled(RunButton::Play, true);
    }
    if (TestRunning) view_.SetOptionsPanelEnabled(false, true);
    view_.HideTask();
    view_.HideMessage();
    if (!MarkersText.empty()) view_.SetMarkersText("");
    MarkersText.clear();
    OwnPosition = 0;
    ComputerFirst = 0;
    RecordIndex = -1;

    std::string text;
    vqchess::TLine& line = *Gamer.Line;
    if (ExerciseName.empty()) {
        ClearExercise();
        return false;
    }
    // The pupil sets up this position, so there is no record to read: points and rating are 0 and
    // `text` stays empty, which means that no header tag applies.
    if (IsOwnPositionText(ExerciseName)) {
        MaxPoints = 0;
        ExerciseElo = 0;
        view_.SetButtonEnabled(RunButton::Test, false);
        line.Clear();
        bool computerFirst = false;
        if (!view_.SetUpPosition(line, computerFirst)) {
            ClearExercise();
            return false;
        }
        view_.Rebuild(false);
        OwnPosition = 1;
        ComputerFirst = computerFirst ? 1 : 0;
    } else {
        view_.SetButtonEnabled(RunButton::Test, true);
        view_.SetButtonEnabled(RunButton::Study, cfg_.CurrentConfig.CurrentBase == 1);
        // Without a source the index is -1 and takes the same way out as an unknown name.
        const int index =
            Source
                ? Source->IndexOfKey(TCourseData::ExerciseKey(cfg_.CurrentConfig.CurrentBase, ExerciseName))
                : -1;
        std::uint16_t rating = 0;
        std::int16_t second = 0, maxPoints = 0;
        // The index is tested first, so ReadExercise never gets -1. It fills the line as well as
        // the numbers.
        if (index < 0 || !Source->ReadExercise(index, &line, rating, second, maxPoints)) {
            view_.SetRatingText("N=?");
            ClearExercise();
            return false;
        }
        RecordIndex = index;
        ExerciseElo = rating;
        MaxPoints = static_cast<std::uint16_t>(maxPoints);
        text = Source->HeaderText();
    }

    Exercise.Name = ExerciseName;
    view_.UpdateCaption(ExerciseName);
    // The tags are searched with a blank on both sides, so one that touches another word is not
    // recognised.
    MarkersAtStart = text.find(" +M ") != std::string::npos ? 1 : 0;
    SetUpTask = text.find(" +P ") != std::string::npos ? 1 : 0;
    EngineGame = cfg_.CurrentConfig.CurrentBase == 2 || OwnPosition ? 1 : 0;
    // Called for the pupil's own position too: the empty text then resets the limits and tasks.
    const bool engineTask = ApplyTaskTags(text);

    line.GoToStart();
    // The pupil plays the side to move at the start. The line must be back at its start for this,
    // as the board may be turned round by it.
    PupilIsWhite = line.SideToMove() == vqchess::White ? 1 : 0;
    const bool inverted = !PupilIsWhite && cfg_.InvertBlack && Mode() != kStudy;
    view_.SetBoardInverted(inverted);
    view_.ShowSideToMove(PupilIsWhite != 0, !inverted);

    TExerciseCompiler compiler;
    // The compiler is new, so if the kind is refused it works with its default base.
    compiler.SetKindBase(Gamer.ScriptKind);
    compiler.CompileExercise(line, Exercise);
    Components = &Exercise.Script->Components;
    if (VariationDepthOf(*Components) > kMaxVariationDepth) {
        // Deeper than the walk can follow: refused like an unknown key.
        Components->clear();
        RecordIndex = -1;
        view_.SetRatingText("N=?");
        ClearExercise();
        return false;
    }
    // The task of the script's TASK block shows from the start, in every
    // mode, unless an engine task holds the label.
    if (const std::string task = FirstTaskText(*Components); !engineTask && !task.empty())
        view_.ShowTask(task);
    Points = 0;
    Errors = 0;
    view_.ShowLinePlyOnBoard(line, 0);
    view_.SetGame5x5Visible(false);
    if (EngineGame) view_.SetTimeText("0:00:00");
    if (MarkersAtStart) {
        TakeLastMarkers();
        view_.SetMarkersText(MarkersText);
    }
    if (EngineGame) {
        // An engine game needs the list and the Play button in any mode, so this overrides the
        // settings made by mode above.
        view_.SetListEnabled(true);
        view_.SetButtonEnabled(RunButton::Play, true);
    }
    return true;
}

void TExerciseRun::ShowRating() {
    // The debug number is the record index plus one, so the first record shows as N=1.
    std::string text = WithoutAmpersand(MainText(MainWindow::ELO)) + "=" + std::to_string(ExerciseElo);
    if (DebugMode) text = "N=" + std::to_string(RecordIndex + 1) + " " + text;
    view_.SetRatingText(text);
    view_.SetMoveHint(text);
}

void TExerciseRun::StartExercise() {
    SolvedBefore = 0;
    if (Mode() != kStudy && !TestRunning && User) {
        // A stored time other than zero marks a slot that has been used. Study mode and tests skip
        // this notice.
        if (const TResultSlot* slot = User->ResultSlot(SlotNumber); slot && slot->Time != 0) {
            // A failed run is stored with its time too: say which it was.
            MessageText = ExerciseName +
                          (slot->Points > 0 ? MainText(MainWindow::HasBeenSolvedByUser)
                                            : std::string(Notice::NotSolvedByUser)) +
                          User->UserName();
            view_.ShowMessage(MessageText);
            SolvedBefore = 1;
        }
    }
    // Study mode shows the whole solution and starts no run: neither the clock nor the script
    // timer is set going.
    if (Mode() == kStudy) {
        ShowSolution();
        return;
    }
    view_.SetButtonEnabled(RunButton::PrevMove, false);
    view_.SetButtonEnabled(RunButton::NextMove, false);
    view_.SetButtonEnabled(RunButton::Play, false);
    VariationDepth = 0;
    Levels = {};
    vqchess::TLine& line = *Gamer.Line;
    line.GoToStart();
    Gamer.Game->AssignGame(line);
    Gamer.TransferCurrentMove();
    if (PracticeOrTest()) {
        UpdateNotation(0);
        view_.SetTimeVisible(true);
    }

    // The same object serves one exercise after another, so every flag of the walk and of the
    // pupil's move has to be cleared here, or the new run would begin in the middle of the old
    // one's state.
    Finished = InProgress = MarkersShown = MarkersHintGiven = 0;
    SecondErrorStage = ThirdErrorStage = MoveMatched = Dragging = InSubScript = 0;
    TopHasTaskVariations = ShownVariationHasTasks = SavedShownFlag = JustEnteredVariation = 0;
    PendingFirstMove = LeftVariationPly = TaskVariationShown = RebuildAtReturn = 0;
    // These pointers may refer to items of the former script, which compiling the new one has
    // freed.
    ErrorComponent = nullptr;
    CurrentMove = TopMove = nullptr;
    Question = nullptr;
    Components = &Exercise.Script->Components;
    // Stands before component 0, as nothing has been walked yet.
    StepIndex = -1;
    MovePoints = Points = Errors = ErrorsAtMove = MoveErrors = 0;
    AwaitPly = 0;
    MistakeVariation = 0;
    ErrorBlinkCount = 0;
    EntryBeforeTopMove = LogIndex = LogFirst = LogCount = 0;
    view_.SetMarkersText(MarkersText);
    view_.ShowLinePlyOnBoard(line, 0);
    SetTimeFromSeconds(TestSeconds);
    view_.SetTimeText(TimeText());
    // A position of the pupil's own has no rating to show.
    if (OwnPosition)
        view_.SetRatingText("");
    else
        ShowRating();

    if (SetUpTask) {
        // When deferred, only the message and its button appear, and the set-up waits for a later
        // call of RunSetUpTask.
        if (DeferSetUpTask) {
            MessageText = PositionQuestionTexts[PositionQuestion::SetUpTheFollowingPosition];
            view_.ShowMessage(MessageText);
            ButtonCaption = CommonTexts[Common::SetUpPosition];
            view_.ShowMessageButton(ButtonCaption);
            return;
        }
        RunSetUpTask();
        return;
    }
    // The hook takes over the whole start of an engine game. The script timer is not started here,
    // and without a hook nothing further happens.
    if (EngineGame) {
        if (EngineExercise) EngineExercise(*this);
        return;
    }
    timerScript_.SetInterval(1);
    // The script begins from the timer, so this method returns before the first component is run.
    timerScript_.Start();
}

// Asks the pupil to set up the position and scores the answer by the number of attempts reported
// by the view. It needs the exercise's line loaded, but not the script timer.
void TExerciseRun::RunSetUpTask() {
    timerTime_.Start();
    std::string placement;
    const int attempts = view_.AskSetUpPosition(*Gamer.Line, placement);
    if (!placement.empty()) {
        vqchess::TChessPosition target = vqchess::EmptyPosition();
        // Only the part before the first blank is the piece placement. If it cannot be read, the
        // board stays as it is.
        if (vqchess::ReadPlacementFEN(placement.substr(0, placement.find(' ')), target))
            for (int r = 0; r < 8; ++r)
                for (int f = 0; f < 8; ++f)
                    view_.SetPiece(TPoint{f, r}, static_cast<std::int16_t>(target.GetPiece(f, r)));
    }
    // From 0 to 8 attempts count as solved; anything else, 1000 included, as not set, and no
    // points are given.
    if (attempts == 1000 || attempts > 8 || attempts < 0) {
        MessageText = CommonTexts[Common::ThePositionHasNotBeenSet];
        view_.ShowMessage(MessageText);
        view_.ShowAnswer(false);
        return;
    }
    int points = MaxPoints;
    // Each attempt halves the points, rounding down: 20 points with 3 attempts go 10, 5, 2.
    for (int i = 0; i < attempts; ++i) points /= 2;
    Points = static_cast<std::uint16_t>(points);
    CountErrors(attempts);
    FinishExercise();
    MessageText =
        CommonTexts[Common::GoodAnswer] + " " + MainText(MainWindow::CongratulationsYouHaveSolvedTheExercise);
    view_.ShowMessage(MessageText);
    view_.ShowAnswer(true);
}

void TExerciseRun::ShowSolution() {
    view_.SetTimeVisible(false);
    if (DebugMode) view_.SetRatingText("N=" + std::to_string(RecordIndex + 1));
    vqchess::TGameData data;
    // The solution goes into Gamer.Game as a copy, so the comments added below do not alter the
    // exercise's own line.
    Gamer.Line->GetGameData(data);
    Gamer.Game->Clear();
    Gamer.Game->LoadGameData(data);
    // The words of the script's TEXT blocks read as the moves' comments.
    AddScriptTextsAsComments(*Gamer.Game, Gamer.ScriptKind);
    MarkersShown = 1;
    view_.Rebuild(true);
    view_.SetButtonEnabled(RunButton::Play, !IsFirstMoveFlagged(*Gamer.Game));
    Gamer.Game->GoToStart();
    view_.SelectAddress(Gamer.Game->CurrentIndex());
    view_.ScrollListToTop();
    TakeLastMarkers();
    view_.SetMarkersText(MarkersText);
}

void TExerciseRun::TakeLastMarkers() {
    // Each marker block overwrites the one before, so the last on the main list wins. Variations
    // are not searched, and without a block MarkersText keeps its old value.
    for (const auto& c : Exercise.Script->Components)
        if (auto* m = dynamic_cast<const TCourseGameMarkers*>(c.get())) MarkersText = m->Text;
}

void TExerciseRun::ClearExercise() {
    Gamer.Game->Clear();
    UpdateNotation(0);
    view_.ClearBoardGrid();
    Exercise.Name = "*";
    Exercise.Script->Components.clear();
    Components = &Exercise.Script->Components;
    // Clearing the components has freed the items these may point to, so they must not outlive it.
    CurrentMove = TopMove = nullptr;
    VariationDepth = 0;
    Levels = {};
    view_.UpdateCaption(Exercise.Name);
    view_.RepaintStatus(Points, Errors);
}

void TExerciseRun::StopExercise() {
    if (Engine) Engine->StopEngine();
    // Stopped before the state below is taken apart, so no script step comes in between.
    timerScript_.Stop();
    InProgress = 0;
    HideMessages();
    if (view_.QuestionVisible()) {
        // A question already answered still counts when the exercise is broken off, but negative
        // points are not deducted. The answer has to be read before the question is hidden.
        if (view_.QuestionAnswered() && Question)
            Points = static_cast<std::uint16_t>(Points + std::max<int>(Question->Points, 0));
        view_.HideQuestion();
    }
    view_.SetBoardEnabled(true);
    // A piece lifted off the board goes back; the drag ends here.
    if (Dragging) {
        view_.SetPiece(DragFrom, DragPiece);
        view_.SetDragCursor(0);
        Dragging = 0;
    }
    // The clock is stopped and Finished set once; a run that has already finished skips this.
    if (!Finished) {
        timerTime_.Stop();
        view_.StopBlink();
        Finished = 1;
    }
}

void TExerciseRun::TimerTimeTimer() {
    // Counting through the total lets the carry work itself out: 0:59:59 is 3599 seconds, and one
    // more gives 1:00:00. At kMaxRunSeconds the clock stands still.
    SetTimeFromSeconds(Hours * 3600 + Minutes * 60 + Seconds + 1);
    view_.SetTimeText(TimeText());
}

}  // namespace vqschool
