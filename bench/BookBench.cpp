// Opening books: a book of the positions of 20,000 seeded random games to
// ply 20 built through the book handle (LocatePosition, AddMove, the
// statistics and a value per move, WriteRecord), as a version-4 and as a
// version-5 book of the same records; then every position of the games
// looked up in the book opened read-only through OpenBook, with a weighted
// move choice where it has moves. Times and lookups per second are counters.
// With VQ_BOOK_PGN set, the games are written there first in long algebraic
// form for bench/peers/book_bench.sh, which runs polyglot's make-book beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "arbor/BookChoice.h"
#include "arbor/BookDispatcher.h"
#include "arbor/TBookData.h"
#include "arbor/TBookData5.h"
#include "chess/TBoardBlock.h"
#include "chess/TGenerator.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGames = 20000;
constexpr int kPlies = 20;
constexpr uint32_t kKind = 0x8041;  // moves, statistics, values
constexpr int32_t kBudget = 64 << 20;

struct TPly {
    vqchess::TGenerator before;
    vqchess::TMoveCode move;
    int from, to;
};
struct TGame {
    std::vector<TPly> plies;
    int result;  // 0 White wins, 1 draw, 2 Black wins
};

std::string Square(int sq) {
    return {static_cast<char>('a' + (sq & 7)), static_cast<char>('1' + (sq >> 4))};
}

const std::vector<TGame>& Games() {
    static const std::vector<TGame> games = [] {
        std::mt19937 random(21);
        std::vector<TGame> list(kGames);
        for (TGame& game : list) {
            vqchess::TGenerator g;
            g.BoardBlock() = vqchess::InitialBoardBlock();
            for (int ply = 0; ply < kPlies; ++ply) {
                TPly p{g, {}, 0, 0};
                if (!vqtesting::PlayRandomMove(g, random, p.from, p.to)) break;
                int type = p.before.PieceAt(p.from) & 7;
                if (type == 7) type = vqchess::ptRook;
                if (type == vqchess::ptPawn && ((p.to >> 4) == 0 || (p.to >> 4) == 7))
                    type = vqchess::ptQueen;
                p.move = p.before.BuildMove(type, p.from, p.to);
                game.plies.push_back(p);
            }
            game.result = static_cast<int>(random() % 3);
        }
        if (const char* path = std::getenv("VQ_BOOK_PGN")) {
            static const char* const results[] = {"1-0", "1/2-1/2", "0-1"};
            std::ofstream out(path);
            int n = 0;
            for (const TGame& game : list) {
                out << "[Event \"Bench\"]\n[Round \"" << ++n << "\"]\n[Result \"" << results[game.result]
                    << "\"]\n\n";
                for (size_t i = 0; i < game.plies.size(); ++i) {
                    const TPly& p = game.plies[i];
                    if (i % 2 == 0) out << i / 2 + 1 << ". ";
                    out << Square(p.from) << Square(p.to);
                    if ((p.before.PieceAt(p.from) & 7) == vqchess::ptPawn &&
                        ((p.to >> 4) == 0 || (p.to >> 4) == 7))
                        out << 'q';
                    out << ' ';
                }
                out << results[game.result] << "\n\n";
            }
        }
        return list;
    }();
    return games;
}

// Every ply of every game into the book: the move and the game's result
// counted for the side to move, the move's value its score in percent.
void Fill(arbor::TChessData& book) {
    for (const TGame& game : Games()) {
        for (const TPly& p : game.plies) {
            vqchess::TGenerator g = p.before;
            if (book.LocatePosition(g) > 1) continue;
            const int32_t n = std::abs(book.AddMove(p.move));
            if (n == 0) continue;
            const bool white = g.SideToMove() == vqchess::White;
            const vqtrees::TResultTriple one =
                vqtrees::TripleOfResults(game.result == 1, game.result == 0, game.result == 2, !white);
            for (const int32_t k : {n, 0}) book.ChessRecord().AddStats(k, one);
            book.MarkChanged();
            // Drawn, won and lost by the side to move.
            const vqtrees::TResultTriple t = book.ChessRecord().GetStats(n);
            const int32_t games = t.first + t.second + t.third;
            const int32_t forMover = (200 * t.second + 100 * t.first + games) / (2 * games);
            book.SetMoveValue(n, white ? forMover : 100 - forMover);
            book.WriteRecord();
        }
    }
    book.UnloadRecord();
}

void BM_Book(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    Games();
    int64_t lookups = 0, chosen = 0;
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqbookbench");
        const std::string name = dir / "book";
        auto start = Clock::now();
        if (version == 4) {
            vqtrees::TByteTree tree(kBudget);
            tree.SetName(name);
            tree.SetTreeFlags(kKind);
            tree.SetRange(500000);
            arbor::TBookData book(tree, false);
            Fill(book);
            book.ResetPath();
            tree.Close();
        } else {
            auto* book =
                static_cast<arbor::TBookData5*>(arbor::BookHandler5().CreateTree(kBudget, name, 0, kKind));
            if (!book) {
                state.SkipWithError("cannot create the version-5 book");
                return;
            }
            Fill(*book);
            arbor::CloseBookTree5(book);
        }
        state.counters["build_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        arbor::TChessData* book = arbor::OpenBook(1000000, name, true);
        if (!book) {
            state.SkipWithError("cannot open the book");
            return;
        }
        state.counters["positions"] = book->GetElementCount();
        std::mt19937 random(5);
        start = Clock::now();
        for (const TGame& game : Games()) {
            for (const TPly& p : game.plies) {
                vqchess::TGenerator g = p.before;
                ++lookups;
                if (book->SeekPosition(g) && book->GetMoveCount() > 0) {
                    const vqchess::TMoveCode m = arbor::ChooseWeightedBookMove(
                        *book, 88, [&] { return static_cast<int32_t>(random() % 100); });
                    chosen += vqchess::SameMove(m, vqchess::NullMove) ? 0 : 1;
                }
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["lookup_s"] = seconds;
        state.counters["lookups_per_s"] = static_cast<double>(lookups) / seconds;
        state.counters["chosen"] = static_cast<double>(chosen);
        arbor::CloseBook(book);
    }
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_Book)->ArgName("version")->Arg(4)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
