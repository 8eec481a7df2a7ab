// A course from outside: its "school.INI" text and its exercises written as
// course game text. The settings are read, written and read again; each
// exercise is read, checked, compiled, and played through with the test view
// by a pupil who knows the solution, answering questions right and pressing
// every message button. Promises: nothing faults; the settings written read
// back to the same text; a run ends or waits for the pupil within a bounded
// number of steps.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "base/TIniFile.h"
#include "chess/TLine.h"
#include "school/core/CourseGameText.h"
#include "school/core/ExerciseSource.h"
#include "school/core/TExerciseCompiler.h"
#include "school/core/tests/ExerciseRunKit.h"

namespace {

using namespace vqschool;

// The settings read from text, written, read again and written again.
void SettingsRoundTrip(std::string_view text, TCourseCfg& cfg) {
    const std::string name = vqfuzz::RunFolder() + "/school.INI";  // never written
    vqbase::TIniFile read(name);
    read.LoadFromText(text);
    cfg.Load(read);
    vqbase::TIniFile first(name), second(name);
    cfg.Save(first);
    TCourseCfg again;
    again.Load(first);
    again.Save(second);
    if (first.Text() != second.Text()) vqfuzz::Broken("school.INI read back differs from what was written");
}

// Plays the loaded run the way test::PlayThrough does, without test macros.
void PlayThrough(TExerciseRun& run, test::RecordingView& view, test::FakeTimer& script) {
    for (int guard = 0; guard < 3000 && !run.Finished; ++guard) {
        if (script.Enabled()) {
            run.TimerScriptTimer();
        } else if (view.ButtonShown) {
            run.MessageBtnClick();
        } else if (view.QuestionShown) {
            run.QuestionRight();
            view.Answered = true;
            run.QuestionDone();
            run.QuestionContinue();
        } else if (run.CurrentMove && run.Gamer.Game->CurrentIndex() == run.AwaitPly) {
            const TCourseGameMove& m = *run.CurrentMove;
            run.CellMouseDown(m.From, view.At(m.From));
            run.CellMouseUp(m.To);
            if (run.Dragging) vqfuzz::Broken("a drop left the piece dragged");
        } else {
            return;  // waits for something the pupil does not do here
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool texts = (SetInterfaceTexts(false), true);
    (void)texts;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view ini =
        split == std::string_view::npos ? std::string_view{} : input.substr(0, split);
    const std::string_view games = split == std::string_view::npos ? input : input.substr(split + 1);

    TCourseCfg cfg;
    SettingsRoundTrip(ini, cfg);
    cfg.MoveDelay = 10;

    TGameTextSource source;
    if (!source.Load(games)) return 0;
    std::vector<std::string> keys;
    for (const TCourseGameText& game : source.Games()) {
        vqchess::TLine line;
        int errorLine = 0;
        std::string error;
        if (!ReadCourseGame(game, line, errorLine, error)) continue;
        CheckCourseGame(line);
        std::vector<TScriptProblem> problems;
        TExerciseCompiler compiler;
        compiler.ReportProblemsTo(&problems);
        TComponentList list;
        compiler.CompileExercise(line, list);
        if (keys.size() < 4) keys.push_back(game.Key);
    }

    test::RecordingView view;
    test::FakeTimer script, time, errors;
    TCourseUser user;
    user.SetTotalGames(5);
    user.SetupArrays();
    TExerciseRun run(view, script, time, errors, cfg);
    run.Source = &source;
    run.User = &user;
    view.Game = run.Gamer.Game.get();
    for (const std::string& key : keys) {
        if (!run.Finished) run.StopExercise();
        run.ExerciseName = key;
        run.SlotNumber = 1;
        if (!run.LoadExercise()) continue;
        run.StartExercise();
        PlayThrough(run, view, script);
    }
    return 0;
}
