// What the pupil waits for in the statistics windows: one page of the game
// browser (eight exercises read from the demo course's base and their eight
// diagrams drawn) beside its floor, eight diagram draws alone; opening the
// practice results on a generated course of 500 themes and 5,000 exercises
// with a pupil's results; one paint of the theme bars of that course.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "chess/TChessPosition.h"
#include "client/TDatabaseClient.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "platform/TModalDialog.h"
#include "school/TContents.h"
#include "school/TGameBrowser.h"
#include "school/TPractResultForm.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"
#include "views/BoardSizes.h"
#include "views/TBoardPanel.h"

namespace {

using namespace vqschool;

void Application() {
    static vqclient::TDatabaseClient client;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& dialog) { dialog.done(1); });
    SetInterfaceTexts(false);
}

// The demo course's practice tree and base, from a private copy; false when
// the course is not installed beside the benchmarks.
struct TDemoCourse {
    QTemporaryDir Folder;
    TCourseCfg Cfg;
    std::unique_ptr<TCourseData> Data;
    TContents Tree;

    bool Open() {
        const QString from = vqplatform::ProgramFolder();
        QDir bases(from + "/BASESZ");
        if (!bases.exists() || !QDir(Folder.path()).mkdir("BASESZ")) return false;
        for (const QString& f : bases.entryList(QDir::Files))
            if (!QFile::copy(bases.filePath(f), Folder.path() + "/BASESZ/" + f)) return false;
        const std::string dir = Folder.path().toStdString() + "/BASESZ/";
        Cfg.CourseBases = {dir + "plover.rvx", dir + "etalon.rvx"};
        Data = std::make_unique<TCourseData>(
            Cfg, [](const std::string&) {}, ClientCourseBaseOpener());
        Data->LoadCourseTrees(1, static_cast<TContents*>(nullptr), Tree);
        Tree.Model().Select(nullptr);  // the whole course
        return Data->GetCourseBase(1) != nullptr && Tree.Model().NodeCount() > 8;
    }
};

void BM_BrowserPage(benchmark::State& state) {
    Application();
    TDemoCourse course;
    if (!course.Open()) return state.SkipWithError("the demo course is not installed beside the benchmarks");
    TBaseCourseSource source(*course.Data->GetCourseBase(1));
    TGameBrowser browser;
    browser.Open(course.Tree, true, &source);
    for (auto _ : state) {
        browser.ShowPage(1);
        benchmark::DoNotOptimize(browser.Slots[7].Picture.Image());
    }
    browser.Finish();
}
BENCHMARK(BM_BrowserPage)->Unit(benchmark::kMillisecond);

void BM_BrowserPageFloor(benchmark::State& state) {
    Application();
    const vqchess::TChessPosition& position = vqchess::InitialPosition();
    vqplatform::TBitmap target(150, 150);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            vqviews::DrawPositionOnCanvas(target.Canvas(), QPoint(3, 3), position, vqviews::bms18,
                                          vqviews::bbgWood, false, true);
        benchmark::DoNotOptimize(target.Image());
    }
}
BENCHMARK(BM_BrowserPageFloor)->Unit(benchmark::kMillisecond);

constexpr int kThemes = 500;
constexpr int kPerTheme = 10;

// 500 themes of 10 exercises, and a pupil who worked every third.
const std::string& GeneratedContents() {
    static const std::string text = [] {
        std::string t = "@@Generated\r\n";
        for (int i = 1; i <= kThemes; ++i) {
            t += "Theme " + std::to_string(i) + "\r\n";
            for (int j = 1; j <= kPerTheme; ++j)
                t += "@P(" + std::to_string(10 + j) + ") g" + std::to_string(i) + "-" + std::to_string(j) +
                     "\r\n";
        }
        return t;
    }();
    return text;
}

void GeneratedPupil(TCourseUser& pupil) {
    pupil.SetTotalGames(kThemes * kPerTheme);
    pupil.SetupArrays();
    for (int n = 1; n <= kThemes * kPerTheme; n += 3)
        *pupil.ResultSlot(n) = {static_cast<std::int16_t>(n % 11), static_cast<std::int16_t>(n % 2), 30};
}

void BM_PracticeResultsOpen(benchmark::State& state) {
    Application();
    TCourseUser pupil;
    GeneratedPupil(pupil);
    for (auto _ : state) {
        TPractResultForm form(nullptr);
        form.resize(570, 445);
        form.Contents->Model().LoadFromText(GeneratedContents(), 3);
        form.Contents->Rebuild();
        form.ShowTree(1, pupil);
        benchmark::DoNotOptimize(form.lblSuccess->text());
    }
}
BENCHMARK(BM_PracticeResultsOpen)->Unit(benchmark::kMillisecond);

void BM_ThemeBarsPaint(benchmark::State& state) {
    Application();
    TContentsModel tree;
    tree.LoadFromText(GeneratedContents(), 3);
    TCourseUser pupil;
    GeneratedPupil(pupil);
    TUserStatThemes bars;
    bars.SetBounds(0, 0, 400, 500);
    bars.Attach(&tree, &pupil);
    bars.SetFirstVisible(kThemes - 19);  // the last page: the longest search
    for (auto _ : state) {
        bars.PaintOn(bars.Canvas());
        benchmark::DoNotOptimize(bars.Screen().Image());
    }
}
BENCHMARK(BM_ThemeBarsPaint)->Unit(benchmark::kMillisecond);

}  // namespace
