// TExerciseRun: one exercise on the trainer's board. It finds the exercise of
// a contents node in the current course, reads its tags and compiles its
// script, shows the solution (Study) or runs the script item by item on the
// script timer's ticks (Practice, typical positions, tests), judges the
// pupil's drops against the expected move and its variations, escalates the
// help after wrong moves, scores the exercise and at its end stores the
// pupil's result slot, rating and history and writes the pupil's record.
// The window (an ExerciseView) shows it all and calls the handlers below;
// the three timers are injected.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "chess/CommonX.h"
#include "school/core/ExerciseSource.h"
#include "school/core/ExerciseView.h"
#include "school/core/RunTimer.h"
#include "school/core/TCourseGame.h"
#include "school/core/TVisualGamer.h"

namespace vqschool {

class TCourseCfg;
class TCourseData;
class TCourseUser;
struct TResultSlot;
class TCourseGameMove;
class TCourseGameUserError;
class TContentsModel;
struct TContentsNode;
class TEngineGame;

// Levels of nested variations the runner walks.
inline constexpr int kMaxVariationDepth = 10;
// The stored time of a result and a test's clock: 16-bit seconds.
inline constexpr int kMaxRunSeconds = 32767;

class TExerciseRun {
public:
    // One level of the variation walk (1..kMaxVariationDepth).
    struct TVariationLevel {
        TCourseGameMove* LevelMove = nullptr;
        TComponentList* ReturnList = nullptr;
        std::int32_t ReturnIndex = -1;
        std::uint8_t VariationNumber = 0;  // 1-based; 0 when the level is free
    };

    TExerciseRun(ExerciseView& view, RunTimer& timerScript, RunTimer& timerTime, RunTimer& errorTimer,
                 TCourseCfg& cfg);
    TExerciseRun(const TExerciseRun&) = delete;
    TExerciseRun& operator=(const TExerciseRun&) = delete;
    ~TExerciseRun();

    // What the run works with besides the window (not owned). Source is the
    // current course's exercises; User the current pupil (none: nothing is
    // stored).
    ExerciseSource* Source = nullptr;
    TCourseUser* User = nullptr;
    // The course data of the program (not owned): in a named course the
    // result also goes to the slot of the same exercise in the course's
    // list. None: only the run's slot.
    const TCourseData* Courses = nullptr;
    // Takes over an exercise played against the engine; without it such an
    // exercise stays loaded and idle.
    std::function<void(TExerciseRun&)> EngineExercise;
    // The engine game that plays engine exercises (not owned): the drag's
    // engine-game steps and the engine's stop go to it.
    TEngineGame* Engine = nullptr;
    // A test runs (the mode byte then reads Practice).
    bool TestRunning = false;
    // The global exercise number of the loaded exercise (its result slot);
    // ContentsChange sets it from the node, 0 for none.
    int SlotNumber = 0;

    // Loading and start.
    void ContentsChange(TContentsModel& model, TContentsNode* node);
    // The exercise node of the last ContentsChange and its tree's model.
    TContentsNode* Node() const { return node_; }
    const TContentsModel* Model() const { return model_; }
    bool LoadExercise();
    void StartExercise();
    void ClearExercise();
    void ShowSolution();
    void TakeLastMarkers();
    void StopExercise();

    // Script runner and variation walk.
    void TimerScriptTimer();
    void ExecuteStep();
    void PlayExpectedMove();
    void ApplyMoveSideEffects();
    bool EndOfList(bool atEnd);
    void UpdateNotation(int mode);
    void WalkVariation(int n);
    void LeaveVariationPly();
    void PushVariationLevel();
    void PopVariationLevel(bool setAwaitPly, bool keepNotation);
    bool StartSubScript(TComponentList& list);
    void EndSubScript();
    void AskReturnToMainLine();
    void AskNextVariation();
    void AskContinueMainLine();
    void MessageBtnClick();

    // The pupil's moves, errors and scoring.
    void CellMouseDown(vqchess::TPoint cell, std::int16_t piece);
    void CellMouseUp(vqchess::TPoint cell);
    void CountErrors(int n);
    void ScoreMatchedMove();
    void ShowMistake(const std::string& message, const std::string& caption, int variation);
    void ShowErrorMessage(const std::string& message);
    void HideMessages();
    // The exercise ends (TExerciseRunEnd.cpp): result slot, totals,
    // history and rating, the pupil's record written before the end shows.
    void FinishExercise();
    void ErrorTimerTimer();
    void ToggleMarkers();
    // The run clock's tick (one second).
    void TimerTimeTimer();

    // The question panel's callbacks.
    void QuestionRight();
    void QuestionWrong();
    void QuestionDone();
    void QuestionContinue();

    // The exercise's game and the displayed game.
    TVisualGamer Gamer;
    // The compiled exercise; Name is the node text ("*" when none).
    TCourseGame Exercise{"*"};

