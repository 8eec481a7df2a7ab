// Finding duplicate games among 1,000,000 random native games of which 5%
// are copies of earlier ones (a third as they were, a third with another
// date, a third with a comment): the copy manager with the patterns (White,
// Black, Date, Moves) and (Moves), the same over two halves of 500,000
// given as two bases, the selection with all four criteria, and (Date)
// alone, whose few large groups fill pass 2's hash table. Pass times come
// from the progress starts. In the same run the peers: `pgn-extract -D`
// on the same games as PGN, and `LC_ALL=C sort | uniq -D` of the moves keys
// written as hex lines (the floor of the key passes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/core/HostCallbacks.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/search/TCopyMan.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;
using TClock = std::chrono::steady_clock;

// The record count, the length of each subset and the divisor of every rate. It must stay even,
// since the two-base run splits it at kGames / 2 and an odd value would leave the last game out of
// both halves.
constexpr int kGames = 1000000;
constexpr int kPlayers = 2000;
constexpr int kPlies = 30;
constexpr unsigned kSeed = 133;

// Filled by OnStart while the copy manager runs and emptied by RunCopyMan before each iteration.
// The gap between two entries is the length of a pass.
std::vector<TClock::time_point> starts;
int OnStart(const char*, int) {
    starts.push_back(TClock::now());
    return 0;
}

// Writes one set of games in three forms: the native base for the copy manager, PGN for
// pgn-extract and hex lines for sort. The folder is declared first and so destroyed last, after
// the destructor has closed the base that lives in it.
struct TDupFixture {
    vqtesting::TempFolder folder;
    TBaseDriver* base = nullptr;
    std::string pgn;
    std::string keys;

    TDupFixture() {
        StartLibrary();
        base = CreateBaseByType(kNativeBase, folder / "D", GamePattern(true));
        pgn = folder / "games.pgn";
        keys = folder / "keys.txt";
        // Both streams are local to the constructor, so they are flushed and closed before a peer
        // program opens the files by name.
        std::ofstream pgnOut(pgn, std::ios::binary);
        std::ofstream keyOut(keys, std::ios::binary);
        const TDbRecordPattern pattern = GamePattern(true);
        TDbRecord record(pattern);
        std::mt19937 random(kSeed);
        std::string line;
        static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
        for (int i = 0; i < kGames; ++i) {
            // Game i is made from seed kSeed + source; a copy takes an
            // earlier game's source.
            int source = i;
            int kind = 0;
            // One game in twenty becomes a copy. Game 0 has nothing before it to copy, and the
            // test on i also keeps the modulo below from dividing by zero.
            if (i > 0 && random() % 20 == 0) {
                source = static_cast<int>(random() % static_cast<unsigned>(i));
                // Kind 0 is a game of its own, 1 an unchanged copy, 2 a copy with another date and
                // 3 a copy with a comment.
                kind = 1 + static_cast<int>(random() % 3);
            }
            // A copy gets its content by replaying the generator of its source, not by reading a
            // stored game. The draws below must therefore stay in one fixed order: another draw in
            // between would change every game after that point.
            std::mt19937 own(kSeed + static_cast<unsigned>(source));
            TBenchGame g;
            g.white = static_cast<int>(own() % kPlayers);
            g.black = static_cast<int>(own() % kPlayers);
            g.year = 1950 + static_cast<int>(own() % 70);
            g.result = static_cast<int>(own() % 4);
            g.game = RandomGame(own, kPlies);
            // The years drawn above run from 1950 to 2019, so 2020 differs from all of them and
            // the copy's date cannot match its source by chance.
            if (kind == 2) g.year = 2020;
            if (kind == 3) {
                // The same moves with a comment at the end.
                const char* text = nullptr;
                std::uint32_t length = 0;
                GameWritePgn(g.game.get(), &text, &length);
                // The comment is added by way of text: the game is written as PGN, the braces are
                // appended, and the result is parsed into a fresh handle that replaces the first
                // one. The record, the key line and the PGN file below then all see the annotated
                // game.
                const std::string annotated = std::string(text, length) + " {a copy}";
                TGameHandle copy = NewGame();
                GameReadPgn(copy.get(), annotated.data(), static_cast<std::uint32_t>(annotated.size()));
                GameFinish(copy.get());
                g.game = std::move(copy);
            }
            SetRecord(record, g);
            base->Write(kWriteAppend, record);

            // Field 4 is the one MovesOnly compares, packed here in the native form, so the sort
            // peer works on keys of the same kind.
            const TByteBuffer body = record.GetField(4).PackForBase(kNativeBase, TString());
            line.clear();
            // Two digits and the terminating zero.
            char hex[3];
            for (std::int32_t b = 0; b < body.Length(); ++b) {
                // The fixed width of two digits makes lines equal exactly when the bytes are
                // equal, and a byte of value 10 becomes 0a instead of breaking the line.
                std::snprintf(hex, sizeof hex, "%02x", body.Data()[b]);
                line += hex;
            }
            line += '\n';
            keyOut << line;
            const char* text = nullptr;
            std::uint32_t length = 0;
            GameWritePgn(g.game.get(), &text, &length);
            pgnOut << "[Event \"?\"]\n[Site \"?\"]\n[Date \"" << g.year
                   << ".??.??\"]\n[Round \"?\"]\n[White \"" << PlayerName(g.white) << "\"]\n[Black \""
                   << PlayerName(g.black) << "\"]\n[Result \"" << results[g.result] << "\"]\n\n"
                   << std::string(text, length) << " " << results[g.result] << "\n\n";
        }
        base->Update();
    }
    ~TDupFixture() { CloseBase(base); }
};

