// Reading a native base of 100,000 and of 200,000 games (White and Black as
// library references into a keyed player library, a date, a result and the
// moves) record by record, by the plain path and through the fast reader,
// once for every field and once for the names and the date only. The games
// are 100,000 seeded random legal games of 40 plies between 2,000 players;
// the larger base holds them twice.
//
// With VQBENCH_FAST_PGN set, the 200,000 games are written there as one PGN
// file first, for the outside peer (tools/native_fast_read_bench.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/core/GameHandle.h"
#include "db/core/MoveByteTable.h"
#include "db/core/TNativeBase.h"
#include "db/records/BitCountTables.h"
#include "db/records/OpenBases.h"
#include "db/records/TDbChessField.h"
#include "db/records/TDbDateField.h"
#include "db/records/TDbLibRefField.h"
#include "db/records/TDbRecord.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace {

using namespace vqdb;

constexpr int kGames = 100000;
constexpr int kPlayers = 2000;
constexpr int kPlies = 40;

struct TBenchGame {
    int white, black, year, result;
    TGameHandle game;
};

std::string PlayerName(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "Player %04d, X", i);
    return text;
}

TGameHandle RandomGame(std::mt19937& random) {
    TGameHandle game = NewGame();
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    std::vector<std::pair<int, int>> moves;
    for (int ply = 0; ply < kPlies; ++ply) {
        moves.clear();
        const int colour = g.SideToMove() == vqchess::Black ? vqchess::BlackBit : 0;
        for (int sq = 0; sq < 128; ++sq) {
            const int piece = g.PieceAt(sq);
            if (piece == 0 || (piece & vqchess::BlackBit) != colour) continue;
            g.GenerateLegalTargets(sq);
            for (int i = 1; i <= g.TargetCount(); ++i) moves.emplace_back(sq, g.Target(i));
        }
        if (moves.empty()) break;
        const auto [from, to] = moves[random() % moves.size()];
        int type = g.PieceAt(from) & 7;
        if (type == 7) type = vqchess::ptRook;
        if (type == vqchess::ptPawn && ((to >> 4) == 0 || (to >> 4) == 7)) type = vqchess::ptQueen;
        VQGM_Element e{};
        e.kind = VQGM_MOVE;
        e.piece = static_cast<std::uint8_t>(type);
        e.from = static_cast<std::uint8_t>(from);
        e.to = static_cast<std::uint8_t>(to);
        if (!GameAppendElement(game.get(), &e)) break;
        g.MakeMove(g.BuildMove(type, from, to));
    }
    GameFinish(game.get());
    return game;
}

const std::vector<TBenchGame>& Games() {
    static const std::vector<TBenchGame> games = [] {
        std::mt19937 random(25);
        std::vector<TBenchGame> list;
        list.reserve(kGames);
        for (int i = 0; i < kGames; ++i) {
            TBenchGame g;
            g.white = static_cast<int>(random() % kPlayers);
            g.black = static_cast<int>(random() % kPlayers);
            g.year = 1950 + static_cast<int>(random() % 70);
            g.result = static_cast<int>(random() % 4);
            g.game = RandomGame(random);
            list.push_back(std::move(g));
        }
        if (const char* out = std::getenv("VQBENCH_FAST_PGN")) {
            std::ofstream pgn(out, std::ios::binary);
            static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
            for (int copy = 0; copy < 2; ++copy)
                for (const TBenchGame& g : list) {
                    const char* text = nullptr;
                    std::uint32_t length = 0;
                    GameWritePgn(g.game.get(), &text, &length);
                    pgn << "[Event \"?\"]\n[Site \"?\"]\n[Date \"" << g.year
                        << ".??.??\"]\n[Round \"?\"]\n[White \"" << PlayerName(g.white) << "\"]\n[Black \""
                        << PlayerName(g.black) << "\"]\n[Result \"" << results[g.result] << "\"]\n\n"
                        << std::string(text, length) << " " << results[g.result] << "\n\n";
                }
        }
        return list;
    }();
    return games;
}

