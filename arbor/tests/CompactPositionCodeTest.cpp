// The compact position code: key records, what the packer writes, the
// fallback to the simple code, en passant, missing tables, damaged keys, and
// the board packer against the packer of a loaded position.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arbor/CompactPositionCode.h"
#include "arbor/tests/PositionCodeTestUtil.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"

namespace arbor {
namespace {

using test::BitAt;
using test::FromFEN;

const char* const kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Mode 1 selects the compact code. Constructing the pair does not yet need the table files;
// packing or decoding a compact key does.
struct Codecs {
    TCPSPackingPosition packer{1, GetPackTableFileName(1)};
    TCPSUnpackingPosition unpacker{1, GetUnpackTableFileName(1)};
};

// Appends code words (27-bit form) to a bit string, bit 0 first.
struct Bits {
    std::vector<int> bits;
    void Raw(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) bits.push_back(value >> i & 1);
    }
    // The ASSERT in this void function ends Code alone, not the test that called it, so a missing
    // code word is reported and the later fields are still appended.
    void Code(const TCPSTab& t, const cps::Section& s, std::uint32_t index) {
        const std::uint32_t word = t.Code(s, index);
        ASSERT_NE(word, 0u);
        Raw(cps::CodeBits(word), static_cast<int>(cps::CodeLength(word)));
    }
    // Bit i goes to bit i % 8 of byte i / 8, and the last byte is filled up with zeros: the bits
    // 1, 0, 1 give the single byte 0x05.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            out[i / 8] |= static_cast<std::uint8_t>(bits[i] << (i % 8));
        return out;
    }
};

