// The program block.
#include "school/TSchoolProgram.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "base/EInOutError.h"
#include "engines/ChessServers.h"
#include "engines/EngineDebug.h"
#include "engines/TEngineManager.h"
#include "platform/TModalDialog.h"
#include "print/THtmlContents.h"
#include "print/TNewPrintOptions.h"
#include "school/TELOgraphForm.h"
#include "school/TGameBrowser.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/TOptionsPrint.h"
#include "school/TTestResultForm.h"
#include "school/TUserStatForm.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "views/CommonX2.h"
#include "views/PiecePalettes.h"

namespace vqschool {

// Starts and ends the trainer in a fixed order. The constructor loads the configuration, locks the
// course folder, sets up printing, engines and help, and then makes the main window, the course
// data and the browser. HookWindows ties these together with lambdas that hold this object, so the
// hooks must not be called after it is gone. Engine threads pass their errors to the window thread
// through its event queue. The destructor takes down the windows first, the engines after them and
// the configuration last.
void CourseErrorMessage(const std::string& text) {
    ShowCourseMessage(nullptr, text, 1, 2);
}

void ShowHelpUnavailable(int context) {
    std::string text = "Help is not available: this system has no viewer for the program's help file.";
    if (context > 0) text += "\n(Help topic " + std::to_string(context) + ")";
    ShowCourseMessage(QApplication::activeModalWidget(), text, 2, 2);
}

TSchoolProgram::TSchoolProgram(TProgramStart start) {
    SetInterfaceTexts(false);
    vqviews::SelectPromotionCaption = PromotionTexts[Promotion::Select];
    TCourseStartup s;
    s.ProgramFile = start.ProgramFile;
    s.Arguments = start.Arguments;
    s.DesktopWidth = start.DesktopWidth;
    // A width given by the caller wins; 0 asks for the primary screen's and stays 0 when there is
    // no screen.
    if (s.DesktopWidth == 0)
        if (const QScreen* screen = QGuiApplication::primaryScreen()) s.DesktopWidth = screen->size().width();
    s.ClockMs = start.ClockMs;
    CourseStartup(s);
    std::string refusal;
    // The lock needs the users file's folder, known only once CourseStartup has run. The
    // destructor does not run for a constructor that throws, so a refusal shuts the configuration
    // down here.
    courseLock_ = TCourseLock::Take(FolderOfFile(CourseCfg->UsersFile), refusal);
    if (!courseLock_) {
        CourseShutdown();
        throw ECourseBusy(refusal);
    }
    // A save killed before its rename left its new file: the old one holds.
    for (const std::string& file : {CourseCfg->UsersFile, IniFileName}) RemoveSaveLeftovers(file);
    if (vqprint::TNewPrintOptions* print = vqprint::PrintOptions())
        ApplyPrintPageSettings(CourseCfg->PrintPage, *print);
    vqprint::CreateHtmlContents("English");
    StartEngines();
    vqplatform::SetHelpHook(ShowHelpUnavailable);
    try {
        if (start.BeforeWindows) start.BeforeWindows();
        form_ = std::make_unique<TMainForm>(std::move(start.Hooks));
        data_ = std::make_unique<TCourseData>(*CourseCfg, CourseErrorMessage, std::move(start.Opener));
        // The window is made before the data exists, so it gets its pointer only now.
        form_->CourseData = data_.get();
        browser_ = std::make_unique<TGameBrowser>(form_.get());
        SetGameBrowser(browser_.get());
        HookWindows();
    } catch (...) {
        // Left to themselves, the members would go in reverse order of declaration, the data
        // before the window that points to it, so a failure resets them by hand in the
        // destructor's order.
        browser_.reset();
        form_.reset();
        data_.reset();
        EndEngines();
        vqplatform::SetHelpHook({});
        throw;
    }
}

namespace {

void ShowEngineError(const std::string& caption, const std::string& text) {
    auto form = vqviews::commonx2::CreateMessageDialogEx(QString::fromLocal8Bit(text), vqviews::mkError,
                                                         vqviews::Btn(vqviews::mbOK), false, false, {});
    form->setWindowTitle(QString::fromStdString(caption));
    form->ShowModal();
}

}  // namespace

void TSchoolProgram::StartEngines() {
    // Being set is enough: an empty value turns the debug lines on too.
    if (const char* debug = std::getenv("VQ_ENGINE_DEBUG"); debug != nullptr) {
        vqengines::SetDebugSink([](std::string_view line) {
            std::string text(line);
            text += '\n';
            // One write per line: lines of several threads do not mix.
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        });
        debugSink_ = true;
    }
    vqengines::StartEngineManager(ProgramFolder);
    errorContext_ = std::make_unique<QObject>();
    // Engine threads report here; the dialog is shown on the window thread,
    // which may itself be waiting for that engine, so the report never waits.
    vqengines::SetShowErrorHook(
        [context = errorContext_.get()](std::string_view caption, std::string_view text) {
            // The views may be gone when the queued call runs, so both texts are copied into
            // strings.
            QMetaObject::invokeMethod(
                context, [c = std::string(caption), t = std::string(text)] { ShowEngineError(c, t); },
                Qt::QueuedConnection);
        });
    vqengines::StartChessServerOptions();
}

// The windows, with their engines, have ended.
void TSchoolProgram::EndEngines() {
    vqengines::EndChessServerOptions();
    // The hook holds a bare pointer to errorContext_, so it is cleared before that object is
    // freed.
    vqengines::SetShowErrorHook({});
    errorContext_.reset();
    vqengines::EndEngineManager();
    if (debugSink_) vqengines::SetDebugSink({});
    debugSink_ = false;
}

void TSchoolProgram::HookWindows() {
    form_->Hooks.Browse = [this](TContents& tree, int course, bool notStudy) {
        TBaseCourse* base = data_->GetCourseBase(course);
        if (base == nullptr) return;
        // The source lives on the stack and is gone once Browse returns.
        TBaseCourseSource source(*base);
        browser_->Background = form_->theBoardGrid.BGType();
        browser_->Browse(tree, notStudy, &source);
    };
    statisticsViews_.TestResults = [this](TCourseUser& pupil) {
        ShowTestResults(form_.get(), *data_, pupil);
    };
    statisticsViews_.EloDynamics = [this](TCourseUser& pupil) {
        ShowRatingGraph(form_.get(), *data_, pupil);
    };
    statisticsViews_.UsersTable = [this] { ShowPupilsTable(form_.get(), *data_); };
    // The views go in by reference, so one replaced through StatisticsViews() is used the next
    // time the hub opens.
    form_->Hooks.ShowStatistics = [this] { ShowStatistics(form_.get(), statisticsViews_); };
    form_->Hooks.Help = [] { ShowHelpUnavailable(0); };
}

TSchoolProgram::~TSchoolProgram() {
    // The browser is a child of the window.
    browser_.reset();
    form_.reset();
    data_.reset();
    EndEngines();
    vqplatform::SetHelpHook({});
    // An exception leaving a destructor would end the program, so a failed write becomes a
    // message.
    try {
        vqprint::EndHtmlContents();
    } catch (const vqbase::EInOutError& e) {
        CourseErrorMessage(e.what());
    }
    // courseLock_ is freed after this body, so the folder stays held until the configuration is
    // shut down.
    CourseShutdown();
}

}  // namespace vqschool
