// The program block of the trainer: the configuration unit's start-up
// (program path, arguments, desktop width, clock), whatever the program
// binds before its windows (the database client), the main window (its
// creation event runs now, before the course data exists), then the course
// data module, which reads all contents files. A course folder (the users
// file's) that another copy holds refuses the start with an exception that
// says so, before anything is opened or written. The message loop and the
// first activation follow outside. The one game browser is made after the
// course data and serves the main window's Browse hook; the statistics
// hub serves its ShowStatistics hook. The web export's contents writer lives
// from the configuration to the end, where it writes what was registered
// with it (a failure is shown as a course message). Course messages are
// course message boxes of kind 1 (error) with an OK button. Help (the tool
// bar's and every dialog's) answers with an information box: the help file
// needs a viewer this system does not have.
//
// Before the windows the engine side is set up: with VQ_ENGINE_DEBUG set,
// debug lines go to standard error; the engine manager is made on the
// program folder (writing a missing Engines.ini); an engine's system error
// is shown in a message dialog captioned "GetLastError" with the error
// icon, on the window thread; and the chess-server options are made. The
// end undoes them in reverse, after the windows.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "school/TMainFormHooks.h"
#include "school/TStatisticsForm.h"
#include "school/core/CourseLock.h"
#include "school/core/TCourseData.h"

namespace vqschool {

class TMainForm;
class TGameBrowser;

struct TProgramStart {
    std::string ProgramFile;
    std::vector<std::string> Arguments;
    int DesktopWidth = 0;  // the primary screen's when 0
    std::function<long long()> ClockMs;
    // Runs after the configuration, before the windows.
    std::function<void()> BeforeWindows;
    TMainFormHooks Hooks;
    TCourseBaseOpener Opener;
};

class TSchoolProgram {
public:
    explicit TSchoolProgram(TProgramStart start);
    TSchoolProgram(const TSchoolProgram&) = delete;
    TSchoolProgram& operator=(const TSchoolProgram&) = delete;
    // The window first, then the data module, then the configuration.
    ~TSchoolProgram();

    TMainForm& MainForm() { return *form_; }
    TCourseData& CourseData() { return *data_; }
    TGameBrowser& Browser() { return *browser_; }
    // The views the statistics hub opens besides the practice results.
    TStatisticsViews& StatisticsViews() { return statisticsViews_; }

private:
    // The windows the main window's hooks open.
    void HookWindows();
    void StartEngines();
    void EndEngines();

    // Held from the configuration to the very end: a second copy on the
    // same course is refused at start.
    std::unique_ptr<TCourseLock> courseLock_;
    bool debugSink_ = false;
    // Queued error dialogs die with it.
    std::unique_ptr<QObject> errorContext_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TCourseData> data_;
    std::unique_ptr<TGameBrowser> browser_;
    TStatisticsViews statisticsViews_;
};

// A course message box of kind 1 with an OK button.
void CourseErrorMessage(const std::string& text);
// The information box of a help request; context 0 is the help contents.
void ShowHelpUnavailable(int context);

}  // namespace vqschool