    // Run state (widths as stored).
    std::string ExerciseName;
    std::int32_t RecordIndex = -1;
    std::uint16_t ExerciseElo = 0;
    std::uint16_t MaxPoints = 0;
    std::uint16_t MoveLimit = 30000;
    std::uint8_t MarkersAtStart = 0;
    std::uint8_t SetUpTask = 0;
    // Set by the window while it restarts the exercise in hand by itself
    // (after a test): a set-up task then waits for the pupil's click on the
    // message button ("Set up position") instead of opening its dialog, so
    // nothing the pupil did not ask for is judged.
    bool DeferSetUpTask = false;
    std::uint8_t EngineGame = 0;
    std::uint8_t AdvantageTask = 0;
    std::uint8_t MateTask = 0;
    std::int32_t AdvantageLow = 0;
    std::int32_t AdvantageHigh = 0;
    std::uint8_t PupilIsWhite = 1;
    std::uint8_t OwnPosition = 0;    // the pupil's own position (" 1111")
    std::uint8_t ComputerFirst = 0;  // the set-up dialog: the program moves first

    TComponentList* Components = nullptr;
    std::int32_t StepIndex = -1;
    TCourseGameMove* CurrentMove = nullptr;
    std::uint16_t MovePoints = 0;
    std::int32_t AwaitPly = 0;
    std::uint16_t Points = 0;
    std::uint16_t Errors = 0;
    std::uint16_t ErrorsAtMove = 0;
    std::uint16_t MoveErrors = 0;
    std::uint16_t Hours = 0;
    std::uint16_t Minutes = 0;
    std::uint16_t Seconds = 0;
    std::int16_t TestSeconds = 0;

    std::uint8_t Finished = 1;
    std::uint8_t InProgress = 0;
    std::uint8_t SolvedBefore = 0;
    std::uint8_t MarkersShown = 0;
    std::uint8_t MarkersHintGiven = 0;
    std::uint8_t SecondErrorStage = 0;
    std::uint8_t ThirdErrorStage = 0;
    std::uint8_t MoveMatched = 0;
    std::uint8_t Dragging = 0;
    std::uint8_t InSubScript = 0;

    std::string MarkersText;
    TCourseGameUserError* ErrorComponent = nullptr;

    // Variation walk.
    std::uint8_t VariationDepth = 0;
    std::array<TVariationLevel, kMaxVariationDepth + 1> Levels{};
    TCourseGameMove* TopMove = nullptr;
    std::uint8_t TopHasTaskVariations = 0;
    std::uint8_t ShownVariationHasTasks = 0;
    std::uint8_t SavedShownFlag = 0;
    std::uint8_t JustEnteredVariation = 0;
    std::uint8_t PendingFirstMove = 0;
    std::uint8_t LeftVariationPly = 0;
    std::uint8_t TaskVariationShown = 0;
    std::uint8_t RebuildAtReturn = 0;
    std::int32_t EntryBeforeTopMove = 0;
    std::int32_t LogIndex = 0;
    std::int32_t LogFirst = 0;
    std::int32_t LogCount = 0;

    // Sub-script save area.
    TComponentList* SavedComponents = nullptr;
    std::int32_t SavedStepIndex = -1;
    TCourseGameMove* SavedCurrentMove = nullptr;
    TCourseGameUserError* SavedErrorComponent = nullptr;

    // The pupil's drag and mistakes.
    vqchess::TPoint DragFrom;
    std::int16_t DragPiece = 0;
    std::int16_t CapturedPiece = 0;
    vqchess::TPoint DropTo;  // where the last matched variation move was put
    std::int32_t MistakeVariation = 0;
    std::uint8_t ErrorBlinkCount = 0;
    std::string MessageText;    // the message label's text
    std::string ButtonCaption;  // the message button's caption

    // Test accumulators (reset when a test starts).
    std::int32_t TestPerformanceSum = 0;
    std::int32_t TestExerciseCount = 0;

    // The question shown (not owned).
    TCourseGameQuestion* Question = nullptr;

    // The run clock as shown: h:mm:ss.
    std::string TimeText() const;
    // The mode byte of the current configuration.
    int Mode() const;

private:
    bool PracticeOrTest() const;
    void SetTimeFromSeconds(int seconds);
    int RunSeconds() const;
    void PutPiece(vqchess::TPoint cell, std::int16_t code) { view_.SetPiece(cell, code); }
    void TakeBackPupilMove();
    void EscalateErrors(bool variationMatched);
    void ClearMarkersUnlessAtStart();
    void ShowRating();
    // The steps of FinishExercise.
    void StoreResult(TResultSlot& slot);
    void UpdatePupil(bool wasFull);
    void SavePupil();
    void ShowEnd();
    void StepGameBack();
    void GameToAwaitPly();
    void RunSetUpTask();
    // True when an engine task text took the task label.
    bool ApplyTaskTags(const std::string& text);

    ExerciseView& view_;
    RunTimer& timerScript_;
    RunTimer& timerTime_;
    RunTimer& errorTimer_;
    TCourseCfg& cfg_;
    TContentsModel* model_ = nullptr;
    TContentsNode* node_ = nullptr;
};

}  // namespace vqschool