TEST(CompactPositionCode, InitialPositionCodesNoKingOrRook) {
    Codecs c;
    const vqchess::TGenerator g = FromFEN(kInitial);
    const int length = c.packer.Pack(g);
    const TCPSKeyRecord& k = c.packer.Keys();
    EXPECT_EQ(k.RookClass[0], 7);
    EXPECT_EQ(k.RookClass[1], 7);
    EXPECT_EQ(k.PawnStructure[0], 0x5555u);
    // Two knights and both bishops a side make 128 + 48 + 8 + 3 = 187. The major signature packs
    // rook class and queen count the same way, White above Black: 896 + 32 + 28 + 1 = 957.
    EXPECT_EQ(k.MinorSignature, (2u << 6 | 3u << 4 | 2u << 2 | 3u));
    EXPECT_EQ(k.MajorSignature, (7u << 7 | 1u << 5 | 7u << 2 | 1u));

    // The whole key, written by hand: no king and no rook field on either side.
    const TCPSTab& t = AcquirePackTable(GetPackTableFileName(1));
    // Field order matters as much as the values: the pawn structures announce the pawn fields and
    // the signatures the piece fields, so they have to come before what they announce. Pawns
    // alternate between the colours file by file.
    Bits expected;
    expected.Raw(1, 1);
    expected.Code(t, cps::PawnStructure[0], 0x5555);
    expected.Code(t, cps::PawnStructure[1], 0x5555);
    expected.Code(t, cps::MajorSignature, k.MajorSignature);
    expected.Code(t, cps::MinorSignature, k.MinorSignature);
    for (int f = 0; f < 8; ++f) {
        expected.Code(t, cps::PawnsClass1(0, f), 0);  // rank 2
        expected.Code(t, cps::PawnsClass1(1, f), 5);  // rank 7
    }
    expected.Code(t, cps::OneQueen[0], 3);               // d1
    expected.Code(t, cps::OneQueen[1], 59);              // d8
    // A bishop's index is its square number (8 * rank + file) halved, c1 = 2 giving 1 and f8 = 61
    // giving 30, since its square colour is already known. A pair is light + 32 * dark: 2 + 32 =
    // 34 for White, 29 + 960 = 989 for Black.
    expected.Code(t, cps::TwoBishops[0], 2 | 1 << 5);    // f1 light 2, c1 dark 1
    expected.Code(t, cps::TwoBishops[1], 29 | 30 << 5);  // c8 light 29, f8 dark 30
    // Two knights are written as 64 * lower square + higher square, here 64 + 6 = 70 and 57 * 64 +
    // 62 = 3710.
    expected.Code(t, cps::TwoKnights[0], 1 * 64 + 6);
    expected.Code(t, cps::TwoKnights[1], 57 * 64 + 62);
    expected.Raw(0, 1);  // no en passant
    expected.Raw(0, 1);  // White to move
    ReleasePackTable();
    const std::vector<std::uint8_t> bytes = expected.Bytes();
    ASSERT_EQ(length, static_cast<int>(bytes.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(c.packer.Bytes(), c.packer.Bytes() + length), bytes);
}

TEST(CompactPositionCode, BishopPairOnB1AndC1GivesField32) {
    vqchess::TGenerator g = FromFEN("4k3/8/8/8/8/8/8/1BB1K3 w - -");
    TCPSKeyRecord k;
    ASSERT_TRUE(KeysFromPosition(k, g));
    // b1 is square 1 and light, so its index is 0; c1 is square 2 and dark, index 1. The pair
    // field is 0 + 32 * 1.
    EXPECT_EQ(k.Bishops[0], 32u);
    EXPECT_EQ(k.BishopFlags[0], 3);
}

// Positions the compact code cannot express go to the simple code.
TEST(CompactPositionCode, FallsBackToTheSimpleCode) {
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/1NN1KN2 w - -",  // three white knights
        "4k3/8/8/8/8/8/8/B1B1K3 w - -",   // two bishops on dark squares
        "4k3/8/8/8/8/8/8/QQQ1K3 b - -",   // three queens
        "4k3/8/8/8/8/8/3R4/R3K2R w K -",  // two plain rooks and a castling rook
    };
    for (const char* fen : fens) {
        Codecs c;
        const vqchess::TGenerator g = FromFEN(fen);
        const int length = c.packer.Pack(g);
        ASSERT_GT(length, 0) << fen;
        EXPECT_EQ(BitAt(c.packer.Bytes(), 0), 0) << fen;
        // After the leading 0 bit comes exactly the simple code.
        TPackingPosition simple;
        // Counts the simple code's bits as full 32-bit words plus those used in the last one. The
        // leading bit shifts everything by one, so 100 bits would need (100 + 1 + 7) / 8 = 13
        // bytes.
        const int simpleBits = (simple.Pack(g), simple.WholeWords() * 32 + simple.LastWordBits());
        EXPECT_EQ(length, (simpleBits + 1 + 7) / 8) << fen;
        for (int i = 0; i < simpleBits; ++i)
            ASSERT_EQ(BitAt(c.packer.Bytes(), i + 1), BitAt(simple.Bytes(), i)) << fen;
        vqchess::TGenerator back;
        EXPECT_EQ(c.unpacker.Unpack(c.packer.Bytes(), length, back), length) << fen;
        EXPECT_FALSE(c.unpacker.LastWasCompact());
        EXPECT_EQ(back.GetFEN(), g.GetFEN()) << fen;
        // Given 32 bytes of buffer and not the key's length, CodeLength has to find the end from
        // the key's own contents.
        EXPECT_EQ(c.unpacker.CodeLength(c.packer.Bytes(), 32), length) << fen;
    }
}

TEST(CompactPositionCode, KeysOfPositionsItCannotExpress) {
    struct Case {
        const char* name;
        const char* fen;
        int square;  // a board value written over the FEN's, before the lists are rebuilt
        int value;
        int castling;
    };
    // Squares are rank * 16 + file, so 0x70 is a8, and black pieces add 16 to the piece value,
    // which makes 17 a black pawn. The castling case has no key because the compact code leaves
    // out the king's square beside a castling rook and so implies e1.
    const Case cases[] = {
        {"a pawn on the eighth rank", "4k3/8/8/8/8/8/8/4K3 w - -", 0x70, 1, 0},
        {"a pawn on the first rank", "4k3/8/8/8/8/8/8/4K3 w - -", 0x00, 17, 0},
        {"a castling rook with the king off e1", "4k3/8/8/8/8/8/8/3K3R w - -", 0, 0, 1},
        {"a third rook", "4k3/8/8/8/8/8/8/RR2K2R w - -", 0, 0, 0},
    };
    for (const Case& c : cases) {
        vqchess::TGenerator g = FromFEN(c.fen);
        if (c.value) g.BoardBlock().Board[c.square] = static_cast<std::uint8_t>(c.value);
        // The lists are rebuilt after the board is edited because the key is made from them;
        // rebuilding also applies castling rights that the FEN did not have.
        ASSERT_TRUE(g.BuildPieceLists(c.castling)) << c.name;
        TCPSKeyRecord k;
        EXPECT_FALSE(KeysFromPosition(k, g)) << c.name;
        Codecs codecs;
        const int length = codecs.packer.Pack(g);
        ASSERT_GT(length, 0) << c.name;
        EXPECT_EQ(BitAt(codecs.packer.Bytes(), 0), 0) << c.name;
    }
}

