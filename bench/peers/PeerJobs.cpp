// The project's side of the peer rounds (bench/peers/peer_rounds_bench.sh):
// the jobs that the outside peers run on the same files, each timed inside
// this process, so that one script can set both on the same cores.
//
//   vqbench_peers make-games N FILE   N seeded random games as PGN (every
//                                     tenth opening 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6),
//                                     players and events as names
//   vqbench_peers make-long-games N FILE
//                                     N seeded games of 8-140 plies whose
//                                     openings reach the same positions by
//                                     different move orders
//   vqbench_peers make-text N FILE    N games of varied game text: nested
//                                     variations, long comments, NAGs,
//                                     evaluations, a set-up game in eight
//   vqbench_peers write-text IN OUT   every game of a game-text file read
//                                     and written out again (to compare builds)
//   vqbench_peers [benchmark flags]   the benchmarks below
//
// Benchmarks, over files named in the environment:
//   BM_PeerImport      VQBENCH_PEER_PGN: the PGN file opened as a PGN base and
//                      appended into a new native base with player and
//                      event libraries, closed (VQBENCH_PEER_BASE keeps it
//                      there); start_s is the library's start, once.
//                      faults counts the minor page faults from the open to
//                      the close (all threads), main_user_s and main_system_s
//                      the calling thread's CPU time meanwhile.
//                      VQBENCH_PEER_AHEAD="workers,batch" fixes the read-ahead
//                      (as the tests do) to compare other settings.
//   BM_PeerPgnOpen     VQBENCH_PEER_PGN opened as a PGN base VQBENCH_PEER_OPENS
//                      times (20 when unset): the median and least open.
//   BM_PeerSearch      VQBENCH_PEER_BASE: the native base opened, the exact
//                      position after 3...a6 searched on one thread (arg 1)
//                      or as many as the cores allow (arg 0): the first
//                      search, and the median of the next eight; open_ms is
//                      the time the open took; first_faults and next_faults
//                      the minor page faults of the first and last search.
//                      VQBENCH_PEER_PLAIN=1 reads every game through the
//                      record's fields (the plain twin of the direct pass);
//                      VQBENCH_PEER_SEARCHES=n searches n times, not 9 (1:
//                      the first search alone, for a profile of it);
//                      VQBENCH_PEER_HITS=file appends each search's hits
//                      (record numbers) to the file, a line a search.
//   BM_PeerGameText    VQBENCH_PEER_TEXT: every game of the file read from
//                      its text into a game (tags split off, a FEN tag read).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PeerCorpus.h"
#include "chess/AnnotationStore.h"
#include "chess/TNota.h"
#include "db/bases/TPgnBase.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TReadAhead.h"
#include "db/records/search/BaseSearch.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;
using PeerClock = std::chrono::steady_clock;

double SecondsSince(PeerClock::time_point t0) {
    return std::chrono::duration<double>(PeerClock::now() - t0).count();
}

// The calling thread's CPU seconds so far, in user and system mode.
struct TThreadTimes {
    double user = 0;
    double system = 0;
};
TThreadTimes PeerThreadTimes() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// The process's minor page faults so far (all threads).
long PeerMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// ---- the long transposing corpus

// Quiet opening moves (piece type, from, to) of each side. A game's opening
// is a set of them, played in an order of its own, so that games of one set
// pass through the same positions by different move orders.
const TBenchMove kPeerWhiteMenu[] = {
    {1, 0x14, 0x34}, {1, 0x13, 0x33}, {1, 0x12, 0x32}, {2, 0x06, 0x25}, {2, 0x01, 0x22}, {1, 0x16, 0x26},
    {3, 0x05, 0x16}, {1, 0x14, 0x24}, {3, 0x05, 0x14}, {3, 0x05, 0x23}, {1, 0x11, 0x21}, {3, 0x02, 0x11},
    {6, 0x04, 0x06}, {1, 0x17, 0x27}, {1, 0x10, 0x20}, {2, 0x01, 0x13}, {5, 0x03, 0x12}, {3, 0x02, 0x24}};
