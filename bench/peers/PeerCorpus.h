// The corpus of the peer rounds and of the cost signature: seeded random
// games as PGN (players and events as names), the pattern they are imported
// into (players and events in keyed libraries), and the exact position that
// the searches look for.
#pragma once

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../BenchNativeGames.h"
#include "db/records/chess/TDbChessFieldCrit.h"

namespace vqbench {

inline constexpr const char* kPeerRuyLopez =
    "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4";

// Round names repeat after this many games: a peer keeps at most 2^18 - 1
// distinct names of a kind (scid stops importing at that many rounds).
inline constexpr int kPeerRounds = 100000;

inline void WritePeerGames(int count, const std::string& file) {
    StartLibrary();
    std::mt19937 random(39);
    static const std::vector<TBenchMove> ruy = {{1, 0x14, 0x34}, {1, 0x64, 0x44}, {2, 0x06, 0x25},
                                                {2, 0x71, 0x52}, {3, 0x05, 0x41}, {1, 0x60, 0x50}};
    static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
    std::ofstream out(file, std::ios::binary);
    std::string game;
    for (int i = 0; i < count; ++i) {
        const unsigned white = random() % 3000, black = random() % 3000, event = random() % 1000;
        const char* result = results[random() % 4];
        const int plies = 60 + static_cast<int>(random() % 61);
        TGameHandle handle = RandomGame(random, plies, i % 10 == 0 ? ruy : std::vector<TBenchMove>{});
        const char* text = nullptr;
        std::uint32_t length = 0;
        GameWritePgn(handle.get(), &text, &length);
        game = "[Event \"Event " + std::to_string(event) +
               "\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" + std::to_string(i % kPeerRounds + 1) +
               "\"]\n[White \"" + PlayerName(static_cast<int>(white)) + "\"]\n[Black \"" +
               PlayerName(static_cast<int>(black)) + "\"]\n[Result \"" + result + "\"]\n\n";
        for (std::uint32_t k = 0; k < length; ++k)
            if (text[k] != '\r') game += text[k];
        game += std::string(" ") + result + "\n\n";
        out << game;
    }
}

// Players and events in keyed libraries, the result and the moves.
inline TDbRecordPattern PeerImportPattern() {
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

// The exact position, either side to move.
inline std::unique_ptr<TDbRecord> ExactCriteria() {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    desc.name = TString::Copy("~22");
    pattern.Add(desc);
    auto record = std::make_unique<TDbRecord>(pattern);
    auto& c = static_cast<TDbChessFieldCrit&>(record->GetField(0));
    vqchess::TGenerator g;
    g.SetFEN(kPeerRuyLopez);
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
    c.Prepare();
    return record;
}

}  // namespace vqbench
