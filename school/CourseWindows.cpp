// The course windows installed in the main window's hooks.
#include "school/CourseWindows.h"

#include "school/TMainForm.h"
#include "school/TNavigatorForm.h"
#include "school/TOptions.h"
#include "school/TTestParamsForm.h"
#include "school/TTestResultForm.h"

namespace vqschool {

void InstallCourseWindows(TMainForm& form) {
    InstallNavigator(form);
    form.Hooks.ShowTestParameters = [&form](TContents& testTree) {
        if (form.CourseData == nullptr || form.UserCfg == nullptr) return false;
        return ShowTestParameters(&form, *form.CourseData, form.CourseUser1, *form.UserCfg, form.ContentsTree,
                                  *form.ContentsPractice, testTree);
    };
    form.Hooks.ShowTestResults = [&form] {
        if (form.CourseData != nullptr) ShowTestResults(&form, *form.CourseData, form.CourseUser1);
    };
    form.Hooks.ShowOptions = [&form] { return ShowOptions(&form); };
}

}  // namespace vqschool