const TBenchMove kPeerBlackMenu[] = {
    {1, 0x64, 0x44}, {1, 0x63, 0x43}, {1, 0x62, 0x42}, {2, 0x76, 0x55}, {2, 0x71, 0x52}, {1, 0x66, 0x56},
    {3, 0x75, 0x66}, {1, 0x64, 0x54}, {3, 0x75, 0x64}, {3, 0x75, 0x53}, {1, 0x61, 0x51}, {3, 0x72, 0x61},
    {6, 0x74, 0x76}, {1, 0x67, 0x57}, {1, 0x60, 0x50}, {2, 0x71, 0x63}, {5, 0x73, 0x62}, {1, 0x63, 0x53}};

// An opening set: the moves of each side.
struct TPeerSystem {
    std::vector<TBenchMove> white, black;
};

// Plays the first move of `moves` that is legal here, removing it; false
// when none is.
bool PlayFirstLegal(vqchess::TGenerator& g, std::vector<TBenchMove>& moves, TBenchMove& played) {
    const std::vector<std::pair<int, int>> legal = vqtesting::LegalSquarePairs(g);
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        if (std::find(legal.begin(), legal.end(), std::pair<int, int>(it->from, it->to)) == legal.end())
            continue;
        played = *it;
        moves.erase(it);
        g.MakeMove(g.BuildMove(played.type, played.from, played.to));
        return true;
    }
    return false;
}

// A system: 3-9 moves of each side's shuffled menu, each taken when it is
// legal in a game that plays them, so that at least that order plays all.
TPeerSystem DrawSystem(std::mt19937& random) {
    std::vector<TBenchMove> menus[2] = {{std::begin(kPeerWhiteMenu), std::end(kPeerWhiteMenu)},
                                        {std::begin(kPeerBlackMenu), std::end(kPeerBlackMenu)}};
    const std::size_t wanted[2] = {3 + random() % 7, 3 + random() % 7};
    for (auto& menu : menus) std::shuffle(menu.begin(), menu.end(), random);
    TPeerSystem system;
    std::vector<TBenchMove>* taken[2] = {&system.white, &system.black};
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int side = 0;; side ^= 1) {
        TBenchMove m{};
        if (taken[side]->size() >= wanted[side] || !PlayFirstLegal(g, menus[side], m)) break;
        taken[side]->push_back(m);
    }
    return system;
}

// One game of 8-140 plies: the opening set of a system drawn with weights
// falling as 1 / rank, each side's moves in a shuffled order (a move not yet
// legal waits), then uniformly drawn legal moves (from the first ply where
// none of a side's moves is legal, for that side).
TGameHandle LongGame(std::mt19937& random, const std::vector<TPeerSystem>& systems) {
    // Rank r drawn with weight 1 / r: r = n^u for u uniform in [0, 1).
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    const auto rank = static_cast<std::size_t>(std::pow(static_cast<double>(systems.size()), u));
    const TPeerSystem& system = systems[std::min(rank, systems.size()) - 1];
    std::vector<TBenchMove> sides[2] = {system.white, system.black};
    for (auto& side : sides) std::shuffle(side.begin(), side.end(), random);
    const int plies = 8 + static_cast<int>(random() % 133);
    TGameHandle game = NewGame();
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int ply = 0; ply < plies; ++ply) {
        TBenchMove m{};
        std::vector<TBenchMove>& side = sides[ply % 2];
        if (!PlayFirstLegal(g, side, m)) {
            side.clear();
            if (!vqtesting::PlayRandomMove(g, random, m.from, m.to)) break;
            m.type = g.PieceAt(m.to) & 7;
            if (m.type == 7) m.type = vqchess::ptRook;
        }
        VQGM_Element e{};
        e.kind = VQGM_MOVE;
        e.piece = static_cast<std::uint8_t>(m.type);
        e.from = static_cast<std::uint8_t>(m.from);
        e.to = static_cast<std::uint8_t>(m.to);
        if (!GameAppendElement(game.get(), &e)) break;
    }
    GameFinish(game.get());
    return game;
}

