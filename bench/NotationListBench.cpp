// The notation list over a 300-ply game with 60 variations (20 branch points,
// each nesting three deep) and 100 comments at 600 pixels: the full build,
// the append of one move (RebuildTail), the refresh after a sign in
// mid-game, a new variation inserted (InsertMoveText) and a move appended to
// a variation (RebuildVariation) from outside; beside them, the game's PGN
// text (TNota::WriteGameText).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "chess/TextStyles.h"
#include "platform/TApplication.h"
#include "views/StyledTextRenderer.h"
#include "views/TChessList.h"

namespace {

using namespace vqviews;
using vqchess::VVQGamer;

// Times full and partial rebuilds of the notation list on one fixed random game. Each benchmark
// first calls Application, which chooses the offscreen platform unless one is set and builds the
// style metrics once per process, and then makes its own TListFixture. The partial benchmarks
// prepare the game with the clock paused, time a single list call and then test LastPartialRows,
// where a negative value is taken as a full rebuild and ends the run with an error. Those that add
// moves delete them again and rebuild untimed, so each pass starts from the same game.
void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    static bool built = false;
    if (!built) {
        BuildStyleMetrics();
        built = true;
    }
}

// Takes the remainder of a random number by the move count: with 20 moves, a draw of 47 picks move
// 7. GenerateMoves must come first, as it fills the list that is read here. When there is no move
// the function returns false before the remainder is taken, which would otherwise divide by zero.
bool AddRandomMove(VVQGamer& g, std::mt19937& random) {
    g.GenerateMoves();
    if (g.MoveCount() == 0) return false;
    g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
    return true;
}

// Fills the list's game; the same game every time.
void FillGame(VVQGamer& g) {
    // The first seed whose random game lasts 300 plies.
    for (unsigned seed = 300;; ++seed) {
        // A game that ends before ply 300 is thrown away and the next seed starts over on a
        // cleared game. The output of mt19937 is fixed by the C++ standard, so the search stops at
        // the same seed in each run.
        std::mt19937 random(seed);
        g.Clear();
        int ply = 0;
        while (ply < 300 && AddRandomMove(g, random)) ++ply;
        if (ply == 300) break;
    }
    // A generator of its own, so the variations do not depend on how many numbers the search above
    // has used.
    std::mt19937 random(1);
    for (int point = 0; point < 20; ++point) {
        g.GoToStart();
        // The branch points are plies 8, 22, 36 and so on up to 8 + 19 * 14 = 274, all inside the
        // 300-ply main line.
        g.GoToPly(8 + point * 14, true);
        for (int depth = 0; depth < 3; ++depth) {
            // The variation stays open from one pass to the next, so the following one begins
            // inside it. The three EndVariation calls below then close them from the innermost
            // outwards.
            g.BeginVariationAtPreviousPly();
            AddRandomMove(g, random);
            AddRandomMove(g, random);
        }
        for (int depth = 0; depth < 3; ++depth) g.EndVariation();
    }
    g.GoToStart();
    // The comments go to plies 1, 4, 7 up to 1 + 99 * 3 = 298. The entry index is looked up anew
    // for each, so no index from before an inserted text is used.
    for (int n = 0; n < 100; ++n)
        g.AppendText(g.PlyEntryIndex(1 + n * 3), vqchess::kKindComment, "a comment of a few words here");
    g.GoToStart();
}

// Fills the game directly through the holder, which does not go through the list, so the closing
// Rebuild is needed before a partial update can be measured. The bounds are set earlier because
// the layout is meant for 600 pixels.
struct TListFixture {
    TChessList list;
    TListFixture() {
        list.SetBounds(0, 0, 600, 400);
        list.Attach(false, std::make_unique<EstimationGamer>(), nullptr);
        list.Holder()->NewOwnGame();
        FillGame(*list.Holder()->Game());
        list.Rebuild(10, 1);
    }
};

void BM_ChessListRebuild(benchmark::State& state) {
    Application();
    TListFixture f;
    for (auto _ : state) f.list.Rebuild(10, 1);
    state.counters["nodes"] = f.list.Nodes().Count();
    state.counters["rows"] = f.list.RowCount();
    state.counters["plies"] = f.list.Holder()->Game()->LastPly();
    state.counters["entries"] = f.list.Holder()->Game()->LastIndex();
}
BENCHMARK(BM_ChessListRebuild)->Unit(benchmark::kMillisecond);