void StartLibrary() {
    static const bool started = [] {
        InitBitCountTables();
        BuildMoveByteInverse();
        CreateOpenBaseTable();
        RegisterNativeBaseType();
        return true;
    }();
    (void)started;
}

TDbRecordPattern PlayersPattern() {
    TDbRecordPattern players;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~3");
    name.flags = kFlagKey;
    players.Add(name);
    return players;
}

// The names, and with `everything` the date, the result and the moves too;
// the names and the date with `everything` false.
TDbRecordPattern GamePattern(bool everything) {
    const TDbRecordPattern players = PlayersPattern();
    TDbRecordPattern pattern;
    for (const char* side : {"~1", "~2"}) {
        TFieldDesc d;
        d.type = kLibRefField;
        d.name = TString::Copy(side);
        d.subtype = TString::Copy("Players");
        d.subpattern = std::make_unique<TDbRecordPattern>(players);
        pattern.Add(d);
    }
    TFieldDesc date;
    date.type = kDateField;
    date.name = TString::Copy("Date");
    date.subtype = TString::Copy("Y");
    pattern.Add(date);
    if (!everything) return pattern;
    TFieldDesc result;
    result.type = kResultField;
    result.name = TString::Copy("Result");
    pattern.Add(result);
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    return pattern;
}

// The base of `count` games (the games over and over), made once.
const std::string& Base(int count) {
    static vqtesting::TempFolder folder("vq-bench-fast");
    static std::string names[2];
    std::string& name = names[count > kGames ? 1 : 0];
    if (!name.empty()) return name;
    StartLibrary();
    name = folder / ("F" + std::to_string(count));
    const TDbRecordPattern pattern = GamePattern(true);
    TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
    {
        TDbRecord record(pattern);
        for (int i = 0; i < count; ++i) {
            const TBenchGame& g = Games()[static_cast<std::size_t>(i % kGames)];
            auto& white = static_cast<TDbLibRefField&>(record.GetField(0));
            auto& black = static_cast<TDbLibRefField&>(record.GetField(1));
            white.LibraryRecord().GetField(0).SetText(TString::Copy(PlayerName(g.white)));
            black.LibraryRecord().GetField(0).SetText(TString::Copy(PlayerName(g.black)));
            static_cast<TDbDateField&>(record.GetField(2)).SetYear(g.year);
            record.GetField(3).SetInt(g.result);
            VQGM_GameData data{};
            GameGetPointers(g.game.get(), &data);
            GameRebuild(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
            base->Write(kWriteAppend, record);
        }
    }
    CloseBase(base);
    return name;
}

// Reads every record of the base; state.range(0) games, range(1) 1 for the
// fast reader, range(2) 1 for every field.
void BM_NativeFastRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool fast = state.range(1) != 0;
    const bool everything = state.range(2) != 0;
    const std::string& name = Base(count);
    const TDbRecordPattern pattern = GamePattern(everything);
    std::int64_t check = 0;
    for (auto _ : state) {
        TBaseDriver* base = OpenBase(kNativeBase, name);
        {
            TDbRecord record(pattern);
            if (fast) base->EnableFastAccess(&record);
            for (std::int32_t i = 0; i < base->RecordCount(); ++i) {
                base->Read(i, record);
                check += record.GetField(0).GetInt() + record.GetField(2).GetInt();
                if (everything) {
                    VQGM_GameData data{};
                    GameGetPointers(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
                    check += data.lastIndex;
                }
            }
            base->DisableFastAccess();
        }
        CloseBase(base);
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(std::string(fast ? "fast" : "plain") + (everything ? ", all fields" : ", names and date"));
}
BENCHMARK(BM_NativeFastRead)
    ->ArgNames({"games", "fast", "all"})
    ->ArgsProduct({{kGames, 2 * kGames}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
