// Native bases: writing and reading 100,000 games (White and Black as
// library references into a keyed player library, a date, a result and the
// moves) and writing a keyed library of 100,000 names in random order. The
// games are seeded random legal games of 40 plies between 2,000 players.
//
// With VQBENCH_NATIVE_PGN set, the games are written there as one PGN file
// first, for the outside peer (tools/native_base_bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/core/GameHandle.h"
#include "db/core/LibraryState.h"
#include "db/core/MoveByteTable.h"
#include "db/core/TNativeBase.h"
#include "db/records/BitCountTables.h"
#include "db/records/OpenBases.h"
#include "db/records/TDbChessField.h"
#include "db/records/TDbDateField.h"
#include "db/records/TDbLibRefField.h"
#include "db/records/TDbRecord.h"
#include "db/records/TDbResultField.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace {

using namespace vqdb;

constexpr int kGames = 100000;
constexpr int kPlayers = 2000;
constexpr int kPlies = 40;
constexpr int kNames = 100000;

struct TBenchGame {
    int white, black, year, result;
    TGameHandle game;
};

std::string PlayerName(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "Player %04d, X", i);
    return text;
}

// One random game of the game module from the initial position.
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
        std::mt19937 random(24);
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
        if (const char* out = std::getenv("VQBENCH_NATIVE_PGN")) {
            std::ofstream pgn(out, std::ios::binary);
            static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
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

// The player library: the name, the key.
TDbRecordPattern PlayersPattern() {
    TDbRecordPattern players;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~3");
    name.flags = kFlagKey;
    players.Add(name);
    return players;
}

TDbRecordPattern GamePattern() {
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

void WriteGames(TBaseDriver& base, TDbRecord& record) {
    for (const TBenchGame& g : Games()) {
        auto& white = static_cast<TDbLibRefField&>(record.GetField(0));
        auto& black = static_cast<TDbLibRefField&>(record.GetField(1));
        white.LibraryRecord().GetField(0).SetText(TString::Copy(PlayerName(g.white)));
        black.LibraryRecord().GetField(0).SetText(TString::Copy(PlayerName(g.black)));
        static_cast<TDbDateField&>(record.GetField(2)).SetYear(g.year);
        record.GetField(3).SetInt(g.result);
        VQGM_GameData data{};
        GameGetPointers(g.game.get(), &data);
        GameRebuild(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
        base.Write(kWriteAppend, record);
    }
}

// A new base of all the games, closed again.
void MakeBase(const std::string& name) {
    const TDbRecordPattern pattern = GamePattern();
    TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
    {
        TDbRecord record(pattern);
        WriteGames(*base, record);
    }
    CloseBase(base);
}

void BM_NativeWriteGames(benchmark::State& state) {
    StartLibrary();
    Games();
    vqtesting::TempFolder folder;
    int run = 0;
    for (auto _ : state) MakeBase(folder / ("W" + std::to_string(run++)));
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeWriteGames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NativeReadGames(benchmark::State& state) {
    StartLibrary();
    vqtesting::TempFolder folder;
    const std::string name = folder / "R";
    MakeBase(name);
    const TDbRecordPattern pattern = GamePattern();
    std::int64_t plies = 0;
    for (auto _ : state) {
        TBaseDriver* base = OpenBase(kNativeBase, name);
        {
            TDbRecord record(pattern);
            for (std::int32_t i = 0; i < base->RecordCount(); ++i) {
                base->Read(i, record);
                VQGM_GameData data{};
                GameGetPointers(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
                plies += data.lastIndex - 1;
            }
        }
        CloseBase(base);
    }
    benchmark::DoNotOptimize(plies);
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeReadGames)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NativeKeyedLibrary(benchmark::State& state) {
    StartLibrary();
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back(PlayerName(i));
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    const TDbRecordPattern pattern = PlayersPattern();
    vqtesting::TempFolder folder;
    int run = 0;
    for (auto _ : state) {
        TBaseDriver* base = CreateBaseByType(kNativeBase, folder / ("K" + std::to_string(run++)), pattern);
        {
            TDbRecord record(pattern);
            for (const std::string& n : names) {
                record.GetField(0).SetText(TString::Copy(n));
                base->Write(kWriteAppend, record);
            }
        }
        CloseBase(base);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_NativeKeyedLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
