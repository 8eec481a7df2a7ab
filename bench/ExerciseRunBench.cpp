// The exercise run with a window that does nothing and timers fired
// directly: each Practice exercise of the demo course loaded, started and
// played to its end by its expected moves; and the ticks of a run through
// the 120-ply, 30-variation exercise, every move played by the program.
// BM_CompileExercise is the floor: each load compiles the exercise.
#include <benchmark/benchmark.h>

#include "BenchExerciseGame.h"
#include "chess/TChessPosition.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TExerciseRun.h"
#include "testing/Files.h"

namespace {

using namespace vqschool;
using vqchess::TPoint;

// Plays whole training exercises through TExerciseRun without a window or an event loop, and
// measures the time and the number of timer ticks. Rig ties a run to a view that draws nothing,
// three timers and a configuration, and its PlayToEnd acts as both the event loop and the pupil.
// One benchmark walks the contents tree of a course and times loading and playing together; the
// other times just the ticks of one generated game served from memory. In both, an exercise has to
// be loaded into the run before PlayToEnd is called.
class NullView : public ExerciseView {
public:
    // Idle even straight after AnimateMove, so a run that asks is not held up by an animation.
    bool BoardBusy() const override { return false; }
    void AnimateMove(TPoint, TPoint) override {}
    void SetPiece(TPoint, std::int16_t) override {}
    std::int16_t GetPiece(TPoint) const override { return 0; }
    void SetMarkersText(const std::string&) override {}
    void ShowMarkersReplay(vqchess::VVQGamer&, const std::string&) override {}
    void SetAnimationTime(int) override {}
    void ApplyBoardAnimation() override {}
    void ShowLinePlyOnBoard(vqchess::TLine&, int) override {}
    void ClearBoardGrid() override {}
    void SetBoardEnabled(bool) override {}
    void SetBoardInverted(bool) override {}
    bool BoardInverted() const override { return false; }
    void SetDragCursor(std::int16_t) override {}
    void StartBlink(TPoint, int, int) override {}
    void StopBlink() override {}
    bool Blinking() const override { return false; }
    void Rebuild(bool) override {}
    void RebuildTail() override {}
    void RebuildVariation(int, int) override {}
    void InsertMoveText(int, int, int) override {}
    void SelectAddress(int) override {}
    void ScrollListToTop() override {}
    int ListEntryCount() const override { return 3; }
    void SetAutoRedraw(bool) override {}
    void SetListEnabled(bool) override {}
    void SetListPanelVisible(bool) override {}
    void ShowMessage(const std::string&) override {}
    void HideMessage() override {}
    void ShowMessageButton(const std::string&) override { button = true; }
    void HideMessageButton() override { button = false; }
    bool MessageButtonVisible() const override { return button; }
    void SetPicture(RunPicture, bool) override {}
    bool PictureVisible(RunPicture) const override { return false; }
    void ShowAnswer(bool) override {}
    void HideAnswer() override {}
    void ShowTask(const std::string&) override {}
    void HideTask() override {}
    void SetRatingText(const std::string&) override {}
    void SetMoveHint(const std::string&) override {}
    void SetTimeText(const std::string&) override {}
    void SetTimeVisible(bool) override {}
    void ShowSideToMove(bool, bool) override {}
    void RepaintStatus(int, int) override {}
    void UpdateCaption(const std::string&) override {}
    void ClearPanelCaption() override {}
    void SetButtonEnabled(RunButton, bool) override {}
    bool ButtonEnabled(RunButton) const override { return true; }
    void SetButtonCaption(RunButton, const std::string&) override {}
    void SetOptionsPanelEnabled(bool, bool) override {}
    void SetGame5x5Visible(bool) override {}
    void StopAnimation() override {}
    void ProcessMessages() override {}
    void CloseWindow() override {}
    void ShowQuestion(TCourseGameQuestion&) override {}
    bool QuestionVisible() const override { return false; }
    bool QuestionAnswered() const override { return false; }
    void HideQuestion() override {}
    bool SetUpPosition(vqchess::TLine&, bool&) override { return false; }
    int AskSetUpPosition(vqchess::TLine&, std::string&) override { return 0; }
    void ShowVariation(const TVariationRequest&) override {}
    int ChoosePromotion(bool) override { return 4; }
    void ReportSaveFailure(const std::string&) override {}
    void ContentsSelected(TContentsModel&, TContentsNode*) override {}
    void NodeChanged(TContentsModel&, TContentsNode*) override {}

    // The one piece of state the view keeps. PlayToEnd reads it to learn that the run has stopped
    // at a message; without it, such a stop would be answered with a pupil's move or
    // QuestionContinue.
    bool button = false;
};

struct Rig {
    Rig() : run(view, script, time, error, cfg) { SetInterfaceTexts(false); }