// Piece lists that put two pieces on one square have no compact key (it could
// not be decoded): the position packer writes the simple code.
TEST(CompactPositionCode, TwoPiecesListedOnOneSquareGetTheSimpleCode) {
    vqchess::TGenerator g = FromFEN("4k3/8/8/8/8/8/8/R3K3 w - -");
    ASSERT_TRUE(g.BuildPieceLists(0));
    vqchess::TBoardBlock& block = g.BoardBlock();
    int rook = -1;
    for (int slot = 0; slot < vqchess::SlotCount; ++slot)
        if (vqchess::IsPieceValue(block.Kinds[slot]) &&
            vqchess::KindType(block.Kinds[slot]) == vqchess::ptRook)
            rook = slot;
    ASSERT_GE(rook, 0);
    // Only the list entry moves; the board array still shows the rook on a1. The check for a
    // shared square therefore has to look at the lists.
    block.Squares[rook] = 0x04;  // the white king's square
    TCPSKeyRecord k;
    EXPECT_FALSE(KeysFromPosition(k, g));
    Codecs codecs;
    ASSERT_GT(codecs.packer.Pack(g), 0);
    EXPECT_EQ(BitAt(codecs.packer.Bytes(), 0), 0);
}

TEST(CompactPositionCode, EnPassantRuleOfEachCode) {
    // After e2-e4 the generator keeps e3 even with no black pawn beside.
    struct Case {
        const char* before;
        int compactFile;  // the compact code takes the square as given
        bool simpleWritesIt;
    };
    // The black pawn on d4 can take on e3 in the first case, so both codes keep the square. In the
    // second no pawn can, and the simple code drops it, while the compact code still writes file
    // 4, the e-file.
    const Case cases[] = {
        {"rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -", 4, true},
        {kInitial, 4, false},
    };
    for (const Case& c : cases) {
        vqchess::TGenerator g = FromFEN(c.before);
        g.MakeMove(g.BuildMove(1, 0x14, 0x34));
        Codecs codecs;
        const int length = codecs.packer.Pack(g);
        EXPECT_EQ(codecs.packer.Keys().EnPassantFile, c.compactFile) << c.before;
        vqchess::TGenerator back;
        ASSERT_EQ(codecs.unpacker.Unpack(codecs.packer.Bytes(), length, back), length) << c.before;
        EXPECT_TRUE(codecs.unpacker.LastWasCompact());
        EXPECT_EQ(back.BoardBlock().EnPassant, 0x24) << c.before;
        EXPECT_EQ(back.GetFEN(), g.GetFEN()) << c.before;

        // Mode 0 writes the simple code without a table. A dropped en-passant square comes back as
        // 0, so for that field the simple round trip need not be exact.
        TCPSPackingPosition simple(0, "");
        const int simpleLength = simple.Pack(g);
        TCPSUnpackingPosition simpleBack(0, "");
        vqchess::TGenerator s;
        ASSERT_EQ(simpleBack.Unpack(simple.Bytes(), simpleLength, s), simpleLength);
        EXPECT_EQ(s.BoardBlock().EnPassant, c.simpleWritesIt ? 0x24 : 0) << c.before;
    }
}