// `count` long games that transpose, as PGN, from 400 opening systems.
void MakeLongGames(int count, const std::string& file) {
    StartLibrary();
    std::mt19937 random(136);
    std::vector<TPeerSystem> systems(400);
    for (TPeerSystem& s : systems) s = DrawSystem(random);
    static const char* results[] = {"1/2-1/2", "1-0", "0-1"};
    std::ofstream out(file, std::ios::binary);
    std::string game;
    for (int i = 0; i < count; ++i) {
        const unsigned white = random() % 3000, black = random() % 3000;
        const char* result = results[random() % 3];
        TGameHandle handle = LongGame(random, systems);
        const char* text = nullptr;
        std::uint32_t length = 0;
        GameWritePgn(handle.get(), &text, &length);
        game = "[Event \"Long " + std::to_string(i + 1) + "\"]\n[White \"" +
               PlayerName(static_cast<int>(white)) + "\"]\n[Black \"" + PlayerName(static_cast<int>(black)) +
               "\"]\n[Result \"" + result + "\"]\n\n";
        for (std::uint32_t k = 0; k < length; ++k)
            if (text[k] != '\r') game += text[k];
        game += std::string(" ") + result + "\n\n";
        out << game;
    }
}

// ---- the varied game-text corpus

const char* const kPeerWords[] = {"the",    "knight", "bishop", "pawn",   "centre", "attack", "defence",
                                  "better", "was",    "keeps",  "after",  "white",  "black",  "file",
                                  "square", "open",   "weak",   "strong", "threat", "endgame"};

std::string Remark(std::mt19937& random, int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i) s += ' ';
        s += kPeerWords[random() % std::size(kPeerWords)];
    }
    return s;
}

// Up to n moves on the current line (any legal move), with comments,
// NAGs and evaluations now and then, then variations at random plies of the
// line, nested down to depth 3.
void GrowLine(vqchess::TNota& g, std::mt19937& random, int depth, int n) {
    for (int i = 0; i < n; ++i) {
        g.GoToPly(g.LastPly(), true);
        g.GenerateMoves();
        if (g.MoveCount() == 0) break;
        g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
        const int entry = g.CurrentIndex();
        switch (random() % 16) {
            case 0:
                g.AppendText(entry, vqchess::kKindComment,
                             Remark(random, 8 + static_cast<int>(random() % 60)));
                break;
            case 1:
            case 2: {
                static const char* const glyphs[] = {"!", "?", "!!", "??", "!?", "?!"};
                g.AppendText(entry, 2, glyphs[random() % 6]);
                break;
            }
            case 3: {
                const std::uint8_t eval[] = {static_cast<std::uint8_t>(random() % 200), 0, 14};
                g.AppendTextData(entry, 29, 3, eval);
                break;
            }
            default:
                break;
        }
    }
    if (depth >= 3) return;
    const int branches = static_cast<int>(random() % (depth == 0 ? 4 : 3));
    for (int b = 0; b < branches && g.LastPly() >= g.FirstPly(); ++b) {
        const int span = g.LastPly() - g.FirstPly() + 1;
        const int ply = g.FirstPly() + static_cast<int>(random() % static_cast<unsigned>(span));
        g.GoToPly(ply - 1, true);
        g.BeginVariation();
        GrowLine(g, random, depth + 1, 2 + static_cast<int>(random() % 12));
        const bool empty = g.LastPly() < g.FirstPly();
        g.EndVariation();
        if (empty) return;
    }
}

