// The program block.
#include "school/TSchoolProgram.h"

#include <QGuiApplication>
#include <QScreen>

#include "base/EInOutError.h"
#include "print/THtmlContents.h"
#include "school/TELOgraphForm.h"
#include "school/TGameBrowser.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/TTestResultForm.h"
#include "school/TUserStatForm.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "views/PiecePalettes.h"

namespace vqschool {

void CourseErrorMessage(const std::string& text) {
    ShowCourseMessage(nullptr, text, 1, 2);
}

TSchoolProgram::TSchoolProgram(TProgramStart start) {
    SetInterfaceTexts(false);
    vqviews::SelectPromotionCaption = PromotionTexts[Promotion::Select];
    TCourseStartup s;
    s.ProgramFile = start.ProgramFile;
    s.Arguments = start.Arguments;
    s.DesktopWidth = start.DesktopWidth;
    if (s.DesktopWidth == 0)
        if (const QScreen* screen = QGuiApplication::primaryScreen()) s.DesktopWidth = screen->size().width();
    s.ClockMs = start.ClockMs;
    CourseStartup(s);
    vqprint::CreateHtmlContents("English");
    if (start.BeforeWindows) start.BeforeWindows();
    form_ = std::make_unique<TMainForm>(std::move(start.Hooks));
    data_ = std::make_unique<TCourseData>(*CourseCfg, CourseErrorMessage, std::move(start.Opener));
    form_->CourseData = data_.get();
    browser_ = std::make_unique<TGameBrowser>(form_.get());
    SetGameBrowser(browser_.get());
    HookWindows();
}

void TSchoolProgram::HookWindows() {
    form_->Hooks.Browse = [this](TContents& tree, int course, bool notStudy) {
        TBaseCourse* base = data_->GetCourseBase(course);
        if (base == nullptr) return;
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
    form_->Hooks.ShowStatistics = [this] { ShowStatistics(form_.get(), statisticsViews_); };
}

TSchoolProgram::~TSchoolProgram() {
    // The browser is a child of the window.
    browser_.reset();
    form_.reset();
    data_.reset();
    try {
        vqprint::EndHtmlContents();
    } catch (const vqbase::EInOutError& e) {
        CourseErrorMessage(e.what());
    }
    CourseShutdown();
}

}  // namespace vqschool
