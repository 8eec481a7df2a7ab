// The navigator on a generated course of 500 themes (100 topics of four
// sub-themes, five exercises each: T = 2,000) with 1,000 pupils: opening it
// (the pupils' names read, the theme tree loaded, the names listed and the
// saved theme selected); and one insert and one delete in that users file of
// 1,000 records of 20,206 bytes, beside `cp` of the same file (the writer
// copies the whole file, so a copy is the floor).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/TNavigatorForm.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "testing/RunTool.h"

namespace {

using namespace vqschool;

// Measures the navigator on one generated course that all the benchmarks here share. Course()
// builds it at the first call and keeps it until the process exits. The constructor writes the
// course texts and the INI file, starts the configuration from them, loads the data module and
// then fills the users file. If a step it checks fails, ok stays false and the benchmarks skip
// themselves. The insert and delete benchmarks pair each change with its opposite, so the next
// benchmark finds the same pupils again.
constexpr int kTopics = 100;
constexpr int kSubThemes = 4;
constexpr int kExercises = 5;
constexpr int kPupils = 1000;

// Succeeds only when every byte was accepted, so a short write counts as a failure just as a
// failed open does. The file is not opened in text mode, so the \r\n line ends of the callers
// reach the disk unchanged.
bool WriteFile(const QString& path, const std::string& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// The generated course, its configuration and data module, and its pupils.
struct TBenchCourse {
    // Declared first and so destroyed last: the directory goes only after the destructor body has
    // released data and shut the configuration down.
    QTemporaryDir folder;
    std::unique_ptr<TCourseData> data;
    // Stays false on each early return of the constructor. Test it before using data, which may
    // then still be null.
    bool ok = false;

    TBenchCourse() {
        // Qt reads the platform name when the application object is created, so this has to come
        // before EnsureApplication. A value already set outside wins.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        vqplatform::EnsureApplication();
        // Answers modal dialogs from code with result 2, as no user is there to close one.
        vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& dialog) { dialog.done(2); });
        if (!folder.isValid() || !QDir(folder.path()).mkdir("BASESZ")) return;
        // Both texts get the same topic and sub-theme lines and differ only in the exercise lines,
        // @S against @P(10). The keys agree too: the first exercise is x1-1-1 in both.
        std::string study = "@@ Generated course\r\n", practice = study;
        for (int t = 1; t <= kTopics; ++t) {
            study += "Topic " + std::to_string(t) + "\r\n";
            practice += "Topic " + std::to_string(t) + "\r\n";
            for (int s = 1; s <= kSubThemes; ++s) {
                const std::string sub = ">Sub-theme " + std::to_string(t) + "." + std::to_string(s) + "\r\n";
                study += sub;
                practice += sub;
                for (int e = 1; e <= kExercises; ++e) {
                    const std::string key =
                        "x" + std::to_string(t) + "-" + std::to_string(s) + "-" + std::to_string(e);
                    study += "@S " + key + "\r\n";
                    practice += "@P(10) " + key + "\r\n";
                }
            }
        }
        const QString bases = folder.path() + "/BASESZ/";
        // The chain stops at the first file that fails. The INI text names Pupil 500, who is among
        // the pupils 0 to 999 inserted below, so the open benchmark has a saved name to find.
        if (!WriteFile(bases + "plover.CS", study) || !WriteFile(bases + "plover.CP", practice) ||
            !WriteFile(bases + "etalon.CS", "@@ Second\r\nTheme\r\n") ||
            !WriteFile(bases + "etalon.CP", "@@ Second\r\nTheme\r\n") ||
            !WriteFile(folder.path() + "/school.INI",
                       "[Window1]\r\nCurrentUser=Pupil 500\r\nCurrentBase=1\r\nMode=P\r\nnTheme=60\r\n"
                       "nSubTheme=3\r\n[Windows]\r\nNumWindows=1\r\n"))
            return;
        TCourseStartup s;
        s.ProgramFile = (folder.path() + "/school").toStdString();
        s.DesktopWidth = 1280;
        s.ClockMs = [] { return 0LL; };
        CourseStartup(s);
        data = std::make_unique<TCourseData>(
            *CourseCfg, [](const std::string&) {}, TCourseBaseOpener{});
        // Checks that the generated texts were read as meant: 100 * 4 * 5 = 2,000 exercises. With
        // another total the timings would describe a different course.
        if (data->TotalGames() != kTopics * kSubThemes * kExercises) return;
        for (int i = 0; i < kPupils; ++i)
            if (!data->User.InsertUser(-1, "Pupil " + std::to_string(i), true, 1500)) return;
        ok = true;
    }
    // The data module was built on *CourseCfg, so it is released before the configuration is shut
    // down.
    ~TBenchCourse() {
        data.reset();
        CourseShutdown();
    }
    std::string UsersFile() const { return CourseCfg->UsersFile; }
};

