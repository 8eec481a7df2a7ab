// The exercise game of the exercise benchmarks: 120 plies of random legal
// moves with 30 variations nested three deep and 60 script blocks.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "chess/TLine.h"

namespace vqbench {

using namespace vqchess;

inline constexpr std::uint8_t kEntry = 16;
inline constexpr std::uint8_t kScript = 17;

// The lines of script block n: one-line blocks of three kinds and a text.
inline std::vector<std::string> Block(int n) {
    switch (n % 4) {
        case 0:
            return {"{#DELAY 500 DELAY#}"};
        case 1:
            return {"{#MARKERS * #B e4 d5 MARKERS#}"};
        case 2:
            return {"{#QUESTION 10 3 + K Which piece wins? |Knight |!Bishop |Rook QUESTION#}"};
        default:
            return {"{#TEXT", "White threatens mate in two.", "Find the defence.", "TEXT#}"};
    }
}

struct TBuild {
    TLine& Game;
    std::mt19937 Random;
    int Blocks = 0;
};

// Adds n random legal moves to the current line with a block on every
// `blockEvery`-th move (a text block spans two moves) and entries now and then.
inline void AddMoves(TBuild& b, int n, int blockEvery) {
    std::vector<std::string> pending;
    for (int i = 0; i < n; ++i) {
        b.Game.GoToPly(b.Game.LastPly(), true);
        b.Game.GenerateMoves();
        if (b.Game.MoveCount() == 0) return;
        const int pick = static_cast<int>(b.Random() % static_cast<unsigned>(b.Game.MoveCount()));
        b.Game.AddMove(b.Game.Move(pick), true);
        const int entry = b.Game.CurrentIndex();
        if (i % blockEvery == 0) {
            const auto lines = Block(b.Blocks++);
            pending.insert(pending.end(), lines.begin(), lines.end());
        }
        // At most two lines a move, so a text block closes a move later.
        for (int k = 0; k < 2 && !pending.empty(); ++k) {
            b.Game.AppendText(entry, kScript, pending.front());
            pending.erase(pending.begin());
        }
        if (i % 3 == 0) b.Game.AppendText(entry, kEntry, "A");
        if (i % 10 == 7) b.Game.AppendText(entry, kEntry, "5");
    }
}

// A variation of six moves branching at ply p of the current line, with one
// nested below it until depth 3.
inline void AddVariation(TBuild& b, int p, int depth) {
    b.Game.GoToPly(p - 1, true);
    b.Game.BeginVariation();
    const int first = b.Game.FirstPly();
    AddMoves(b, 6, 6);
    if (depth < 3) AddVariation(b, first + 2, depth + 1);
    b.Game.EndVariation();
}

// 120 plies, 10 branch points of three nested variations each (30), 30
// blocks in the main line and one in each variation (60).
// The first seed whose random moves go on for 120 plies is taken.
inline void MakeExercise(TLine& game) {
    for (unsigned seed = 1;; ++seed) {
        game.Clear();
        TBuild b{game, std::mt19937(seed)};
        AddMoves(b, 120, 4);
        if (game.LastPly() < 120) continue;
        for (int k = 0; k < 10; ++k) AddVariation(b, 6 + 11 * k, 1);
        game.GoToStart();
        return;
    }
}

}  // namespace vqbench