// Built on the first call, so a run filtered to other benchmarks does not generate the games.
// Callers fetch it ahead of their timing loop.
TDupFixture& Fixture() {
    static TDupFixture fixture;
    return fixture;
}

// Item 3 is left out, so games that differ only in that field still count as duplicates.
TDbRecordPattern WBDM() {
    TDbRecordPattern all = GamePattern(true);
    TDbRecordPattern keys;
    for (int i : {0, 1, 2, 4}) keys.Add(all.Item(i));
    return keys;
}

// Copies with a changed date still match their source under this pattern, unlike under WBDM.
TDbRecordPattern MovesOnly() {
    TDbRecordPattern keys;
    keys.Add(GamePattern(true).Item(4));
    return keys;
}

std::uint8_t options[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Runs the copy manager over one or two halves; pass times as counters.
void RunCopyMan(benchmark::State& state, const TDbRecordPattern& pattern, bool twoBases,
                const std::int8_t* priorities = nullptr) {
    TDupFixture& f = Fixture();
    std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(kGames);
    std::unique_ptr<TDbSubset> first = TDbSubset::CreateTmp(kGames);
    std::unique_ptr<TDbSubset> second = TDbSubset::CreateTmp(kGames);
    all->IncludeRange(0, kGames);
    first->IncludeRange(0, kGames / 2);
    // The arguments are a start and a count: this half covers records 500,000 to 999,999 and
    // shares none with the first.
    second->IncludeRange(kGames / 2, kGames / 2);
    // Installed after the fixture is built and removed after the loop, so only starts reported by
    // the copy manager's work are recorded.
    SetMessageFunctions(OnStart, nullptr, nullptr, nullptr, nullptr);
    double pass1 = 0, pass2 = 0, select = 0;
    std::int32_t groups = 0;
    for (auto _ : state) {
        // Without this, starts[0] and starts[1] would stay those of the first iteration and its
        // pass 1 would be added again each time.
        starts.clear();
        TCopyMan manager(options);
        const bool ok = twoBases ? manager.SetupTwoBases(*f.base, *first, *f.base, *second, pattern)
                                 : manager.SetupOneBase(*f.base, *all, pattern);
        if (!ok || !manager.Run()) state.SkipWithError("no run");
        // Taken before the selection, which has a clock of its own and must not count as pass 2.
        const auto end = TClock::now();
        groups = manager.Groups();
        // The first start opens pass 1 and the second opens pass 2, which lasts until the run
        // ends. Starts at 0 s and 4 s with the end at 7 s give 4 s and 3 s. With fewer than two
        // starts nothing is added.
        if (starts.size() >= 2) {
            pass1 += std::chrono::duration<double>(starts[1] - starts[0]).count();
            pass2 += std::chrono::duration<double>(end - starts[1]).count();
        }
        if (priorities) {
            // One slot for each group found, so the size is known only after the run.
            std::vector<std::int32_t> best(static_cast<std::size_t>(groups));
            const auto t0 = TClock::now();
            if (manager.SelectBest(best.data(), priorities) != 1) state.SkipWithError("no selection");
            select += std::chrono::duration<double>(TClock::now() - t0).count();
        }
    }
    SetMessageFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["pass1_s"] = pass1 / n;
    state.counters["pass2_s"] = pass2 / n;
    if (priorities) state.counters["select_s"] = select / n;
    state.counters["groups"] = groups;
    // Counts the two passes alone, without setup or selection: a mean of 4 s and 3 s gives about
    // 142,857 games per second.
    state.counters["games_per_s"] = kGames / ((pass1 + pass2) / n);
    state.SetItemsProcessed(state.iterations() * kGames);
}

void BM_Duplicates1M_WhiteBlackDateMoves(benchmark::State& state) {
    RunCopyMan(state, WBDM(), false);
}
BENCHMARK(BM_Duplicates1M_WhiteBlackDateMoves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Duplicates1M_Moves(benchmark::State& state) {
    RunCopyMan(state, MovesOnly(), false);
}
BENCHMARK(BM_Duplicates1M_Moves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Duplicates2x500k_Moves(benchmark::State& state) {
    RunCopyMan(state, MovesOnly(), true);
}
BENCHMARK(BM_Duplicates2x500k_Moves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Duplicates1M_SelectBestAllCriteria(benchmark::State& state) {
    // Four entries, one for each criterion. A non-null pointer is also what switches the selection
    // on in RunCopyMan.
    static const std::int8_t all[4] = {0, 1, 2, 3};
    RunCopyMan(state, MovesOnly(), false, all);
}
BENCHMARK(BM_Duplicates1M_SelectBestAllCriteria)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Duplicates1M_PeerPgnExtract(benchmark::State& state) {
    TDupFixture& f = Fixture();
    const std::string tool = "/usr/games/pgn-extract";
    if (!vqtesting::ToolExists(tool)) {
        state.SkipWithError("pgn-extract not installed");
        return;
    }
    const std::string out = f.folder / "unique.pgn";
    for (auto _ : state)
        if (vqtesting::RunTool({tool, "-s", "-D", "-o" + out, f.pgn}, f.folder / "log.txt") != 0)
            state.SkipWithError("pgn-extract failed");
    state.SetItemsProcessed(state.iterations() * kGames);
}
// Real time matters most for the two peers: they work in child processes, whose processor time is
// not part of this process's own.
BENCHMARK(BM_Duplicates1M_PeerPgnExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Duplicates1M_PeerSortUniq(benchmark::State& state) {
    TDupFixture& f = Fixture();
    // The C locale makes sort compare plain bytes instead of applying language rules. uniq
    // compares only neighbouring lines, so it depends on the sort, and -D prints every member of a
    // repeated group.
    const std::string command = "LC_ALL=C sort '" + f.keys + "' | uniq -D > '" +
                                static_cast<std::string>(f.folder / "dups.txt") + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sort failed");
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_Duplicates1M_PeerSortUniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

namespace {

// Few, large groups (71 dates): pass 2 enters nearly every element into the
// hash table in ascending order.
void BM_Duplicates1M_DateOnly(benchmark::State& state) {
    // Item 2 is the date. Originals spread over 70 years, and the changed copies add 2020 as one
    // more group.
    TDbRecordPattern keys;
    keys.Add(GamePattern(true).Item(2));
    RunCopyMan(state, keys, false);
}
BENCHMARK(BM_Duplicates1M_DateOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
