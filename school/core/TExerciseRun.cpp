// The exercise run: its first form, every step still to come.
#include "school/core/TExerciseRun.h"

#include "school/core/CourseGameComponents.h"
#include "school/core/TCourseGameMove.h"

namespace vqschool {

TExerciseRun::TExerciseRun(ExerciseView& view, RunTimer& timerScript, RunTimer& timerTime,
                           RunTimer& errorTimer, TCourseCfg& cfg)
    : view_(view), timerScript_(timerScript), timerTime_(timerTime), errorTimer_(errorTimer), cfg_(cfg) {}

TExerciseRun::~TExerciseRun() = default;

void TExerciseRun::ContentsChange([[maybe_unused]] TContentsModel& model,
                                  [[maybe_unused]] TContentsNode* node) {}
bool TExerciseRun::LoadExercise() {
    return false;
}
void TExerciseRun::StartExercise() {}
void TExerciseRun::ClearExercise() {}
void TExerciseRun::ShowSolution() {}
void TExerciseRun::TakeLastMarkers() {}
void TExerciseRun::StopExercise() {}
void TExerciseRun::TimerScriptTimer() {}
void TExerciseRun::ExecuteStep() {}
void TExerciseRun::PlayExpectedMove() {}
void TExerciseRun::ApplyMoveSideEffects() {}
bool TExerciseRun::EndOfList([[maybe_unused]] bool atEnd) {
    return false;
}
void TExerciseRun::UpdateNotation([[maybe_unused]] int mode) {}
void TExerciseRun::WalkVariation([[maybe_unused]] int n) {}
void TExerciseRun::LeaveVariationPly() {}
void TExerciseRun::PushVariationLevel() {}
void TExerciseRun::PopVariationLevel([[maybe_unused]] bool setAwaitPly, [[maybe_unused]] bool keepNotation) {}
bool TExerciseRun::StartSubScript([[maybe_unused]] TComponentList& list) {
    return false;
}
void TExerciseRun::EndSubScript() {}
void TExerciseRun::AskReturnToMainLine() {}
void TExerciseRun::AskNextVariation() {}
void TExerciseRun::AskContinueMainLine() {}
void TExerciseRun::MessageBtnClick() {}
void TExerciseRun::CellMouseDown([[maybe_unused]] vqchess::TPoint cell, [[maybe_unused]] std::int16_t piece) {
}
void TExerciseRun::CellMouseUp([[maybe_unused]] vqchess::TPoint cell) {}
void TExerciseRun::CountErrors([[maybe_unused]] int n) {}
void TExerciseRun::ScoreMatchedMove() {}
void TExerciseRun::ShowMistake([[maybe_unused]] const std::string& message,
                               [[maybe_unused]] const std::string& caption, [[maybe_unused]] int variation) {}
void TExerciseRun::ShowErrorMessage([[maybe_unused]] const std::string& message) {}
void TExerciseRun::HideMessages() {}
void TExerciseRun::FinishExercise() {}
void TExerciseRun::ErrorTimerTimer() {}
void TExerciseRun::ToggleMarkers() {}
void TExerciseRun::TimerTimeTimer() {}
void TExerciseRun::QuestionRight() {}
void TExerciseRun::QuestionWrong() {}
void TExerciseRun::QuestionDone() {}
void TExerciseRun::QuestionContinue() {}
std::string TExerciseRun::TimeText() const {
    return {};
}
int TExerciseRun::Mode() const {
    return 0;
}

}  // namespace vqschool
