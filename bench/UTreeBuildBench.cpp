// Building the position indexes of a base tree: 100,000 random games of
// 60-120 plies (VQBENCH_UTREE_GAMES for another number) imported into a
// native base, its own tree built, then a user index (27 bits, 24,000,000
// bytes, as Base_BuildUTree) and a full index (64 MB) built from it; then
// 10,000 further games (a tenth) appended to the base and its user index
// extended by UTree_Append's work, against building it anew; beside
// them Debian's `polyglot make-book -max-ply 1000 -min-game 1` over the
// same games (made standard SAN by pgn-extract first, not timed).
// Counters: wall and CPU seconds, what the build held in memory above the
// resident size before it (VmHWM after clear_refs), the index files' bytes
// and elements. The older build of the library (bin/legacy/libVQ41DB.so,
// loaded as a host loads it) builds its union tree over the same games, and
// both builds' user trees go to the same 20 positions. bench/peers/utree_bench.sh
// runs them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "db/core/TArrayFile.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeBuilder.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "db/records/trees/TUserTree.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"
#include "vq41db.h"

namespace {

using namespace vqbench;
using Clock = std::chrono::steady_clock;

int GameCount() {
    const char* n = std::getenv("VQBENCH_UTREE_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

double StatusMB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    return 0;
}

double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double FileBytes(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? static_cast<double>(s.st_size) : 0;
}

// The games as PGN and as a native base with its own tree, made once.
struct TIndexSource {
    vqtesting::TempFolder folder;
    int games = GameCount();
    std::string pgnName, nativeName;
    TBaseDriver* native = nullptr;

    TIndexSource() {
        StartLibrary();
        RegisterPgnBaseType();
        pgnName = folder / "G";
        nativeName = folder / "N";
        WritePgn(pgnName, games, 64);
        native = MakeNative(pgnName, nativeName);
    }
    // `count` random games from the seed as a PGN file.
    static void WritePgn(const std::string& name, int count, unsigned seed) {
        std::mt19937 random(seed);
        {
            std::ofstream pgnFile(name + ".pgn", std::ios::binary);
            static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
            for (int i = 0; i < count; ++i) {
                const TGameHandle game = RandomGame(random, 60 + static_cast<int>(random() % 61));
                WritePgnGame(pgnFile, game, results[random() % 4]);
            }
        }
    }
    // A native base of the PGN file's games, with its own tree.
    static TBaseDriver* MakeNative(const std::string& pgnName, const std::string& nativeName) {
        TDbRecordPattern pattern;
        TFieldDesc d;
        d.type = kChessField;
        d.name = PackMeaningName(22, TString());
        pattern.Add(d);
        TFieldDesc r;
        r.type = kResultField;
        r.name = PackMeaningName(14, TString());
        pattern.Add(r);
        return NativeWithTree(pgnName, nativeName, pattern);
    }
    ~TIndexSource() { CloseBase(native); }
};

TIndexSource& Source() {
    static TIndexSource source;
    return source;
}

void BM_UTreeBuild(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    TIndexSource& source = Source();
    for (auto _ : state) {
        const double resident = StatusMB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = Clock::now();
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const std::int32_t result =
            TTreeBuilder().Build(*source.native, false, 27, full ? 64000000 : 24000000, full);
        state.counters["s"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu s"] = CpuSeconds(RUSAGE_SELF) - cpu;
        state.counters["build MB"] = StatusMB("VmHWM:") - resident;
        if (result != 1) state.SkipWithError("no index");
    }
    const std::string e = source.nativeName + (full ? ".fe0" : ".ue0"),
                      h = source.nativeName + (full ? ".fh0" : ".uh0");
    state.counters["file MB"] = (FileBytes(e) + FileBytes(h)) / 1e6;
    const TArborEntries& arbor = ArborEntries();
    ARBOR_Tree* tree = full ? arbor.OpenFullTree(source.nativeName.c_str(), 250000, 1, 0)
                            : arbor.OpenTree(source.nativeName.c_str(), 250000, 1, 0);
    if (tree) {
        state.counters["elements"] = arbor.StartSerialScanning(tree);
        full ? arbor.CloseFullTree(tree) : arbor.CloseTree(tree);
    }
    state.counters["tree MB"] = FileBytes(source.nativeName + ".td0") / 1e6;
}
BENCHMARK(BM_UTreeBuild)->ArgName("full")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The older build of the library, loaded from bin/legacy as a host loads it.
struct TOlderLibrary {
    void* handle = nullptr;
    decltype(&Base_BaseOpen) open = nullptr;
    decltype(&Base_BaseDestroy) destroy = nullptr;
    decltype(&Base_BuildTree) buildTree = nullptr;
    decltype(&Base_BuildUTree) buildUTree = nullptr;
    decltype(&Base_OpenUTree) openUTree = nullptr;
    decltype(&UTree_ToPosition) toPosition = nullptr;
    decltype(&UTree_Close) close = nullptr;
    TDbBase* base = nullptr;
    std::string name;

    template <class F>
    void Bind(F& f, const char* entry) {
        f = reinterpret_cast<F>(::dlsym(handle, entry));
        if (!f) handle = nullptr;
    }
    TOlderLibrary() {
        const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        handle = ::dlopen((folder + "/legacy/libVQ41DB.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!handle) return;
        decltype(&Core_Startup) startup = nullptr;
        decltype(&Core_SetProgramPath) programPath = nullptr;
        Bind(startup, "Core_Startup");
        Bind(programPath, "Core_SetProgramPath");
        Bind(open, "Base_BaseOpen");
        Bind(destroy, "Base_BaseDestroy");
        Bind(buildTree, "Base_BuildTree");
        Bind(buildUTree, "Base_BuildUTree");
        Bind(openUTree, "Base_OpenUTree");
        Bind(toPosition, "UTree_ToPosition");
        Bind(close, "UTree_Close");
        if (!handle) return;
        startup();
        programPath(folder.c_str());
        // The same games as a PGN base of the older build, with its own tree.
        name = Source().pgnName;
        base = open(name.c_str(), 2);
        if (base && buildTree(base) != 1) {
            destroy(base);
            base = nullptr;
        }
    }
    ~TOlderLibrary() {
        if (base) destroy(base);
    }
};

TOlderLibrary& Older() {
    static TOlderLibrary library;
    return library;
}

// The older build's Base_BuildUTree: its union tree, "_ut" and "_tt".
void BM_UTreeOlderBuild(benchmark::State& state) {
    TOlderLibrary& older = Older();
    if (!older.base) {
        state.SkipWithError("no older build in bin/legacy");
        return;
    }
    for (auto _ : state) {
        const double resident = StatusMB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = Clock::now();
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const int result = older.buildUTree(older.base);
        state.counters["s"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu s"] = CpuSeconds(RUSAGE_SELF) - cpu;
        state.counters["build MB"] = StatusMB("VmHWM:") - resident;
        if (result != 1) state.SkipWithError("no union tree");
    }
    state.counters["file MB"] = (FileBytes(older.name + "_ut.ue0") + FileBytes(older.name + "_ut.uh0")) / 1e6;
    state.counters["_tt MB"] = (FileBytes(older.name + "_tt.ue0") + FileBytes(older.name + "_tt.uh0")) / 1e6;
    state.counters["tree MB"] = FileBytes(older.name + ".td2") / 1e6;
}
BENCHMARK(BM_UTreeOlderBuild)->Iterations(1)->Unit(benchmark::kSecond);

// 20 positions of the base tree: every 997th node below the first levels,
// without e.p. rights.
struct TBenchPosition {
    std::array<std::int8_t, 128> board{};
    std::uint16_t side = 0;
    std::uint8_t castling = 0, ep = 0;
};

std::vector<TBenchPosition> BenchPositions() {
    TIndexSource& source = Source();
    std::unique_ptr<TArrayFile> data(OpenBaseTreeData(*source.native));
    std::vector<TBenchPosition> out;
    TTreeStream stream;
    if (!data || !stream.Open(*data, source.native->RecordCount())) return out;
    TTreeGamer g;
    g.SetMode(0);
    g.SetStartPosition();
    stream.Rewind();
    std::uint8_t m[3];
    for (std::int64_t n = 0; out.size() < 20; ++n) {
        const std::int32_t flags = stream.NextMove(m);
        for (int i = 0; i < stream.Pops(); ++i) g.PopPosition();
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < stream.Pushes(); ++i) g.PushPosition();
        g.ExecuteMove(m, 3);
        if (n % 997 != 0 || stream.Depth() < 4 || g.GetEnPassant()) continue;
        TBenchPosition p;
        std::memcpy(p.board.data(), g.GetBoard(), 128);
        p.side = g.SideToMove();
        p.castling = g.GetCastling();
        out.push_back(p);
    }
    return out;
}

// UTree_ToPosition at 20 positions: the newer build over its user index
// (arg 0), the older over its union tree (arg 1).
void BM_UTreeToPosition(benchmark::State& state) {
    TIndexSource& source = Source();
    static const std::vector<TBenchPosition> positions = BenchPositions();
    for (const char* e : {".fe0", ".fh0"}) std::remove((source.nativeName + e).c_str());
    TOlderLibrary& older = Older();
    std::unique_ptr<TUserTree> newer;
    TDbUserTree* old = nullptr;
    if (state.range(0) == 0) {
        newer = std::make_unique<TUserTree>();
        if (newer->OpenFromBase(*source.native) != 1) newer.reset();
    } else if (older.base) {
        old = older.openUTree(older.base);
    }
    if (!newer && !old) {
        state.SkipWithError("no user tree");
        return;
    }
    double found = 0;
    for (auto _ : state) {
        found = 0;
        for (const TBenchPosition& p : positions) {
            if (newer) {
                ARBOR_Position r{};
                r.board = p.board.data();
                r.side = p.side;
                r.castling = p.castling;
                found += newer->ToPosition(r);
            } else {
                TUTreePosition r{};
                r.board = reinterpret_cast<const signed char*>(p.board.data());
                r.side = p.side;
                r.castling = p.castling;
                found += older.toPosition(old, &r);
            }
        }
    }
    if (old) older.close(old);
    state.counters["positions"] = static_cast<double>(positions.size());
    state.counters["nodes found"] = found;
}
BENCHMARK(BM_UTreeToPosition)->ArgName("older")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UTreePolyglotMakeBook(benchmark::State& state) {
    const std::string polyglot = "/usr/games/polyglot", pgnExtract = "/usr/games/pgn-extract";
    if (!vqtesting::ToolExists(polyglot) || !vqtesting::ToolExists(pgnExtract)) {
        state.SkipWithError("polyglot or pgn-extract not installed");
        return;
    }
    TIndexSource& source = Source();
    const std::string pgn = source.folder / "standard.pgn", bin = source.folder / "book.bin";
    vqtesting::RunTool({pgnExtract, "-s", "-o", pgn, source.pgnName + ".pgn"}, source.folder / "extract.log");
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        const int code = vqtesting::RunTool(
            {polyglot, "make-book", "-pgn", pgn, "-bin", bin, "-max-ply", "1000", "-min-game", "1"},
            source.folder / "polyglot.log");
        state.counters["s"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu s"] = CpuSeconds(RUSAGE_CHILDREN) - cpu;
        state.counters["exit"] = code;
    }
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    state.counters["peak MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
    state.counters["file MB"] = FileBytes(bin) / 1e6;
    state.counters["entries"] = FileBytes(bin) / 16;
}
BENCHMARK(BM_UTreePolyglotMakeBook)->Iterations(1)->Unit(benchmark::kSecond);

// A tenth more games appended to the base (after the builds above): its user
// index extended (arg 1, as UTree_Append) or built anew (arg 0).
void BM_UTreeAppend(benchmark::State& state) {
    TIndexSource& source = Source();
    static TBaseDriver* second = nullptr;
    if (!second) {
        const std::string name = source.folder / "B";
        TIndexSource::WritePgn(name, std::max(source.games / 10, 1), 65);
        second = TIndexSource::MakeNative(name, source.folder / "NB");
        std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(second->RecordCount());
        all->IncludeRange(0, -1);
        second->AppendAnother(all.get(), *source.native, 0, 0, nullptr);
        source.native->Update();
    }
    for (auto _ : state) {
        if (state.range(0)) {
            // The index of the base before the games came: built on its tree.
            state.PauseTiming();
            TTreeBuilder().Build(*source.native, false, 27, 24000000, false);
            state.ResumeTiming();
        }
        const double resident = StatusMB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = Clock::now();
        const std::int32_t result = state.range(0)
                                        ? TTreeBuilder().Append(*source.native, *second, 24000000)
                                        : (BuildBaseTree(*source.native),
                                           TTreeBuilder().Build(*source.native, false, 27, 24000000, false));
        state.counters["s"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["build MB"] = StatusMB("VmHWM:") - resident;
        if (result != 1) state.SkipWithError("no index");
    }
    state.counters["file MB"] =
        (FileBytes(source.nativeName + ".ue0") + FileBytes(source.nativeName + ".uh0")) / 1e6;
}
BENCHMARK(BM_UTreeAppend)->ArgName("append")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
