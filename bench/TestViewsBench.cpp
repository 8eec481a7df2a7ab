// The test and pupil views on generated data: RefreshSelection of the test
// parameters on a course of 5,000 exercises in 200 themes whose pupil worked
// every second one (it runs on every keystroke), beside CollectTestCandidates
// alone (the floor); the rating graph's paint with 5,000 columns on
// 800 x 400; the pupils table filled from and sorted over 1,000 summary
// lines, beside GNU `sort -n` of the same lines.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/TContents.h"
#include "school/TELOgraphForm.h"
#include "school/TTestParamsForm.h"
#include "school/TUserStatForm.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"
#include "testing/RunTool.h"

namespace {

using namespace vqschool;

constexpr int kThemes = 200;
constexpr int kPerTheme = 25;  // 5,000 exercises
constexpr int kPupils = 1000;

bool WriteFile(const QString& path, const std::string& text) {
    QFile f(path);
    // True only if the file opened and the whole text went out; a short write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

struct TBenchTests {
    QTemporaryDir folder;
    std::unique_ptr<TCourseData> data;
    TCourseUser pupil;
    TCourseUserCfg cfg;
    std::unique_ptr<TContents> practice, test;
    // Stays false on each early return of the constructor, so the benchmarks test it before they
    // touch data or the trees, which may be null.
    bool ok = false;

    TBenchTests() {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        vqplatform::EnsureApplication();
        // Ends a modal dialog at once with result 2, so that none can hold up the run waiting for
        // a user.
        vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& dialog) { dialog.done(2); });
        if (!folder.isValid() || !QDir(folder.path()).mkdir("BASESZ")) return;
        std::string text = "@@ Generated course\r\n";
        for (int t = 1; t <= kThemes; ++t) {
            text += "Theme " + std::to_string(t) + "\r\n";
            // The number in @P runs from 10 to 99. Theme 1, exercise 1 gives 10 + (7 + 1) % 90 =
            // 18, hence the line "@P(18) x1-1".
            for (int e = 1; e <= kPerTheme; ++e)
                text += "@P(" + std::to_string(10 + (t * 7 + e) % 90) + ") x" + std::to_string(t) + "-" +
                        std::to_string(e) + "\r\n";
        }
        const QString bases = folder.path() + "/BASESZ/";
        if (!WriteFile(bases + "plover.CP", text) ||
            !WriteFile(bases + "plover.CS", "@@ Generated course\r\n") ||
            !WriteFile(bases + "etalon.CP", "@@ Second\r\n") ||
            !WriteFile(bases + "etalon.CS", "@@ Second\r\n"))
            return;
        TCourseStartup s;
        s.ProgramFile = (folder.path() + "/school").toStdString();
        s.DesktopWidth = 1280;
        // A clock standing at 0 keeps the passing of time out of the results.
        s.ClockMs = [] { return 0LL; };
        // Has to come before the first use of CourseCfg, which the lines below dereference.
        CourseStartup(s);
        data = std::make_unique<TCourseData>(
            *CourseCfg, [](const std::string&) {}, TCourseBaseOpener{});
        pupil.SetUsersFile(CourseCfg->UsersFile);
        // The number of exercises is set before SetupArrays, and result slots are used only after
        // it.
        pupil.SetTotalGames(static_cast<std::uint16_t>(data->TotalGames()));
        pupil.SetupArrays();
        // Exercises count from 1, so this marks 2, 4, ... 5000 as worked: 2,500 of them.
        for (int g = 2; g <= data->TotalGames(); g += 2) pupil.ResultSlot(g)->Time = 60;
        practice = std::make_unique<TContents>();
        test = std::make_unique<TContents>();
        // The cast gives the null a pointer type; only the practice tree is loaded here, and test
        // stays as constructed.
        data->LoadCourseTrees(1, static_cast<TContents*>(nullptr), *practice);
        // Confirms that the generated text was read as intended: 200 themes and 200 * 25 = 5,000
        // exercises.
        ok = practice->Model().ThemeNodes().size() == kThemes && data->TotalGames() == kThemes * kPerTheme;
    }
    ~TBenchTests() {
        // Members would otherwise be destroyed after this body, thus after CourseShutdown,
        // although data was built on *CourseCfg. The explicit resets put them first.
        practice.reset();
        test.reset();
        data.reset();
        CourseShutdown();
    }
};

TBenchTests& Tests() {
    // Made on first use and shared by the benchmarks, so a change to its pupil or to CourseCfg is
    // seen by those that run later.
    static TBenchTests tests;
    return tests;
}

