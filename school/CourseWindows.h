// The main window's hooks that the course windows of this folder serve:
// the navigator, the test parameters and the test results after a test.
#pragma once

namespace vqschool {

class TMainForm;

void InstallCourseWindows(TMainForm& form);

}  // namespace vqschool
