// The play window offscreen on a 300-ply game: the pupil's drop at ply 300
// (the move matched, the list's tail rebuilt and selected) beside a full
// rebuild of the list, and saving the game as PGN (text and file).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <random>
#include <vector>

#include "BenchDemoCourse.h"
#include "chess/TRules.h"
#include "chess/VVQGamer.h"
#include "platform/TResourceStore.h"
#include "school/TPlayForm.h"
#include "school/core/PlayedGamePgn.h"
#include "testing/RandomMoves.h"
#include "views/VisualGamerBoard.h"

namespace {

using namespace vqschool;

constexpr int kPlies = 300;

// A random game of exactly kPlies plies from the first seed that reaches it.
std::vector<vqchess::TMoveCode> RandomGame() {
    for (unsigned seed = 1;; ++seed) {
        std::mt19937 random(seed);
        vqchess::TRules position;
        position.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        std::vector<vqchess::TMoveCode> moves;
        vqtesting::TPlayedMove m;
        while (static_cast<int>(moves.size()) < kPlies) {
            const vqchess::TRules before = position;
            if (!vqtesting::PlayRandomMove(position, random, m)) break;
            moves.push_back(before.BuildMove(m.piece, m.from, m.to));
        }
        if (static_cast<int>(moves.size()) == kPlies) return moves;
    }
}

// The window in self analysis with the first `plies` moves of the game.
std::unique_ptr<TPlayForm> FormWithGame(const std::vector<vqchess::TMoveCode>& moves, int plies) {
    vqbench::Application();
    vqplatform::Resources().SetFolder(vqplatform::ProgramFolder() + "/art");
    auto form = std::make_unique<TPlayForm>(nullptr);
    vqchess::TLine line;
    line.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    form->StartWithLine(line, false);
    form->cbSelfAnalysis->setChecked(true);
    // Shown, so that the list lays its text out.
    form->show();
    QApplication::processEvents();
    vqchess::VVQGamer& game = *form->Game();
    for (int i = 0; i < plies; ++i) game.AddMove(moves[static_cast<std::size_t>(i)], true);
    form->theChessList.Rebuild(TPlayForm::kListDepth, game.CurrentIndex());
    vqviews::LineToBoard(game, form->theBoardGrid);
    return form;
}

vqchess::TPoint PointOf(int square) {
    return vqchess::TPoint{square & 7, square >> 4};
}

void BM_PlayDropAtPly300(benchmark::State& state) {
    const std::vector<vqchess::TMoveCode> moves = RandomGame();
    auto form = FormWithGame(moves, kPlies - 1);
    vqchess::VVQGamer& game = *form->Game();
    const vqchess::TMoveCode last = moves.back();
    const vqchess::TPoint from = PointOf(vqchess::MoveFromSquare(last));
    const vqchess::TPoint to = PointOf(vqchess::MoveToSquare(last));
    for (auto _ : state) {
        form->theBoardGridCellMouseDown(vqplatform::TMouseButton::mbLeft, from,
                                        form->theBoardGrid.GetPiece(from.X, from.Y));
        form->theBoardGridCellMouseUp(vqplatform::TMouseButton::mbLeft, to);
        state.PauseTiming();
        if (game.LastPly() != kPlies) state.SkipWithError("the drop made no move");
        // Rows laid out again by the tail rebuild; -1 after a full rebuild.
        state.counters["tail_rows"] = form->theChessList.LastPartialRows();
        game.GoToPly(kPlies, true);
        game.DeleteMovesFromCurrent();
        form->theChessList.Rebuild(TPlayForm::kListDepth, game.CurrentIndex());
        vqviews::LineToBoard(game, form->theBoardGrid);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayDropAtPly300)->Unit(benchmark::kMillisecond);

void BM_PlayListFullRebuild300(benchmark::State& state) {
    auto form = FormWithGame(RandomGame(), kPlies);
    vqchess::VVQGamer& game = *form->Game();
    for (auto _ : state) form->theChessList.Rebuild(TPlayForm::kListDepth, game.CurrentIndex());
}
BENCHMARK(BM_PlayListFullRebuild300)->Unit(benchmark::kMillisecond);

void BM_PlaySavePgn300(benchmark::State& state) {
    const std::vector<vqchess::TMoveCode> moves = RandomGame();
    vqchess::VVQGamer game;
    for (const vqchess::TMoveCode& m : moves) game.AddMove(m, true);
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/games.pgn";
    const TPlayedGameInfo info{"Pupil", "", true, false, "2026.12.16"};
    for (auto _ : state) {
        AppendPgnGame(path, PlayedGamePgn(game, info));
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaySavePgn300)->Unit(benchmark::kMillisecond);

}  // namespace
