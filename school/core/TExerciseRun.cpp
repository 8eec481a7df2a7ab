// The exercise run: loading and start, the script runner with its variation
// walk, the pupil's moves with error escalation, scoring and rating.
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
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TCourseUser.h"
#include "school/core/TExerciseCompiler.h"

namespace vqschool {

using vqchess::TMoveCode;
using vqchess::TPoint;

namespace {

constexpr int kStudy = 2;
constexpr int kPractice = 3;
constexpr int kErrorBlinks = 4;
constexpr int kErrorBlinkMs = 320;

const std::string& MainText(MainWindow::Row row) {
    return MainWindowTexts[row];
}

std::string WithoutAmpersand(std::string text) {
    std::erase(text, '&');
    return text;
}

// The view that answers the chess model's promotion question while a drop
// is matched.
ExerciseView* gPromotionView = nullptr;

int AskPromotion(int white) {
    return gPromotionView ? gPromotionView->ChoosePromotion(white != 0) : 4;
}

// Milliseconds per king step: the animation time over the move's length.
int StepTime(const TCourseGameMove& m) {
    if (m.IsNull) return 0;
    const int steps = std::max(std::abs(m.To.X - m.From.X), std::abs(m.To.Y - m.From.Y));
    return m.AnimationTime / std::max(steps, 1);
}

// Deepest nesting of variations in a compiled list.
int VariationDepthOf(const TComponentList& list) {
    int depth = 0;
    for (const auto& c : list)
        if (auto* m = dynamic_cast<const TCourseGameMove*>(c.get()))
            for (int v = 0; v < m->VariationCount; ++v)
                depth = std::max(depth, 1 + VariationDepthOf(m->VarList[static_cast<std::size_t>(v)]));
    return depth;
}

// The integer of a whole text; false for anything else.
bool ParseInt(std::string_view text, int& value) {
    const auto v = vqbase::ParseInt32(text, vqbase::int_rules::kStrict);
    if (v) value = *v;
    return v.has_value();
}

TPoint PointOf(int square) {
    return TPoint{vqchess::SquareFile(square), vqchess::SquareRank(square)};
}

bool OnBoard(TPoint p) {
    return p.X >= 0 && p.X < 8 && p.Y >= 0 && p.Y < 8;
}

}  // namespace

TExerciseRun::TExerciseRun(ExerciseView& view, RunTimer& timerScript, RunTimer& timerTime,
                           RunTimer& errorTimer, TCourseCfg& cfg)
    : view_(view), timerScript_(timerScript), timerTime_(timerTime), errorTimer_(errorTimer), cfg_(cfg) {
    Components = &Exercise.Script->Components;
    errorTimer_.SetInterval(150);
    timerTime_.SetInterval(1000);
    timerScript_.SetInterval(1);
}

TExerciseRun::~TExerciseRun() {
    if (gPromotionView == &view_) gPromotionView = nullptr;
}

int TExerciseRun::Mode() const {
    return TestRunning ? kPractice : cfg_.CurrentConfig.Mode;
}

bool TExerciseRun::PracticeOrTest() const {
    return Mode() == kPractice || TestRunning;
}

std::string TExerciseRun::TimeText() const {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(Hours) + ":" + two(Minutes) + ":" + two(Seconds);
}

int TExerciseRun::RunSeconds() const {
    return std::min(Hours * 3600 + Minutes * 60 + Seconds, kMaxRunSeconds);
}

void TExerciseRun::SetTimeFromSeconds(int seconds) {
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
    TestSeconds = static_cast<std::int16_t>(
        TestRunning && node->Item ? std::min<int>(node->Item->Reserved, kMaxRunSeconds) : 0);
    SlotNumber = node->Item && node->Item->Number > 0 ? model.ExerciseOffset + node->Item->Number : 0;
    ExerciseName = node->Text;
    if (LoadExercise()) StartExercise();
}

void TExerciseRun::ApplyTaskTags(const std::string& text) {
    MoveLimit = 30000;
    AdvantageTask = 0;
    MateTask = 0;
    if (text.find(" +D ") != std::string::npos || text.find(" +V ") != std::string::npos) return;
    if (const auto a = text.find(" +A("); a != std::string::npos) {
        const auto comma = text.find(',', a), close = text.find(')', a);
        int low = 0, high = 0;
        if (comma != std::string::npos && close != std::string::npos && comma < close &&
            ParseInt(vqchess::TrimBlanks(text.substr(a + 4, comma - a - 4)), low) &&
            ParseInt(vqchess::TrimBlanks(text.substr(comma + 1, close - comma - 1)), high)) {
            AdvantageTask = 1;
            AdvantageLow = low;
            AdvantageHigh = high;
        }
    }
    for (const char tag : {'D', 'V'}) {
        const std::string key = std::string(" +") + tag;
        const auto at = text.find(key);
        if (at == std::string::npos) continue;
        const auto end = text.find(' ', at + 3);
        if (end == std::string::npos) continue;
        const std::string number = text.substr(at + 3, end - at - 3);
        int n = 0;
        if (!ParseInt(number, n)) n = 1;
        MateTask = tag == 'V' ? 1 : 0;
        MoveLimit = static_cast<std::uint16_t>(n);
        std::string task =
            MainText(tag == 'V' ? MainWindow::MateTheBlackKingInNo : MainWindow::StalemateTheBlackKingInNo);
        if (const auto n_at = task.find(" N "); n_at != std::string::npos)
            task.replace(n_at, 3, " " + number + " ");
        view_.ShowTask(task);
        break;
    }
}

bool TExerciseRun::LoadExercise() {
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
    RecordIndex = -1;

    std::string text;
    vqchess::TLine& line = *Gamer.Line;
    if (ExerciseName.empty()) {
        ClearExercise();
        return false;
    }
    if (ExerciseName.size() >= 5 && ExerciseName.ends_with(" 1111")) {
        MaxPoints = 0;
        ExerciseElo = 0;
        view_.SetButtonEnabled(RunButton::Test, false);
        line.Clear();
        if (!view_.SetUpPosition(line)) {
            ClearExercise();
            return false;
        }
        view_.Rebuild(false);
        OwnPosition = 1;
    } else {
        view_.SetButtonEnabled(RunButton::Test, true);
        view_.SetButtonEnabled(RunButton::Study, cfg_.CurrentConfig.CurrentBase == 1);
        const int index =
            Source
                ? Source->IndexOfKey(TCourseData::ExerciseKey(cfg_.CurrentConfig.CurrentBase, ExerciseName))
                : -1;
        std::uint16_t rating = 0;
        std::int16_t second = 0, maxPoints = 0;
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
    MarkersAtStart = text.find(" +M ") != std::string::npos ? 1 : 0;
    SetUpTask = text.find(" +P ") != std::string::npos ? 1 : 0;
    EngineGame = cfg_.CurrentConfig.CurrentBase == 2 || OwnPosition ? 1 : 0;
    ApplyTaskTags(text);

    line.GoToStart();
    PupilIsWhite = line.SideToMove() == vqchess::White ? 1 : 0;
    const bool inverted = !PupilIsWhite && cfg_.InvertBlack && Mode() != kStudy;
    view_.SetBoardInverted(inverted);
    view_.ShowSideToMove(PupilIsWhite != 0, !inverted);

    TExerciseCompiler compiler;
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
        view_.SetListEnabled(true);
        view_.SetButtonEnabled(RunButton::Play, true);
    }
    return true;
}

void TExerciseRun::ShowRating() {
    std::string text = WithoutAmpersand(MainText(MainWindow::ELO)) + "=" + std::to_string(ExerciseElo);
    if (DebugMode) text = "N=" + std::to_string(RecordIndex + 1) + " " + text;
    view_.SetRatingText(text);
    view_.SetMoveHint(text);
}

void TExerciseRun::StartExercise() {
    SolvedBefore = 0;
    if (Mode() != kStudy && !TestRunning && User) {
        if (const TResultSlot* slot = User->ResultSlot(SlotNumber); slot && slot->Time != 0) {
            MessageText = ExerciseName + MainText(MainWindow::HasBeenSolvedByUser) + User->UserName();
            view_.ShowMessage(MessageText);
            SolvedBefore = 1;
        }
    }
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

    Finished = InProgress = MarkersShown = MarkersHintGiven = 0;
    SecondErrorStage = ThirdErrorStage = MoveMatched = Dragging = InSubScript = 0;
    TopHasTaskVariations = ShownVariationHasTasks = SavedShownFlag = JustEnteredVariation = 0;
    PendingFirstMove = LeftVariationPly = TaskVariationShown = RebuildAtReturn = 0;
    ErrorComponent = nullptr;
    CurrentMove = TopMove = nullptr;
    Question = nullptr;
    Components = &Exercise.Script->Components;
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
    ShowRating();

    if (SetUpTask) {
        RunSetUpTask();
        return;
    }
    if (EngineGame) {
        if (EngineExercise) EngineExercise(*this);
        return;
    }
    timerScript_.SetInterval(1);
    timerScript_.Start();
}

void TExerciseRun::RunSetUpTask() {
    timerTime_.Start();
    std::string placement;
    const int attempts = view_.AskSetUpPosition(*Gamer.Line, placement);
    if (!placement.empty()) {
        vqchess::TChessPosition target = vqchess::EmptyPosition();
        if (vqchess::ReadPlacementFEN(placement.substr(0, placement.find(' ')), target))
            for (int r = 0; r < 8; ++r)
                for (int f = 0; f < 8; ++f)
                    view_.SetPiece(TPoint{f, r}, static_cast<std::int16_t>(target.GetPiece(f, r)));
    }
    if (attempts == 1000 || attempts > 8 || attempts < 0) {
        MessageText = CommonTexts[Common::ThePositionHasNotBeenSet];
        view_.ShowMessage(MessageText);
        view_.ShowAnswer(false);
        return;
    }
    int points = MaxPoints;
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
    Gamer.Line->GetGameData(data);
    Gamer.Game->Clear();
    Gamer.Game->LoadGameData(data);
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
    CurrentMove = TopMove = nullptr;
    VariationDepth = 0;
    Levels = {};
    view_.UpdateCaption(Exercise.Name);
    view_.RepaintStatus(Points, Errors);
}

void TExerciseRun::StopExercise() {
    timerScript_.Stop();
    InProgress = 0;
    HideMessages();
    if (view_.QuestionVisible()) {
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
    if (!Finished) {
        timerTime_.Stop();
        view_.StopBlink();
        Finished = 1;
    }
}

void TExerciseRun::TimerTimeTimer() {
    SetTimeFromSeconds(Hours * 3600 + Minutes * 60 + Seconds + 1);
    view_.SetTimeText(TimeText());
}

// ---- script runner

void TExerciseRun::TimerScriptTimer() {
    if (view_.BoardBusy()) return;
    ++StepIndex;
    if (StepIndex >= 0 && StepIndex < static_cast<std::int32_t>(Components->size())) {
        timerScript_.SetInterval(1);
        ExecuteStep();
        return;
    }
    timerScript_.Stop();
    if (InSubScript)
        EndSubScript();
    else if (EndOfList(true))
        FinishExercise();
}

void TExerciseRun::ExecuteStep() {
    TCourseGameComponent* item = (*Components)[static_cast<std::size_t>(StepIndex)].get();
    view_.SetBoardEnabled(true);
    if (view_.QuestionVisible()) {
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
        if (m->AwaitPupil && PracticeOrTest()) {
            if (!(SolvedBefore && !InProgress)) {
                MessageText = CommonTexts[Common::YourMove];
                view_.ShowMessage(MessageText);
            }
            timerScript_.Stop();
            ErrorsAtMove = 0;
            ThirdErrorStage = 0;
            timerTime_.Start();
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
        k->Show = k->AlwaysShow || (Mode() != kPractice && !TestRunning) ? 1 : 0;
        if (k->Show || InSubScript) {
            view_.SetMarkersText(MarkersText);
            MarkersHintGiven = 1;
            MarkersShown = 1;
        }
    } else if (auto* e = dynamic_cast<TCourseGameUserError*>(item)) {
        ErrorComponent = e;
    }
}

void TExerciseRun::PlayExpectedMove() {
    TCourseGameMove* m = CurrentMove;
    if (!m) return;
    if (!m->IsNull &&
        ((VariationDepth == 0 && !m->VariationTasks) || (VariationDepth == 1 && ShownVariationHasTasks))) {
        view_.AnimateMove(m->From, m->To);
        ApplyMoveSideEffects();
        if (MarkersShown) view_.ShowMarkersReplay(*Gamer.Game, MarkersText);
    }
    vqchess::VVQGamer& game = *Gamer.Game;
    game.BeginDeletionLog();
    LogIndex = game.CurrentIndex();
    if (!JustEnteredVariation) Gamer.StepForward();
    JustEnteredVariation = 0;
    Gamer.TransferCurrentMove();
    game.EndDeletionLog(LogFirst, LogCount);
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
        view_.SetPiece(m->RookTo, view_.GetPiece(m->RookFrom));
        view_.SetPiece(m->RookFrom, 0);
    }
    if (m->IsEnPassant) view_.SetPiece(m->EpVictim, 0);
}

void TExerciseRun::PushVariationLevel() {
    if (VariationDepth >= kMaxVariationDepth || !CurrentMove) return;
    ++VariationDepth;
    TVariationLevel& level = Levels[VariationDepth];
    level.VariationNumber = 1;
    level.LevelMove = CurrentMove;
    level.ReturnList = Components;
    level.ReturnIndex = StepIndex;
    Components = &CurrentMove->VarList[0];
    StepIndex = -1;
}

void TExerciseRun::WalkVariation(int n) {
    TVariationLevel& level = Levels[VariationDepth];
    if (VariationDepth == 0 || !level.LevelMove || n < 1 || n > level.LevelMove->VariationCount) return;
    JustEnteredVariation = 1;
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

void TExerciseRun::PopVariationLevel(bool setAwaitPly, bool keepNotation) {
    if (VariationDepth == 0) return;
    TVariationLevel& level = Levels[VariationDepth];
    Components = level.ReturnList;
    StepIndex = level.ReturnIndex;
    level = TVariationLevel{};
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
    game.GoToPly(std::max(game.CurrentPly() - 1, 0), true);
    view_.SelectAddress(game.CurrentIndex());
}

void TExerciseRun::GameToAwaitPly() {
    if (Gamer.Game->CurrentIndex() != AwaitPly) Gamer.Game->GoToIndex(AwaitPly, true);
    view_.SelectAddress(AwaitPly);
}

bool TExerciseRun::EndOfList(bool atEnd) {
    if (atEnd && VariationDepth == 1 && ShownVariationHasTasks) {
        const TVariationLevel& level = Levels[1];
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
        for (int v = 1; v < n && v <= move.VariationCount; ++v)
            tasksBefore = tasksBefore || move.VarHasTasks[v - 1];
        const bool topIsMove = Levels[1].LevelMove && !Levels[1].LevelMove->IsNull;
        if (n > move.VariationCount) {
            if (tasksBefore && topIsMove) {
                AwaitPly = Gamer.Game->CurrentIndex();
                StepGameBack();
                AskContinueMainLine();
                return false;
            }
            PopVariationLevel(topIsMove,
                              move.VarHasTasks[static_cast<std::size_t>(move.VariationCount - 1)] != 0);
        } else {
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
    return VariationDepth == 0 && StepIndex >= static_cast<std::int32_t>(Components->size()) - 1;
}

void TExerciseRun::UpdateNotation(int mode) {
    vqchess::VVQGamer& game = *Gamer.Game;
    switch (mode) {
        case 0:
            view_.Rebuild(false);
            break;
        case 1: {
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
                    game.GoToPly(std::max(game.CurrentPly() - 1, 0), true);
                    EntryBeforeTopMove = game.CurrentIndex();
                    game.GoToPly(game.LastPly(), true);
                }
                break;
            }
            if (!TopHasTaskVariations || (TaskVariationShown && !ShownVariationHasTasks)) return;
            // The entry just played: the list's selections below move the game's cursor.
            const int here = game.CurrentIndex();
            if (VariationDepth == 1) {
                if (PendingFirstMove) {
                    if (LeftVariationPly) {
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
            LeftVariationPly = 1;
            PendingFirstMove = 1;
            TaskVariationShown = 0;
            ShownVariationHasTasks = 0;
            break;
        case 4:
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
    const bool paced = VariationDepth == 0 || (VariationDepth == 1 && ShownVariationHasTasks);
    timerScript_.SetInterval(paced ? cfg_.MoveDelay * 100 : 1);
}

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

void TExerciseRun::EndSubScript() {
    Components = SavedComponents;
    StepIndex = SavedStepIndex;
    CurrentMove = SavedCurrentMove;
    ErrorComponent = SavedErrorComponent;
    InSubScript = 0;
}

void TExerciseRun::AskReturnToMainLine() {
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
    ButtonCaption = MainText(MainWindow::Continue) + " ";
    view_.ShowMessageButton(ButtonCaption);
    MessageText = MainText(MainWindow::PressButtonToContinueTheMain);
    view_.ShowMessage(MessageText);
}

void TExerciseRun::TakeBackPupilMove() {
    view_.SetPiece(DropTo, CapturedPiece);
    view_.SetPiece(DragFrom, DragPiece);
}

void TExerciseRun::MessageBtnClick() {
    const std::string caption = ButtonCaption, message = MessageText;
    HideMessages();
    view_.StopBlink();
    if (!OwnPosition && caption == MainText(MainWindow::ShowVariation)) {
        TVariationRequest request;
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
    if (message == MainText(MainWindow::YourSolutionIsCorrectButLets)) {
        TakeBackPupilMove();
        PlayExpectedMove();
        timerScript_.Start();
        return;
    }
    if (caption == MainText(MainWindow::MainLine)) {
        GameToAwaitPly();
        if (EndOfList(false)) timerScript_.Start();
    } else if (caption == MainText(MainWindow::Continue)) {
        GameToAwaitPly();
        WalkVariation(Levels[VariationDepth].VariationNumber);
        timerScript_.Start();
    } else if (caption == MainText(MainWindow::Continue) + " ") {
        GameToAwaitPly();
        PopVariationLevel(true, true);
        timerScript_.Start();
    } else if (caption == MainText(MainWindow::Answer)) {
        ShowSolution();
    } else if (caption == CommonTexts[Common::Close]) {
        view_.CloseWindow();
    }
}

// ---- the pupil's moves

void TExerciseRun::CellMouseDown(TPoint cell, std::int16_t piece) {
    if (!OnBoard(cell) || Finished || view_.Blinking() || timerScript_.Enabled() ||
        view_.MessageButtonVisible())
        return;
    // Engine games are judged by the engine exercise.
    if (EngineGame) return;
    if (Gamer.Game->CurrentIndex() != AwaitPly || Dragging) return;
    const bool whiteToMove = Gamer.Game->SideToMove() == vqchess::White;
    const std::uint16_t code = static_cast<std::uint16_t>(piece);
    if (code == 0 || (whiteToMove ? (code & 0x3F00) == 0 : (code & 0x003F) == 0)) return;
    HideMessages();
    MessageText = CommonTexts[Common::YourMove];
    view_.ShowMessage(MessageText);
    DragFrom = cell;
    DragPiece = piece;
    view_.SetPiece(cell, 0);
    view_.SetDragCursor(piece);
    Dragging = 1;
}

void TExerciseRun::CellMouseUp(TPoint cell) {
    if (!Dragging) return;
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
    ExerciseView* previousView = gPromotionView;
    const auto previousCallback = vqchess::GetPromotionCallback();
    gPromotionView = &view_;
    vqchess::SetPromotionCallback(&AskPromotion);
    const int found = game.MatchMoveInput(text, move);
    vqchess::SetPromotionCallback(previousCallback);
    gPromotionView = previousView;
    if ((found != vqchess::mtFound && found != vqchess::mtCapturesKing) ||
        PointOf(vqchess::MoveFromSquare(move)) != DragFrom || PointOf(vqchess::MoveToSquare(move)) != cell) {
        view_.SetPiece(DragFrom, DragPiece);
        return;
    }
    InProgress = 1;
    std::int16_t promotion = 0;
    if (const int type = vqchess::MovePieceType(move);
        type != (game.PieceAt(vqchess::MoveFromSquare(move)) & 7))
        promotion = static_cast<std::int16_t>(
            vqchess::PieceTypeToCode(type | (game.SideToMove() == vqchess::Black ? vqchess::BlackBit : 0)));

    TCourseGameMove* m = CurrentMove;
    if (m && DragFrom == m->From && cell == m->To && (m->Promotion == 0 || promotion == m->Promotion)) {
        if (promotion) DragPiece = promotion;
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
        CapturedPiece = view_.GetPiece(cell);
        DropTo = cell;
        view_.SetPiece(cell, promotion ? promotion : DragPiece);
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

void TExerciseRun::EscalateErrors(bool variationMatched) {
    const int stage = ThirdErrorStage ? 4 : !MarkersHintGiven ? 1 : !SecondErrorStage ? 2 : 3;
    const auto script = [this](int n) {
        return ErrorComponent &&
               StartSubScript(ErrorComponent->Scripts[static_cast<std::size_t>(n - 1)]->Components);
    };
    if (stage == 1) {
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

void TExerciseRun::CountErrors(int n) {
    ErrorsAtMove = static_cast<std::uint16_t>(ErrorsAtMove + n);
    Errors = static_cast<std::uint16_t>(Errors + n);
    MoveErrors = static_cast<std::uint16_t>(MoveErrors + n);
    view_.RepaintStatus(Points, Errors);
}

void TExerciseRun::ScoreMatchedMove() {
    if (!MovePoints || !MoveMatched) return;
    MoveMatched = 0;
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
    if (message != MainText(MainWindow::YourSolutionIsCorrectButLets)) errorTimer_.Start();
    MessageText = message;
    view_.ShowMessage(message);
}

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
    MarkersHintGiven = 1;
    if (!Finished && (ErrorsAtMove == 0 || SecondErrorStage)) CountErrors(1);
}

void TExerciseRun::FinishExercise() {
    view_.SetListEnabled(true);
    StopExercise();
    if (model_ && node_) {
        node_->StateIndex = TestRunning ? ciTestDone : ciPracticeDone;
        view_.NodeChanged(*model_, node_);
    }
    view_.SetButtonEnabled(RunButton::Play, true);
    view_.SetButtonEnabled(RunButton::NextMove, true);
    view_.SetButtonEnabled(RunButton::PrevMove, true);
    if ((Mode() != kPractice && !TestRunning) || MaxPoints == 0) return;

    TResultSlot* slot = User ? User->ResultSlot(SlotNumber) : nullptr;
    bool wasFull = false;
    if (slot) {
        wasFull = slot->Points == static_cast<std::int16_t>(MaxPoints);
        slot->Errors = static_cast<std::int16_t>(Errors);
        // A time of 0 reads as never worked: a run under a second counts one.
        slot->Time = static_cast<std::int16_t>(std::max(RunSeconds(), 1));
        slot->Points = static_cast<std::int16_t>(std::min<int>(Points, MaxPoints));
        if (Errors > 0 && slot->Points == static_cast<std::int16_t>(MaxPoints))
            slot->Points = static_cast<std::int16_t>(std::max(slot->Points - Errors, 0));
        Points = static_cast<std::uint16_t>(slot->Points);
        view_.RepaintStatus(Points, Errors);
        if (CopyResultByKey)
            CopyResultByKey(cfg_.CurrentConfig.CurrentBase, *User, ExerciseName, slot->Points, slot->Errors,
                            slot->Time);
    }
    const int percent = ExercisePercent(Points, MaxPoints);
    if (User) {
        if (TestRunning) {
            TestPerformanceSum += TestPerformance(ExerciseElo, percent);
            if (User->Rating == 0) User->Rating = static_cast<std::int16_t>(TestPerformanceSum);
            ++TestExerciseCount;
        }
        User->TotalPoints += Points;
        User->TotalMax += MaxPoints;
        User->AppendHistory(SlotNumber);
        User->Rating = RatingAfter(User->Rating, ExerciseElo, percent, wasFull || SolvedBefore);
        view_.UpdateCaption(ExerciseName);
    }
    if (!MarkersAtStart) view_.SetMarkersText("");
    MessageText = Points > 0 ? MainText(MainWindow::EndOfExercise)
                             : CommonTexts[Common::ExerciseHasNotBeenSolvedCorrectly];
    view_.ShowAnswer(MaxPoints == 0 || Points > 0);
    if (TestRunning && !view_.ButtonEnabled(RunButton::NextGame) &&
        !view_.ButtonEnabled(RunButton::PrevGame)) {
        MessageText = MainText(MainWindow::EndOfTest);
        view_.SetButtonCaption(RunButton::TestStop, MainText(MainWindow::TestResults));
    }
    view_.ShowMessage(MessageText);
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
    if (Question)
        Question->Points = static_cast<std::int16_t>(std::max(Question->Points - Question->Penalty, 0));
    ShowErrorMessage(MainText(MainWindow::WrongAnswer));
    view_.ShowAnswer(false);
}

void TExerciseRun::QuestionDone() {
    HideMessages();
    view_.HideAnswer();
}

void TExerciseRun::QuestionContinue() {
    InProgress = 1;
    timerScript_.Start();
}

}  // namespace vqschool
