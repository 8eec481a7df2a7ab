// Every position reached in the ECO file of the Debian pgn-extract package
// (tests/data/eco_positions.fen, made by tools/fixtures/make_eco_positions.sh):
// both codes round-trip, keys stay within 32 bytes, and no key is a proper
// prefix of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "arbor/CompactPositionCode.h"
#include "arbor/tests/PositionCodeTestUtil.h"

namespace arbor {
namespace {

std::vector<std::string> EcoPositions() {
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/arbor/tests/data/eco_positions.fen");
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line);
    return fens;
}

// The reference FEN with its en-passant field kept only when a pawn of the
// side to move stands beside the pawn that made the double step.
std::string NormalisedEnPassant(const std::string& fen) {
    const std::size_t fields = fen.rfind(' ');
    const std::string ep = fen.substr(fields + 1);
    if (ep == "-") return fen;
    char board[8][8] = {};  // [rank][file], rank 0 = the first rank
    int rank = 7, file = 0;
    for (char ch : fen.substr(0, fen.find(' '))) {
        if (ch == '/')
            --rank, file = 0;
        else if (ch >= '1' && ch <= '8')
            file += ch - '0';
        else
            board[rank][file++] = ch;
    }
    const int epFile = ep[0] - 'a', movedRank = ep[1] == '3' ? 3 : 4;  // 0-based rank of the moved pawn
    const char taker = ep[1] == '3' ? 'p' : 'P';
    const bool beside = (epFile > 0 && board[movedRank][epFile - 1] == taker) ||
                        (epFile < 7 && board[movedRank][epFile + 1] == taker);
    return beside ? fen : fen.substr(0, fields) + " -";
}

TEST(EcoPositionCode, EveryPositionRoundTripsInBothCodes) {
    const std::vector<std::string> fens = EcoPositions();
    ASSERT_GT(fens.size(), 4000u);
    TCPSPackingPosition packer(1, GetPackTableFileName(1));
    TCPSUnpackingPosition unpacker(1, GetUnpackTableFileName(1));
    TCPSPackingPosition simplePacker(0, "");
    TCPSUnpackingPosition simpleUnpacker(0, "");
    std::map<std::vector<std::uint8_t>, std::string> keys;
    int compact = 0, longest = 0, enPassant = 0;
    for (const std::string& fen : fens) {
        const std::string reference = NormalisedEnPassant(fen);
        enPassant += reference.back() != '-';
        const vqchess::TGenerator g = test::FromFEN(fen);
        ASSERT_EQ(g.GetFEN(), reference) << fen;

        const int length = packer.Pack(g);
        ASSERT_GT(length, 0) << fen;
        ASSERT_LE(length, 32) << fen;
        longest = std::max(longest, length);
        vqchess::TGenerator back;
        ASSERT_EQ(unpacker.Unpack(packer.Bytes(), 32, back), length) << fen;
        compact += unpacker.LastWasCompact();
        EXPECT_EQ(back.GetFEN(), reference) << fen;
        EXPECT_EQ(unpacker.CodeLength(packer.Bytes(), 32), length) << fen;
        const auto [at, added] =
            keys.emplace(std::vector<std::uint8_t>(packer.Bytes(), packer.Bytes() + length), reference);
        EXPECT_TRUE(added || at->second == reference) << reference << " and " << at->second << " share a key";

        const int simpleLength = simplePacker.Pack(g);
        ASSERT_GT(simpleLength, 0) << fen;
        ASSERT_LE(simpleLength, 32) << fen;
        vqchess::TGenerator simpleBack;
        ASSERT_EQ(simpleUnpacker.Unpack(simplePacker.Bytes(), 32, simpleBack), simpleLength) << fen;
        EXPECT_EQ(simpleBack.GetFEN(), reference) << fen;
    }
    EXPECT_EQ(compact, static_cast<int>(fens.size()));  // openings have nothing the compact code lacks
    EXPECT_GT(enPassant, 0);
    // In byte order a key that is a prefix of others sorts right before them.
    for (auto it = keys.begin(), next = std::next(it); next != keys.end(); ++it, ++next) {
        const auto& [a, b] = std::pair(it->first, next->first);
        EXPECT_FALSE(a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin()))
            << it->second << " is a prefix of " << next->second;
    }
    RecordProperty("longest", longest);
}

}  // namespace
}  // namespace arbor
