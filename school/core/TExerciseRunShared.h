// What the parts of the exercise run share: loading (TExerciseRun.cpp), the
// script runner (TExerciseRunScript.cpp) and the judge of the pupil's moves
// (TExerciseRunJudge.cpp) read the same mode codes and window texts, and the
// run clears the view it lent for promotion questions when it goes.
#pragma once

#include <string>

#include "school/core/ExerciseView.h"
#include "school/core/LangText.h"

namespace vqschool::exerciserun {

inline constexpr int kStudy = 2;
inline constexpr int kPractice = 3;

inline const std::string& MainText(MainWindow::Row row) {
    return MainWindowTexts[row];
}

// The view that answers the chess model's promotion question while a drop is
// matched; nil between drops.
extern ExerciseDialogsView* gPromotionView;

}  // namespace vqschool::exerciserun