// The benchmarks call this before their timing loops, so building the course is not part of the
// measured time.
TBenchCourse& Course() {
    static TBenchCourse course;
    return course;
}

void BM_NavigatorOpen(benchmark::State& state) {
    TBenchCourse& c = Course();
    if (!c.ok) return state.SkipWithError("the generated course could not be made");
    std::size_t nodes = 0;
    for (auto _ : state) {
        if (!EnsureUsers(nullptr, *c.data)) return state.SkipWithError("no pupils");
        TNavigatorForm form(nullptr, *c.data);
        form.FillUsers();
        // The names must be listed first: findText gives -1 for a name that is not in the box, and
        // setCurrentIndex(-1) would leave nothing selected.
        form.cbUser->setCurrentIndex(
            form.cbUser->findText(QString::fromStdString(CourseCfg->CurrentConfig.CurrentUser)));
        form.FormShow();
        // Read while the form still exists, as it is destroyed at the end of each iteration. That
        // destruction is timed as well.
        nodes = static_cast<std::size_t>(form.Contents1->Model().NodeCount());
        benchmark::DoNotOptimize(form.Contents1->Model().Selected());
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["pupils"] = static_cast<double>(c.data->NameList.size());
}
BENCHMARK(BM_NavigatorOpen)->Unit(benchmark::kMillisecond);

void BM_NavigatorInsertPupil(benchmark::State& state) {
    TBenchCourse& c = Course();
    if (!c.ok) return state.SkipWithError("the generated course could not be made");
    for (auto _ : state) {
        c.data->User.InsertUser(499, "New pupil", true, 1500);
        // The untimed delete takes the file back to 1,000 records, so each timed insert copies the
        // same amount.
        state.PauseTiming();
        c.data->User.DeleteUser("New pupil");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NavigatorInsertPupil)->Unit(benchmark::kMillisecond);

void BM_NavigatorDeletePupil(benchmark::State& state) {
    TBenchCourse& c = Course();
    if (!c.ok) return state.SkipWithError("the generated course could not be made");
    for (auto _ : state) {
        // Puts in the pupil that the timed delete needs; without it the second pass would find
        // nobody of that name.
        state.PauseTiming();
        c.data->User.InsertUser(499, "New pupil", true, 1500);
        state.ResumeTiming();
        c.data->User.DeleteUser("New pupil");
    }
}
BENCHMARK(BM_NavigatorDeletePupil)->Unit(benchmark::kMillisecond);

void BM_NavigatorUsersFileCopy(benchmark::State& state) {
    TBenchCourse& c = Course();
    if (!c.ok) return state.SkipWithError("the generated course could not be made");
    const std::string copy = c.UsersFile() + ".copy";
    if (!vqtesting::ToolExists("/bin/cp")) return state.SkipWithError("cp is missing");
    // The time includes starting the cp process. Each pass writes to the same target beside the
    // users file, so the copies do not pile up.
    for (auto _ : state)
        if (vqtesting::RunTool({"/bin/cp", c.UsersFile(), copy}, "/dev/null") != 0)
            return state.SkipWithError("cp failed");
    // Decimal megabytes: 1,000 records of 20,206 bytes make about 20.2.
    state.counters["MB"] = static_cast<double>(QFile(QString::fromStdString(c.UsersFile())).size()) / 1e6;
}
BENCHMARK(BM_NavigatorUsersFileCopy)->Unit(benchmark::kMillisecond);

}  // namespace