TEST(CompactPositionCode, RoundTripsWithCodeLength) {
    // Among these are mixed castling rights, an en-passant square, pawns one step from promotion
    // and bare kings. The position with a-pawns on three ranks has class 3 on the a-file for both
    // sides and a white pair, class 2, on the h-file.
    const char* const fens[] = {
        kInitial,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/8/8/8/8/8/8/R3K2R b Kq -",
        "r3k3/8/8/8/8/8/8/4K2R w Kq -",
        "1r2k2r/8/8/8/8/8/8/R3K1R1 w Qk -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "8/PPP5/1k6/8/8/4K3/pppp4/8 w - -",
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b - -",
        "4k3/p7/p7/p7/P7/P6P/P6P/4K3 w - -",
        "1q2k1q1/8/8/8/8/8/8/1Q2K1Q1 w - -",
        "8/8/8/8/8/8/8/K6k w - -",
    };
    for (const char* fen : fens) {
        Codecs c;
        const vqchess::TGenerator g = FromFEN(fen);
        const int length = c.packer.Pack(g);
        ASSERT_GT(length, 0) << fen;
        EXPECT_EQ(BitAt(c.packer.Bytes(), 0), 1) << fen;
        vqchess::TGenerator back;
        EXPECT_EQ(c.unpacker.Unpack(c.packer.Bytes(), 32, back), length) << fen;
        EXPECT_TRUE(c.unpacker.LastWasCompact()) << fen;
        EXPECT_EQ(back.GetFEN(), g.GetFEN()) << fen;
        EXPECT_TRUE(back.SamePosition(g)) << fen;
        EXPECT_EQ(c.unpacker.CodeLength(c.packer.Bytes(), 32), length) << fen;
        // A key cut short by one byte is reported as length 0 and not as a shorter key.
        EXPECT_EQ(c.unpacker.CodeLength(c.packer.Bytes(), length - 1), 0) << fen;
    }
}

TEST(CompactPositionCode, PlacesPiecesInTheirSlots) {
    Codecs c;
    const int length = c.packer.Pack(FromFEN("r3k3/8/8/8/8/8/PP6/R3K2R w KQq -"));
    vqchess::TGenerator back;
    ASSERT_EQ(c.unpacker.Unpack(c.packer.Bytes(), length, back), length);
    const vqchess::TBoardBlock& b = back.BoardBlock();
    struct Case {
        int slot, kind, square;
    };
    // Black's slots are White's plus 16, and so are its kinds: 12 and 28 hold the a-file castling
    // rook, 15 and 31 the king. Free slots have kind 0 and square 136 = 0x88, which is off the
    // board; 29 is free since Black has no rook on h8.
    const Case cases[] = {{0, 1, 0x10},   {1, 1, 0x11},   {12, 7, 0x00}, {13, 7, 0x07}, {15, 6, 0x04},
                          {28, 23, 0x70}, {31, 22, 0x74}, {2, 0, 136},   {29, 0, 136}};
    for (const Case& e : cases) {
        EXPECT_EQ(b.Kinds[e.slot], e.kind) << "slot " << e.slot;
        EXPECT_EQ(b.Squares[e.slot], e.square) << "slot " << e.slot;
    }
}

TEST(CompactPositionCode, RefusedBoardsGiveNoKey) {
    struct Case {
        const char* name;
        int square, value;
    };
    const Case cases[] = {
        {"a value that is no piece", 0x34, 9},  {"a ninth black pawn", 0x34, 17},
        {"a second black king", 0x34, 22},      {"no white king", 0x04, 0},
        {"a seventeenth white piece", 0x34, 3},
    };
    for (const Case& c : cases) {
        vqchess::TGenerator g = FromFEN(kInitial);
        g.BoardBlock().Board[c.square] = static_cast<std::uint8_t>(c.value);
        // Both modes must refuse, as even the simple code does not write these boards. 0x34 is e4,
        // empty at the start, so a value written there adds a piece; the 0 on 0x04 removes the
        // white king.
        for (int mode = 0; mode < 2; ++mode) {
            TCPSPackingPosition packer(mode, GetPackTableFileName(mode));
            EXPECT_EQ(packer.Pack(g), 0) << c.name << ", mode " << mode;
        }
    }
}

