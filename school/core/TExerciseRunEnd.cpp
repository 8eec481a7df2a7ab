// What happens when an exercise ends: the list and the buttons are given
// back and the contents node is marked worked; in practice and in tests the
// score goes into the pupil's result slot (and into the slot of the same
// exercise in the course's list of a named course), the test performance,
// the totals, the history and the rating follow, the pupil's record is
// written, and the end is told. A record that cannot be written is told
// through one view call; the result stays in memory for the next save.
#include <algorithm>
#include <exception>

#include "school/core/LangText.h"
#include "school/core/Rating.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"
#include "school/core/TExerciseRun.h"
#include "school/core/TExerciseRunShared.h"

namespace vqschool {

using exerciserun::kPractice;
using exerciserun::MainText;

void TExerciseRun::FinishExercise() {
    view_.SetListEnabled(true);
    StopExercise();
    const bool scored = (Mode() == kPractice || TestRunning) && MaxPoints != 0;
    TResultSlot* slot = scored && User ? User->ResultSlot(SlotNumber) : nullptr;
    const bool wasFull = slot && slot->Points == static_cast<std::int16_t>(MaxPoints);
    if (slot) StoreResult(*slot);
    if (model_ && node_) {
        node_->StateIndex = TestRunning ? ciTestDone : ciPracticeDone;
        // The points picture over the worked mark only when points were
        // earned, as the pupil's marks show stored points.
        if (slot) node_->OverlayIndex = slot->Points != 0 ? ciPointsLost : ciNone;
        view_.NodeChanged(*model_, node_);
    }
    view_.SetButtonEnabled(RunButton::Play, true);
    view_.SetButtonEnabled(RunButton::NextMove, true);
    view_.SetButtonEnabled(RunButton::PrevMove, true);
    if (!scored) return;
    if (slot) view_.RepaintStatus(Points, Errors);
    if (User) {
        UpdatePupil(wasFull);
        view_.UpdateCaption(ExerciseName);
        SavePupil();
    }
    ShowEnd();
}

void TExerciseRun::StoreResult(TResultSlot& slot) {
    slot.Errors = static_cast<std::int16_t>(Errors);
    // A time of 0 reads as never worked: a run under a second counts one.
    slot.Time = static_cast<std::int16_t>(std::max(RunSeconds(), 1));
    slot.Points = static_cast<std::int16_t>(std::min<int>(Points, MaxPoints));
    if (Errors > 0 && slot.Points == static_cast<std::int16_t>(MaxPoints))
        slot.Points = static_cast<std::int16_t>(std::max(slot.Points - Errors, 0));
    Points = static_cast<std::uint16_t>(slot.Points);
    if (Courses)
        Courses->CopyResultByKey(cfg_.CurrentConfig.CurrentBase, *User, ExerciseName, slot.Points,
                                 slot.Errors, slot.Time);
}

void TExerciseRun::UpdatePupil(bool wasFull) {
    const int percent = ExercisePercent(Points, MaxPoints);
    if (TestRunning) {
        TestPerformanceSum += TestPerformance(ExerciseElo, percent);
        if (User->Rating == 0) User->Rating = static_cast<std::int16_t>(TestPerformanceSum);
        ++TestExerciseCount;
    }
    User->TotalPoints += Points;
    User->TotalMax += MaxPoints;
    User->AppendHistory(SlotNumber);
    User->Rating = RatingAfter(User->Rating, ExerciseElo, percent, wasFull || SolvedBefore);
}

void TExerciseRun::SavePupil() {
    try {
        User->Save();
    } catch (const std::exception& e) {
        view_.ReportSaveFailure(e.what());
    }
}

void TExerciseRun::ShowEnd() {
    if (!MarkersAtStart) view_.SetMarkersText("");
    MessageText = Points > 0 ? MainText(MainWindow::EndOfExercise)
                             : CommonTexts[Common::ExerciseHasNotBeenSolvedCorrectly];
    view_.ShowAnswer(MaxPoints == 0 || Points > 0);
    if (TestRunning && !view_.ButtonEnabled(RunButton::NextGame) &&
        !view_.ButtonEnabled(RunButton::PrevGame)) {
        MessageText = MainText(MainWindow::EndOfTest);
        view_.SetButtonCaption(RunButton::TestStop, MainText(MainWindow::TestResults));
    }
    view_.ShowMessage(MessageText);
}

}  // namespace vqschool
