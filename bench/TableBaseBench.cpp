// Tablebase probes and what the user waits for: probes per second through
// TTableBases::ProbePosition (probe arrays, table number, colour swap, index)
// beside direct probes of the Gaviota prober on the same positions in the
// same run; RankMoves and the tablebase engine's analysis (three best lines
// reported to the monitor) on the longest KQK and KRK wins.
#include <benchmark/benchmark.h>
#include <gtb-probe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "engines/TEGTBEngine.h"
#include "engines/TTableBases.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/ThreePieceFen.h"

namespace {

using namespace vqengines;

const std::string kFolder = "/usr/share/gaviotatb/gtb4/";

std::string Library() {
    return vqplatform::ProgramFolder() + "/libtb.so";
}

// One KQK or KRK placement with either colour stronger.
struct TPlacement {
    // Squares run 0..63; Type is tb_QUEEN or tb_ROOK, and FenOf writes anything but tb_QUEEN as a
    // rook.
    int StrongKing, Piece, WeakKing, Type;
    bool WhiteStrong, WhiteToMove;
};

std::string FenOf(const TPlacement& p) {
    return vqtesting::ThreePieceFen(p.StrongKing, p.Piece, p.WeakKing, p.Type == tb_QUEEN ? 'Q' : 'R',
                                    p.WhiteStrong, p.WhiteToMove);
}

struct TProbeSet {
    // Lines[i] and Direct[i] are the same position in two forms, one for the binder and one for
    // the bare prober, which is what makes the two rates comparable.
    std::vector<std::unique_ptr<vqchess::TLine>> Lines;
    struct TDirect {
        unsigned Stm;
        unsigned W[3], B[3];
        unsigned char WP[3], BP[3];
    };
    std::vector<TDirect> Direct;
};

// 4096 positions the tables answer, half with Black the stronger side.
const TProbeSet& Positions(TTableBases& tables) {
    // Filled once, with the tables of the first caller; later calls ignore their argument. The
    // loop ends only when 4096 positions have been answered, so callers check for tsOk before
    // calling.
    static TProbeSet set = [&] {
        TProbeSet s;
        std::mt19937 random(123);
        while (s.Lines.size() < 4096) {
            // Braced initialisers are evaluated from left to right, so the fixed seed yields the
            // same placements in each run.
            TPlacement p{static_cast<int>(random() % 64),
                         static_cast<int>(random() % 64),
                         static_cast<int>(random() % 64),
                         random() % 2 ? tb_QUEEN : tb_ROOK,
                         random() % 2 == 0,
                         random() % 2 == 0};
            // Two pieces can't share a square.
            if (p.StrongKing == p.Piece || p.StrongKing == p.WeakKing || p.Piece == p.WeakKing) continue;
            auto line = std::make_unique<vqchess::TLine>();
            if (line->SetFEN(FenOf(p)) == 0) continue;
            int score = 0;
            // Positions the binder can't answer are dropped, so both benchmarks time successful
            // probes rather than quick refusals.
            if (!tables.ProbePosition(*line, score)) continue;
            TProbeSet::TDirect d{};
            // The prober takes 0 for White to move and 1 for Black.
            d.Stm = p.WhiteToMove ? 0 : 1;
            const unsigned strong[] = {static_cast<unsigned>(p.StrongKing), static_cast<unsigned>(p.Piece),
                                       tb_NOSQUARE};
            const unsigned weak[] = {static_cast<unsigned>(p.WeakKing), tb_NOSQUARE, tb_NOSQUARE};
            const unsigned char strongPieces[] = {tb_KING, static_cast<unsigned char>(p.Type), tb_NOPIECE};
            const unsigned char weakPieces[] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
            for (int i = 0; i < 3; ++i) {
                // The prober wants its lists by colour, not by strength. With Black stronger, king
                // on 4, queen on 3 and the White king on 60, W becomes {60, none, none} and B {4,
                // 3, none}. Squares and piece types are swapped together so that their entries
                // still match.
                d.W[i] = p.WhiteStrong ? strong[i] : weak[i];
                d.B[i] = p.WhiteStrong ? weak[i] : strong[i];
                d.WP[i] = p.WhiteStrong ? strongPieces[i] : weakPieces[i];
                d.BP[i] = p.WhiteStrong ? weakPieces[i] : strongPieces[i];
            }
            s.Lines.push_back(std::move(line));
            s.Direct.push_back(d);
        }
        return s;
    }();
    return set;
}

void ThroughBinder(benchmark::State& state) {
    TTableBases tables(Library(), 4, kFolder);
    if (tables.State() != TTableBases::tsOk) {
        state.SkipWithError("tables not found");
        return;
    }
    const TProbeSet& set = Positions(tables);
    // A pass makes 4096 probes, so they are summed here and kIsRate later divides the sum by the
    // elapsed time.
    std::size_t probes = 0;
    for (auto _ : state) {
        for (const auto& line : set.Lines) {
            int score = 0;
            benchmark::DoNotOptimize(tables.ProbePosition(*line, score));
            benchmark::DoNotOptimize(score);
        }
        probes += set.Lines.size();
    }
    state.counters["probes/s"] = benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kIsRate);
}
BENCHMARK(ThroughBinder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void DirectGaviota(benchmark::State& state) {
    TTableBases tables(Library(), 4, kFolder);  // starts the prober
    if (tables.State() != TTableBases::tsOk) {
        state.SkipWithError("tables not found");
        return;
    }
    const TProbeSet& set = Positions(tables);
    std::size_t probes = 0;
    for (auto _ : state) {
        for (const TProbeSet::TDirect& d : set.Direct) {
            unsigned info = 0;
            unsigned plies = 0;
            // The result and the ply count are both handed to DoNotOptimize, as the binder's
            // result and score are, so neither loop can lose its work.
            benchmark::DoNotOptimize(
                tb_probe_hard(d.Stm, tb_NOSQUARE, tb_NOCASTLE, d.W, d.B, d.WP, d.BP, &info, &plies));
            benchmark::DoNotOptimize(plies);
        }
        probes += set.Direct.size();
    }
    state.counters["probes/s"] = benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kIsRate);
}
BENCHMARK(DirectGaviota)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The longest win of the table with White to move, found by a sweep.
std::string LongestWin(int type) {
    // Must live through the sweep, since the direct probes below need the prober it starts.
    TTableBases tables(Library(), 4, kFolder);
    std::string best;
    // Scores a win as 32000 minus its plies, so the longest win has the smallest score. A win in
    // 19 plies gives 31981 and replaces one in 17 plies with 31983. On a tie the first position
    // found stays.
    int fewest = 32000;
    for (int wk = 0; wk < 64; ++wk)
        for (int x = 0; x < 64; ++x)
            for (int bk = 0; bk < 64; ++bk) {
                if (wk == x || wk == bk || x == bk) continue;
                unsigned info = 0;
                unsigned plies = 0;
                const unsigned w[] = {static_cast<unsigned>(wk), static_cast<unsigned>(x), tb_NOSQUARE};
                const unsigned b[] = {static_cast<unsigned>(bk), tb_NOSQUARE};
                const unsigned char wp[] = {tb_KING, static_cast<unsigned char>(type), tb_NOPIECE};
                const unsigned char bp[] = {tb_KING, tb_NOPIECE};
                // Skips placements the prober doesn't answer as well as those that are not a win
                // for White. If none remains, best stays empty.
                if (!tb_probe_hard(0, tb_NOSQUARE, tb_NOCASTLE, w, b, wp, bp, &info, &plies) ||
                    info != tb_WMATE)
                    continue;
                if (32000 - static_cast<int>(plies) < fewest) {
                    fewest = 32000 - static_cast<int>(plies);
                    // Order of the fields: strong king, piece, weak king, type, then White
                    // stronger and White to move.
                    best = FenOf({wk, x, bk, type, true, true});
                }
            }
    return best;
}