// A board of signed piece types (white positive) as a host hands it over.
struct SignedBoard {
    std::int8_t board[128] = {};
    int castling = 0, side = 0, ep = 0;
};

SignedBoard SignedOf(const vqchess::TGenerator& g) {
    SignedBoard b;
    for (int sq = 0; sq < 128; ++sq) {
        const int v = g.PieceAt(sq);
        if (!vqchess::IsPieceValue(v)) continue;
        int type = vqchess::KindType(v);
        // A castling rook becomes a plain rook here because the signed board does not tell them
        // apart; the rights travel separately in castling.
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        b.board[sq] = static_cast<std::int8_t>(vqchess::KindColour(v) ? -type : type);
    }
    // White's rights take bits 0 and 1 and Black's bits 2 and 3, so KQkq is 3 * 4 + 3 = 15.
    b.castling = g.BlackCastlingRights() * 4 + g.WhiteCastlingRights();
    b.side = g.SideToMove() == vqchess::Black ? 1 : 0;
    b.ep = g.GetEnPassantSquare();
    return b;
}

// PackBoard gives the key Pack gives for the position loaded from the board,
// or declines (0) where that key is not a compact one.
void ExpectBoardPacksAsPosition(Codecs& c, const SignedBoard& b, const std::string& name) {
    const int fromBoard = c.packer.PackBoard(b.board, b.castling, b.side, b.ep);
    // Key, block and record are copied at once because the Pack call further down reuses the same
    // packer and overwrites its results.
    const std::vector<std::uint8_t> boardKey(c.packer.Bytes(), c.packer.Bytes() + std::max(fromBoard, 0));
    EXPECT_EQ(c.packer.LastHasBlock(), fromBoard > 0) << name;
    const vqchess::TBoardBlock boardBlock = c.packer.Block();
    const TCPSKeyRecord boardKeys = c.packer.Keys();
    vqchess::TGenerator g;
    vqchess::TBoardBlock block{};
    bool loaded = true;
    for (int sq = 0; sq < 128; ++sq) {
        const int v = b.board[sq];
        if (v == 0 || !vqchess::IsSquare(sq)) continue;
        if (v > vqchess::ptKing || v < -vqchess::ptKing) loaded = false;
        // The | binds tighter than the ?:, so the black bit goes on negative values alone: -1
        // becomes 1 | 16 = 17, and 1 stays 1.
        block.Board[sq] = static_cast<std::uint8_t>(v > 0 ? v : -v | vqchess::BlackBit);
    }
    loaded = loaded && vqchess::BuildPieceLists(block, b.castling);
    block.Side = static_cast<std::uint8_t>(b.side);
    block.EnPassant = static_cast<std::uint8_t>(vqchess::IsSquare(b.ep) ? b.ep : 0);
    g.BoardBlock() = block;
    const int fromPosition = loaded ? c.packer.Pack(g) : 0;
    const bool compact = fromPosition > 0 && BitAt(c.packer.Bytes(), 0) == 1;
    // PackBoard does not fall back on the simple code, so it must answer 0 both for boards that
    // load as no position and for those that Pack writes in the simple code.
    if (!compact) {
        EXPECT_EQ(fromBoard, 0) << name;
        return;
    }
    ASSERT_EQ(fromBoard, fromPosition) << name;
    EXPECT_EQ(boardKey, std::vector<std::uint8_t>(c.packer.Bytes(), c.packer.Bytes() + fromPosition)) << name;
    // Both give the whole record, its working fields as UnpackSignatures derives them.
    TCPSKeyRecord derived = boardKeys;
    UnpackSignatures(derived);
    // memcmp compares all bytes of the records, working fields included, so a field that one path
    // fills differently shows up even if the key bytes agree.
    EXPECT_EQ(0, std::memcmp(&boardKeys, &c.packer.Keys(), sizeof boardKeys)) << name;
    EXPECT_EQ(0, std::memcmp(&boardKeys, &derived, sizeof boardKeys)) << name;
    // The position the packer built from the board is the one the key decodes to.
    vqchess::TGenerator decoded;
    ASSERT_EQ(c.unpacker.Unpack(boardKey.data(), boardKey.size(), decoded), fromBoard) << name;
    EXPECT_TRUE(decoded.BoardBlock() == boardBlock) << name;
    // The last packing call on the packer was Pack, so the flag that PackBoard set must have been
    // cleared.
    EXPECT_FALSE(c.packer.LastHasBlock()) << name;
}