void BM_TestParamsRefreshSelection(benchmark::State& state) {
    TBenchTests& t = Tests();
    if (!t.ok) return state.SkipWithError("the generated course could not be made");
    // The rating window 1100 to 2100 is the one passed to CollectTestCandidates in the floor
    // benchmark; change both together or the two times no longer compare.
    CourseCfg->ELOfrom = 1100;
    CourseCfg->ELOto = 2100;
    CourseCfg->NGames = 20;
    CourseCfg->CurTheme = false;
    CourseCfg->NewGames = true;
    TTestParamsForm form(nullptr, *t.data, t.pupil, t.cfg, nullptr, *t.practice, *t.test, {});
    form.FormShow();
    for (auto _ : state) form.RefreshSelection(false);
    // Read after the loop, it shows what the last refresh found and can be set beside the counter
    // of the floor benchmark.
    state.counters["candidates"] = t.pupil.CurrentTest.Candidates;
}
BENCHMARK(BM_TestParamsRefreshSelection)->Unit(benchmark::kMillisecond);

void BM_TestParamsCollectCandidates(benchmark::State& state) {
    TBenchTests& t = Tests();
    if (!t.ok) return state.SkipWithError("the generated course could not be made");
    std::size_t n = 0;
    for (auto _ : state)
        n = CollectTestCandidates(t.practice->Model(), &t.pupil, true, false, true, 0, 1100, 2100).size();
    state.counters["candidates"] = static_cast<double>(n);
}
BENCHMARK(BM_TestParamsCollectCandidates)->Unit(benchmark::kMillisecond);

void BM_RatingGraphPaint(benchmark::State& state) {
    TBenchTests& t = Tests();
    if (!t.ok) return state.SkipWithError("the generated course could not be made");
    // A pupil of its own, so that the 5,000 history entries don't end up in the shared one.
    TCourseUser pupil;
    pupil.SetTotalGames(static_cast<std::uint16_t>(t.data->TotalGames()));
    pupil.SetupArrays();
    int rating = 1500;
    // Three steps add 12 - 9 + 0 = 3. After 1,666 such rounds and two more steps the rating is
    // 1500 + 4998 + 3 = 6501, which still fits 16 bits. The exercise number i % 5000 + 1 names
    // each exercise once.
    for (int i = 0; i < 5000; ++i) {
        pupil.Rating = static_cast<std::int16_t>(rating);
        pupil.AppendHistory(i % t.data->TotalGames() + 1);
        rating += i % 3 == 0 ? 12 : i % 3 == 1 ? -9 : 0;
    }
    // The last step changed rating after its entry was appended, so the current value is stored
    // once more.
    pupil.Rating = static_cast<std::int16_t>(rating);
    CourseCfg->seGameCount = 0;
    TELOgraphForm form(nullptr, *t.data);
    form.Open(pupil);
    form.PaintBox1.SetBounds(0, 0, 800, 400);
    for (auto _ : state) {
        form.PaintBox1.Invalidate();
        form.PaintBox1.Repaint();
    }
    // Taken from the form's own control rather than from the 5,000 above, so it reveals a graph
    // set to fewer columns.
    state.counters["columns"] = form.seNumberPos->Value();
}
BENCHMARK(BM_RatingGraphPaint)->Unit(benchmark::kMillisecond);

std::vector<std::string> SummaryLines() {
    std::vector<std::string> lines;
    // Ratings lie in 800..2799. As 7919 shares no factor with 2000, the 1,000 ratings are all
    // different and come out of order, giving the sort real work. Pupil 1 gets 800 + 7919 % 2000 =
    // 2719 and 31, hence "2719 31 Pupil 1".
    for (int i = 0; i < kPupils; ++i)
        lines.push_back(std::to_string(800 + (i * 7919) % 2000) + " " + std::to_string((i * 31) % 101) +
                        " Pupil " + std::to_string(i));
    return lines;
}

void BM_PupilsFillAndSort(benchmark::State& state) {
    const std::vector<std::string> lines = SummaryLines();
    const int key = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Rows are rebuilt in each pass; sorting the same ones again would measure input that is
        // already in order.
        auto rows = PupilRows(lines);
        SortPupilRows(rows, key);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PupilsFillAndSort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PupilsSortPeer(benchmark::State& state) {
    // Without the tool there is nothing to compare with, so the benchmark is skipped with a
    // message.
    if (!vqtesting::ToolExists("/usr/bin/sort")) return state.SkipWithError("sort is missing");
    QTemporaryDir folder;
    const std::string in = (folder.path() + "/lines.txt").toStdString();
    std::string text;
    for (const std::string& l : SummaryLines()) text += l + "\n";
    if (!WriteFile(QString::fromStdString(in), text)) return state.SkipWithError("no input");
    // Each pass starts a process that reads the file and sorts by the leading number, highest
    // first; starting it and reading are part of the time, while the output is thrown away.
    for (auto _ : state)
        if (vqtesting::RunTool({"/usr/bin/sort", "-n", "-r", in}, "/dev/null") != 0)
            return state.SkipWithError("sort failed");
}
BENCHMARK(BM_PupilsSortPeer)->Unit(benchmark::kMillisecond);

}  // namespace