void MakeText(int count, const std::string& file) {
    std::mt19937 random(20261216);
    std::ofstream out(file, std::ios::binary);
    vqchess::TNota g;
    g.SetKindMarkers(false);
    g.SetNagSigns(true);
    for (int i = 0; i < count; ++i) {
        g.Clear();
        if (i % 8 == 7) {
            // A set-up game: from the position after 10-40 random plies.
            vqchess::TGenerator board;
            board.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
            const int plies = 10 + static_cast<int>(random() % 31);
            for (int p = 0, from = 0, to = 0; p < plies && vqtesting::PlayRandomMove(board, random, from, to);
                 ++p) {}
            g.SetFEN(board.GetFEN());
        }
        if (random() % 3 == 0)
            g.AppendText(0, vqchess::kKindComment, Remark(random, 20 + static_cast<int>(random() % 80)));
        GrowLine(g, random, 0, 60 + static_cast<int>(random() % 61));
        g.GoToStart();
        out << "[Event \"Text " << i + 1
            << "\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black "
               "\"?\"]\n[Result "
               "\"*\"]\n";
        const std::string_view text = g.WriteGameText();
        for (const char c : text)
            if (c != '\r') out << c;
        out << " *\n\n";
    }
}

// ---- the benchmarks

std::string PeerEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The file's name without ".pgn", as the PGN base takes it.
std::string WithoutPgn(std::string name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pgn") == 0) name.resize(name.size() - 4);
    return name;
}

