// A practice contents file of 10,000 items (100 themes, 10 sub-themes of
// 10 items each) into the contents model and into the tree view, and the
// pupil's marks put on it.
#include <benchmark/benchmark.h>

#include "platform/TApplication.h"
#include "school/TContents.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseUser.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqschool;

// The keys are numbered through the whole text, so no two are alike: item 4 of sub-theme 3 in
// theme 12 is key1234. The ten keys of a sub-theme share one line after a single @p(12).
std::string PracticeText() {
    std::string text = "@@Practice\r\n";
    int key = 0;
    for (int t = 0; t < 100; ++t) {
        text += "Theme " + std::to_string(t) + "\r\n";
        for (int s = 0; s < 10; ++s) {
            text += ">Sub-theme " + std::to_string(s) + "\r\n@p(12)";
            for (int i = 0; i < 10; ++i) text += " key" + std::to_string(key++);
            text += "\r\n";
        }
    }
    return text;
}

void Application() {
    // Must come before the application is made, since Qt reads the variable at that point. A
    // platform already chosen in the environment is kept; otherwise no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

void BM_ContentsModelLoad(benchmark::State& state) {
    const std::string text = PracticeText();
    TContentsModel model;
    // The same model is loaded again and again, so from the second pass on the time includes
    // replacing the old contents.
    for (auto _ : state) model.LoadFromText(text, 3);
    state.counters["items"] = static_cast<double>(model.PracticeCount);
}
BENCHMARK(BM_ContentsModelLoad)->Unit(benchmark::kMillisecond);

void BM_ContentsViewLoad(benchmark::State& state) {
    Application();
    vqtesting::TempFolder folder("vq-bench-contents");
    vqtesting::WriteText(folder / "course.CP", PracticeText());
    TContents view;
    // Unlike the model's benchmark, this one also reads the file from disk in each pass.
    for (auto _ : state) view.LoadFromFile(folder / "course.CP", 3);
}
BENCHMARK(BM_ContentsViewLoad)->Unit(benchmark::kMillisecond);

void BM_ContentsMarkForPractice(benchmark::State& state) {
    TContentsModel model;
    model.LoadFromText(PracticeText(), 3);
    TCourseUser user;
    // The number of games is set before SetupArrays, and both come before ResultSlot hands out
    // places to write to.
    user.SetTotalGames(10000);
    user.SetupArrays();
    // Slots count from 1. Steps of three fill 1, 4, ... 10,000, so 3,334 exercises have a result
    // and the rest have none.
    for (int n = 1; n <= 10000; n += 3) *user.ResultSlot(n) = {5, 1, 30};
    for (auto _ : state) model.MarkForPractice(user);
}
BENCHMARK(BM_ContentsMarkForPractice)->Unit(benchmark::kMillisecond);

void BM_ContentsViewMarkForPractice(benchmark::State& state) {
    Application();
    vqtesting::TempFolder folder("vq-bench-contents");
    vqtesting::WriteText(folder / "course.CP", PracticeText());
    TContents view;
    view.LoadFromFile(folder / "course.CP", 3);
    TCourseUser user;
    user.SetTotalGames(10000);
    user.SetupArrays();
    // The same results as in the model's benchmark, so the difference between the two is the cost
    // of the view.
    for (int n = 1; n <= 10000; n += 3) *user.ResultSlot(n) = {5, 1, 30};
    for (auto _ : state) view.MarkForPractice(user);
}
BENCHMARK(BM_ContentsViewMarkForPractice)->Unit(benchmark::kMillisecond);

}  // namespace