TEST(CompactPositionCode, BoardPackerGivesThePositionsKey) {
    struct Case {
        const char* name;
        const char* fen;
        int castling;       // -1: the FEN's
        int ep;             // -1: the FEN's
        int square, value;  // written over the board when value != 0
    };
    const Case cases[] = {
        {"the initial position", kInitial, -1, -1, 0, 0},
        {"castling rights without their rooks", "4k3/8/8/8/8/8/8/4K3 w - -", 15, -1, 0, 0},
        {"a right with the king off e1", "4k3/8/8/8/8/8/8/3K3R w - -", 1, -1, 0, 0},
        {"a right of the other corner", "r3k3/8/8/8/8/8/8/4K2R w - -", 2 | 4, -1, 0, 0},
        {"two plain rooks and a castling rook", "4k3/8/8/8/8/8/3R4/R3K2R w K -", -1, -1, 0, 0},
        {"an en-passant square off its rank", kInitial, -1, 0x44, 0, 0},
        {"an en-passant square off the board", kInitial, -1, 0x88, 0, 0},
        {"three knights", "4k3/8/8/8/8/8/8/1NN1KN2 w - -", -1, -1, 0, 0},
        {"a pawn on the last rank", "4k3/8/8/8/8/8/8/4K3 w - -", -1, -1, 0x70, 1},
        {"a value that is no piece", kInitial, -1, -1, 0x34, 9},
        {"a ninth black pawn", kInitial, -1, -1, 0x34, -1},
        {"a second black king", kInitial, -1, -1, 0x34, -6},
        {"no white king", kInitial, -1, -1, 0x04, 0},
        {"a seventeenth white piece", kInitial, -1, -1, 0x34, 3},
        {"eight pawns and a second queen", "4k3/8/8/8/8/Q7/PPPPPPPP/3QK3 w - -", -1, -1, 0, 0},
        {"a second queen in the last free slot", "4k3/8/8/8/8/Q7/PPPPPPPP/1NBQKBNR w K -", -1, -1, 0, 0},
        {"a black second queen beside seven pawns", "rnbqkbn1/ppppppp1/q7/8/8/8/8/4K3 b q -", -1, -1, 0, 0},
    };
    Codecs codecs;
    for (const Case& c : cases) {
        SignedBoard b = SignedOf(FromFEN(c.fen));
        if (c.castling >= 0) b.castling = c.castling;
        if (c.ep >= 0) b.ep = c.ep;
        // A value of 0 on a square other than a1 clears it, as the case without a white king does
        // at 0x04; square and value both 0 leave the board alone.
        if (c.value != 0 || c.square != 0) b.board[c.square] = static_cast<std::int8_t>(c.value);
        ExpectBoardPacksAsPosition(codecs, b, c.name);
    }
    std::mt19937 random(59);
    for (int game = 0; game < 100; ++game) {
        vqchess::TGenerator g = FromFEN(kInitial);
        vqtesting::TPlayedMove m;
        for (int ply = 0; ply < 120 && vqtesting::PlayRandomMove(g, random, m); ++ply)
            ExpectBoardPacksAsPosition(codecs, SignedOf(g),
                                       "game " + std::to_string(game) + " ply " + std::to_string(ply));
    }
}

