// What an exercise played against the engine needs of the engine and of the
// opening book: the engine's time-control record and the few calls the game
// makes (the engine monitor serves them in the program, tests script them),
// the book's position lookup and weighted move choice, and the time controls
// the game sends for each level and for advantage tasks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/TMoveCode.h"

namespace vqchess {
class TLine;
}

namespace vqschool {

// One time-control record as the engine takes it: mode 0 periods, 1 minutes
// per 60 moves, 2 a fixed search depth held in Seconds; the first period's
// seconds and moves.
struct TEngineTimeControl {
    std::uint8_t Mode = 0;
    std::int32_t Count = 1;  // periods
    std::uint8_t Flags[2] = {0, 0};
    std::int32_t Seconds = 0;
    std::int32_t Moves = 0;

    bool operator==(const TEngineTimeControl& other) const {
        return Mode == other.Mode && Count == other.Count && Flags[0] == other.Flags[0] &&
               Flags[1] == other.Flags[1] && Seconds == other.Seconds && Moves == other.Moves;
    }
};

// The engine as the game uses it.
class EngineGameEngine {
public:
    virtual ~EngineGameEngine() = default;
    virtual void SetTimeControl(const TEngineTimeControl& record) = 0;
    // A search from the position of the FEN text, which ends `game` (its
    // start and moves, for engines that cannot be given every position);
    // searching until a move comes.
    virtual void StartSearch(const std::string& fen, const vqchess::TLine& game) = 0;
    // The idle call: made when the game stops waiting for the engine.
    virtual void Idle() = 0;
    virtual bool Searching() const = 0;
    // The last move and score (from the engine's side) it reported.
    virtual vqchess::TMoveCode BestMove() const = 0;
    virtual std::int32_t Score() const = 0;
    // The engine did not start, or its program has ended.
    virtual bool Failed() const = 0;
    // The name the pupil is told when it fails.
    virtual std::string Name() const = 0;
    // What failed, in the engine's words, once it has failed (empty when it
    // said nothing: the pupil is then told it cannot start).
    virtual std::string FailureText() const { return {}; }
};

// The opening book as the game uses it.
class EngineGameBook {
public:
    virtual ~EngineGameBook() = default;
    // Finds the position of the FEN text: the number of its book moves, 0
    // when the book does not hold it.
    virtual int LookUp(const std::string& fen) = 0;
    // A move of the position found last, drawn by weight under the style;
    // the null move when none can be drawn.
    virtual vqchess::TMoveCode ChooseWeightedBookMove(std::int32_t style) = 0;
};

// The records sent before each engine reply, in order: for an advantage task
// by the replies since the last check (0..4), otherwise by the level 0..15.
std::vector<TEngineTimeControl> EngineTimeControls(int level, bool advantageTask, int engineMoveCount);

}  // namespace vqschool
