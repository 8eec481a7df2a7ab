// Searching and importing bases: 100,000 seeded random games (every tenth
// opening 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6) as a PGN file, appended into a new
// native base with player and event libraries (the import), and searched as
// the native and as the PGN base for an exact position (after 3...a6, either
// side to move), a pattern (the first rank: a rook on f1, the king on g1,
// the rest empty) and a material balance (queen, two rooks, bishops and
// knights each, seven pawns against eight, either colour). The native
// base's own tree answers the exact position after 3...a6 and one at ply 16
// of a game, timed beside the read pass over the games in the same run, and
// the novelty search follows 100 of its games through the tree.
//
// With VQBENCH_SEARCH_PGN set, the PGN file is written there too, for the
// outside peers (bench/peers/base_search_bench.sh). With VQBENCH_SEARCH_BASE
// naming a native base on disk, BM_OpenedBaseSearch times the exact search
// over it opened anew: the first search after the open and the later ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TReadAhead.h"
#include "db/records/search/BaseSearch.h"
#include "db/records/search/TNoveltySearch.h"
#include "db/records/trees/BaseTree.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;
constexpr const char* kRuyLopez = "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4";

// A random game of 60-120 plies; with `ruy` it opens with the Ruy Lopez
// line.
TGameHandle Game(std::mt19937& random, bool ruy) {
    static const std::vector<TBenchMove> line = {{1, 0x14, 0x34}, {1, 0x64, 0x44}, {2, 0x06, 0x25},
                                                 {2, 0x71, 0x52}, {3, 0x05, 0x41}, {1, 0x60, 0x50}};
    const int plies = 60 + static_cast<int>(random() % 61);
    return RandomGame(random, plies, ruy ? line : std::vector<TBenchMove>{});
}

std::string PgnText() {
    std::mt19937 random(39);
    static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
    std::string out;
    for (int i = 0; i < kGames; ++i) {
        const unsigned white = random() % 3000, black = random() % 3000, event = random() % 1000;
        const char* result = results[random() % 4];
        TGameHandle game = Game(random, i % 10 == 0);
        const char* text = nullptr;
        std::uint32_t length = 0;
        GameWritePgn(game.get(), &text, &length);
        out += "[Event \"Event " + std::to_string(event) +
               "\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" + std::to_string(i + 1) +
               "\"]\n[White \"" + PlayerName(static_cast<int>(white)) + "\"]\n[Black \"" +
               PlayerName(static_cast<int>(black)) + "\"]\n[Result \"" + result + "\"]\n";
        for (std::uint32_t k = 0; k < length; ++k)
            if (text[k] != '\r') out += text[k];
        out += std::string(" ") + result + "\n\n";
    }
    return out;
}

// Players and events in keyed libraries, the result and the moves.
TDbRecordPattern ImportPattern() {
    TDbRecordPattern pattern;
    AddPlayerFields(pattern);
    TDbRecordPattern events;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~16");
    name.flags = kFlagKey;
    events.Add(name);
    TFieldDesc event;
    event.type = kLibRefField;
    event.name = TString::Copy("~16");
    event.subtype = TString::Copy("Events");
    event.subpattern = std::make_unique<TDbRecordPattern>(events);
    pattern.Add(event);
    TFieldDesc result;
    result.type = kResultField;
    result.name = TString::Copy("~14");
    pattern.Add(result);
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    return pattern;
}

struct TBenchBases {
    vqtesting::TempFolder folder;
    std::string pgnName;
    std::unique_ptr<TPgnBase> pgn;
    TBaseDriver* native = nullptr;
};

// User and system time of every thread of the process so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::unique_ptr<TDbSubset> All(std::int32_t n) {
    auto s = TDbSubset::CreateTmp(n);
    s->IncludeRange(0, -1);
    return s;
}

// A new native base of the import pattern with the PGN base's games.
TBaseDriver* Import(TBaseDriver& pgn, const std::string& name) {
    TBaseDriver* native = CreateBaseByType(0, name, ImportPattern());
    auto all = All(pgn.RecordCount());
    pgn.AppendAnother(all.get(), *native, 0, 0, nullptr);
    return native;
}

TBenchBases& Bases() {
    static TBenchBases* bases = [] {
        StartLibrary();
        auto* b = new TBenchBases;
        b->pgnName = b->folder / "games";
        const std::string text = PgnText();
        std::ofstream(b->pgnName + ".pgn", std::ios::binary) << text;
        if (const char* out = std::getenv("VQBENCH_SEARCH_PGN")) std::ofstream(out, std::ios::binary) << text;
        b->pgn = std::make_unique<TPgnBase>(TString::Copy(b->pgnName));
        b->native = Import(*b->pgn, b->folder / "native");
        return b;
    }();
    return *bases;
}