// Positions of random games (promotions, rights lost or kept, en passant)
// come back whole from their keys, nearly all of them from compact ones.
TEST(CompactPositionCode, RandomGamePositionsComeBackFromTheirKeys) {
    Codecs c;
    std::mt19937 random(1959);
    int positions = 0, compact = 0;
    for (int game = 0; game < 200; ++game) {
        vqchess::TGenerator g = FromFEN(kInitial);
        vqtesting::TPlayedMove m;
        for (int ply = 0; ply < 150 && vqtesting::PlayRandomMove(g, random, m); ++ply) {
            const std::string name = "game " + std::to_string(game) + " ply " + std::to_string(ply);
            const int length = c.packer.Pack(g);
            ASSERT_GT(length, 0) << name;
            ++positions;
            compact += c.packer.LastWasCompact() ? 1 : 0;
            vqchess::TGenerator back;
            ASSERT_EQ(c.unpacker.Unpack(c.packer.Bytes(), static_cast<std::size_t>(length), back), length)
                << name;
            EXPECT_EQ(c.unpacker.LastWasCompact(), c.packer.LastWasCompact()) << name;
            EXPECT_TRUE(back.SamePosition(g)) << name;
        }
    }
    // The round trip alone would pass even if the packer wrote the simple code throughout; this
    // bound rules that out. With 30000 positions, more than 27000 have to be compact.
    EXPECT_GT(compact, positions * 9 / 10);
}

// A pack table without the code word of a pawn on its file and rank has the
// positions with such a pawn written in the simple code, from a position or a
// board; the others keep their compact code.
TEST(CompactPositionCode, AMissingPawnCodeFallsBackToTheSimpleCode) {
    struct Case {
        const char* fen;
        bool compact;
    };
    const Case cases[] = {
        {"4k3/8/8/8/5p2/8/8/4K3 w - -", false},
        {"4k3/8/8/5p2/8/8/8/4K3 w - -", true},
        {"4k3/8/8/8/5P2/8/8/4K3 w - -", true},
        {"rnbqkbnr/ppppp1pp/8/8/4Pp2/8/PPPP1PPP/RNBQKBNR w KQkq -", false},
    };
    std::vector<std::vector<std::uint8_t>> keys;
    {
        // The inner block ends this packer before the damaged file is opened. The table is shared
        // and stays loaded while it has a user, so a packer still alive here would let the second
        // one go on with the intact table.
        TCPSPackingPosition whole(1, GetPackTableFileName(1));
        for (const Case& c : cases) {
            const int length = whole.Pack(FromFEN(c.fen));
            keys.emplace_back(whole.Bytes(), whole.Bytes() + length);
        }
    }
    // The shared table is read anew from the damaged file.
    const vqtesting::TempFolder dir("cpstab");
    std::vector<std::uint8_t> pack = vqtesting::ReadBytes(GetPackTableFileName(1));
    const std::uint32_t word = cps::PawnsClass1(1, 5).word + 2;  // a black pawn on f4
    for (int b = 0; b < 4; ++b) pack[4 * word + b] = 0;
    const std::string gap = dir / "gap.dll";
    ASSERT_TRUE(vqtesting::WriteBytes(gap, pack));
    TCPSPackingPosition packer(1, gap);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const vqchess::TGenerator g = FromFEN(c.fen);
        const int length = packer.Pack(g);
        ASSERT_GT(length, 0) << c.fen;
        EXPECT_EQ(packer.LastWasCompact(), c.compact) << c.fen;
        // Compact keys must be byte for byte those of the intact table. In the other cases the old
        // key was compact and the new one is simple, so they must differ.
        EXPECT_EQ(std::vector<std::uint8_t>(packer.Bytes(), packer.Bytes() + length) == keys[i], c.compact)
            << c.fen;
        const SignedBoard b = SignedOf(g);
        EXPECT_EQ(packer.PackBoard(b.board, b.castling, b.side, b.ep), c.compact ? length : 0) << c.fen;
    }
}