    // Fires the script timer until it stops, then answers what stopped it:
    // the message button, a question, or the pupil's move. The ticks fired.
    long long PlayToEnd() {
        long long ticks = 0;
        // Each round answers one stop of the run. The guard bounds the rounds, not the ticks: a
        // stop that no answer gets past ends the loop after 100000 rounds, and the ticks so far
        // are returned. A run still marked Finished returns 0 at once.
        for (int guard = 0; guard < 100000 && !run.Finished; ++guard) {
            while (script.Enabled()) {
                run.TimerScriptTimer();
                ++ticks;
            }
            // The last tick may finish the run, which must then get no further answer.
            if (run.Finished) break;
            if (view.button) {
                run.MessageBtnClick();
            } else if (run.CurrentMove && run.Gamer.Game->CurrentIndex() == run.AwaitPly &&
                       run.CurrentMove->AwaitPupil && cfg.CurrentConfig.Mode == 3) {
                // Reached when the game stands at the ply the run awaits and the move is the
                // pupil's. In a Mode other than 3 the same stop goes to QuestionContinue.
                const TCourseGameMove& m = *run.CurrentMove;
                // Squares are numbered Y * 16 + X, so X 4, Y 1 is 20. The piece is looked up
                // before the press, while it still stands on From.
                const auto code = static_cast<std::int16_t>(
                    vqchess::PieceTypeToCode(run.Gamer.Game->PieceAt(m.From.Y * 16 + m.From.X)));
                run.CellMouseDown(m.From, code);
                run.CellMouseUp(m.To);
            } else {
                // Takes every stop left over, questions among them; the view reports
                // QuestionVisible as false, so it cannot be asked here.
                run.QuestionContinue();
            }
        }
        return ticks;
    }

    // The configuration, view and timers stand before run because its constructor is handed them:
    // members are built in this order and destroyed in reverse.
    TCourseCfg cfg;
    NullView view;
    TManualRunTimer script, time, error;
    TExerciseRun run;
};

void BM_RunDemoExercises(benchmark::State& state) {
    TGameTextSource source;
    if (!source.Load(vqtesting::ReadText(vqtesting::SourcePath("tools/build/demo_course/plover.pgn")))) {
        state.SkipWithError(source.Error.c_str());
        return;
    }
    TContentsModel model;
    model.LoadFromText(vqtesting::ReadText(vqtesting::SourcePath("tools/build/demo_course/plover.CP")), 3);
    Rig rig;
    rig.cfg.CurrentConfig.Mode = 3;
    // The source is declared before rig, so it outlives the run that holds its address.
    rig.run.Source = &source;
    long long exercises = 0, ticks = 0;
    for (auto _ : state) {
        for (TContentsNode* node = model.First(); node; node = model.Next(node)) {
            // Only leaves are played and counted, so headings do not lower the ticks per exercise.
            if (node->HasChildren()) continue;
            // One run serves all exercises, so PlayToEnd relies on this call leaving Finished
            // false.
            rig.run.ContentsChange(model, node);
            ticks += rig.PlayToEnd();
            ++exercises;
        }
    }
    state.SetItemsProcessed(exercises);
    state.counters["ticks/exercise"] = static_cast<double>(ticks) / static_cast<double>(exercises);
}
BENCHMARK(BM_RunDemoExercises)->Unit(benchmark::kMicrosecond);

// The 120-ply exercise as the course's only record.
class OneGameSource : public ExerciseSource {
public:
    // The game is generated once and kept as a block, so each read costs a decoding and not a new
    // game.
    OneGameSource() {
        vqchess::TLine game;
        vqbench::MakeExercise(game);
        block_ = game.SaveToBlock();
    }
    // Any key finds record 0, so the name given to the run needs no matching entry.
    int IndexOfKey(std::string_view) const override { return 0; }
    bool ReadExercise(int, vqchess::ObjPos* line, std::uint16_t& rating, std::int16_t& second,
                      std::int16_t& maxPoints) override {
        rating = 1200;
        second = 0;
        maxPoints = 10;
        // Without a line the caller gets just the three numbers, and that counts as success.
        return !line || line->LoadFromBlock(block_, 1);
    }
    std::string HeaderText() const override { return "P(10)"; }

private:
    std::vector<std::uint8_t> block_;
};

// Ticks of a whole run (typical positions: the program plays every move);
// items are ticks.
void BM_RunTicksLongExercise(benchmark::State& state) {
    OneGameSource source;
    Rig rig;
    // Any Mode but 3 keeps PlayToEnd out of its pupil branch.
    rig.cfg.CurrentConfig.Mode = 4;
    rig.run.Source = &source;
    rig.run.ExerciseName = "long";
    long long ticks = 0;
    for (auto _ : state) {
        // Loading and starting stay outside the timing, but are repeated in each iteration because
        // PlayToEnd needs a run that is not yet Finished.
        state.PauseTiming();
        rig.run.LoadExercise();
        rig.run.StartExercise();
        state.ResumeTiming();
        ticks += rig.PlayToEnd();
    }
    state.SetItemsProcessed(ticks);
    state.counters["ticks/run"] = static_cast<double>(ticks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RunTicksLongExercise)->Unit(benchmark::kMillisecond);

}  // namespace
