// TEngineGame: an exercise played against the engine on the run's board.
// The book answers first when it holds the position, otherwise the engine
// searches while the engine timer polls it once a second; the task of the
// exercise (mate or stalemate within N moves, keeping a positional
// advantage) decides when the run ends and what it scores. It takes over
// the run's engine exercises and the engine-game steps of the pupil's drag;
// the window forwards its engine timer, "Make move" button and close to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chess/CommonX.h"
#include "chess/TMoveCode.h"
#include "school/core/EngineGameLinks.h"
#include "school/core/ExerciseView.h"
#include "school/core/RunTimer.h"

namespace vqchess {
class TLine;
class TRules;
}  // namespace vqchess

namespace vqschool {

class TCourseCfg;
class TExerciseRun;

class TEngineGame {
public:
    // Hooks itself into the run; `engineTimer` is the window's engine timer
    // (one second), `runClock` the run's clock.
    TEngineGame(TExerciseRun& run, ExerciseView& view, RunTimer& engineTimer, RunTimer& runClock,
                TCourseCfg& cfg);
    TEngineGame(const TEngineGame&) = delete;
    TEngineGame& operator=(const TEngineGame&) = delete;
    ~TEngineGame();

    // The engine monitor and the book (not owned; none: no engine, no book).
    EngineGameEngine* Engine = nullptr;
    EngineGameBook* Book = nullptr;
    // The engine's name when there is no engine at all.
    std::string EngineName;
    // The window's part: the engine clock's label, the busy cursor, and a
    // course message box of kind 1.
    std::function<void(const std::string&)> ShowEngineTime = [](const std::string&) {};
    std::function<void(bool)> SetBusyCursor = [](bool) {};
    std::function<void(const std::string&)> ShowError = [](const std::string&) {};

    // The game's start (from the run's start of an engine exercise).
    void Start();
    // The engine-game steps of the pupil's drag: whether a drag may start,
    // and the legal move dropped on `to`.
    bool MayDrag();
    void Dropped(vqchess::TMoveCode move, vqchess::TPoint to, std::int16_t piece);

    void ComputerMove();
    void StopEngine();
    void TimerEngineTimeTimer();
    void btMakeMoveClick();
    bool Thinking() const { return engineTimer_.Enabled(); }

    // Engine replies since the last advantage check (0..4).
    std::int32_t EngineMoveCount = 0;
    std::int32_t EngineScore = 0;
    std::int32_t EngineHours = 0;
    std::int32_t EngineMinutes = 0;
    std::int32_t EngineSeconds = 0;

    // "h:mm:ss" of the engine clock.
    std::string EngineTimeText() const;

private:
    vqchess::TLine& Game() const;
    // The game cut after its current move, and the list rebuilt to it.
    void CutAfterCurrent();
    // The reply added to the game, animated and listed; false (nothing
    // changed) when it is no legal move of the game's position.
    bool AddReply(vqchess::TMoveCode move);
    // The wait for the engine ends: the idle call, the engine timer and the
    // run clock stopped, the list enabled, the normal cursor.
    void EndWait();
    // The engine cannot play: the wait ends, the pupil is told once.
    void EngineFailed();
    void ShowEndMessage(const std::string& text, bool answerButton);
    bool PupilToMove() const;
    // The last move of the game mated or stalemated.
    bool GameOver() const;

    TExerciseRun& run_;
    ExerciseView& view_;
    RunTimer& engineTimer_;
    RunTimer& runClock_;
    TCourseCfg& cfg_;
};

// The legal move of the position with the from- and to-squares (and the
// promotion piece) of `move`, as the position records it; the null move when
// it has none. The position's list of generated moves is used.
vqchess::TMoveCode LegalMoveOf(vqchess::TRules& position, vqchess::TMoveCode move);

}  // namespace vqschool