void BM_ChessListRebuildTail(benchmark::State& state) {
    Application();
    TListFixture f;
    VVQGamer& g = *f.list.Holder()->Game();
    std::mt19937 random(1);
    for (auto _ : state) {
        state.PauseTiming();
        g.GoToStart();
        g.GoToPly(g.LastPly(), true);
        // The generator runs on from pass to pass, so the appended move can differ. If there is no
        // move, nothing is timed and nothing has to be undone.
        const bool added = AddRandomMove(g, random);
        state.ResumeTiming();
        if (added) f.list.RebuildTail();
        state.PauseTiming();
        if (added && f.list.LastPartialRows() < 0) {
            // SkipWithError only marks the run as failed, so the loop has to be left explicitly.
            state.SkipWithError("RebuildTail rebuilt everything");
            break;
        }
        if (added) {
            g.GoToStart();
            g.GoToPly(g.LastPly(), false);
            // Removes the appended move, which takes the game from 301 plies back to 300. The
            // Rebuild then brings the list in line, so the next RebuildTail again has one new move
            // to add.
            g.DeleteMovesFromCurrent();
            f.list.Rebuild(10, 1);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChessListRebuildTail)->Unit(benchmark::kMicrosecond);

void BM_ChessListRefreshSign(benchmark::State& state) {
    Application();
    TListFixture f;
    VVQGamer& g = *f.list.Holder()->Game();
    g.GoToStart();
    const int entry = g.PlyEntryIndex(150);
    // SignKeyPress is given only the character, so the entry it applies to must be selected
    // beforehand.
    f.list.SelectAddress(entry);
    for (auto _ : state) {
        state.PauseTiming();
        // Clears the entry's texts of kind 2 before each key press, so the passes start alike.
        g.DeleteTextsOfKind(entry, 2);
        state.ResumeTiming();
        f.list.SignKeyPress('!');
        if (f.list.LastPartialRows() < 0) {
            state.SkipWithError("the sign rebuilt everything");
            break;
        }
    }
}
BENCHMARK(BM_ChessListRefreshSign)->Unit(benchmark::kMicrosecond);

// A new variation begun at the move before the last, as the game walker
// begins one: InsertMoveText with the deletion log's entry and count.
void BM_ChessListInsertVariation(benchmark::State& state) {
    Application();
    TListFixture f;
    VVQGamer& g = *f.list.Holder()->Game();
    std::mt19937 random(1);
    g.GoToStart();
    const int before = g.PlyEntryIndex(g.LastPly() - 1);
    for (auto _ : state) {
        state.PauseTiming();
        f.list.SelectAddress(before);
        // The log is opened before the variation begins and closed after its move, so it covers
        // both. EndDeletionLog returns the first entry and the count through its two arguments.
        g.BeginDeletionLog();
        g.BeginVariation();
        AddRandomMove(g, random);
        int first = -1, total = 0;
        g.EndDeletionLog(first, total);
        state.ResumeTiming();
        // Mind the order: the count comes before the first entry here, while RebuildVariation
        // takes the first entry before the count.
        f.list.InsertMoveText(true, false, total, first);
        state.PauseTiming();
        if (f.list.LastPartialRows() < 0) {
            state.SkipWithError("InsertMoveText rebuilt everything");
            break;
        }
        g.DeleteMovesFromCurrent();
        f.list.Rebuild(10, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChessListInsertVariation)->Unit(benchmark::kMicrosecond);

// A move appended to a top-level variation in mid-game: RebuildVariation
// with the deletion log's entry and count.
void BM_ChessListRebuildVariation(benchmark::State& state) {
    Application();
    TListFixture f;
    VVQGamer& g = *f.list.Holder()->Game();
    std::mt19937 random(1);
    g.GoToStart();
    // Ply 148 is the branch point that FillGame made with point = 10.
    g.GoToPly(8 + 10 * 14, false);
    g.EnterVariation(1);
    g.GoToPly(g.LastPly(), true);
    // Remains usable in later passes because the move appended after this entry is deleted at the
    // end of each one.
    const int last = g.CurrentIndex();
    for (auto _ : state) {
        state.PauseTiming();
        f.list.SelectAddress(last);
        g.BeginDeletionLog();
        AddRandomMove(g, random);
        int first = -1, total = 0;
        g.EndDeletionLog(first, total);
        state.ResumeTiming();
        f.list.RebuildVariation(false, first, total);
        state.PauseTiming();
        if (f.list.LastPartialRows() < 0) {
            state.SkipWithError("RebuildVariation rebuilt everything");
            break;
        }
        g.DeleteMovesFromCurrent();
        f.list.Rebuild(10, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChessListRebuildVariation)->Unit(benchmark::kMicrosecond);

void BM_WriteGameTextPeer(benchmark::State& state) {
    Application();
    TListFixture f;
    VVQGamer& g = *f.list.Holder()->Game();
    std::size_t bytes = 0;
    // The list only supplies the game here and is not touched in the loop. Each pass builds the
    // whole text and keeps just its size.
    for (auto _ : state) bytes = g.WriteGameText().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteGameTextPeer)->Unit(benchmark::kMillisecond);

}  // namespace
