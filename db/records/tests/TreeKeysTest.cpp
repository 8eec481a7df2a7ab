// The tree replayer, the packed board key, the position packer and the
// Zobrist hash: their edge cases as tables, on games played through the
// move encoder; packed keys are checked against the tree library's
// PackPosition, hashes against a hash computed from the board.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TPackedBoardKey.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TZobristHash.h"
#include "testing/GmMoveElement.h"
#include "testing/UciMoves.h"

namespace vqdb {
namespace {

using D = TPackedBoardData;

// The elements of the moves ("e2e4", "e7e8n", "--" a null move) from the
// initial position.
std::vector<std::vector<std::uint8_t>> Elements(const std::string& moves) {
    // The generator follows the game beside the encoder, because each element is built from the
    // position before its move.
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    TMoveEncoder encoder;
    encoder.Reset();
    std::vector<std::vector<std::uint8_t>> out;
    std::istringstream in(moves);
    for (std::string m; in >> m;) {
        // The encoder appends the elements to one buffer, so the counts before and after the write
        // bound the bytes of this move.
        const std::uint32_t before = encoder.Bytes().Count();
        VQGM_Element e{};
        // A null move keeps this element, with every field but the kind zero.
        e.kind = VQGM_MOVE;
        if (m != "--") e = vqtesting::GmMoveElement(m, g.GetFEN());
        encoder.Write(e);
        // The generator moves on only after GmMoveElement has read the old position; the other
        // order would describe the move from the wrong board.
        g.MakeMove(vqchess::test::UciMove(g, m));
        const std::uint8_t* data = encoder.Bytes().Data();
        out.emplace_back(data + before, data + encoder.Bytes().Count());
    }
    return out;
}

// Plays the moves; the bytes the last element used.
int Play(TTreeGamer& g, const std::string& moves) {
    int used = 0;
    // The elements are encoded from the initial position, so the replayer must still be there.
    // With no moves the result stays 0.
    for (const auto& e : Elements(moves)) used = g.ExecuteMove(e.data(), e.size());
    return used;
}

// PackPosition of the replayer's position.
std::vector<std::uint8_t> LibraryKey(TTreeGamer& g) {
    ARBOR_Position p{};
    p.reserved[0] = 5;
    p.board = g.GetBoard();
    p.side = g.SideToMove();
    p.castling = g.GetCastling();
    p.ep = g.GetEnPassant();
    std::uint8_t key[64] = {};
    const int n = PackPosition(&p, key);
    // A result of 0 or less becomes an empty key instead of a bad range.
    return std::vector<std::uint8_t>(key, key + (n > 0 ? n : 0));
}

std::vector<std::uint8_t> PackerKey(TPositionPacker& packer, TTreeGamer& g) {
    // Pack reads the replayer's packed board, and GetKey gives the bytes of that pack, so the
    // order of the two calls matters.
    const int n = packer.Pack(g.GetPackedBoard());
    return std::vector<std::uint8_t>(packer.GetKey(), packer.GetKey() + (n > 0 ? n : 0));
}

// The hash of the replayer's position computed from its board with the
// hash's keys.
std::uint32_t BoardHash(const TZobristHash& h, TTreeGamer& g) {
    std::uint32_t x = 0;
    // A square is 16 times the rank plus the file, both from 0: 0x34 is e4 and 0x07 is h1. Indexes
    // that are no square of the board hold 0 and add nothing.
    for (int sq = 0; sq < 128; ++sq) {
        const int v = g.GetBoard()[sq];
        // White's values 1 to 6 serve as they are and Black's -1 to -6 become 7 to 12: a black
        // king, -6, gives 6 + 6 = 12.
        if (v) x ^= h.PieceKey(v > 0 ? v : 6 - v, sq);
    }
    // Side 1 is Black. Both side keys go in together for Black to move, and neither for White.
    if (g.SideToMove()) x ^= h.Key(768) ^ h.Key(769);
    // The key for no rights goes in along with the key for the current ones, so with rights 0 the
    // two cancel.
    x ^= h.Key(TZobristHash::kCastlingKeys) ^ h.Key(TZobristHash::kCastlingKeys + g.GetCastling());
    // Only the file of the e.p. square counts: 0x53 & 7 is 3, the d-file. A square of 0 means none
    // and adds no key.
    if (g.GetEnPassant()) x ^= h.Key(TZobristHash::kEnPassantKeys + (g.GetEnPassant() & 7));
    return x;
}

TEST(PackedBoardKey, EdgeCases) {
    TTreeGamer board;  // the initial board for the key
    const std::int8_t* initial = board.GetBoard();
    struct Case {
        const char* name;
        void (*run)(TPackedBoardKey& k);
        std::uint32_t files[2];  // (file byte index, expected value), 99 none
        // Two bits per file with the a-file lowest, so 0x5555 is one pawn on each of the eight
        // files.
        std::uint32_t countsWhite;
        // 7 at the start; 6 once the h1 rook has moved, and 4 once the king has.
        int rookState;
        // Squares are numbered 0 to 63 in this word, the first rook in the low bits. At the start
        // h1 gives 7 and a1 gives 0; a rook on h3 gives 2 * 8 + 7 = 23.
        std::uint32_t rooks;
        bool overflow;
    };
    // PieceMoved takes the from square, the piece, the offset to the target and the side: 0x14
    // with 0x20 is e2-e4. A file with one pawn stores its rank counted from 0 at rank 2, so e4
    // gives 2.
    const Case cases[] = {
        {"1.e4 sets the e-file byte to 2",
         [](TPackedBoardKey& k) { k.PieceMoved(0x14, kPawn, 0x20, 0); },
         {4, 2},
         0x5555,
         7,
         0x007,
         false},
        {"ranks 2 and 4 give pair code 1",
         [](TPackedBoardKey& k) {
             // d2-d3 and d3xe4 leave pawns on e2 and e4. The d-file loses one and the e-file gains
             // one: 0x5555 - 0x40 + 0x100 = 0x5615.
             k.PieceMoved(0x13, kPawn, 0x10, 0);
             k.PieceMoved(0x23, kPawn, DeltaOf(0x23, 0x34), 0);
         },
         {4, 1},
         0x5555 - (1u << 6) + (1u << 8),
         7,
         0x007,
         false},
        {"a third on rank 6 gives the mask 21",
         [](TPackedBoardKey& k) {
             // Adding f2-f4, f4-f5 and f5xe6 puts pawns on e2, e4 and e6. Three pawns are stored
             // as a mask with bit 0 for rank 2, so bits 0, 2 and 4 give 1 + 4 + 16 = 21.
             k.PieceMoved(0x13, kPawn, 0x10, 0);
             k.PieceMoved(0x23, kPawn, DeltaOf(0x23, 0x34), 0);
             k.PieceMoved(0x15, kPawn, 0x20, 0);
             k.PieceMoved(0x35, kPawn, 0x10, 0);
             k.PieceMoved(0x45, kPawn, DeltaOf(0x45, 0x54), 0);
         },
         {4, 21},
         0x5555 - (1u << 6) - (1u << 10) + (2u << 8),
         7,
         0x007,
         false},
        {"removing the rank-4 pawn gives pair code 6",
         [](TPackedBoardKey& k) {
             // Taking e4 away turns the mask back into a pair code, now for ranks 2 and 6. With
             // ranks counted from 0 at rank 2, both pairs tested fit b(b - 1)/2 + a: 0 and 2 give
             // 1, 0 and 4 give 6.
             k.PieceMoved(0x13, kPawn, 0x10, 0);
             k.PieceMoved(0x23, kPawn, DeltaOf(0x23, 0x34), 0);
             k.PieceMoved(0x15, kPawn, 0x20, 0);
             k.PieceMoved(0x35, kPawn, 0x10, 0);
             k.PieceMoved(0x45, kPawn, DeltaOf(0x45, 0x54), 0);
             k.PieceRemoved(kPawn, 0x34, 0);
         },
         {4, 6},
         0x5555 - (1u << 6) - (1u << 10) + (1u << 8),
         7,
         0x007,
         false},
        {"the h1 rook moving: state 6, low its square",
         [](TPackedBoardKey& k) { k.PieceMoved(0x07, kRook, 0x20, 0); },
         {99, 0},
         0x5555,
         6,
         23,
         false},
        {"the king moving: state 4, h1 low, a1 high",
         [](TPackedBoardKey& k) { k.PieceMoved(0x04, kKing, 0x10, 0); },
         {99, 0},
         0x5555,
         4,
         7,
         false},
        {"a third knight overflows and freezes the key",
         [](TPackedBoardKey& k) {
             // White already has two knights, so the third finds no place. The pawn move and the
             // rook removal after it must leave no trace: the e-file byte stays 0 and the rook
             // state 7.
             EXPECT_FALSE(k.PiecePlaced(kKnight, 0x74, 0));
             k.PieceMoved(0x14, kPawn, 0x20, 0);
             k.PieceRemoved(kRook, 0x07, 0);
         },
         {4, 0},
         0x5555,
         7,
         0x007,
         true},
        {"PiecePlaced with type 1 or 6 is false, no overflow",
         [](TPackedBoardKey& k) {
             EXPECT_FALSE(k.PiecePlaced(kPawn, 0x44, 0));
             EXPECT_FALSE(k.PiecePlaced(kKing, 0x44, 0));
         },
         {99, 0},
         0x5555,
         7,
         0x007,
         false},
    };
    for (const Case& c : cases) {
        TPackedBoardKey k;
        k.Init(initial);
        k.MarkAllChanged();
        k.ChangeMask() = 0;
        c.run(k);
        const D& d = k.Data();
        // A file index of 99 means the case has no file byte to compare.
        if (c.files[0] != 99) {
            EXPECT_EQ(d.pawnFiles[c.files[0]], c.files[1]) << c.name;
        }
        EXPECT_EQ(d.pawnCounts[0], c.countsWhite) << c.name;
        // The cases feed in White's pieces alone, so Black's counts must stay at one pawn per
        // file.
        EXPECT_EQ(d.pawnCounts[1], 0x5555u) << c.name;
        EXPECT_EQ(k.RookState(0), c.rookState) << c.name;
        EXPECT_EQ(d.features[D::kRooks], c.rooks) << c.name;
        EXPECT_EQ(d.overflow != 0, c.overflow) << c.name;
        EXPECT_EQ(d.enPassant, 0) << c.name;
    }
    // 1.e4 marks only its file byte.
    TPackedBoardKey k;
    k.Init(initial);
    k.ChangeMask() = 0;
    k.PieceMoved(0x14, kPawn, 0x20, 0);
    // An exact match: the pawn stays on its file, so the pawn counts do not change and must not be
    // marked.
    EXPECT_EQ(k.ChangeMask(), TPackedBoardKey::MaskOfFile(4));
}

// A logging tree replayer: the squares removed, with the destination flag.
class TLoggingTreeGamer : public TTreeGamer {
public:
    std::vector<std::string> removed;
    // Logs before the base class acts, so the destination flag is the one in force when the
    // removal was asked for. The replayer's own removals arrive here by virtual dispatch.
    void PieceRemoved(int square) override {
        removed.push_back(std::to_string(square) + (DestinationFlag() ? " dest" : ""));
        TTreeGamer::PieceRemoved(square);
    }
};

TEST(TreeGamer, EdgeCases) {
    struct Case {
        const char* name;
        const char* moves;
        std::vector<std::uint8_t> last;  // an element played after the moves, or none
        // What ExecuteMove returned last: the bytes it used, 0 for the end code, or -1 for a code
        // it refuses.
        int used;
        // Four bits: 1 and 2 are White's king side and queen side, 4 and 8 Black's. Moving the a1
        // rook leaves 15 - 2 = 13, and taking the h8 rook leaves 15 - 4 = 11.
        int castling;
        // Set only when an enemy pawn stands beside the pawn that moved two squares: after e2-e4 a
        // black pawn on d4 or f4 gives 0x24, e3, while one on c4 gives 0.
        int ep;
        std::vector<std::pair<int, int>> squares;  // (square, board value)
    };
    const std::vector<Case> cases = {
        {"Black's O-O-O",
         "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e2e3 e8c8",
         {},
         1,
         3,
         0,
         {{0x72, -6}, {0x73, -4}, {0x70, 0}, {0x74, 0}}},
        {"promotion to a queen",
         "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q",
         {},
         3,
         7,
         0,
         {{0x70, 5}, {0x61, 0}}},
        {"promotion to a knight",
         "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8n",
         {},
         3,
         7,
         0,
         {{0x70, 2}, {0x61, 0}}},
        {"en passant", "e2e4 a7a6 e4e5 d7d5 e5d6", {}, 2, 15, 0, {{0x53, 1}, {0x43, 0}, {0x44, 0}}},
        {"a null move clears the e.p. square", "e2e4 a7a6 e4e5 d7d5 --", {}, 1, 15, 0, {{0x43, -1}}},
        {"the end code", "e2e4 a7a6 e4e5 d7d5", {kCodeEnd}, 0, 15, 0, {{0x43, -1}}},
        {"code 231", "e2e4 a7a6 e4e5 d7d5", {kCodeVariationStart}, -1, 15, 0, {{0x43, -1}}},
        {"code 255", "e2e4 a7a6 e4e5 d7d5", {255}, -1, 15, 0, {{0x43, -1}}},
        {"the black pawn beside sets the e.p. square", "e2e4 a7a6 e4e5 d7d5", {}, 1, 15, 0x53, {}},
        {"e2-e4, Black pawn on d4", "h2h3 d7d5 h3h4 d5d4 e2e4", {}, 1, 15, 0x24, {}},
        {"e2-e4, Black pawn on f4", "h2h3 f7f5 h3h4 f5f4 e2e4", {}, 1, 15, 0x24, {}},
        {"e2-e4, Black pawn on c4", "h2h3 c7c5 h3h4 c5c4 e2e4", {}, 1, 15, 0, {}},
        {"e2-e4 alone", "e2e4", {}, 1, 15, 0, {}},
        {"taking the h8 rook", "b2b3 g7g6 c1b2 a7a6 b2h8", {}, 1, 11, 0, {{0x77, 3}}},
        {"White's king moves", "e2e4 e7e5 e1e2", {}, 1, 12, 0, {}},
        {"the a1 rook moves", "a2a4 e7e5 a1a3", {}, 1, 13, 0, {}},
    };
    for (const Case& c : cases) {
        TLoggingTreeGamer g;
        g.SetHashSeed(7);
        // Mode 3 has bit 1 set, without which GetZobristKey would not give the hash that is
        // compared with BoardHash below.
        g.SetMode(3);
        TPositionPacker packer;
        // The packer is set up at the start position, so its first key has to take in the changes
        // of the whole game.
        ASSERT_TRUE(packer.Init(g));
        int used = Play(g, c.moves);
        if (!c.last.empty()) {
            const int side = g.SideToMove();
            // These codes keep the side and the pieces but do clear the e.p. square: d7-d5 had set
            // 0x53, and the three cases expect 0.
            used = g.ExecuteMove(c.last.data(), c.last.size());
            EXPECT_EQ(g.SideToMove(), side) << c.name;
        }
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(g.GetCastling(), c.castling) << c.name;
        EXPECT_EQ(g.GetEnPassant(), c.ep) << c.name;
        for (const auto& [square, value] : c.squares)
            EXPECT_EQ(g.GetBoard()[square], value) << c.name << " square " << square;
        // Compared after every case, refused codes included, so the packed board and the hash must
        // follow each change of rights and e.p. square too.
        EXPECT_EQ(PackerKey(packer, g), LibraryKey(g)) << c.name;
        EXPECT_EQ(g.GetZobristKey(), BoardHash(*g.Hash(), g)) << c.name;
        if (std::string(c.name) == "en passant") {
            // 83 is 0x53, d6, the destination, which is reported although it was empty. 67 is
            // 0x43, d5, where the captured pawn stood.
            EXPECT_EQ(std::vector<std::string>(g.removed.end() - 2, g.removed.end()),
                      (std::vector<std::string>{"83 dest", "67"}))
                << "the victim at flag 0";
        }
    }

    // The position element: the snapshot is rebuilt from it.
    TTreeGamer g;
    g.SetHashSeed(7);
    g.SetMode(3);
    Play(g, "e2e4 e7e5");
    // Starting from the initial list, slot 4 puts a white pawn on e5 (0x44) and slot 21 a black
    // one on d5 (0x43), ready for an en passant capture.
    TPieceList list = InitialPieceList();
    list.Set(4, 0x44, kPawn);
    list.Set(18 + 3, 0x43, kPawn);
    std::vector<std::uint8_t> position(kPositionElementBytes, 0);
    position[0] = kCodePosition;
    std::memcpy(position.data() + 1, list.bytes.data(), kPieceListBytes);
    position[1 + kPieceListBytes] = 0;  // White to move
    // Castling rights 5 is 1 + 4, the king side for both players. The e.p. square 0x53 in the next
    // byte is d6, behind the black pawn on d5.
    position[1 + kPieceListBytes + 2] = 5;
    position[1 + kPieceListBytes + 3] = 0x53;
    EXPECT_EQ(g.ExecuteMove(position.data(), position.size()), 77);
    EXPECT_EQ(g.SideToMove(), 0);
    EXPECT_EQ(g.GetBoard()[0x44], 1);
    // The board is replaced, not merged with the game played before: the pawn from e4 is gone and
    // Black's e-pawn is back on e7.
    EXPECT_EQ(g.GetBoard()[0x34], 0);
    EXPECT_EQ(g.GetBoard()[0x64], -1);
    EXPECT_EQ(g.GetCastling(), 5);
    EXPECT_EQ(g.GetEnPassant(), 0x53);
    // A position element leaves the packed board in overflow, so the keys below come by way of
    // PackPosition until SetStartPosition clears the flag.
    EXPECT_EQ(g.GetPackedBoard().Data().overflow, 1);
    EXPECT_EQ(g.GetZobristKey(), BoardHash(*g.Hash(), g));
    TPositionPacker packer;
    ASSERT_TRUE(packer.Init(g));
    EXPECT_EQ(PackerKey(packer, g), LibraryKey(g));
    // e5xd6 from the element's position, then a start position again.
    const std::uint8_t exd6[] = {kCodeEnPassant,
                                 static_cast<std::uint8_t>(TableCode(0, 4, DeltaOf(0x44, 0x53)))};
    // Both bytes are used, and the pawn on d5 must go although the capture lands on d6.
    EXPECT_EQ(g.ExecuteMove(exd6, 2), 2);
    EXPECT_EQ(g.GetBoard()[0x43], 0);
    EXPECT_EQ(PackerKey(packer, g), LibraryKey(g));
    EXPECT_EQ(g.GetZobristKey(), BoardHash(*g.Hash(), g));
    g.SetStartPosition();
    EXPECT_EQ(g.GetPackedBoard().Data().overflow, 0);
    EXPECT_EQ(PackerKey(packer, g), LibraryKey(g));

    // PopPosition at the root changes nothing; a push after a pop reuses
    // its node.
    TTreeGamer t;
    Play(t, "e2e4");
    t.PopPosition();
    EXPECT_EQ(t.Depth(), 0u);
    // Popping at depth 0 must not take back the move: Black is still to move and the pawn still
    // stands on e4.
    EXPECT_EQ(t.SideToMove(), 1);
    EXPECT_EQ(t.GetBoard()[0x34], 1);
    t.PushPosition();
    // Kept to recognise the child node by the address of its board.
    const std::int8_t* child = t.GetBoard();
    // Encoded as a whole game so that the second element fits the position after e2-e4, where the
    // replayer now stands.
    const auto e7e5 = Elements("e2e4 e7e5")[1];
    EXPECT_EQ(t.ExecuteMove(e7e5.data(), e7e5.size()), 1);
    EXPECT_EQ(t.GetBoard()[0x44], -1);
    t.PopPosition();
    // The reply was played in the child node, so after the pop the parent still has Black to move.
    EXPECT_EQ(t.SideToMove(), 1);
    EXPECT_EQ(t.GetBoard()[0x34], 1);
    t.PushPosition();
    // Compares addresses, not contents: the second push must land in the node that the pop left
    // behind.
    EXPECT_EQ(t.GetBoard(), child);

    // GetZobristKey is all ones unless bit 1 of the mode.
    for (int mode = 0; mode < 4; ++mode) {
        TTreeGamer m;
        m.SetHashSeed(3);
        m.SetMode(mode);
        Play(m, "e2e4");
        EXPECT_EQ(m.GetZobristKey() == 0xFFFFFFFFu, (mode & 2) == 0) << "mode " << mode;
    }
}

// PatchedTable takes no arguments, so the table reaches it through this pointer. The vector behind
// it has to outlive the scope that puts the function in place.
const std::uint32_t* gPatchedTable = nullptr;
const std::uint32_t* PatchedTable() {
    return gPatchedTable;
}

// Puts a table of entries in place for the life of the object.
class TEntriesScope {
public:
    // SetArborEntries hands back the entries it replaces, and the destructor restores them. This
    // also happens when a failed ASSERT returns early, so later tests do not run on a patched
    // table.
    explicit TEntriesScope(const TArborEntries& entries) : old_(SetArborEntries(entries)) {}
    ~TEntriesScope() { SetArborEntries(old_); }

private:
    TArborEntries old_;
};

// The bits [offset, offset + width) of a key, least significant first.
std::uint32_t BitsAt(const std::uint8_t* key, int offset, int width) {
    std::uint32_t v = 0;
    // Bit n of the key is bit n % 8 of byte n / 8. With offset 7 and width 2 this reads the top
    // bit of byte 0, then the lowest bit of byte 1.
    for (int i = 0; i < width; ++i) v |= ((key[(offset + i) / 8] >> ((offset + i) % 8)) & 1u) << i;
    return v;
}

TEST(PositionPackerAndHash, EdgeCases) {
    for (const std::uint64_t seed : {1u, 2u}) {
        // Transpositions: equal hashes and keys, the keys PackPosition's.
        TTreeGamer a, b;
        for (TTreeGamer* g : {&a, &b}) {
            g->SetHashSeed(seed);
            g->SetMode(3);
        }
        TPositionPacker pa, pb;
        ASSERT_TRUE(pa.Init(a));
        ASSERT_TRUE(pb.Init(b));
        // A first key at the start position, so the later ones are made by a packer that already
        // holds an earlier result.
        PackerKey(pa, a);
        PackerKey(pb, b);
        // Both orders reach the same full position: the moves leave no e.p. square and all
        // castling rights, so nothing but the order differs.
        Play(a, "g1f3 g8f6 b1c3 e7e6");
        Play(b, "b1c3 e7e6 g1f3 g8f6");
        EXPECT_EQ(a.GetZobristKey(), b.GetZobristKey()) << "seed " << seed;
        const auto keyA = PackerKey(pa, a);
        EXPECT_EQ(keyA, PackerKey(pb, b)) << "seed " << seed;
        EXPECT_EQ(keyA, LibraryKey(a)) << "seed " << seed;
        ASSERT_FALSE(keyA.empty());
        EXPECT_EQ(keyA[0] & 1, 1) << "the leading bit";
    }
    {
        // Two seeds draw different keys.
        TZobristHash h1, h2;
        h1.Init(1);
        h2.Init(2);
        int same = 0;
        for (int i = 0; i < TZobristHash::kKeys; ++i) same += h1.Key(i) == h2.Key(i);
        // Leaves room for a chance match or two between the 32-bit keys.
        EXPECT_LT(same, 3);
    }

    // The start hash is the XOR of its 32 piece keys.
    TZobristHash h;
    h.Init(11);
    TTreeGamer start;
    // Only piece keys go in here. BoardHash also folds in the castling pair, because it is
    // compared with a replayer that has executed elements.
    std::uint32_t x = 0;
    int pieces = 0;
    for (int sq = 0; sq < 128; ++sq)
        if (const int v = start.GetBoard()[sq]) x ^= h.PieceKey(v > 0 ? v : 6 - v, sq), ++pieces;
    EXPECT_EQ(pieces, 32);
    EXPECT_EQ(h.GetKey(), x);

    // E.p. set twice to the same value, and 0 twice, leave the hash alone.
    h.SetEnPassant(0x24);
    const std::uint32_t withEp = h.GetKey();
    EXPECT_NE(withEp, x);
    // XOR undoes itself, so folding the same file key in a second time would bring back x. A
    // repeated value must therefore have no net effect.
    h.SetEnPassant(0x24);
    EXPECT_EQ(h.GetKey(), withEp);
    h.SetEnPassant(0);
    EXPECT_EQ(h.GetKey(), x);
    h.SetEnPassant(0);
    EXPECT_EQ(h.GetKey(), x);

    // Pop at the head keeps the head; a push and pop undo a change.
    h.Pop();
    EXPECT_EQ(h.GetKey(), x);
    h.Push();
    // e2-e4 with piece number 1, a white pawn, changes the pushed copy alone; the pop has to bring
    // back the old hash.
    h.MovePiece(0x14, 0x34, 1);
    EXPECT_NE(h.GetKey(), x);
    h.Pop();
    EXPECT_EQ(h.GetKey(), x);
    // No push is left to undo, so this is a pop at the head again.
    h.Pop();
    EXPECT_EQ(h.GetKey(), x);

    // The fallback byte: PackPosition's key, the change mask left alone.
    {
        TTreeGamer g;
        TPositionPacker p;
        ASSERT_TRUE(p.Init(g));
        PackerKey(p, g);
        Play(g, "e2e4 d7d5");
        g.GetPackedBoard().SetOverflow();
        // An arbitrary pattern: if the packer cleared or refilled the mask on this path, the value
        // would no longer match.
        g.GetPackedBoard().ChangeMask() = 0x1234;
        EXPECT_EQ(PackerKey(p, g), LibraryKey(g));
        EXPECT_EQ(g.GetPackedBoard().ChangeMask(), 0x1234u);
    }

    // A missing code, and a selector of 3 into the three-entry tables:
    // PackPosition's key and a change mask of all ones; the next key is the
    // packer's own again.
    const std::uint32_t* table = GetPackTab();
    ASSERT_NE(table, nullptr);
    // A copy, so that clearing one entry leaves the library's own table as it was.
    std::vector<std::uint32_t> patched(table, table + TPositionPacker::kPackTableWords);
    // White's counts index the table directly, while Black's start at 65536. Black's equal count
    // of 0x5555 therefore keeps its code.
    patched[0x5555] = 0;  // White's pawn counts at the start
    gPatchedTable = patched.data();
    {
        // Copies the linked entries, so GetPackTab is the one entry that differs while the scope
        // lives.
        TArborEntries patchedEntries = LinkedArborEntries();
        patchedEntries.GetPackTab = &PatchedTable;
        TEntriesScope scope(patchedEntries);
        TTreeGamer g;
        TPositionPacker p;
        ASSERT_TRUE(p.Init(g));
        EXPECT_EQ(PackerKey(p, g), LibraryKey(g)) << "missing code";
        EXPECT_EQ(g.GetPackedBoard().ChangeMask(), 0xFFFFFFFFu);
        // After e2-e4 White still has one pawn on each file, so the count is 0x5555 and the
        // cleared entry is met again.
        Play(g, "e2e4");
        EXPECT_EQ(PackerKey(p, g), LibraryKey(g));
    }
    // Setting both bits makes the selector at bit 5 or at bit 0 read 3, past the last index, 2, of
    // a three-entry table.
    for (const std::uint32_t queens : {3u << 5, 3u}) {
        TTreeGamer g;
        TPositionPacker p;
        ASSERT_TRUE(p.Init(g));
        PackerKey(p, g);
        g.GetPackedBoard().Data().features[D::kMajor] |= queens;
        // The word was written directly, not through a move, so its change bit has to be set by
        // hand.
        g.GetPackedBoard().ChangeMask() = TPackedBoardKey::MaskOfFeature(D::kMajor);
        EXPECT_EQ(PackerKey(p, g), LibraryKey(g)) << "selector 3, bits " << queens;
        EXPECT_EQ(g.GetPackedBoard().ChangeMask(), 0xFFFFFFFFu);
        // Puts both selectors back to 1: 0x3BD & 3 is 1, and so is (0x3BD >> 5) & 3. The mask of
        // all ones left by the last pack already covers this write.
        g.GetPackedBoard().Data().features[D::kMajor] = 0x3BD;
        EXPECT_EQ(PackerKey(p, g), LibraryKey(g));
    }

    // A kind-3 group of value 37 writes the 6-bit literal after entries 0-3.
    {
        TTreeGamer g;
        TPositionPacker p;
        ASSERT_TRUE(p.Init(g));
        D& d = g.GetPackedBoard().Data();
        d.pawnCounts[0] = 0x5543;  // a-file 3 pawns, none on b and c
        // With three pawns the file byte is a mask: 37 is 32 + 4 + 1, pawns on ranks 2, 4 and 7.
        d.pawnFiles[0] = 37;
        // The counts and the file byte were written past the key's own methods, so everything is
        // marked for the next pack.
        g.GetPackedBoard().MarkAllChanged();
        const auto key = PackerKey(p, g);
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(key[0] & 1, 1);
        // The key's first four codes in the order they are written; each sum is a table's start
        // plus the packed word.
        const std::uint32_t indexes[] = {d.pawnCounts[0], 65536 + d.pawnCounts[1],
                                         131680 + d.features[D::kMajor], 131424 + d.features[D::kMinor]};
        // Starts at 1 to step over the leading bit.
        int offset = 1;
        for (const std::uint32_t i : indexes) {
            ASSERT_NE(table[i], 0u);
            // A table word holds the code's length in its top five bits and the code in the low
            // 27, so the same word tells what to expect and how far to move on.
            EXPECT_EQ(BitsAt(key.data(), offset, static_cast<int>(table[i] >> 27)), table[i] & 0x7FFFFFF);
            offset += static_cast<int>(table[i] >> 27);
        }
        // Six bits are enough for a mask of ranks 2 to 7. The group follows the fourth code
        // directly, with no table lookup.
        EXPECT_EQ(BitsAt(key.data(), offset, 6), 37u);
    }
}

TEST(PositionPackerAndHash, NoPackTable) {
    TArborEntries entries = LinkedArborEntries();
    entries.GetPackTab = []() -> const std::uint32_t* { return nullptr; };
    TEntriesScope scope(entries);
    TTreeGamer g;
    TPositionPacker p;
    // Init reports a missing table by returning false, while Open turns the same condition into an
    // fException with code 503 whose report names the library file.
    EXPECT_FALSE(p.Init(g));
    try {
        p.Open(g);
        ADD_FAILURE() << "no error";
    } catch (const fException& e) {
        EXPECT_EQ(e.GetCode(), 503u);
        EXPECT_NE(e.Report().find("addonce1.dll"), std::string::npos) << e.Report();
    }
}

}  // namespace
}  // namespace vqdb
