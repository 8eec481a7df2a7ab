// The workloads of the cost signature (bench/cost_signature.sh), each on one
// thread and each in its own process, counted under callgrind: only the
// workload itself is counted (callgrind runs with --collect-atstart=no), so
// the count left in the output file is the workload's.
//
//   vqcost prepare DIR    the inputs into DIR: games.pgn (10,000 seeded
//                         random games), the native base "read" imported
//                         from it, and the native base "tree" with its
//                         base tree
//   vqcost run NAME DIR   one workload on the inputs:
//     import        games.pgn opened as a PGN base and appended into a new
//                   native base with player and event libraries, closed
//     read          every record of "read" read, fields and moves
//     search-first  "read" opened, the first search of an exact position
//     search-later  the same search again, after one that is not counted
//     perft         perft 4 of a middle-game position full of castling,
//                   pins, en passant and promotions
//     direct-tree   the direct tree of "tree" to ply 20
//
// Each run prints what it did (games, hits, leaves, positions), so that a
// count that changed because the work changed shows as such.
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "../peers/PeerCorpus.h"
#include "db/bases/TPgnBase.h"
#include "db/bases/TPgnText.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TReadAhead.h"
#include "db/records/search/BaseSearch.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TDirectTreeBuilder.h"
#include "testing/Perft.h"

namespace {

using namespace vqbench;

constexpr int kGames = 10000;

// The events of the scope counted (callgrind runs with --collect-atstart=no).
class TCounted {
public:
    TCounted() {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
    }
    ~TCounted() { CALLGRIND_TOGGLE_COLLECT; }
    TCounted(const TCounted&) = delete;
    TCounted& operator=(const TCounted&) = delete;
};

// Everything on the calling thread: a PGN index on one thread, no
// read-ahead workers, a serial search.
void OneThread() {
    StartLibrary();
    RegisterPgnBaseType();
    TPgnText::OverrideSplitForTests(0, -1);
    TReadAhead::OverrideForTests(0, 0);
    TNativeBase::SetSearchThreads(1);
}

std::int32_t Import(const std::string& pgnName, const std::string& baseName,
                    const TDbRecordPattern& pattern) {
    EraseBaseFiles(kNativeBase, baseName);
    TPgnBase pgn(TString::Copy(pgnName));
    TBaseDriver* native = CreateBaseByType(kNativeBase, baseName, pattern);
    auto all = TDbSubset::CreateTmp(pgn.RecordCount());
    all->IncludeRange(0, -1);
    pgn.AppendAnother(all.get(), *native, 0, 0, nullptr);
    const std::int32_t games = native->RecordCount();
    CloseBase(native);
    return games;
}

int Prepare(const std::string& dir) {
    OneThread();
    WritePeerGames(kGames, dir + "/games.pgn");
    std::printf("read: %d games\n", Import(dir + "/games", dir + "/read", PeerImportPattern()));
    std::printf("tree: %d games\n", Import(dir + "/games", dir + "/tree", DirectTreePattern()));
    TBaseDriver* tree = OpenBase(kNativeBase, dir + "/tree");
    BuildBaseTree(*tree);
    CloseBase(tree);
    return 0;
}

std::int32_t Search(TBaseDriver& base) {
    const std::unique_ptr<TDbRecord> c1 = ExactCriteria();
    TDbRecord c2{TDbRecordPattern()};
    auto s = TDbSubset::CreateTmp(base.RecordCount());
    s->IncludeRange(0, -1);
    SearchBase(base, *s, *c1, c2);
    return s->CurLength();
}

int Run(std::string_view name, const std::string& dir) {
    OneThread();
    if (name == "import") {
        std::int32_t games = 0;
        {
            TCounted counted;
            games = Import(dir + "/games", dir + "/imported", PeerImportPattern());
        }
        std::printf("import: %d games\n", games);
        return games == kGames ? 0 : 1;
    }
    if (name == "read") {
        std::int64_t check = 0;
        std::int32_t games = 0;
        {
            TCounted counted;
            TBaseDriver* base = OpenBase(kNativeBase, dir + "/read");
            TDbRecord record(PeerImportPattern());
            base->EnableFastAccess(&record);
            games = base->RecordCount();
            for (std::int32_t i = 0; i < games; ++i) {
                base->Read(i, record);
                VQGM_GameData data{};
                GameGetPointers(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
                check += record.GetField(3).GetInt() + data.lastIndex;
            }
            base->DisableFastAccess();
            CloseBase(base);
        }
        std::printf("read: %d games, check %lld\n", games, static_cast<long long>(check));
        return games == kGames ? 0 : 1;
    }
    if (name == "search-first" || name == "search-later") {
        TBaseDriver* base = OpenBase(kNativeBase, dir + "/read");
        if (name == "search-later") Search(*base);
        std::int32_t hits = 0;
        {
            TCounted counted;
            hits = Search(*base);
        }
        CloseBase(base);
        std::printf("%s: %d hits\n", std::string(name).c_str(), hits);
        return hits > 0 ? 0 : 1;
    }
    if (name == "perft") {
        vqchess::TRules position;
        position.SetFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
        std::uint64_t leaves = 0;
        {
            TCounted counted;
            leaves = vqchess::testing::Perft(position, 4);
        }
        std::printf("perft: %llu leaves\n", static_cast<unsigned long long>(leaves));
        return leaves == 4085603 ? 0 : 1;
    }
    if (name == "direct-tree") {
        TBaseDriver* base = OpenBase(kNativeBase, dir + "/tree");
        bool built = false;
        {
            TCounted counted;
            TDirectTreeBuilder builder;
            built = builder.Build(*base, false, 256 << 20, 20, false, false);
        }
        CloseBase(base);
        std::printf("direct-tree: %s\n", built ? "built" : "not built");
        return built ? 0 : 1;
    }
    std::fprintf(stderr, "no workload \"%s\"\n", std::string(name).c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string_view(argv[1]) == "prepare") return Prepare(argv[2]);
        if (argc == 4 && std::string_view(argv[1]) == "run") return Run(argv[2], argv[3]);
    } catch (const fException& e) {
        std::fprintf(stderr, "%s\n", e.Report().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: vqcost prepare DIR | vqcost run WORKLOAD DIR\n");
    return 2;
}