// The exact position of the FEN, either side to move.
void SetExact(TDbChessFieldCrit& c, const std::string& fen) {
    vqchess::TGenerator g;
    g.SetFEN(fen);
    for (int sq = 0; sq < 128; ++sq) {
        int type = 0;
        const int v = g.PieceAt(sq);
        if (OnBoard(sq) && vqchess::IsPieceValue(v)) {
            type = vqchess::KindType(v);
            if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
            if (vqchess::KindColour(v)) type = -type;
        }
        c.NormalPos()[sq] = OnBoard(sq) ? PieceCode(type) : 0;
    }
    c.SetRestInfo(1, 0, 0, 0, 3, 0);
}

// The position after 16 plies of a game of the native base.
std::string Ply16Fen(TBaseDriver& base, std::int32_t record) {
    TDbRecordPattern pattern;
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    TDbRecord r(pattern);
    base.Read(record, r);
    VQGM_Game* game = static_cast<TDbChessField&>(r.GetField(0)).GetGame();
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    GameRewind(game);
    int plies = 0;
    for (VQGM_Element e{}; plies < 16 && GameNextElement(game, &e);)
        if (e.kind == VQGM_MOVE) {
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
            ++plies;
        }
    return g.GetFEN();
}

std::unique_ptr<TDbRecord> Criteria(int kind) {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    desc.name = TString::Copy("~22");
    pattern.Add(desc);
    auto record = std::make_unique<TDbRecord>(pattern);
    auto& c = static_cast<TDbChessFieldCrit&>(record->GetField(0));
    if (kind == 0) {
        vqchess::TGenerator g;
        g.SetFEN(kRuyLopez);
        for (int sq = 0; sq < 128; ++sq) {
            int type = 0;
            const int v = g.PieceAt(sq);
            if (OnBoard(sq) && vqchess::IsPieceValue(v)) {
                type = vqchess::KindType(v);
                if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
                if (vqchess::KindColour(v)) type = -type;
            }
            c.NormalPos()[sq] = OnBoard(sq) ? PieceCode(type) : 0;
        }
        c.SetRestInfo(1, 0, 0, 0, 3, 0);
    } else if (kind == 1) {
        for (int sq = 0; sq < 128; ++sq) c.NormalPos()[sq] = kCodeAny;
        for (int f = 0; f < 8; ++f) c.NormalPos()[f] = kCodeEmpty;
        c.NormalPos()[0x05] = WhiteCode(4);
        c.NormalPos()[0x06] = WhiteCode(6);
        c.SetRestInfo(1, 0, 0, 0, 3, 0);
    } else {
        for (int sq = 0; sq < 128; ++sq) c.AdvancedPos()[sq] = OnBoard(sq) ? 1 : 0;
        for (int z = 0; z < kZones; ++z)
            for (int k = 0; k < kCounters; ++k) c.Material(z)[k] = TMaterialRange{INT_MAX, INT_MIN};
        const std::int32_t white[5] = {7, 2, 2, 2, 1}, black[5] = {8, 2, 2, 2, 1};
        for (int k = 0; k < 5; ++k) {
            c.Material(0)[k] = TMaterialRange{white[k], white[k]};
            c.Material(0)[7 + k] = TMaterialRange{black[k], black[k]};
        }
        c.SetMirrorMode(2);
        c.SetRestInfo(0, 1, 0, 0, 3, 0);
    }
    c.Prepare();
    return record;
}

void Search(benchmark::State& state, bool native) {
    TBenchBases& b = Bases();
    TBaseDriver& base = native ? *b.native : *b.pgn;
    const std::unique_ptr<TDbRecord> c1 = Criteria(static_cast<int>(state.range(0)));
    TDbRecord c2{TDbRecordPattern()};
    std::int32_t hits = 0;
    for (auto _ : state) {
        auto s = All(base.RecordCount());
        SearchBase(base, *s, *c1, c2);
        hits = s->CurLength();
    }
    state.SetItemsProcessed(state.iterations() * base.RecordCount());
    state.counters["hits"] = hits;
}

