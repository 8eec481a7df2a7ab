// Position statistics after 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 over a native base
// of 100,000 games (5,000 random games of 60-80 plies, a quarter of them
// opening that way, each stored 20 times): GetPositionStats answered from
// the base's tree files (one scan of the tree data, whole branches left in
// one seek) and without them (every game read by the native pass).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/search/PositionStats.h"
#include "db/records/search/TPosStat.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"
#include "testing/TreeFileWriter.h"

namespace {

using namespace vqdb;

constexpr int kDistinct = 5000;
constexpr int kCopies = 20;

struct TStatsBase {
    vqtesting::TempFolder folder{"vq-bench-stats"};
    std::string path;
    TBaseDriver* base = nullptr;
    std::vector<vqtesting::TTreeWriter::TKey> keys;
    std::int8_t board[128] = {};
    ~TStatsBase() {
        if (base) CloseBase(base);
    }
};

TStatsBase& Base() {
    vqbench::StartLibrary();
    static TStatsBase made;
    static const bool filled = [] {
        TStatsBase* s = &made;
        s->path = s->folder / "games";
        TDbRecordPattern pattern;
        TFieldDesc d;
        d.type = kChessField;
        d.name = PackMeaningName(22, TString());
        pattern.Add(d);
        d.type = kResultField;
        d.name = PackMeaningName(14, TString());
        pattern.Add(d);
        s->base = CreateBaseByType(0, s->path, pattern);
        TDbRecord record(pattern);
        auto& field = static_cast<TDbChessField&>(record.GetField(0));
        std::mt19937 random(5);
        const int ruy[6][2] = {{0x14, 0x34}, {0x64, 0x44}, {0x06, 0x25},
                               {0x71, 0x52}, {0x05, 0x41}, {0x60, 0x50}};
        std::vector<std::string> bodies;
        std::vector<int> results;
        for (int i = 0; i < kDistinct; ++i) {
            vqchess::TGenerator g;
            g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
            VQGM_Game* game = field.GetGame();
            GameClear(game);
            const auto play = [&](int type, int from, int to) {
                const VQGM_Element e =
                    MoveElement(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(from),
                                static_cast<std::uint8_t>(to));
                GameAppendElement(game, &e);
                g.MakeMove(g.BuildMove(type, from, to));
            };
            int plies = 60 + static_cast<int>(random() % 21);
            if (i % 4 == 0) {
                for (const auto& m : ruy) play(vqchess::KindType(g.PieceAt(m[0])), m[0], m[1]);
                plies -= 6;
            }
            for (int ply = 0; ply < plies; ++ply) {
                const auto moves = vqtesting::LegalSquarePairs(g);
                if (moves.empty()) break;
                const auto [from, to] = moves[random() % moves.size()];
                play(vqtesting::TypeAfterMove(g, from, to), from, to);
            }
            GameFinish(game);
            const TByteBuffer body = field.PackForBase(kNativeBase, TString());
            bodies.emplace_back(reinterpret_cast<const char*>(body.Data()), body.Length());
            results.push_back(static_cast<int>(random() % 4));
            if (i == 0) {
                // The board after the six opening plies.
                vqchess::TGenerator b;
                b.SetFEN("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4");
                for (int sq = 0; sq < 128; ++sq) {
                    const int v = b.PieceAt(sq);
                    if (!OnBoard(sq) || !vqchess::IsPieceValue(v)) continue;
                    int type = vqchess::KindType(v);
                    if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
                    s->board[sq] = static_cast<std::int8_t>(vqchess::KindColour(v) ? -type : type);
                }
            }
            record.GetField(1).SetInt(results.back());
            for (int copy = 0; copy < kCopies; ++copy) s->base->Write(kWriteAppend, record);
        }
        s->base->Update();
        // Record r holds distinct game r / kCopies.
        for (int r = 0; r < kDistinct * kCopies; ++r)
            s->keys.push_back({bodies[static_cast<std::size_t>(r / kCopies)],
                               results[static_cast<std::size_t>(r / kCopies)], r});
        return true;
    }();
    (void)filled;
    return made;
}

void RunStats(benchmark::State& state, bool withTree) {
    TStatsBase& s = Base();
    if (withTree) {
        vqtesting::TTreeWriter().Write(s.path, s.keys);
    } else {
        std::filesystem::remove(s.path + ".td0");
        std::filesystem::remove(s.path + ".ti0");
    }
    const std::int32_t n = s.base->RecordCount();
    std::int32_t found = 0, lines = 0;
    for (auto _ : state) {
        auto filter = TDbSubset::CreateTmp(n), result = TDbSubset::CreateTmp(n);
        filter->IncludeRange(0, -1);
        std::unique_ptr<TPosStat> stat(TreePositionStats(*s.base, filter.get(), result.get(), s.board, 1));
        found = result->CurLength();
        lines = stat->GetPrevCount();
        benchmark::DoNotOptimize(stat.get());
    }
    state.counters["games"] = found;
    state.counters["lines"] = lines;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_GetPositionStatsTree(benchmark::State& state) {
    RunStats(state, true);
}
void BM_GetPositionStatsGames(benchmark::State& state) {
    RunStats(state, false);
}
BENCHMARK(BM_GetPositionStatsTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPositionStatsGames)->Unit(benchmark::kMillisecond);

}  // namespace
