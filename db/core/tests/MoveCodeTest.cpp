// The one-byte move code: the writer's bytes for elements, the decoding
// position, the stream utilities on whole and cut-short streams, the move
// tables, and the tree data's substitution table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/core/GameHandle.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TCodePosition.h"
#include "db/core/TMoveEncoder.h"
#include "testing/Sha256.h"

namespace vqdb {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class F>
std::uint32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const fException& e) {
        return e.GetCode();
    }
    return 0;
}

Bytes BytesOf(const TMoveEncoder& encoder) {
    return Bytes(encoder.Bytes().Data(), encoder.Bytes().Data() + encoder.Bytes().Count());
}

TEST(MoveCodeTables, EveryPairOnceAndTheGroupsInPlace) {
    for (int side = 0; side < 2; ++side) {
        const TMoveTable& t = MoveTable(side);
        for (int c = 0; c < kTableCodes; ++c) {
            EXPECT_EQ(TableCode(side, t[c].slot, t[c].delta), c) << side << " " << c;
        }
        // First code of each group.
        const struct {
            int code, slot;
        } starts[] = {{0, 0}, {32, 8}, {48, 10}, {74, 12}, {102, 14}, {129, 15}, {137, 16}, {172, 17}};
        for (const auto& s : starts) {
            EXPECT_EQ(t[s.code].slot, s.slot) << s.code;
            if (s.code > 0) {
                EXPECT_LT(t[s.code - 1].slot, s.slot) << s.code;
            }
        }
    }
    EXPECT_EQ(TableCode(0, 4, 0x20), 0x13);
    EXPECT_EQ(TableCode(1, 4, 0x60), 0x13);
    EXPECT_EQ(TableCode(0, 15, 0x02), -1);
    EXPECT_EQ(TableCode(0, 18, 0x10), -1);
    EXPECT_TRUE(InitialPieceList().IsSound());
    EXPECT_EQ(InitialPieceList().Square(18 + 15), 0x74);
    EXPECT_EQ(InitialPieceList().Type(16), 0);
    EXPECT_EQ(InitialPieceList().Square(17), kOffBoard);
}

TEST(MoveCodeWriter, NullMovesForgedMovesAndTheSide) {
    TMoveEncoder w;
    w.Reset();
    w.Write(MoveElement(kPawn, 0x14, 0x34));
    EXPECT_EQ(w.Side(), 1);
    w.Write(MoveElement(0, 0xFF, 0xFF));  // null move
    EXPECT_EQ(w.Side(), 0);
    w.Write(MoveElement(kPawn, 0x44, 0x54));  // e5 holds nothing
    EXPECT_EQ(w.Side(), 1);
    w.Write(MoveElement(kPawn, 0x14, 0x24));  // e2 is White's, Black to move
    EXPECT_EQ(w.Side(), 0);
    w.Write(MoveElement(0, 0x13, 0x33));  // piece 0: a null move
    EXPECT_EQ(w.Side(), 1);
    w.Finish();
    EXPECT_EQ(BytesOf(w), (Bytes{0x13, 0xD3, 0xD3, 0xD3, 0xD3}));
}

