// The seeded random games of the base benchmarks and the native base that
// holds them: random legal games of the game module, the players' names, the
// player library and game patterns, a record set from a game, and the games
// written as one PGN file for the outside peers; for the tree benchmarks a
// game as a bare PGN game, a native base with its tree made from a PGN base,
// and the board after an opening line.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/bases/TNativeBase.h"
#include "db/core/GameHandle.h"
#include "db/core/MoveByteTable.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/BitCountTables.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"
#include "testing/RandomMoves.h"
#include "vq20gm.h"

namespace vqbench {

using namespace vqdb;

// A game of the native base benchmarks: players by number, a year, a result
// (0 "*", 1 draw, 2 White wins, 3 Black wins) and the moves.
struct TBenchGame {
    int white, black, year, result;
    TGameHandle game;
};

// The fields a direct tree reads: the moves, the result and the names.
inline TDbRecordPattern DirectTreePattern() {
    TDbRecordPattern pattern;
    for (const auto& [type, meaning] : {std::pair{kChessField, 22},
                                        {kResultField, 14},
                                        {kStringField, 1},
                                        {kStringField, 2},
                                        {kStringField, 11}}) {
        TFieldDesc d;
        d.type = type;
        d.name = PackMeaningName(meaning, TString());
        pattern.Add(d);
    }
    return pattern;
}

inline std::string PlayerName(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "Player %04d, X", i);
    return text;
}

// A forced move of an opening line: piece type, from and to (0x88 squares).
struct TBenchMove {
    int type, from, to;
};

// One random game of the game module from the initial position, of at most
// `plies` plies; its first moves are `opening`'s when one is given.
inline TGameHandle RandomGame(std::mt19937& random, int plies, const std::vector<TBenchMove>& opening = {}) {
    TGameHandle game = NewGame();
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int ply = 0; ply < plies; ++ply) {
        int type = 0, from = 0, to = 0;
        const bool forced = static_cast<std::size_t>(ply) < opening.size();
        if (forced) {
            type = opening[ply].type;
            from = opening[ply].from;
            to = opening[ply].to;
        } else {
            if (!vqtesting::PlayRandomMove(g, random, from, to)) break;
            // The piece now on the destination: the mover, a promotion's queen.
            type = g.PieceAt(to) & 7;
            if (type == 7) type = vqchess::ptRook;
        }
        VQGM_Element e{};
        e.kind = VQGM_MOVE;
        e.piece = static_cast<std::uint8_t>(type);
        e.from = static_cast<std::uint8_t>(from);
        e.to = static_cast<std::uint8_t>(to);
        if (!GameAppendElement(game.get(), &e)) break;
        if (forced) g.MakeMove(g.BuildMove(type, from, to));
    }
    GameFinish(game.get());
    return game;
}

// `count` games of `plies` plies between `players` players, from `seed`.
inline std::vector<TBenchGame> MakeGames(unsigned seed, int count, int players, int plies) {
    std::mt19937 random(seed);
    std::vector<TBenchGame> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TBenchGame g;
        g.white = static_cast<int>(random() % static_cast<unsigned>(players));
        g.black = static_cast<int>(random() % static_cast<unsigned>(players));
        g.year = 1950 + static_cast<int>(random() % 70);
        g.result = static_cast<int>(random() % 4);
        g.game = RandomGame(random, plies);
        list.push_back(std::move(g));
    }
    return list;
}

// The games as PGN, `copies` times over.
inline void WritePgn(const std::vector<TBenchGame>& list, std::ostream& pgn, int copies = 1) {
    static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
    for (int copy = 0; copy < copies; ++copy)
        for (const TBenchGame& g : list) {
            const char* text = nullptr;
            std::uint32_t length = 0;
            GameWritePgn(g.game.get(), &text, &length);
            pgn << "[Event \"?\"]\n[Site \"?\"]\n[Date \"" << g.year << ".??.??\"]\n[Round \"?\"]\n[White \""
                << PlayerName(g.white) << "\"]\n[Black \"" << PlayerName(g.black) << "\"]\n[Result \""
                << results[g.result] << "\"]\n\n"
                << std::string(text, length) << " " << results[g.result] << "\n\n";
        }
}