void BM_PeerImport(benchmark::State& state) {
    const std::string pgnName = PeerEnv("VQBENCH_PEER_PGN");
    if (pgnName.empty()) {
        state.SkipWithError("VQBENCH_PEER_PGN is not set");
        return;
    }
    const auto s0 = PeerClock::now();
    StartLibrary();
    const double start = SecondsSince(s0);
    std::string baseName = PeerEnv("VQBENCH_PEER_BASE");
    std::unique_ptr<vqtesting::TempFolder> folder;
    if (baseName.empty()) {
        folder = std::make_unique<vqtesting::TempFolder>("vqbench");
        baseName = *folder / "native";
    }
    if (const std::string ahead = PeerEnv("VQBENCH_PEER_AHEAD"); !ahead.empty())
        TReadAhead::OverrideForTests(
            std::atoi(ahead.c_str()),
            ahead.find(',') == std::string::npos ? 0 : std::atoi(ahead.c_str() + ahead.find(',') + 1));
    double open = 0, create = 0, append = 0, close = 0, total = 0;
    long faults = 0;
    double mainUser = 0, mainSystem = 0;
    std::int32_t games = 0;
    // A refusal of the library (the PGN file held by another process, a
    // full disk) ends the job with its report, not the process.
    try {
        for (auto _ : state) {
            EraseBaseFiles(0, baseName);  // a base of an earlier run
            const long faults0 = PeerMinorFaults();
            const TThreadTimes times0 = PeerThreadTimes();
            const auto t0 = PeerClock::now();
            TPgnBase pgn(TString::Copy(WithoutPgn(pgnName)));
            const auto t1 = PeerClock::now();
            TBaseDriver* native = CreateBaseByType(0, baseName, PeerImportPattern());
            const auto t2 = PeerClock::now();
            auto all = TDbSubset::CreateTmp(pgn.RecordCount());
            all->IncludeRange(0, -1);
            pgn.AppendAnother(all.get(), *native, 0, 0, nullptr);
            games = native->RecordCount();
            const auto t3 = PeerClock::now();
            CloseBase(native);
            const auto t4 = PeerClock::now();
            open = std::chrono::duration<double>(t1 - t0).count();
            create = std::chrono::duration<double>(t2 - t1).count();
            append = std::chrono::duration<double>(t3 - t2).count();
            close = std::chrono::duration<double>(t4 - t3).count();
            total = std::chrono::duration<double>(t4 - t0).count();
            faults = PeerMinorFaults() - faults0;
            const TThreadTimes times1 = PeerThreadTimes();
            mainUser = times1.user - times0.user;
            mainSystem = times1.system - times0.system;
        }
    } catch (const fException& e) {
        state.SkipWithError(e.Report().c_str());
        return;
    }
    state.counters["start_s"] = start;
    state.counters["open_s"] = open;
    state.counters["create_s"] = create;
    state.counters["append_s"] = append;
    state.counters["close_s"] = close;
    state.counters["total_s"] = total;
    state.counters["games"] = games;
    state.counters["faults"] = static_cast<double>(faults);
    state.counters["main_user_s"] = mainUser;
    state.counters["main_system_s"] = mainSystem;
    state.counters["us_per_game"] = games ? 1e6 * total / games : 0;
}
BENCHMARK(BM_PeerImport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The PGN base of VQBENCH_PEER_PGN opened VQBENCH_PEER_OPENS times (20 when
// unset) in one process: the median and the least time of an open.
void BM_PeerPgnOpen(benchmark::State& state) {
    const std::string pgnName = PeerEnv("VQBENCH_PEER_PGN");
    if (pgnName.empty()) {
        state.SkipWithError("VQBENCH_PEER_PGN is not set");
        return;
    }
    StartLibrary();
    const std::string opens = PeerEnv("VQBENCH_PEER_OPENS");
    const int n = std::max(opens.empty() ? 20 : std::atoi(opens.c_str()), 1);
    std::vector<double> times;
    try {
        for (auto _ : state)
            for (int i = 0; i < n; ++i) {
                const auto t0 = PeerClock::now();
                TPgnBase pgn(TString::Copy(WithoutPgn(pgnName)));
                times.push_back(SecondsSince(t0));
            }
    } catch (const fException& e) {
        state.SkipWithError(e.Report().c_str());
        return;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = 1e3 * times[times.size() / 2];
    state.counters["least_ms"] = 1e3 * times.front();
}
BENCHMARK(BM_PeerPgnOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerSearch(benchmark::State& state) {
    const std::string baseName = PeerEnv("VQBENCH_PEER_BASE");
    if (baseName.empty()) {
        state.SkipWithError("VQBENCH_PEER_BASE is not set");
        return;
    }
    StartLibrary();
    TNativeBase::SetSearchThreads(state.range(0) == 1 ? 1 : 0);
    TNativeBase::SetDirectBodySearch(PeerEnv("VQBENCH_PEER_PLAIN") != "1");
    std::vector<double> ms, faults;
    std::int32_t hits = 0;
    double openMs = 0;
    const std::string searchesText = PeerEnv("VQBENCH_PEER_SEARCHES");
    const int searches = searchesText.empty() ? 9 : std::clamp(std::atoi(searchesText.c_str()), 1, 99);
    const std::string hitsFile = PeerEnv("VQBENCH_PEER_HITS");
    // A refusal of the library (a base that is not there or is held by
    // another process) ends the job with its report, not the process.
    try {
        for (auto _ : state) {
            const auto opened = PeerClock::now();
            TBaseDriver* base = OpenBase(0, baseName);
            openMs = 1e3 * SecondsSince(opened);
            if (!base) {
                state.SkipWithError("the base did not open");
                return;
            }
            const std::unique_ptr<TDbRecord> c1 = ExactCriteria();
            TDbRecord c2{TDbRecordPattern()};
            for (int i = 0; i < searches; ++i) {
                const long faultsBefore = PeerMinorFaults();
                const auto t0 = PeerClock::now();
                auto s = TDbSubset::CreateTmp(base->RecordCount());
                s->IncludeRange(0, -1);
                SearchBase(*base, *s, *c1, c2);
                ms.push_back(1e3 * SecondsSince(t0));
                faults.push_back(static_cast<double>(PeerMinorFaults() - faultsBefore));
                hits = s->CurLength();
                if (!hitsFile.empty()) {
                    std::ofstream out(hitsFile, std::ios::app);
                    out << state.range(0) << ' ' << i << ':';
                    for (std::int32_t r = s->SeqInitBase(0); r >= 0; r = s->SeqNext(false)) out << ' ' << r;
                    s->SeqStop();
                    out << '\n';
                }
            }
            CloseBase(base);
        }
    } catch (const fException& e) {
        TNativeBase::SetSearchThreads(0);
        TNativeBase::SetDirectBodySearch(true);
        state.SkipWithError(e.Report().c_str());
        return;
    }
    TNativeBase::SetSearchThreads(0);
    TNativeBase::SetDirectBodySearch(true);
    std::sort(ms.begin() + 1, ms.end());
    state.counters["first_ms"] = ms[0];
    state.counters["first_faults"] = faults[0];
    state.counters["next_faults"] = faults.back();
    state.counters["next_ms"] = ms.size() > 1 ? ms[1 + (ms.size() - 1) / 2] : 0.0;
    state.counters["hits"] = hits;
    state.counters["open_ms"] = openMs;
}
BENCHMARK(BM_PeerSearch)
    ->ArgName("oneThread")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PeerGameText(benchmark::State& state) {
    const std::string name = PeerEnv("VQBENCH_PEER_TEXT");
    if (name.empty()) {
        state.SkipWithError("VQBENCH_PEER_TEXT is not set");
        return;
    }
    std::int64_t games = 0, bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = PeerClock::now();
        // The file is read in pieces of 64 kB into one buffer (grown only for
        // a game longer than it), as a streaming reader would: a text of the
        // whole file would cost a page fault per 4 kB touched.
        std::FILE* in = std::fopen(name.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("the text file does not open");
            return;
        }
        std::vector<char> buffer(std::size_t{1} << 16);
        std::size_t have = 0;
        bool atEnd = false;
        vqchess::TNota g;
        games = 0;
        bytes = 0;
        while (!atEnd) {
            if (have == buffer.size()) buffer.resize(buffer.size() * 2);
            const std::size_t got = std::fread(buffer.data() + have, 1, buffer.size() - have, in);
            have += got;
            bytes += static_cast<std::int64_t>(got);
            atEnd = got == 0;
            const std::string_view text(buffer.data(), have);
            std::size_t at = 0;
            while (at < text.size()) {
                // The seven tags end at the Result tag's line; the game's own
                // text (a set-up game's SetUp and FEN tags first) runs to the
                // next Event tag, or to the end of the file.
                const std::size_t result = text.find("\n[Result ", at);
                if (result == std::string_view::npos) break;
                const std::size_t body = text.find('\n', result + 1);
                if (body == std::string_view::npos) break;
                std::size_t next = text.find("\n[Event ", body);
                if (next == std::string_view::npos) {
                    if (!atEnd) break;  // the game may go on in the next piece
                    next = text.size();
                }
                g.Clear();
                if (g.ParseMovesText(text.substr(body + 1, next - body - 1)) != 0) {
                    std::fclose(in);
                    state.SkipWithError("a game did not read");
                    return;
                }
                ++games;
                at = next + 1;
            }
            at = std::min(at, have);
            std::memmove(buffer.data(), buffer.data() + at, have - at);
            have -= at;
        }
        std::fclose(in);
        seconds = SecondsSince(t0);
    }
    state.counters["games"] = static_cast<double>(games);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["total_s"] = seconds;
}
BENCHMARK(BM_PeerGameText)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every game of a game-text file read as BM_PeerGameText reads it and
// written out again (kind markers on), with its error code and result: two
// builds that read the file alike write the same file.
int WriteTextBack(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(to, std::ios::binary);
    vqchess::TNota g;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t result = text.find("\n[Result ", at);
        if (result == std::string::npos) break;
        const std::size_t body = text.find('\n', result + 1);
        std::size_t next = text.find("\n[Event ", body);
        if (next == std::string::npos) next = text.size();
        g.Clear();
        const int code = g.ParseMovesText(std::string_view(text).substr(body + 1, next - body - 1));
        out << code << ' ' << g.GameResult() << ' ' << g.LineNumber() << '\n' << g.WriteGameText() << "\n\n";
        at = next + 1;
    }
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 &&
        (std::string_view(argv[1]) == "make-games" || std::string_view(argv[1]) == "make-long-games" ||
         std::string_view(argv[1]) == "make-text")) {
        const int count = std::atoi(argv[2]);
        if (count <= 0) {
            std::fprintf(stderr, "a count above 0, please\n");
            return 2;
        }
        if (std::string_view(argv[1]) == "make-games")
            WritePeerGames(count, argv[3]);
        else if (std::string_view(argv[1]) == "make-long-games")
            MakeLongGames(count, argv[3]);
        else
            MakeText(count, argv[3]);
        return 0;
    }
    if (argc == 4 && std::string_view(argv[1]) == "write-text") return WriteTextBack(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
