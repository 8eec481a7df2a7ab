// The course windows installed in the main window's hooks.
#include "school/CourseWindows.h"

#include "school/TMainForm.h"
#include "school/TNavigatorForm.h"
#include "school/TOptions.h"
#include "school/TPlayForm.h"
#include "school/TTestParamsForm.h"
#include "school/TTestResultForm.h"

namespace vqschool {

// Fills the main window's hooks with functions that open the course windows. They hold the form by
// reference and look up its data when called, so installation may come before a course is loaded,
// but the form must outlive the hooks.
void InstallCourseWindows(TMainForm& form) {
    InstallNavigator(form);
    form.Hooks.ShowTestParameters = [&form](TContents& testTree) {
        // Without course data or a user configuration no dialog opens and the caller gets false;
        // the pointers are dereferenced just below.
        if (form.CourseData == nullptr || form.UserCfg == nullptr) return false;
        return ShowTestParameters(&form, *form.CourseData, form.CourseUser1, *form.UserCfg, form.ContentsTree,
                                  *form.ContentsPractice, testTree);
    };
    form.Hooks.ShowTestResults = [&form] {
        if (form.CourseData != nullptr) ShowTestResults(&form, *form.CourseData, form.CourseUser1);
    };
    // Opened from the play window, the dialog hides the playing modules.
    form.Hooks.ShowOptions = [&form] {
        return ShowOptions(
            &form, CurrentPlayForm() != nullptr ? TOptionsOpener::PlayWindow : TOptionsOpener::MainWindow);
    };
    form.Hooks.PlayCurrentPosition = [&form](const std::string& name, vqchess::VVQGamer* game,
                                             bool inverted) {
        PlayCurrentPosition(&form, name, game, inverted);
    };
    form.Hooks.PlaySetUpPosition = [&form](const std::string& fen, bool engineFirst, bool inverted) {
        // The hook passes engineFirst before inverted, the function takes them the other way
        // round. Both are bool, so a mix-up would still compile.
        PlaySetUpPosition(&form, fen, inverted, engineFirst);
    };
}

}  // namespace vqschool