// The library's tables and the native base type, once.
inline void StartLibrary() {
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
inline TDbRecordPattern PlayersPattern() {
    TDbRecordPattern players;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~3");
    name.flags = kFlagKey;
    players.Add(name);
    return players;
}

// White and Black as library references, the date, and with `everything`
// the result and the moves too.
// White and Black ("~1", "~2") as references into the "Players" library.
inline void AddPlayerFields(TDbRecordPattern& pattern) {
    const TDbRecordPattern players = PlayersPattern();
    for (const char* side : {"~1", "~2"}) {
        TFieldDesc d;
        d.type = kLibRefField;
        d.name = TString::Copy(side);
        d.subtype = TString::Copy("Players");
        d.subpattern = std::make_unique<TDbRecordPattern>(players);
        pattern.Add(d);
    }
}

inline TDbRecordPattern GamePattern(bool everything = true) {
    TDbRecordPattern pattern;
    AddPlayerFields(pattern);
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

// Sets every field of a record of GamePattern() from `g`.
inline void SetRecord(TDbRecord& record, const TBenchGame& g) {
    auto& white = static_cast<TDbLibRefField&>(record.GetField(0));
    auto& black = static_cast<TDbLibRefField&>(record.GetField(1));
    white.LibraryRecord().GetField(0).SetText(TString::Copy(PlayerName(g.white)));
    black.LibraryRecord().GetField(0).SetText(TString::Copy(PlayerName(g.black)));
    static_cast<TDbDateField&>(record.GetField(2)).SetYear(g.year);
    record.GetField(3).SetInt(g.result);
    VQGM_GameData data{};
    GameGetPointers(g.game.get(), &data);
    GameRebuild(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
}

// A game with only the Event and Result tags, as PGN.
inline void WritePgnGame(std::ostream& pgn, const TGameHandle& game, const char* result) {
    const char* text = nullptr;
    std::uint32_t length = 0;
    GameWritePgn(game.get(), &text, &length);
    pgn << "[Event \"?\"]\n[Result \"" << result << "\"]\n\n"
        << std::string(text, length) << " " << result << "\n\n";
}

// A native base of `pattern` holding every game of the PGN base `pgnName`,
// with its own tree; the PGN base is closed again.
inline TBaseDriver* NativeWithTree(const std::string& pgnName, const std::string& nativeName,
                                   const TDbRecordPattern& pattern) {
    TBaseDriver* pgn = OpenBaseByType(kPgnBase, pgnName);
    TBaseDriver* native = CreateBaseByType(kNativeBase, nativeName, pattern);
    std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(pgn->RecordCount());
    all->IncludeRange(0, -1);
    pgn->AppendAnother(all.get(), *native, 0, 0, nullptr);
    native->Update();
    CloseBase(pgn);
    BuildBaseTree(*native);
    return native;
}

// The board as the tree library's position record holds it (piece types,
// Black's negative) after the moves from the initial position.
inline std::array<std::int8_t, 128> BoardAfter(const std::vector<TBenchMove>& moves) {
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const TBenchMove& m : moves) g.MakeMove(g.BuildMove(m.type, m.from, m.to));
    std::array<std::int8_t, 128> board{};
    for (int sq = 0; sq < 128; ++sq) {
        const int v = g.PieceAt(sq);
        if ((sq & 0x88) || !vqchess::IsPieceValue(v)) continue;
        int type = vqchess::KindType(v);
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        board[static_cast<std::size_t>(sq)] = static_cast<std::int8_t>(vqchess::KindColour(v) ? -type : type);
    }
    return board;
}

}  // namespace vqbench
