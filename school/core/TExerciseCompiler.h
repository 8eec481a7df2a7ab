// The exercise compiler: turns a game whose move annotations carry the
// exercise script into the flat list the runner walks. For each ply of a
// line: the script components that close in that ply's annotations, then one
// TCourseGameMove item for the ply's move, whose variations are compiled the
// same way into lists of their own.
//
// Annotation kinds: kind K (16 unless changed) holds per-move entries ("A"
// with an optional animation time, "B", "I", or points), kind K + 1 script
// lines, one a record; kind 2 move signs mark a variation's first move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/TAnt.h"
#include "school/core/TCourseGame.h"
#include "school/core/TCourseGameComponent.h"

namespace vqschool {

// What a compiled line tells the move it branches from.
struct TLineFlags {
    std::uint8_t HasTasks = 0;             // an "I" or points entry, at any depth
    std::uint8_t HasEqualAlternative = 0;  // a "B" entry on the line itself
    std::uint8_t Unmarked = 1;             // the first move carries no sign
    std::uint8_t MarkedGood = 0;           // the first move carries "!"
};

// Something in a line's script that compiles to nothing or not as meant:
// a script line outside a block, a block that never closes, an unknown
// keyword, a kind-K entry that is none of "A" [number], "B", "I" or a
// number. Ply is the line's ply whose records hold it.
struct TScriptProblem {
    int Ply = 0;
    std::string Text;
};

class TExerciseCompiler {
public:
    static constexpr int kDefaultKindBase = 16;

    // Kinds K and K + 1 must both be below 32; others are refused (false).
    bool SetKindBase(int k);
    int KindBase() const { return kindBase_; }
    // Where problems of the script go; none (the default) when null.
    void ReportProblemsTo(std::vector<TScriptProblem>* sink) { problems_ = sink; }

    // From the start of the game: its main line into `list` (old items freed).
    void CompileExercise(vqchess::TAnt& line, TComponentList& list) const;
    void CompileExercise(vqchess::TAnt& line, TCourseGame& game) const {
        CompileExercise(line, game.Script->Components);
    }

    // Plies firstPly..lastPly of the line the game's cursor is on.
    TLineFlags CompileLine(vqchess::TAnt& line, TComponentList& list, int firstPly, int lastPly) const;

private:
    struct TBlockCutter;
    struct TPlyEntries;

    void AddScriptLine(TBlockCutter& cutter, std::string text, TComponentList& list) const;
    void AddExerciseMove(vqchess::TAnt& line, const TPlyEntries& entries, TComponentList& list) const;
    void ReadPlyEntries(const vqchess::TAnt& line, int entry, TBlockCutter& cutter, TPlyEntries& entries,
                        TComponentList& list) const;

    void Report(int ply, std::string text) const;

    int kindBase_ = kDefaultKindBase;
    std::vector<TScriptProblem>* problems_ = nullptr;
};

}  // namespace vqschool
