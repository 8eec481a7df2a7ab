// The clipboard of lines: storing a 300-ply annotated line from its start
// and pasting it back, beside saving the line to a game block and loading
// it; and finding the slot of a name that all 16 entries share.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "chess/TLine.h"
#include "views/TVqClpbrd.h"

namespace {

using namespace vqviews;

constexpr int kPlies = 300;

// The first seeded random game that lasts 300 plies, a comment on every
// third move.
void FillLine(vqchess::TLine& g) {
    for (unsigned seed = 300;; ++seed) {
        std::mt19937 random(seed);
        g.Clear();
        int ply = 0;
        for (; ply < kPlies; ++ply) {
            g.GenerateMoves();
            if (g.MoveCount() == 0) break;
            g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
        }
        if (ply == kPlies) break;
    }
    g.GoToStart();
    for (int p = 1; p <= kPlies; p += 3)
        g.AppendText(g.PlyEntryIndex(p), vqchess::kKindComment, "a comment of a few words here");
    g.GoToStart();
}

void BM_StoreLineThenPasteLine(benchmark::State& state) {
    vqchess::TLine line;
    FillLine(line);
    TVqClpbrd clip;
    clip.Ask = [](const std::string&) { return 6; };
    vqchess::TLine pasted;
    for (auto _ : state) {
        if (!clip.StoreLine(line, 1000, false, "") || !clip.PasteLine(pasted, "", false)) {
            state.SkipWithError("store or paste failed");
            break;
        }
    }
    if (pasted.LastPly() != kPlies) state.SkipWithError("the pasted line lost moves");
}
BENCHMARK(BM_StoreLineThenPasteLine)->Unit(benchmark::kMicrosecond);

void BM_SaveLoadBlockPeer(benchmark::State& state) {
    vqchess::TLine line;
    FillLine(line);
    vqchess::TLine loaded;
    for (auto _ : state) {
        if (!loaded.LoadFromBlock(line.SaveToBlock(), 1)) {
            state.SkipWithError("load failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveLoadBlockPeer)->Unit(benchmark::kMicrosecond);

void BM_FindSlotOfSixteen(benchmark::State& state) {
    // Sixteen entries of one name, each from another start; the line looked
    // for starts like none of them, so every entry is compared.
    TVqClpbrd clip;
    clip.Ask = [](const std::string&) { return 6; };
    vqchess::TLine line;
    FillLine(line);
    for (int i = 0; i < TVqClpbrd::kSlotCount; ++i) {
        line.GoToPly(i + 1, true);
        clip.StoreLine(line, 10, false, "same name");
    }
    line.GoToStart();
    for (auto _ : state) {
        const TVqClpbrd::TSlotChoice choice = clip.FindSlot(line, "same name", true);
        benchmark::DoNotOptimize(choice);
    }
    if (clip.Count() != TVqClpbrd::kSlotCount) state.SkipWithError("not sixteen entries");
}
BENCHMARK(BM_FindSlotOfSixteen)->Unit(benchmark::kNanosecond);

}  // namespace