TEST(MoveCodeWriter, AnnotationLengths) {
    const struct {
        std::uint32_t n;
        Bytes head;
    } cases[] = {{1, {0xE9}},
                 {2, {0xEA}},
                 {255, {0xEB, 0xFF}},
                 {256, {0xEC, 0x00, 0x01, 0x00, 0x00}},
                 {300, {0xEC, 0x2C, 0x01, 0x00, 0x00}}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data(c.n);
        for (std::uint32_t i = 0; i < c.n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        VQGM_Element e = KindElement(VQGM_ANNOTATION);
        e.length = c.n;
        e.data = data.data();
        TMoveEncoder w;
        w.Write(e);
        Bytes expected = c.head;
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(BytesOf(w), expected) << c.n;
        std::size_t size = ElementSize(expected.data(), expected.size(), 0);
        EXPECT_EQ(size, expected.size()) << c.n;
        EXPECT_EQ(ElementSize(expected.data(), expected.size() - 1, 0), 0u) << c.n;
    }
}

TEST(MoveCodeWriter, Errors) {
    EXPECT_EQ(ErrorOf([] {
                  TMoveEncoder w;
                  w.Write(KindElement(VQGM_VARIATION_START));
                  w.Finish();
              }),
              813u);
    EXPECT_EQ(ErrorOf([] {
                  TMoveEncoder w;
                  w.Write(KindElement(VQGM_VARIATION_END));
              }),
              808u);
    EXPECT_EQ(ErrorOf([] {
                  TMoveEncoder w;
                  w.Write(KindElement(6));
              }),
              812u);
    EXPECT_EQ(ErrorOf([] {
                  TMoveEncoder w;
                  w.Write(MoveElement(7, 0x14, 0x24));  // a pawn becoming type 7
              }),
              811u);
    EXPECT_EQ(ErrorOf([] {
                  TMoveEncoder w;
                  w.Write(MoveElement(kQueen, 0x14, 0x24));
              }),
              0u);
    // The initial set and three more white queens: 19 white pieces.
    std::int8_t board[128] = {};
    PieceListToBoard(InitialPieceList(), board);
    board[0x20] = board[0x21] = kQueen;
    std::int8_t full[128];
    std::memcpy(full, board, 128);
    TPieceList list;
    EXPECT_EQ(ErrorOf([&] { ListFromBoard(full, list); }), 0u);  // 18 fit
    EXPECT_EQ(list.Type(16), kQueen);
    EXPECT_EQ(list.Square(17), 0x21);
    board[0x22] = kQueen;
    EXPECT_EQ(ErrorOf([&] { ListFromBoard(board, list); }), 807u);
}

// WriteFast against Write, its plain twin, element by element on long
// random streams: mostly moves of a piece of the side to move (as a naive
// board of their own keeps them) along a table delta or onto any square,
// with forged, null, castling, en passant and promotion moves, captures,
// variations, annotations and set-up positions among them.
TEST(MoveCodeWriter, FastPathWritesAsThePlainWriter) {
    std::mt19937 random(31);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::int64_t ownMoves = 0;
    for (int stream = 0; stream < 400; ++stream) {
        TMoveEncoder fast, plain;
        fast.Reset();
        plain.Reset();
        std::int8_t board[128];
        PieceListToBoard(InitialPieceList(), board);
        int side = 0, open = 0;
        std::vector<std::pair<std::vector<std::int8_t>, int>> saved;
        for (int n = 0; n < 300; ++n) {
            VQGM_Element e{};
            const int kind = pick(100);
            std::vector<int> own;
            for (int sq = 0; sq < 128; ++sq)
                if (IsBoardSquare(sq) && board[sq] != 0 && (board[sq] < 0) == (side == 1)) own.push_back(sq);
            if (kind < 4) {
                e = KindElement(VQGM_VARIATION_START);
                saved.emplace_back(std::vector<std::int8_t>(board, board + 128), side);
                ++open;
            } else if (kind < 8 && open > 0) {
                e = KindElement(VQGM_VARIATION_END);
                std::copy(saved.back().first.begin(), saved.back().first.end(), board);
                side = saved.back().second;
                saved.pop_back();
                --open;
            } else if (kind < 10) {
                static const std::uint8_t text[] = {1, 2, 3};
                e = KindElement(VQGM_ANNOTATION);
                e.length = 1 + static_cast<std::uint32_t>(pick(3));
                e.data = text;
            } else if (kind < 11) {
                e = KindElement(VQGM_POSITION);
                e.board = board;
                e.side = static_cast<std::uint16_t>(side);
            } else if (kind < 13 || own.empty()) {
                e = MoveElement(static_cast<std::uint8_t>(pick(7)), static_cast<std::uint8_t>(pick(256)),
                                static_cast<std::uint8_t>(pick(256)));
                if (pick(4) == 0) e.from = 0xFF;
            } else {
                const int from = own[static_cast<std::size_t>(pick(static_cast<int>(own.size())))];
                const int type = board[from] < 0 ? -board[from] : board[from];
                const TMoveTable& table = MoveTable(side);
                const int way = pick(10);
                const std::uint8_t delta = way < 7 ? table[static_cast<std::size_t>(pick(kTableCodes))].delta
                                           : way < 8 ? static_cast<std::uint8_t>(pick(2) ? 2 : 6)
                                           : way < 9 ? static_cast<std::uint8_t>(side ? 0x77 : 0x11)
                                                     : static_cast<std::uint8_t>(pick(128));
                const int to = ApplyDelta(from, delta);
                const int piece = pick(24) == 0 ? pick(7) : type;
                e = MoveElement(static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(from),
                                static_cast<std::uint8_t>(to));
            }
            const std::uint32_t fastError = ErrorOf([&] { fast.WriteFast(e); });
            const std::uint32_t plainError = ErrorOf([&] { plain.Write(e); });
            ASSERT_EQ(fastError, plainError) << stream << " " << n;
            ASSERT_EQ(BytesOf(fast), BytesOf(plain)) << stream << " " << n;
            ASSERT_EQ(fast.Side(), plain.Side()) << stream << " " << n;
            if (fastError != 0) {
                // Both threw alike: a new body.
                fast.Reset();
                plain.Reset();
                PieceListToBoard(InitialPieceList(), board);
                side = open = 0;
                saved.clear();
                continue;
            }
            if (e.kind == VQGM_MOVE) {
                if (e.piece != 0 && e.from != 0xFF && board[e.from & 0x77] != 0 &&
                    (board[e.from & 0x77] < 0) == (side == 1)) {
                    const std::int8_t mover = board[e.from & 0x77];
                    board[e.from & 0x77] = 0;
                    board[e.to & 0x77] = static_cast<std::int8_t>(mover < 0 ? -e.piece : e.piece);
                    ++ownMoves;
                }
                side ^= 1;
            } else if (e.kind == VQGM_POSITION) {
                side = fast.Side();
            }
        }
    }
    // Most streams' moves are usual ones.
    EXPECT_GT(ownMoves, 50000);
}

TEST(MoveCodeWriter, SetUpPiecesTakeTheirSlots) {
    // 4k3/PPP5/8/8/8/8/8/3QK3: the queen and kings on their initial squares;
    // the pawns, away from them, take pawn slots in square order.
    std::int8_t board[128] = {};
    board[0x03] = kQueen;
    board[0x04] = kKing;
    board[0x74] = -kKing;
    board[0x60] = board[0x61] = board[0x62] = kPawn;
    board[0x33] = -kBishop;  // away from c8 and f8: first free bishop slot
    board[0x45] = -kKnight;
    board[0x46] = -kKnight;
    board[0x47] = -kKnight;  // a third knight: a spare slot
    TPieceList list;
    ListFromBoard(board, list);
    EXPECT_EQ(list.Square(0), 0x60);
    EXPECT_EQ(list.Square(1), 0x61);
    EXPECT_EQ(list.Square(2), 0x62);
    EXPECT_TRUE(list.IsEmpty(3));
    EXPECT_EQ(list.Square(14), 0x03);
    EXPECT_EQ(list.Square(15), 0x04);
    EXPECT_EQ(list.Square(18 + 15), 0x74);
    EXPECT_EQ(list.Square(18 + 10), 0x33);
    EXPECT_EQ(list.Square(18 + 8), 0x45);
    EXPECT_EQ(list.Square(18 + 9), 0x46);
    EXPECT_EQ(list.Square(18 + 16), 0x47);
    EXPECT_EQ(list.Type(18 + 16), kKnight);
    std::int8_t back[128];
    PieceListToBoard(list, back);
    EXPECT_EQ(std::memcmp(board, back, 128), 0);
}

TEST(TCodePosition, DecodedMoves) {
    TPieceList list = InitialPieceList();
    const struct {
        const char* name;
        Bytes code;
        int side;
        std::uint8_t first, second;
        std::uint8_t pawnSlot, pawnSquare;  // set before decoding when nonzero
    } cases[] = {
        {"e2-e4", {0x13}, 0, 0x14, 0x34, 0, 0},
        {"e7-e5", {0x13}, 1, 0x64, 0x44, 0, 0},
        {"long castling", {0xCF}, 0, 0x90, 0x00, 0, 0},
        {"short castling", {0xD0}, 1, 0x80, 0x00, 0, 0},
        {"promotion", {0xD1, 0x08, 0xA2}, 0, 0xA5, 0x22, 2, 0x62},
        {"en passant", {0xD2, 0x11}, 0, 0xB3, 0x44, 4, 0x44},
        {"null move", {0xD3}, 0, 0xC0, 0x00, 0, 0},
        {"slot move", {0xD4 + 14, 0x44}, 0, 0x03, 0x47, 0, 0},
        {"end", {0xED}, 0, 0xD0, 0x00, 0, 0},
        {"variation", {0xE7}, 0, 0xE0, 0x00, 0, 0},
        {"code 255", {0xFF}, 1, 0xE0, 0x00, 0, 0},
    };
    for (const auto& c : cases) {
        TPieceList l = list;
        if (c.pawnSlot) l.SetSquare(c.pawnSlot, c.pawnSquare);
        TCodePosition p;
        p.Attach(&l, c.side);
        TTwoByteMove m;
        ASSERT_TRUE(p.DecodeMove(c.code.data(), c.code.size(), m)) << c.name;
        EXPECT_EQ(m.first, c.first) << c.name;
        EXPECT_EQ(m.second, c.second) << c.name;
        EXPECT_EQ(l.bytes, (c.pawnSlot ? l : list).bytes) << c.name << ": decoding changed the list";
    }
}

TEST(TCodePosition, ApplyingMovesFollowsThePieces) {
    TCodePosition p;
    p.SetPosition(InitialPieceList(), 0);
    EXPECT_TRUE(p.Owned());
    // 1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.O-O Nf6 5.d3 O-O
    const Bytes body = {0x13, 0x13, 0x2B, 0x27, 0x46, 0x41, 0xD0, 0x28, 0x0C, 0xD0};
    TTwoByteMove m;
    for (std::size_t i = 0; i < body.size(); ++i) ASSERT_TRUE(p.ApplyMove(&body[i], body.size() - i, m)) << i;
    const TPieceList& l = *p.List();
    EXPECT_EQ(p.Side(), 0);
    EXPECT_EQ(l.Square(15), 0x06);       // Kg1
    EXPECT_EQ(l.Square(13), 0x05);       // Rf1
    EXPECT_EQ(l.Square(18 + 15), 0x76);  // Kg8
    EXPECT_EQ(l.Square(18 + 13), 0x75);  // Rf8
    EXPECT_EQ(l.Square(3), 0x23);        // d3

    TPieceList q = InitialPieceList();
    for (int slot : {8, 10, 14}) q.Clear(slot);
    for (int slot : {18 + 8, 18 + 10, 18 + 14}) q.Clear(slot);
    TCodePosition r;
    r.Attach(&q, 0);
    const Bytes longs = {0xCF, 0xCF};
    for (std::size_t i = 0; i < longs.size(); ++i) ASSERT_TRUE(r.ApplyMove(&longs[i], 1, m));
    EXPECT_EQ(q.Square(15), 0x02);
    EXPECT_EQ(q.Square(12), 0x03);
    EXPECT_EQ(q.Square(18 + 15), 0x72);
    EXPECT_EQ(q.Square(18 + 12), 0x73);
    EXPECT_FALSE(r.Owned());

    // A null move switches the side; a promotion fills its slot.
    TPieceList s = InitialPieceList();
    s.SetSquare(2, 0x62);
    s.Clear(18 + 2);
    r.Attach(&s, 0);
    const Bytes promotion = {0xD1, 0x08, 0xB0};
    ASSERT_TRUE(r.ApplyMove(promotion.data(), 3, m));
    EXPECT_EQ(s.Square(16), 0x72);
    EXPECT_EQ(s.Type(16), kQueen);
    EXPECT_EQ(r.Side(), 1);
    const Bytes null = {0xD3};
    ASSERT_TRUE(r.ApplyMove(null.data(), 1, m));
    EXPECT_EQ(r.Side(), 0);
}

TEST(TCodePosition, DamagedElementsReadNothingOutside) {
    TPieceList l = InitialPieceList();
    l.Clear(16);
    TCodePosition p;
    p.Attach(&l, 0);
    const struct {
        const char* name;
        Bytes code;
    } cases[] = {
        {"promotion cut short", {0xD1, 0x08}},
        {"table code 207 after 209", {0xD1, 0xCF, 0xB0}},
        {"table code 255 after 210", {0xD2, 0xFF}},
        {"promotion slot 18", {0xD1, 0x08, 0xB2}},
        {"promoted type 6", {0xD1, 0x08, 0xD0}},
        {"promoted type 1", {0xD1, 0x08, 0x30}},
        {"empty slot", {137}},
        {"slot move cut short", {0xD4}},
        {"empty slot by 212", {0xD4 + 16, 0x10}},
    };
    for (const auto& c : cases) {
        // The bytes on the heap, exactly as long as given: the sanitizer
        // sees any read past them.
        auto bytes = std::make_unique<std::uint8_t[]>(c.code.size());
        std::memcpy(bytes.get(), c.code.data(), c.code.size());
        TTwoByteMove m;
        EXPECT_FALSE(p.ApplyMove(bytes.get(), c.code.size(), m)) << c.name;
        EXPECT_EQ(m.first, 0xE0) << c.name;
        EXPECT_EQ(p.Side(), 0) << c.name;
    }
    EXPECT_EQ(l.bytes, [] {
        TPieceList i = InitialPieceList();
        i.Clear(16);
        return i.bytes;
    }());
}

TEST(MoveCodeStreams, StripAndSkip) {
    const struct {
        const char* name;
        Bytes body;
        Bytes stripped;
    } cases[] = {
        {"variation and annotation",
         {0x13, 0xE7, 0x0B, 0x2B, 0xE8, 0x13, 0x2B, 0xE9, 0x01},
         {0x13, 0x13, 0x2B}},
        {"nested",
         {0x13, 0xE7, 0x0B, 0xE7, 0x01, 0xE8, 0x2B, 0xE8, 0x13, 0xEA, 1, 2, 0xEB, 2, 7, 7, 0x2B},
         {0x13, 0x13, 0x2B}},
        {"unmatched end and long annotation", {0x13, 0xE8, 0xEC, 1, 0, 0, 0, 9, 0x13}, {0x13, 0x13}},
        {"stops at the end code", {0x13, 0xED, 0x13}, {0x13}},
        {"open variation to the end", {0x13, 0xE7, 0x0B, 0x2B}, {0x13}},
        {"cut-short promotion dropped", {0x13, 0x13, 0xD1, 0x08}, {0x13, 0x13}},
        {"cut-short annotation", {0x13, 0xEC, 0xFF, 0xFF, 0xFF, 0x7F, 1}, {0x13}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> body = c.body;
        std::size_t length = body.size();
        body.push_back(0x13);  // a byte past the length stays out
        StripVariations(body.data(), length);
        EXPECT_EQ(Bytes(body.begin(), body.begin() + static_cast<long>(length)), c.stripped) << c.name;
    }
    const Bytes body = {0x13, 0xE7, 0x0B, 0xE7, 0x01, 0xE8, 0xEB, 0x01, 0xE8, 0xE8, 0x2B};
    std::size_t position = 2;
    SkipVariation(body.data(), body.size(), position);
    EXPECT_EQ(position, 10u);
    const Bytes cut = {0xE7, 0x13, 0xEB, 0x09, 0x01};
    position = 1;
    SkipVariation(cut.data(), cut.size(), position);
    EXPECT_EQ(position, cut.size());
    const Bytes stop = {0xE7, 0x13, 0xF0, 0xE8};
    position = 1;
    SkipVariation(stop.data(), stop.size(), position);
    EXPECT_EQ(position, 2u);
}

TEST(MoveCodeStreams, CommonPrefix) {
    const struct {
        const char* name;
        Bytes a, b;
        std::size_t expected;
    } cases[] = {
        {"promotion's last byte",
         {0x13, 0x13, 0xD1, 0x08, 0xB0, 0x13},
         {0x13, 0x13, 0xD1, 0x08, 0xA2, 0x13},
         2},
        {"slot move's delta", {0x13, 0xD4, 0x10}, {0x13, 0xD4, 0x20}, 1},
        {"annotation bytes", {0x13, 0xEB, 2, 5, 6, 0x13}, {0x13, 0xEB, 2, 5, 7, 0x13}, 1},
        {"prefix", {0x13, 0x13}, {0x13, 0x13, 0x2B}, 2},
        {"equal", {0x13, 0xE7, 0x2B, 0xE8}, {0x13, 0xE7, 0x2B, 0xE8}, 4},
        {"first code", {0x13}, {0x12}, 0},
        {"cut short alike", {0x13, 0xEB, 9, 1}, {0x13, 0xEB, 9, 1}, 4},
        {"cut short in one", {0x13, 0xEB, 2, 1}, {0x13, 0xEB, 2, 1, 2}, 1},
        {"position differs late",
         [] {
             Bytes p(78, 0);
             p[0] = 0xE6;
             p[77] = 0x13;
             return p;
         }(),
         [] {
             Bytes p(78, 0);
             p[0] = 0xE6;
             p[76] = 1;
             p[77] = 0x13;
             return p;
         }(),
         0},
    };
    for (const auto& c : cases) {
        auto a = std::make_unique<std::uint8_t[]>(c.a.size() + 1);
        auto b = std::make_unique<std::uint8_t[]>(c.b.size() + 1);
        std::memcpy(a.get(), c.a.data(), c.a.size());
        std::memcpy(b.get(), c.b.data(), c.b.size());
        EXPECT_EQ(CommonCodePrefix(a.get(), c.a.size(), b.get(), c.b.size()), c.expected) << c.name;
        EXPECT_EQ(CommonCodePrefix(b.get(), c.b.size(), a.get(), c.a.size()), c.expected) << c.name;
    }
}

TEST(MoveByteTable, APinnedPermutationThatReadsBack) {
    const std::uint8_t* s = GetMoveByteTable();
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) seen[s[i]] = true;
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << i;
    EXPECT_EQ(vqtesting::Sha256Hex(std::vector<unsigned char>(s, s + 256)),
              "fdd7ac190e4b89009151f135d758894840d712c3f9e462a0f9bc31e0237c6538")
        << "the tree data's substitution table changed: tree files of earlier builds would not read";
    BuildMoveByteInverse();
    for (int k = 0; k < 600; k += 7)
        for (int c = 0; c < 256; ++c) {
            const std::uint8_t stored =
                EncodeTreeByte(static_cast<std::uint8_t>(c), static_cast<std::uint64_t>(k));
            EXPECT_EQ(stored, s[(c + k) & 255]);
            ASSERT_EQ(DecodeTreeByte(stored, static_cast<std::uint64_t>(k)), c) << c << " at " << k;
        }
}

}  // namespace
}  // namespace vqdb