const std::string& Worst(int type) {
    // The first call runs both sweeps, whichever type it asks for: 64 * 64 * 64 = 262,144
    // placements each, less those with a shared square. Later calls return the stored strings.
    static const std::string queen = LongestWin(tb_QUEEN);
    static const std::string rook = LongestWin(tb_ROOK);
    return type == tb_QUEEN ? queen : rook;
}

// The prober is process-wide: the worst positions are found before the
// objects that use it are made.
void RankMoves(benchmark::State& state, int type) {
    const std::string& fen = Worst(type);
    TTableBases tables(Library(), 4, kFolder);
    auto line = std::make_unique<vqchess::TLine>();
    if (tables.State() != TTableBases::tsOk || line->SetFEN(fen) == 0) {
        state.SkipWithError("tables not found");
        return;
    }
    std::vector<vqchess::TMoveCode> moves;
    std::vector<int> scores;
    for (auto _ : state) benchmark::DoNotOptimize(tables.RankMoves(*line, moves, scores));
    // Guards the front() below, which must not be called on an empty vector.
    if (scores.empty()) {
        state.SkipWithError("no ranked moves");
        return;
    }
    // A front score of 31981 is labelled 32000 - 31981 + 1 = 20 plies.
    state.SetLabel(fen + ", " + std::to_string(32000 - scores.front() + 1) + " plies");
}
BENCHMARK_CAPTURE(RankMoves, WorstKQK, int{tb_QUEEN})->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(RankMoves, WorstKRK, int{tb_ROOK})->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class TLineCounter : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        // The lock lets the engine report from another thread while the benchmark waits; lines_ is
        // touched only while it is held.
        std::lock_guard lock(mutex_);
        // Only reports with exactly this flag value count as lines; the rest wake the waiter,
        // which finds its condition unmet and sleeps on.
        if (info.Flags == 0x3D) ++lines_;
        changed_.notify_all();
    }
    void WaitFor(int n) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so lines that arrive ahead of the wait are not
        // missed.
        changed_.wait(lock, [&] { return lines_ >= n; });
        // Set to 0 rather than reduced by n: surplus lines already counted don't carry over into
        // the next wait.
        lines_ = 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int lines_ = 0;
};

// From posting cmAnalyze to the third line at the monitor (manual time).
void Analyze(benchmark::State& state, int type) {
    const std::string& fen = Worst(type);
    // Declared before the engine, which holds its address, and so destroyed after it.
    TLineCounter counter;
    auto engine = TEngine::Create<TEGTBEngine>(kFolder + "any", "tablebases", 16, Library());
    engine->AttachMonitor(&counter);
    // Posted ahead of the loop, so setting up the board is not part of the code between the two
    // clock readings.
    engine->PostSetBoard(fen);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        engine->PostCommand(cmAnalyze);
        counter.WaitFor(TEGTBEngine::kLinesToReport);
        // With UseManualTime the library uses this figure, so it has to be set in each pass.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    engine->DetachMonitor();
}
BENCHMARK_CAPTURE(Analyze, WorstKQK, int{tb_QUEEN})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(Analyze, WorstKRK, int{tb_ROOK})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

}  // namespace
