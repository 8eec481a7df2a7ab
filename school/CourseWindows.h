// The main window's hooks that the course windows of this folder serve:
// the navigator, the test parameters, the test results after a test and
// the options dialog and the play window.
#pragma once

namespace vqschool {

class TMainForm;

void InstallCourseWindows(TMainForm& form);

}  // namespace vqschool
