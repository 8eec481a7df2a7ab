// The course data module where the pupil waits: reading the Practice files
// of all courses at start (10,000 exercises), finding an exercise's key in a
// key list of 10,000, and reading an exercise's game from its course base
// into the game line, beside the floor of that read (loading the same game
// data record straight into a line).
#include <benchmark/benchmark.h>

#include "chess/TLine.h"
#include "school/core/TBaseCourse.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqschool;

// 5,000 exercises of one course: 50 themes of 10 sub-themes of 10 items.
std::string PracticeText(int course) {
    std::string text = "@@ Course " + std::to_string(course) + "\r\n";
    int key = 0;
    for (int t = 0; t < 50; ++t) {
        text += "Theme " + std::to_string(t) + "\r\n";
        for (int s = 0; s < 10; ++s) {
            text += ">Sub-theme " + std::to_string(s) + "\r\n";
            for (int i = 0; i < 10; ++i)
                text += "@P(" + std::to_string(10 + i) + ") c" + std::to_string(course) + "-key" +
                        std::to_string(key++) + "\r\n";
        }
    }
    return text;
}

void BM_ReadAllContents(benchmark::State& state) {
    vqtesting::TempFolder folder("vq-bench-course-data");
    TCourseCfg cfg;
    for (int c = 1; c <= 2; ++c) {
        const std::string base = folder.Path() + "/course" + std::to_string(c);
        vqtesting::WriteText(base + ".CP", PracticeText(c));
        cfg.CourseBases.push_back(base + ".rvx");
    }
    cfg.UsersFile = folder.Path() + "/USERS.DAT";
    std::size_t exercises = 0;
    for (auto _ : state) {
        TCourseData data(cfg, nullptr, nullptr);
        exercises = data.Exercises.size();
    }
    state.counters["exercises"] = static_cast<double>(exercises);
}
BENCHMARK(BM_ReadAllContents)->Unit(benchmark::kMillisecond);

void BM_IndexOfLastKey(benchmark::State& state) {
    std::string text;
    for (int k = 0; k < 10000; ++k) text += "exercise-" + std::to_string(k) + "\r\n";
    TCourseKeys keys;
    keys.LoadFromText(text);
    int index = 0;
    for (auto _ : state) benchmark::DoNotOptimize(index = keys.IndexOfKey("EXERCISE-9999"));
    state.counters["index"] = index;
}
BENCHMARK(BM_IndexOfLastKey);

void BM_LoadKeyList(benchmark::State& state) {
    std::string text;
    for (int k = 0; k < 10000; ++k) text += "exercise-" + std::to_string(k) + "\r\n";
    TCourseKeys keys;
    for (auto _ : state) keys.LoadFromText(text);
}
BENCHMARK(BM_LoadKeyList)->Unit(benchmark::kMicrosecond);

// An exercise of 40 plies with a variation every fourth ply and a script
// record on every ply.
constexpr std::string_view kExercise =
    "1. e4 {%1610} {%17{#TEXT} {%17A line of text.} {%17TEXT#^125} 1... e5 2. Nf3 {%1610} (2. Nc3 Nf6) "
    "2... Nc6 3. Bb5 {%1610} 3... a6 4. Ba4 Nf6 5. O-O {%1610} (5. Nc3 Bb4) 5... Be7 6. Re1 b5 7. Bb3 "
    "{%1610} "
    "7... d6 8. c3 O-O 9. h3 {%1610} (9. d4 Bg4) 9... Nb8 10. d4 Nbd7 11. c4 {%1610} c6 12. cxb5 axb5 13. "
    "Nc3 "
    "{%1610} (13. a4 bxa4) 13... Bb7 14. Bg5 b4 15. Nb1 {%1610} h6 16. Bh4 c5 17. dxe5 {%1610} (17. a3 Qc7) "
    "17... Nxe4 18. Bxe7 Qxe7 19. exd6 {%1610} Qf6 20. Nbd2 Nxd6 *";

// One record held in memory, read as a course base reads it.
class TOneRecord : public TCourseRecordSource {
public:
    explicit TOneRecord(std::string_view moves) { game_.ParseMovesText(moves); }
    int RecordCount() const override { return 1; }
    bool ReadRecord(int) override { return true; }
    bool GetGameData(vqchess::TGameData& data) override {
        game_.GetGameData(data);
        return true;
    }
    bool StoreGameData(const vqchess::TGameData& data) override { return game_.LoadGameData(data); }
    std::string HeaderText() const override { return "P(20,3) +M "; }
    void BindGameChanged(std::function<void()>) override {}

private:
    vqchess::TLine game_;
};

void BM_ReadExercise(benchmark::State& state) {
    TBaseCourse course("/nonexistent/course", std::make_unique<TOneRecord>(kExercise), nullptr, false);
    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, max = 0;
    for (auto _ : state) benchmark::DoNotOptimize(course.ReadExercise(0, &line, rating, second, max));
    state.counters["plies"] = line.LastPly();
}
BENCHMARK(BM_ReadExercise)->Unit(benchmark::kMicrosecond);

void BM_ReadExerciseFloor(benchmark::State& state) {
    TOneRecord record(kExercise);
    vqchess::TLine line;
    for (auto _ : state) {
        vqchess::TGameData data{};
        record.GetGameData(data);
        line.Clear();
        benchmark::DoNotOptimize(line.LoadGameData(data));
    }
}
BENCHMARK(BM_ReadExerciseFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