TEST(CompactPositionCode, MissingTablesAreReportedByTheCallsThatNeedThem) {
    const std::string pack = "/nonexistent/addonce1.dll", unpack = "/nonexistent/addonce2.dll";
    TCPSPackingPosition packer(1, pack);  // constructing is fine
    TCPSUnpackingPosition unpacker(1, unpack);
    const vqchess::TGenerator g = FromFEN(kInitial);
    try {
        packer.Pack(g);
        ADD_FAILURE() << "packed without a table";
    } catch (const ETableFile& e) {
        EXPECT_NE(std::string(e.what()).find(pack), std::string::npos) << e.what();
    }
    // The set lowest bit marks the key as compact, and so decoding it needs the table.
    const std::uint8_t key[32] = {1};
    vqchess::TGenerator back;
    EXPECT_THROW(unpacker.Unpack(key, sizeof key, back), ETableFile);
    EXPECT_THROW(unpacker.CodeLength(key, sizeof key), ETableFile);
    // Mode 0 needs no table.
    TCPSPackingPosition simple(0, "");
    TCPSUnpackingPosition simpleBack(0, "");
    const int length = simple.Pack(g);
    EXPECT_EQ(simpleBack.Unpack(simple.Bytes(), length, back), length);
    EXPECT_EQ(back.GetFEN(), g.GetFEN());
}

TEST(CompactPositionCode, BadKeyRecordsBuildNoPosition) {
    Codecs c;
    ASSERT_GT(c.packer.Pack(FromFEN("r3k3/pp6/8/8/8/2n5/PPP5/1N2KN1R w Kq -")), 0);
    const TCPSKeyRecord good = c.packer.Keys();
    struct Case {
        const char* name;
        void (*damage)(TCPSKeyRecord&);
    };
    // White's knights on b1 and f1 are 1 * 64 + 5 in the good record, lower square first; 4 is e1,
    // the white king's square; a class 3 mask needs at least three bits, and 5 has two. The mask
    // 0x3F puts black pawns on a2 to a7, and White has a pawn on a2. Three white pawns plus six on
    // the h-file make nine.
    const Case cases[] = {
        {"knights in the wrong order", [](TCPSKeyRecord& k) { k.Knights[0] = 5 * 64 + 1; }},
        {"a knight on the king's square", [](TCPSKeyRecord& k) { k.Knights[1] = 4; }},
        {"a square index of 64", [](TCPSKeyRecord& k) { k.Knights[1] = 64; }},
        {"three knights", [](TCPSKeyRecord& k) { k.KnightCount[0] = 3; }},
        {"class 2 pawn index 15", [](TCPSKeyRecord& k) { k.PawnClass[0][2] = 2, k.PawnIndex[0][2] = 15; }},
        {"class 3 with two pawns", [](TCPSKeyRecord& k) { k.PawnClass[0][2] = 3, k.PawnIndex[0][2] = 5; }},
        {"class 3 on a rook's square",
         [](TCPSKeyRecord& k) { k.PawnClass[1][0] = 3, k.PawnIndex[1][0] = 0x3F; }},
        {"nine pawns", [](TCPSKeyRecord& k) { k.PawnClass[0][7] = 3, k.PawnIndex[0][7] = 0x3F; }},
        {"rook class 9", [](TCPSKeyRecord& k) { k.RookClass[0] = 9; }},
        {"en-passant file 9", [](TCPSKeyRecord& k) { k.EnPassantFile = 9; }},
    };
    vqchess::TGenerator g;
    // The undamaged record has to build first, or a refusal below would prove nothing about the
    // damage.
    ASSERT_TRUE(PositionFromKeys(good, g));
    EXPECT_EQ(g.GetFEN(), "r3k3/pp6/8/8/8/2n5/PPP5/1N2KN1R w Kq -");
    for (const Case& e : cases) {
        TCPSKeyRecord k = good;
        e.damage(k);
        // The target starts with a different position, so a refusal that had already written part
        // of it would change the FEN.
        vqchess::TGenerator untouched = FromFEN(kInitial);
        EXPECT_FALSE(PositionFromKeys(k, untouched)) << e.name;
        EXPECT_EQ(untouched.GetFEN(), kInitial) << e.name;
    }
}

TEST(CompactPositionCode, DamagedKeysNeverOverfillThePosition) {
    Codecs c;
    // Three of the positions pack as compact keys and the one with three knights as a simple key,
    // so damage to both codes is tried.
    test::ExpectDamagedKeysHarmless(
        c.packer, c.unpacker,
        {kInitial, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
         "4k3/8/8/8/8/8/8/1NN1KN2 w - -", "8/PPP5/1k6/8/8/4K3/pppp4/8 w - -"},
        11);
}

}  // namespace
}  // namespace arbor