void BM_BaseSearchNative(benchmark::State& state) {
    // The read pass: without the tree the benchmarks below build.
    DeleteBaseTree(*Bases().native);
    Search(state, true);
}
BENCHMARK(BM_BaseSearchNative)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Thread CPU time in milliseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Minor page faults of the process so far.
double MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// With VQBENCH_SEARCH_BASE naming a native base on disk (its files without
// the extension), the exact search after 3...a6 over it opened in this
// process, ten times: the first search after the open, the second, and the
// median of the other eight; wall and thread CPU time, and the page faults
// of the first two. (Run it alone, in a process of its own.)
void BM_OpenedBaseSearch(benchmark::State& state) {
    const char* name = std::getenv("VQBENCH_SEARCH_BASE");
    if (!name) {
        state.SkipWithError("VQBENCH_SEARCH_BASE is not set");
        return;
    }
    StartLibrary();
    TBaseDriver* base = OpenBase(0, name);
    if (!base) {
        state.SkipWithError("the base did not open");
        return;
    }
    const std::unique_ptr<TDbRecord> c1 = Criteria(0);
    TDbRecord c2{TDbRecordPattern()};
    std::int32_t hits = 0;
    std::vector<double> ms, cpu, faults;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            const double cpu0 = ThreadCpuMs(), faults0 = MinorFaults();
            const auto t0 = std::chrono::steady_clock::now();
            auto s = All(base->RecordCount());
            SearchBasePass(*base, *s, *c1, c2);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            cpu.push_back(ThreadCpuMs() - cpu0);
            faults.push_back(MinorFaults() - faults0);
            hits = s->CurLength();
        }
    }
    const auto rest = [](std::vector<double> v) {
        std::sort(v.begin() + 2, v.end());
        return v[2 + (v.size() - 2) / 2];
    };
    state.counters["first_ms"] = ms[0];
    state.counters["first_cpu_ms"] = cpu[0];
    state.counters["first_faults"] = faults[0];
    state.counters["second_ms"] = ms[1];
    state.counters["second_cpu_ms"] = cpu[1];
    state.counters["second_faults"] = faults[1];
    state.counters["next_ms"] = rest(ms);
    state.counters["next_cpu_ms"] = rest(cpu);
    state.counters["hits"] = hits;
    CloseBase(base);
}
BENCHMARK(BM_OpenedBaseSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_BaseSearchPgn(benchmark::State& state) {
    Search(state, false);
}
BENCHMARK(BM_BaseSearchPgn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The native base with its own tree (built once).
TBaseDriver& TreeBase() {
    TBaseDriver& base = *Bases().native;
    if (CheckBaseTree(base) != 1) BuildBaseTree(base);
    return base;
}

// An exact position answered from the tree (read 0) and by the read pass
// over every game (read 1): argument 0 after 3...a6, 16 after 16 plies of
// game 7.
void BM_TreeSearch(benchmark::State& state) {
    TBaseDriver& base = TreeBase();
    const bool read = state.range(1) != 0;
    std::int32_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<TDbRecord> c1 = Criteria(0);
        auto& crit = static_cast<TDbChessFieldCrit&>(c1->GetField(0));
        SetExact(crit, state.range(0) == 0 ? std::string(kRuyLopez) : Ply16Fen(base, 7));
        crit.Prepare();
        TDbRecord c2{TDbRecordPattern()};
        auto s = All(base.RecordCount());
        state.ResumeTiming();
        if (read)
            SearchBasePass(base, *s, *c1, c2);
        else
            SearchBase(base, *s, *c1, c2);
        hits = s->CurLength();
    }
    state.SetItemsProcessed(state.iterations() * base.RecordCount());
    state.counters["hits"] = hits;
}
BENCHMARK(BM_TreeSearch)
    ->ArgNames({"ply", "read"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The novelty search of 100 games of the base (every 1000th), one call
// each: the median and the worst call, and the mean plies.
void BM_NoveltySearch(benchmark::State& state) {
    TBaseDriver& base = TreeBase();
    std::vector<double> seconds;
    double plies = 0;
    for (auto _ : state) {
        seconds.clear();
        plies = 0;
        for (std::int32_t r = 0; r < base.RecordCount() && seconds.size() < 100; r += 1000) {
            auto s = TDbSubset::CreateTmp(base.RecordCount());
            const auto t0 = std::chrono::steady_clock::now();
            plies += SearchNoveltyOneBase(base, r, nullptr, *s, 0);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_ms"] = seconds.empty() ? 0 : 1000 * seconds[seconds.size() / 2];
    state.counters["worst_ms"] = seconds.empty() ? 0 : 1000 * seconds.back();
    state.counters["mean_plies"] = seconds.empty() ? 0 : plies / static_cast<double>(seconds.size());
}
BENCHMARK(BM_NoveltySearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The import: the PGN file appended into a new native base with player and
// event libraries; argument 1 reads the games in turn, without the workers
// that decode them ahead. process_cpu_s: the CPU time of every thread.
void BM_AppendPgnIntoNative(benchmark::State& state) {
    TBenchBases& b = Bases();
    const bool inTurn = state.range(0) != 0;
    if (inTurn) TReadAhead::OverrideForTests(0, 0);
    static int run = 0;
    std::int32_t games = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        TBaseDriver* native = Import(*b.pgn, b.folder / ("import" + std::to_string(run++)));
        games = native->RecordCount();
        CloseBase(native);
    }
    // The CPU column is the calling thread's; this is every thread's.
    state.counters["process_cpu_s"] = ProcessCpuSeconds() - cpu0;
    if (inTurn) TReadAhead::OverrideForTests(-1, 0);
    state.SetItemsProcessed(state.iterations() * games);
    state.counters["games"] = games;
}
BENCHMARK(BM_AppendPgnIntoNative)
    ->ArgName("inTurn")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
