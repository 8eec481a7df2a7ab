// The chess field: native bodies of known games byte for byte, DOS bodies,
// the other base types, the storage slots (keys, comparison, text, kept
// bodies), damaged bodies, and round trips of outside games and of random
// games with nested variations and annotations.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TNota.h"
#include "db/core/MoveCode.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/tests/FieldTestUtil.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/GmMoveElement.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqdb {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Pack;
using test::Unpack;

// Takes the generic field out of its owner and hands it on under its real type. The cast is
// unchecked, so it holds only as long as kChessField makes a TDbChessField. Flags pass straight
// through, which lets a test ask for a descending key or a kept body.
std::unique_ptr<TDbChessField> ChessField(std::int32_t flags = 0) {
    auto f = test::Field(kChessField, "", flags);
    return std::unique_ptr<TDbChessField>(static_cast<TDbChessField*>(f.release()));
}

// Goes through the field's own PGN reader, so a test that uses this as its expected side relies on
// that reader as well as on the code it checks.
std::unique_ptr<TDbChessField> FromPgn(const std::string& text, std::int32_t flags = 0) {
    auto f = ChessField(flags);
    Unpack(*f, kPgnBase, Bytes(text.begin(), text.end()));
    return f;
}

// The shortest way from PGN to stored bytes. The temporary field lives until Pack has returned its
// own copy.
Bytes NativeOf(const std::string& pgn) {
    return Pack(*FromPgn(pgn), kNativeBase);
}

// Takes ints so that hex codes and character literals can stand in one list. Values are cut to one
// byte, so anything above 255 would lose its high bits silently.
Bytes H(std::initializer_list<int> bytes) {
    Bytes b;
    for (int v : bytes) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// An element with what its pointers address copied.
struct Item {
    // Plain values throughout, with no pointers into the game, so a list of items stays valid
    // after the field it came from is destroyed. The tests depend on this when they read items
    // from temporary fields.
    std::uint8_t kind, piece, from, to;
    std::string data;
    std::array<std::int8_t, 128> board{};
    std::uint16_t side = 0;
    std::uint8_t castling = 0, ep = 0;

    // Compares the board and the side too. Elements without a position leave these at zero, so
    // they do not disturb the comparison.
    bool operator==(const Item&) const = default;
};

// Used by the test library to print failures. Board, side, castling and ep are not printed, so two
// positions that differ can look the same in a failure message.
std::ostream& operator<<(std::ostream& out, const Item& i) {
    return out << "{" << int(i.kind) << " " << int(i.piece) << " " << int(i.from) << " " << int(i.to) << " '"
               << i.data << "'}";
}

// Flattens a game into comparable values, with variation starts and ends as items of their own. It
// rewinds first, so it can be called again on the same game, but it moves that game's reading
// position.
std::vector<Item> Items(VQGM_Game* game) {
    std::vector<Item> items;
    GameRewind(game);
    VQGM_Element e{};
    while (GameNextElement(game, &e)) {
        Item i{e.kind, e.piece, e.from, e.to, {}, {}, 0, 0, 0};
        if (e.kind == VQGM_ANNOTATION) {
            // The length is given explicitly because the data is counted, not ended by a zero
            // byte.
            i.data.assign(reinterpret_cast<const char*>(e.data), e.length);
            i.piece = 0;  // the end-of-line mark is not stored in a body
        }
        if (e.kind == VQGM_POSITION) {
            std::memcpy(i.board.data(), e.board, 128);
            i.side = e.side;
            i.castling = e.castling;
            i.ep = e.ep;
        }
        items.push_back(i);
    }
    return items;
}

// Unpacks the native bytes into a new field.
std::unique_ptr<TDbChessField> Decoded(const Bytes& body, std::int32_t flags = 0) {
    // The usual second half of a round trip. Damaged bytes raise an error out of Unpack, so
    // callers pass only bodies that are expected to decode.
    auto f = ChessField(flags);
    Unpack(*f, kNativeBase, body);
    return f;
}

std::string PgnOf(TDbChessField& f) {
    const Bytes b = Pack(f, kPgnBase);
    return std::string(b.begin(), b.end());
}

TEST(ChessFieldNative, BytesOfKnownGames) {
    // Both sides share the codes: 1. e4 e5 is 0x13 0x13. A pawn has four codes, its slot times 4
    // plus 0 for one step or 3 for two, so the e-pawn (slot 4) gives 16 + 3 = 0x13 and the c-pawn
    // 8 + 3 = 0x0B. A variation (0xE7 to 0xE8) stands before the move it replaces. The length in
    // an annotation counts its kind byte: 14 letters of "Would pressure" give 0x0F.
    const struct {
        const char* name;
        const char* pgn;
        Bytes body;
    } cases[] = {
        {"empty", "", {}},
        {"1.e4", "1. e4", H({0x13})},
        {"short castling", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O",
         H({0x13, 0x13, 0x2B, 0x27, 0x46, 0x41, 0xD0})},
        {"long castling", "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O",
         H({0x0F, 0x0F, 0x24, 0x27, 0x32, 0x3A, 0x80, 0x7A, 0xCF, 0xCF})},
        {"en passant", "1. e4 a6 2. e5 d5 3. exd6", H({0x13, 0x00, 0x10, 0x0F, 0xD2, 0x11})},
        {"a variation with comments", "1. e4 e5 {Would pressure} ( 1... c5 ) 2. Nf3",
         H({0x13, 0xE7, 0x0B, 0xE8, 0x13, 0xEB, 0x0F, 0x04, 'W', 'o', 'u', 'l',
            'd',  ' ',  'p',  'r',  'e',  's',  's',  'u',  'r', 'e', 0x2B})},
        // A comment after a variation: one annotation (its kind with the
        // after-variation bit, 0x22) right after the variation's end.
        {"a comment after a variation", "1. e4 e5 {Would pressure} ( 1... c5 ) {Ugh} 2. Nf3",
         H({0x13, 0xE7, 0x0B, 0xE8, 0xEB, 0x04, 0x22, 'U', 'g', 'h', 0x13, 0xEB, 0x0F, 0x04, 'W',
            'o',  'u',  'l',  'd',  ' ',  'p',  'r',  'e', 's', 's', 'u',  'r',  'e',  0x2B})},
    };
    for (const auto& c : cases) {
        const Bytes body = NativeOf(c.pgn);
        EXPECT_EQ(body, c.body) << c.name;
        // Decodes the packed bytes and compares with a second, independent reading of the same
        // PGN, so a fault shared by packing and unpacking does not hide behind matching bytes
        // alone.
        auto back = Decoded(body);
        EXPECT_EQ(Items(back->GetGame()), Items(FromPgn(c.pgn)->GetGame())) << c.name;
        // Selects the case with a comment right behind a variation. Its place must survive into
        // the PGN text as well, since a comment moved to the next move would read as a different
        // remark.
        if (std::string_view(c.pgn).find(") {") != std::string_view::npos) {
            EXPECT_NE(PgnOf(*back).find(") {Ugh} 2. Nf3"), std::string::npos) << PgnOf(*back);
        }
    }
    // A null move of the game: 1.e4 -- 2.d4.
    auto f = ChessField();
    // Squares hold the rank in the high four bits and the file in the low four: 0x14 is e2 and
    // 0x34 is e4. The null move has no piece and 0xFF for both squares. White's d-pawn moves
    // third, so the null move must pass the turn.
    const VQGM_Element moves[] = {{VQGM_MOVE, kPawn, 0x14, 0x34, 0, nullptr, nullptr, 0, 0, 0},
                                  {VQGM_MOVE, 0, 0xFF, 0xFF, 0, nullptr, nullptr, 0, 0, 0},
                                  {VQGM_MOVE, kPawn, 0x13, 0x33, 0, nullptr, nullptr, 0, 0, 0}};
    // The order matters: clear, append in playing order, then finish before the game is packed or
    // read.
    GameClear(f->GetGame());
    for (const VQGM_Element& e : moves) ASSERT_TRUE(GameAppendElement(f->GetGame(), &e));
    ASSERT_TRUE(GameFinish(f->GetGame()));
    const Bytes body = Pack(*f, kNativeBase);
    // 0xD3 alone stands for the null move, between e4 (0x13) and d4 (0x0F).
    EXPECT_EQ(body, H({0x13, 0xD3, 0x0F}));
    EXPECT_EQ(Items(Decoded(body)->GetGame()), Items(f->GetGame()));
}

TEST(ChessFieldNative, PromotionsAfterASetUpPosition) {
    // A promotion is 0xD1, the pawn's code, then a byte with the new type in the top three bits
    // and its slot in the low five. 0xB0 is 5 * 32 + 16. With the first queen still in slot 14,
    // the new ones take 16, then 17, and the third takes slot 2, where the c-pawn stood. Without a
    // queen on the board slot 14 is free: 5 * 32 + 14 = 0xAE.
    const struct {
        const char* fen;
        const char* moves;
        Bytes tail;
        std::uint8_t firstPawnSlot;
    } cases[] = {
        {"4k3/PPP5/8/8/8/8/8/3QK3 w - - 0 1", "1. a8=Q Kf7 2. b8=Q Kg7 3. c8=Q",
         H({0xD1, 0x00, 0xB0, 0x84, 0xD1, 0x04, 0xB1, 0x86, 0xD1, 0x08, 0xA2}), 0},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "1. a8=Q", H({0xD1, 0x00, 0xAE}), 0},
    };
    for (const auto& c : cases) {
        // The blank line ends the PGN tags. Without it the moves would not be read as movetext.
        const std::string pgn = std::string("[SetUp \"1\"]\n[FEN \"") + c.fen + "\"]\n\n" + c.moves;
        auto f = FromPgn(pgn);
        const Bytes body = Pack(*f, kNativeBase);
        // A stored position takes 77 bytes: the code 0xE6, 36 slots of two bytes (square, type),
        // and 4 bytes of state. This is asserted first because the lines below index into the body
        // and would run past a shorter one.
        ASSERT_EQ(body.size(), 77 + c.tail.size()) << c.fen;
        EXPECT_EQ(body[0], 0xE6);
        EXPECT_EQ(Bytes(body.begin() + 77, body.end()), c.tail) << c.fen;
        TPieceList list;
        std::memcpy(list.bytes.data(), body.data() + 1, kPieceListBytes);
        // 0x60 is a7, rank 7 in the high four bits and the a-file in the low four. Slot 0 going to
        // the a-pawn is what makes its one-step code 0x00 in the expected tail.
        EXPECT_EQ(list.Square(c.firstPawnSlot), 0x60) << c.fen;
        EXPECT_EQ(list.Type(c.firstPawnSlot), kPawn) << c.fen;
        // Byte 73 is the first after the code and the 72 slot bytes. Its lowest bit is the side to
        // move.
        EXPECT_EQ(body[73] & 1, 0) << "White to move";
        EXPECT_TRUE(f->StartsWithPosition());
        auto back = Decoded(body);
        EXPECT_EQ(Items(back->GetGame()), Items(f->GetGame())) << c.fen;
        EXPECT_EQ(PgnOf(*back), PgnOf(*f));
    }
    // A second queen takes the queen's own slot when the first is gone.
    const Bytes body =
        NativeOf("[SetUp \"1\"]\n[FEN \"3qk3/P7/8/8/8/8/8/3QK3 w - - 0 1\"]\n\n1. Qxd8+ Kxd8 2. a8=Q+");
    // White's queen was taken on d8, which frees slot 14, so the promotion byte is 0xAE and not
    // 0xB0. Only the last two bytes are compared, the pawn's code and this one.
    EXPECT_EQ(Bytes(body.end() - 2, body.end()), H({0x00, 0xAE}));
}

TEST(ChessFieldNative, DamagedBodiesLeaveAnEmptyGame) {
    // Builds the smallest position that decodes, two kings and nothing else. The damaged variants
    // below each change one slot of it, so a refusal can be put down to that change.
    Bytes position(77, 0);
    position[0] = 0xE6;
    // A square of 8 marks an empty slot. It lies off the board because files run from 0 to 7, so
    // it cannot be mistaken for a real square, while 0 would mean a1.
    for (int slot = 0; slot < 36; ++slot) position[1 + 2 * slot] = 8;
    // Slot 15 holds White's king on e1 (0x04) and slot 33 Black's on e8 (0x74): Black's slots
    // begin 18 after White's, and 15 + 18 = 33.
    position[1 + 2 * 15] = 0x04;
    position[2 + 2 * 15] = kKing;
    position[1 + 2 * 33] = 0x74;
    position[2 + 2 * 33] = kKing;
    Bytes badSquare = position;
    // 0x0A has file 10, outside 0 to 7, and is not the empty mark 8 either.
    badSquare[1 + 2 * 14] = 0x0A;
    badSquare[2 + 2 * 14] = kQueen;
    Bytes badType = position;
    badType[1 + 2 * 14] = 0x03;
    badType[2 + 2 * 14] = 7;
    Bytes emptyWithType = position;
    // The square stays 8, so the slot is empty and yet names a queen. The two bytes must agree.
    emptyWithType[2 + 2 * 14] = kQueen;
    // Damage is reported as 812. The variation end without a start gives 808 instead. Several
    // cases put sound moves first, so the error arises when part of the game has already been
    // built and must be thrown away.
    const struct {
        const char* name;
        Bytes body;
        std::uint32_t error;
    } cases[] = {
        {"promotion cut short", H({0x13, 0x13, 0xD1, 0x08}), 812},
        {"table code above 206 after 209", H({0xD1, 0xCF, 0xB0}), 812},
        {"table code above 206 after 210", H({0x13, 0xD2, 0xD0}), 812},
        {"promotion slot 18", H({0xD1, 0x08, 0xB2}), 812},
        {"promoted type 7", H({0xD1, 0x08, 0xF0}), 812},
        {"move of an empty slot", H({137}), 812},
        {"slot move cut short", H({0x13, 0xD4}), 812},
        {"annotation cut short", H({0x13, 0xEC, 0x10, 0, 0, 0, 1, 2}), 812},
        {"short annotation cut short", H({0x13, 0xEB, 3, 1}), 812},
        {"position cut short", Bytes(position.begin(), position.begin() + 40), 812},
        {"square off the board", badSquare, 812},
        {"type 7", badType, 812},
        {"empty slot with a type", emptyWithType, 812},
        {"illegal move", H({0x13, 0x13, 0x13}), 812},
        {"position after a move",
         [&] {
             // A position may only open a body, so one that follows a move is refused even though
             // it is sound by itself.
             Bytes b = H({0x13});
             b.insert(b.end(), position.begin(), position.end());
             return b;
         }(),
         812},
        {"unmatched variation end", H({0x13, 0xE8}), 808},
        {"empty annotation", H({0x13, 0xEB, 0x00}), 812},
    };
    for (const auto& c : cases) {
        // Starts from a field that holds a game. An empty one could not show whether the failed
        // unpacking cleared it.
        auto f = FromPgn("1. d4 d5");
        // A heap block of exactly the body's size, so under a memory checker a decoder that reads
        // past the given length is caught, which spare capacity in a vector could mask.
        auto bytes = std::make_unique<std::uint8_t[]>(c.body.size());
        std::memcpy(bytes.get(), c.body.data(), c.body.size());
        EXPECT_EQ(ErrorOf([&] {
                      f->UnpackFromBase(kNativeBase, bytes.get(), static_cast<std::int32_t>(c.body.size()),
                                        TString::TStringFromText(""));
                  }),
                  c.error)
            << c.name;
        EXPECT_TRUE(f->IsEmpty()) << c.name;
        EXPECT_TRUE(Pack(*f, kNativeBase).empty()) << c.name;
    }
    // A sound position with only kings reads; an end code ends the body.
    auto f = Decoded(position);
    EXPECT_TRUE(f->StartsWithPosition());
    // 0xED stops the reading, so the 0xFF behind it is not looked at and one move remains.
    EXPECT_EQ(Items(Decoded(H({0x13, 0xED, 0xFF}))->GetGame()).size(), 1u);
    // Four elements come from three bytes: the move, the variation start, the move in it, and the
    // end that decoding adds.
    EXPECT_EQ(Items(Decoded(H({0x13, 0xE7, 0x0F}))->GetGame()).size(), 4u) << "an open variation is closed";
}

// Every body derived from valid ones by random byte changes, cuts and
// insertions decodes or is refused as damaged, never anything else.
TEST(ChessFieldNative, MutatedBodiesDecodeOrAreRefused) {
    // Between them the seeds hold comments, a numeric glyph, nested variations, castling, a set-up
    // position, promotions, an en passant capture and a null move, so random changes land in each
    // kind of code.
    const std::vector<Bytes> seeds = {
        NativeOf("1. e4 e5 2. Nf3 {a note} Nc6 (2... d6 3. d4 (3. Bc4) exd4) 3. Bb5 a6 4. O-O $1"),
        NativeOf(
            "[SetUp \"1\"]\n[FEN \"4k3/PPP5/8/8/8/8/8/3QK3 w - - 0 1\"]\n\n1. a8=Q Kf7 2. b8=Q Kg7 3. c8=Q"),
        NativeOf("1. e4 a6 2. e5 d5 3. exd6 -- 4. d4"),
    };
    // A fixed seed, and this generator's sequence is laid down by the standard, so a failing round
    // number can be run again.
    std::mt19937 random(23);
    int decoded = 0, refused = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes body = seeds[round % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        // A cut at position 0 empties the body. Stopping then keeps the remainder below from
        // dividing by zero.
        for (int k = 0; k < changes && !body.empty(); ++k) {
            const std::size_t at = random() % body.size();
            // Replace, cut or insert, each about one time in three. Inserted bytes go before an
            // existing one, so this step does not add bytes at the very end.
            switch (random() % 3) {
                case 0:
                    body[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    body.resize(at);
                    break;
                default:
                    body.insert(body.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random()));
            }
        }
        auto f = ChessField();
        // The extra byte keeps the block non-empty for an empty body. The length passed on is
        // still the body's own.
        auto bytes = std::make_unique<std::uint8_t[]>(body.size() + 1);
        std::memcpy(bytes.get(), body.data(), body.size());
        const std::uint32_t error = ErrorOf([&] {
            f->UnpackFromBase(kNativeBase, bytes.get(), static_cast<std::int32_t>(body.size()),
                              TString::TStringFromText(""));
        });
        if (error == 0) {
            ++decoded;
            const Bytes again = Pack(*f, kNativeBase);  // what decodes packs again
            auto g = Decoded(again);
            // Compares elements, not bytes, because a changed body may be a different spelling of
            // the same game. One that leaves a variation open, for instance, gains an end when it
            // is decoded.
            EXPECT_EQ(Items(g->GetGame()), Items(f->GetGame())) << round;
        } else {
            ++refused;
            EXPECT_TRUE(error == 812 || error == 808) << round << " " << error;
            EXPECT_TRUE(f->IsEmpty()) << round;
        }
    }
    // Both outcomes must occur often enough. Otherwise a decoder that refused everything, or
    // accepted everything, could pass.
    EXPECT_GT(decoded, 50);
    EXPECT_GT(refused, 50);
}

TEST(ChessFieldDos, BodiesOfTheOlderFormat) {
    // A DOS body begins with room for a pointer, 8 bytes on a 64-bit build, and the move codes
    // follow. The size is taken from the build, so the cases hold for other pointer widths.
    auto dos = [](std::initializer_list<int> body) {
        Bytes b(sizeof(void*), 0);  // no comments reader
        for (int v : body) b.push_back(static_cast<std::uint8_t>(v));
        return b;
    };
    // Here a pawn has six codes, starting at 111 for the a-pawn: a6 is 0x6F = 111, and e4 is 111 +
    // 4 * 6 + 1 = 136 = 0x88. 0xFF ends the game and 0xF9 drops the code after it, so the 0x87
    // there is not played. 0xFA switches to two-byte words up to a zero word, and the 0x88 behind
    // that word is ignored.
    const struct {
        const char* name;
        Bytes body;
        const char* pgn;
    } cases[] = {
        {"1.e4 e5", dos({0x88, 0x88, 0xFF}), "1. e4 e5"},
        {"en passant", dos({0x88, 0x6F, 0x87, 0x82, 0x8B, 0xFF}), "1. e4 a6 2. e5 d5 3. exd6"},
        {"the body's end ends the game", dos({0x88, 0x88}), "1. e4 e5"},
        {"a silenced move", dos({0x88, 0xF9, 0x87, 0x82}), "1. e4 d5"},
        {"words", dos({0x88, 0xFA, 0x24, 0x33, 0x00, 0x00, 0x88}), "1. e4 e5"},
        {"a silenced word", dos({0x88, 0xFA, 0x40, 0xE0, 0x9B, 0x2C, 0x24, 0x33, 0x00, 0x00}), "1. e4 e5"},
        {"odd byte after the words", dos({0xFA, 0xA3, 0x30, 0x07}), "1. e4"},
        {"a passed turn at the end", dos({0x88, 0xE0}), "1. e4"},
        {"castling moves the rook", dos({0x88, 0x88, 0x6B, 0x6C, 0x5E, 0x57, 0x09, 0x09, 0x3C, 0x3C}),
         "1. e4 e5 2. Nf3 Nf6 3. Be2 Be7 4. O-O O-O 5. Re1 Re8"},
    };
    for (const auto& c : cases) {
        auto f = ChessField();
        // Asserts that nothing was raised before the elements are compared, since a refused body
        // leaves an empty game and a far less telling mismatch.
        ASSERT_EQ(ErrorOf([&] { Unpack(*f, kDosBase, c.body); }), 0u) << c.name;
        EXPECT_EQ(Items(f->GetGame()), Items(FromPgn(c.pgn)->GetGame())) << c.name << "\n" << PgnOf(*f);
    }
    // A promotion into slot 16-19, and a pawn reaching the last rank by a
    // plain code becomes a queen. White's h-pawn is slot 15 (codes 153-158).
    const char* promoted = "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. h7 Rg8 5. hxg8=Q";
    // The two bodies differ only in the 0xFE before the last code, 158 (hxg8). The same expected
    // game for both shows that the plain code also yields a queen.
    for (const Bytes& body : {dos({154, 148, 158, 153, 156, 108, 153, 60, 0xFE, 158}),
                              dos({154, 148, 158, 153, 156, 108, 153, 60, 158})}) {
        auto f = ChessField();
        ASSERT_EQ(ErrorOf([&] { Unpack(*f, kDosBase, body); }), 0u) << PgnOf(*f);
        EXPECT_EQ(Items(f->GetGame()), Items(FromPgn(promoted)->GetGame())) << PgnOf(*f);
    }
    // The promoted queen moves from slot 19: 6. Qxf8+ (g8 to f8, delta 0x07).
    auto f = ChessField();
    ASSERT_EQ(
        ErrorOf([&] {
            // 104 is Black's Nh5. Slot 19 has its codes from 195 on, and its thirteenth step, 195
            // + 13 = 208, is g8 to f8. The move can be decoded only if the new queen was really
            // entered in that slot.
            Unpack(*f, kDosBase, dos({154, 148, 158, 153, 156, 108, 153, 60, 0xFE, 158, 104, 195 + 13}));
        }),
        0u)
        << PgnOf(*f);
    EXPECT_EQ(Items(f->GetGame()), Items(FromPgn(std::string(promoted) + " Nh5 6. Qxf8+")->GetGame()))
        << PgnOf(*f);

    // Some cases sit right beside a valid one: 0xDF is 223, one above the limit of 222, and 159 is
    // the first code after the h-pawn's last, 158. A passed turn (0xE0) is accepted at the end of
    // a body but refused when a move follows.
    const struct {
        const char* name;
        Bytes body;
    } damaged[] = {
        {"shorter than the reader address", Bytes(sizeof(void*) - 1, 0)},
        {"promotion without its code", dos({0x88, 0x88, 0xFE})},
        {"promotion with a code above 222", dos({0xFE, 0xDF})},
        {"move of an empty promotion slot", dos({159})},
        {"illegal move", dos({0x88, 0x88, 0x88})},
        {"word of type 7", dos({0xFA, 0x1E, 0xE2})},
        {"illegal word", dos({0xFA, 0x00, 0x88, 0x00, 0x00})},
        {"a passed turn between moves", dos({0x88, 0xE0, 0x82})},
    };
    for (const auto& c : damaged) {
        auto g = FromPgn("1. d4");
        EXPECT_EQ(ErrorOf([&] { Unpack(*g, kDosBase, c.body); }), 812u) << c.name;
        EXPECT_TRUE(g->IsEmpty()) << c.name;
    }
}

TEST(ChessFieldTypes, PgnCbfAndTheTypesWithoutAConversion) {
    // Writes the game as PGN and reads that text back. The elements are compared and not the text,
    // since spacing and layout may differ from the input.
    auto f = FromPgn("1. e4 {start} e5 (1... c5 2. Nf3) 2. Nf3 $1");
    const std::string text = PgnOf(*f);
    EXPECT_NE(text.find("c5"), std::string::npos) << text;
    auto g = ChessField();
    Unpack(*g, kPgnBase, Bytes(text.begin(), text.end()));
    EXPECT_EQ(Items(g->GetGame()), Items(f->GetGame()));

    // Packing to these types is refused with 805, although three of them, DOS, .cbf and .cbh, can
    // be read.
    for (TBaseType type : {kDosBase, kCbfBase, kCdRefBase, kCbhBase})
        EXPECT_EQ(ErrorOf([&] { Pack(*f, type); }), 805u) << type;
    for (TBaseType type : {kCbfBase, kCdRefBase}) {
        auto h = FromPgn("1. e4");
        // A .cbf body that does not decode is damaged; the others have no conversion.
        EXPECT_EQ(ErrorOf([&] { Unpack(*h, type, Bytes{1, 2, 3}); }), type == kCbfBase ? 812u : 805u) << type;
        // The old game is gone after either error, so a caller must not expect a failed unpacking
        // to leave the field as it was.
        EXPECT_TRUE(h->IsEmpty()) << type;
    }
    // A .cbf body: lead bytes (move data 4 bytes, no annotations), e2e4, the end.
    auto c = FromPgn("1. d4");
    // Squares are counted rank by rank here: e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28. The
    // move and the 0xFF pair make up the 4 bytes of move data that the lead bytes announce.
    Unpack(*c, kCbfBase, Bytes{0, 0, 4, 0, 0, 0, 12, 28, 0xFF, 0xFF});
    EXPECT_EQ(Items(c->GetGame()), Items(FromPgn("1. e4")->GetGame()));
    // A .cbh body too short for its block word is damaged.
    {
        auto h = FromPgn("1. e4");
        EXPECT_EQ(ErrorOf([&] { Unpack(*h, kCbhBase, Bytes{1, 2, 3}); }), 812u);
        EXPECT_TRUE(h->IsEmpty());
    }
    // An unknown base type gives 901, apart from the 805 for a known type without a conversion. It
    // is refused even with an empty body.
    EXPECT_EQ(ErrorOf([&] { Pack(*f, static_cast<TBaseType>(6)); }), 901u);
    EXPECT_EQ(ErrorOf([&] { Unpack(*f, static_cast<TBaseType>(6), Bytes{}); }), 901u);
}

// A field makes its game at its first use: whatever reads it first finds
// the empty game that a field emptied after use holds.
TEST(ChessFieldSlots, AFieldNeverUsedHoldsTheEmptyGame) {
    // The reference for the cases below: a field that has held a game and been emptied. The
    // lambdas capture it by reference, so it must outlive the table.
    auto emptied = FromPgn("1. e4 e5");
    emptied->SetEmpty();
    struct Case {
        const char* name;
        // A std::function, because some of the checks capture the emptied field and so cannot be
        // plain function pointers.
        std::function<void(TDbChessField&)> check;
    };
    const Case cases[] = {
        {"its game", [](TDbChessField& f) { EXPECT_TRUE(Items(f.GetGame()).empty()); }},
        {"IsEmpty", [](TDbChessField& f) { EXPECT_TRUE(f.IsEmpty()); }},
        {"AsText", [](TDbChessField& f) { EXPECT_EQ(std::string(f.AsText().Text()), ""); }},
        {"StartsWithPosition", [](TDbChessField& f) { EXPECT_FALSE(f.StartsWithPosition()); }},
        {"the native body",
         [&](TDbChessField& f) { EXPECT_EQ(Pack(f, kNativeBase), Pack(*emptied, kNativeBase)); }},
        {"the PGN text", [&](TDbChessField& f) { EXPECT_EQ(PgnOf(f), PgnOf(*emptied)); }},
        {"the key", [&](TDbChessField& f) { EXPECT_EQ(test::Key(f), test::Key(*emptied)); }},
        {"Compare", [&](TDbChessField& f) { EXPECT_EQ(f.Compare(*emptied), 0); }},
        {"compared with", [&](TDbChessField& f) { EXPECT_EQ(emptied->Compare(f), 0); }},
        {"assigned to another",
         [](TDbChessField& f) {
             // The target holds a game beforehand, so the check fails if assigning a never used
             // field does nothing.
             auto other = FromPgn("1. d4");
             other->Assign(f);
             EXPECT_TRUE(other->IsEmpty());
         }},
        {"assigned from another",
         [](TDbChessField& f) {
             f.Assign(*FromPgn("1. d4"));
             EXPECT_EQ(Items(f.GetGame()).size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new field for each case. A shared one would have its game made by the first check, and
        // the later ones would no longer test a first use.
        auto f = ChessField();
        c.check(*f);
    }
}

TEST(ChessFieldSlots, KeptBodiesKeysComparisonAndText) {
    // Kept stored bodies: packed back unchanged, the game left empty.
    const Bytes body = H({0xE6, 1, 2, 3, 0xFF});  // not even decodable
    // With this flag Unpack stores the bytes without decoding them, which is why a body that could
    // not be decoded raises no error here.
    auto kept = ChessField(kFlagRawBody);
    Unpack(*kept, kNativeBase, body);
    EXPECT_EQ(Pack(*kept, kNativeBase), body);
    EXPECT_TRUE(kept->IsEmpty());
    // Since the game stays empty, the answer must come from the kept bytes: 0xE6 in front means a
    // position, while 0x13 below means none.
    EXPECT_TRUE(kept->StartsWithPosition());
    Unpack(*kept, kNativeBase, H({0x13}));
    EXPECT_FALSE(kept->StartsWithPosition());
    EXPECT_EQ(test::Key(*kept), H({0x13, 0x00}));
    std::uint8_t out[8];
    // For a kept body PackKey returns the bare body's length, 1, while the key read just above has
    // the zero byte as well.
    EXPECT_EQ(kept->PackKey(out, 8), 1);
    EXPECT_EQ(out[0], 0x13);

    // Keys: body and a zero byte, inverted when descending.
    auto f = FromPgn("1. e4 e5");
    EXPECT_EQ(test::Key(*f), H({0x13, 0x13, 0x00}));
    auto down = FromPgn("1. e4 e5", kFlagDescending);
    // Inverting each byte reverses the order of the keys: 0x13 becomes 0xEC, and the closing 0x00
    // becomes 0xFF.
    EXPECT_EQ(test::Key(*down), H({0xEC, 0xEC, 0xFF}));
    std::uint8_t small[2] = {0x55, 0x55};
    // Three bytes are needed and two are there. The result is the needed length made negative, and
    // the buffer keeps its 0x55, so a caller can enlarge it and try again.
    EXPECT_EQ(f->PackKey(small, 2), -3);
    EXPECT_EQ(small[0], 0x55);
    EXPECT_EQ(f->PackKey(out, 8), 3);
    EXPECT_EQ(Bytes(out, out + 3), H({0x13, 0x13, 0x00}));
    EXPECT_EQ(down->PackKey(out, 8), 3);
    EXPECT_EQ(Bytes(out, out + 3), H({0xEC, 0xEC, 0xFF}));

    // Comparison on main lines only.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } pairs[] = {
        {"1. e4 e5 (1... c5) 2. Nf3", "1. e4 e5 (1... e6 2. d4) 2. Nf3 {x}", 0},
        {"1. e4 e5", "1. e4 e5 2. Nf3", -1},
        {"1. e4 e5 2. Nf3", "1. e4 e5", -1},
        {"1. e4", "1. d4", -1},
        {"", "", 0},
        {"[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2",
         "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 b - - 0 1\"]\n\n1... Kd7", -1},
    };
    for (const auto& p : pairs) {
        auto a = FromPgn(p.a), b = FromPgn(p.b);
        EXPECT_EQ(a->Compare(*b), p.expected) << p.a << " | " << p.b;
        EXPECT_EQ(a->Compare(*a), 0) << p.a;
    }
    // A field of another type is refused with 803 in comparing and assigning, and so is access to
    // the game as a number.
    auto s = test::Field(kStringField);
    EXPECT_EQ(ErrorOf([&] { f->Compare(*s); }), 803u);
    EXPECT_EQ(ErrorOf([&] { f->Assign(*s); }), 803u);
    EXPECT_EQ(ErrorOf([&] { f->GetInt(); }), 803u);
    EXPECT_EQ(ErrorOf([&] { f->SetInt(1); }), 803u);

    // Text.
    EXPECT_EQ(std::string(FromPgn("1. e4 e5 2. Nf3")->AsText().Text()), "1. Pe2-e4 Pe7-e5 2. Ng1-f3 ");
    const std::string withVariation(FromPgn("1. e4 e5 (1... c5) 2. Nf3")->AsText().Text());
    // Text of a game with variations does not raise an error. The returned string itself begins
    // with "Error", so a caller has to look at the text to notice.
    EXPECT_EQ(withVariation.rfind("Error", 0), 0u) << withVariation;
    EXPECT_EQ(std::string(FromPgn("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O")->AsText().Text()),
              "1. Pe2-e4 Pe7-e5 2. Ng1-f3 Nb8-c6 3. Bf1-b5 Pa7-a6 4. Bb5-c6 Pd7-c6 5. Ke1-g1 ");

    // Assign, empty, value address.
    auto copy = ChessField();
    // The source is a temporary that is gone after this statement, so the checks below read the
    // copy's own game, with its variation and comment.
    copy->Assign(*FromPgn("1. e4 e5 (1... c5) 2. Nf3 {x}"));
    EXPECT_EQ(Items(copy->GetGame()), Items(FromPgn("1. e4 e5 (1... c5) 2. Nf3 {x}")->GetGame()));
    EXPECT_EQ(copy->ValuePtr(), copy->GetGame());
    EXPECT_FALSE(copy->IsEmpty());
    copy->SetEmpty();
    EXPECT_TRUE(copy->IsEmpty());
    EXPECT_TRUE(Pack(*copy, kNativeBase).empty());

    // Unpack-and-test: the game converted, the first verdict 1.
    auto crit = test::Field(kIntField | kCritTypeBit, "2");
    copy->BindCriterion(crit.get());
    // Set to false first, so that the true below can only come from the unpacking.
    copy->SetVerdict1(false);
    copy->UnpackAndTestNative(H({0x13}).data(), 1);
    EXPECT_TRUE(copy->Verdict1());
    EXPECT_EQ(Items(copy->GetGame()).size(), 1u);
}

// Replays a game's main line on a chess model and gives the position after
// every ply (the start included), in the model's FEN without the counters.
std::vector<std::string> Positions(VQGM_Game* game) {
    VQGM_GameData data{};
    // EXPECT and not ASSERT, because the test library's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(GameGetPointers(game, &data));
    vqchess::TNota g;
    const vqchess::TGameData d{data.lastIndex,   data.annotationLength, data.moves,     data.offsets,
                               data.annotations, data.startBlock,       data.extraByte, data.flagsValid};
    EXPECT_TRUE(g.LoadGameData(d));
    std::vector<std::string> fens;
    // Ply 0 is the start, so a line of n plies gives n + 1 entries. The callers subtract one when
    // they count plies.
    for (int p = 0; p <= g.LastPly(); ++p) {
        g.GoToPly(p, true);
        fens.push_back(g.GetFEN());
    }
    return fens;
}

// Splits at runs of white space, so repeated blanks produce no empty words.
std::vector<std::string> Split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(ChessFieldOutside, EcoGamesPackAndReplayAsTheOutsideTool) {
    // Without the reference the test ends here and checks nothing.
    if (!vqtesting::RequireEcoReference()) return;
    const std::vector<std::vector<std::string>> positions =
        vqtesting::ReferencePositions(vqtesting::kEcoFile);
    const std::vector<std::string> texts =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n");
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(texts.size(), positions.size());
    ASSERT_GT(texts.size(), 2000u);
    std::size_t bytes = 0, plies = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto f = FromPgn(texts[i]);
        const std::vector<Item> items = Items(f->GetGame());
        const Bytes body = Pack(*f, kNativeBase);
        auto back = Decoded(body);
        ASSERT_EQ(Items(back->GetGame()), items) << texts[i];
        ASSERT_EQ(Positions(back->GetGame()), positions[i]) << texts[i];
        bytes += body.size();
        plies += positions[i].size() - 1;
    }
    // Bounds the average size: at most about five extra bytes in a hundred plies, so nearly every
    // ply has to fit into a single byte.
    EXPECT_LT(static_cast<double>(bytes) / static_cast<double>(plies), 1.05) << bytes << " bytes, " << plies;
}

TEST(ChessFieldOutside, FixtureGamesReplayAsTheReference) {
    std::istringstream in(vqtesting::ReadText(vqtesting::SourcePath("chess/tests/data/random_games.txt")));
    struct RefGame {
        std::vector<std::string> moves, fens;
    };
    std::vector<RefGame> games;
    for (std::string line; std::getline(in, line);) {
        if (line == "game") {
            games.emplace_back();
        } else if (line.rfind("start ", 0) == 0) {
            games.back().fens.push_back(line.substr(6));
        } else if (!line.empty() && line[0] != '#' && line != "end") {
            // Splits at the first blank only, since the FEN behind the move contains blanks
            // itself. With the start line counted, a game has one FEN more than it has moves.
            const std::size_t blank = line.find(' ');
            games.back().moves.push_back(line.substr(0, blank));
            games.back().fens.push_back(line.substr(blank + 1));
        }
    }
    ASSERT_EQ(games.size(), 40u);
    std::size_t bytes = 0, plies = 0;
    for (std::size_t n = 0; n < games.size(); ++n) {
        TGameHandle game = NewGame();
        GameClear(game.get());
        for (std::size_t k = 0; k < games[n].moves.size(); ++k) {
            const std::string& uci = games[n].moves[k];
            // The FEN at k is the position before move k, the one in which this move has to be
            // read.
            const VQGM_Element e = vqtesting::GmMoveElement(uci, games[n].fens[k]);
            ASSERT_TRUE(GameAppendElement(game.get(), &e)) << n << " " << uci;
        }
        ASSERT_TRUE(GameFinish(game.get()));
        TMoveEncoder encoder;
        // Encodes straight from the game without a field, so the bytes the field decodes next come
        // from the encoder itself.
        EncodeGame(game.get(), encoder);
        const Bytes body(encoder.Bytes().Data(), encoder.Bytes().Data() + encoder.Bytes().Count());
        auto back = Decoded(body);
        ASSERT_EQ(Items(back->GetGame()), Items(game.get())) << n;
        std::vector<std::string> expected;
        for (const std::string& fen : games[n].fens) {
            const std::vector<std::string> w = Split(fen);
            // Keeps placement, side, castling rights and en passant square. The two counters are
            // dropped because the model's text has none.
            expected.push_back(w[0] + " " + w[1] + " " + w[2] + " " + w[3]);
        }
        const std::vector<std::string> got = Positions(back->GetGame());
        ASSERT_EQ(got.size(), expected.size()) << n;
        for (std::size_t p = 0; p < got.size(); ++p)
            EXPECT_EQ(vqtesting::ModelFen(expected[p]), got[p]) << n << " ply " << p;
        bytes += body.size();
        plies += games[n].moves.size();
    }
    EXPECT_LT(static_cast<double>(bytes) / static_cast<double>(plies), 1.1) << bytes << " bytes, " << plies;
}

// Random games with nested variations and comments, grown as the chess
// model's own random-tree tests grow them.
void Grow(vqchess::TNota& g, std::mt19937& random, int depth, int n, int& serial) {
    for (int i = 0; i < n; ++i) {
        // Returns to the end of the current line before adding, so the new move extends it and
        // does not replace a later one.
        g.GoToPly(g.LastPly(), true);
        g.GenerateMoves();
        // Mate or stalemate: the line ends early, and the remainder below would otherwise divide
        // by zero.
        if (g.MoveCount() == 0) break;
        const vqchess::TMoveCode m =
            g.Move(static_cast<int>(random() % std::min(3u, static_cast<unsigned>(g.MoveCount()))));
        g.AddMove(m, true);
        // Up to 299 letters plus the serial number, so lengths fall on both sides of what one
        // length byte can hold. The number keeps the texts distinct, so swapped comments would
        // show.
        if (random() % 2)
            g.AppendText(g.CurrentIndex(), vqchess::kKindComment,
                         std::string(random() % 300, 'c') + std::to_string(++serial));
    }
    // Ends the recursion: depths 0 to 3 get moves, and the lines at depth 3 get no branches.
    if (depth >= 3) return;
    const int branches = static_cast<int>(random() % 3);
    for (int b = 0; b < branches && g.LastPly() >= g.FirstPly(); ++b) {
        // Picks one of the line's own plies. With plies 3 to 6 the span is 4 and the choice falls
        // on 3, 4, 5 or 6.
        const int span = g.LastPly() - g.FirstPly() + 1;
        const int ply = g.FirstPly() + static_cast<int>(random() % static_cast<unsigned>(span));
        // Steps to the position before the chosen move, since a variation offers another move in
        // its place. The begin and end calls must stay paired around the recursion, or later
        // branches would grow in the wrong line.
        g.GoToPly(ply - 1, true);
        g.BeginVariation();
        Grow(g, random, depth + 1, 1 + static_cast<int>(random() % 4), serial);
        g.EndVariation();
        if (g.LastPly() < g.FirstPly()) return;
    }
}

TEST(ChessFieldNative, RandomTreesRoundTripElementForElement) {
    std::mt19937 random(31);
    int serial = 0, variations = 0, annotations = 0, positions = 0;
    // Null stands for the normal starting position. The two FENs make castling, en passant and
    // promotions by either side reachable within a few moves.
    const char* starts[] = {nullptr, "r3k2r/pPp2ppp/8/3pP3/8/8/P1PP1PpP/R3K2R w KQkq d6 0 1",
                            "4k3/PPP5/8/8/8/8/6pp/4K3 b - - 0 1"};
    for (int round = 0; round < 150; ++round) {
        vqchess::TNota g;
        g.Clear();
        const char* fen = starts[round % 3];
        if (fen) {
            ASSERT_EQ(g.SetFEN(fen), 1);
        }
        Grow(g, random, 0, 4 + static_cast<int>(random() % 8), serial);
        g.GoToStart();
        // The data points at arrays that belong to the model, so the model must stay alive and
        // unchanged until the game has been rebuilt from it.
        vqchess::TGameData d;
        g.GetGameData(d);
        const VQGM_GameData data{d.LastIndex,   d.AnnotationLength, d.Moves,     d.Offsets,
                                 d.Annotations, d.StartBlock,       d.ExtraByte, d.FlagsValid};
        auto f = ChessField();
        ASSERT_TRUE(GameRebuild(f->GetGame(), &data)) << round;
        const std::vector<Item> items = Items(f->GetGame());
        for (const Item& i : items) {
            variations += i.kind == VQGM_VARIATION_START;
            annotations += i.kind == VQGM_ANNOTATION;
            positions += i.kind == VQGM_POSITION;
        }
        const Bytes body = Pack(*f, kNativeBase);
        auto back = Decoded(body);
        ASSERT_EQ(Items(back->GetGame()), items) << round << "\n" << PgnOf(*f);
        // Here the bytes must match too: a body written by the packer decodes and packs again to
        // itself.
        EXPECT_EQ(Pack(*back, kNativeBase), body) << round;
        EXPECT_EQ(back->Compare(*f), 0) << round;

        // The main line alone, as StripVariations leaves it.
        std::vector<std::uint8_t> stripped = body;
        std::size_t length = stripped.size();
        // Works in place and lowers the length through its reference parameter. The vector must
        // then be cut to it, or leftover bytes would be decoded as moves.
        StripVariations(stripped.data(), length);
        stripped.resize(length);
        auto main = Decoded(stripped);
        // Comparison looks at main lines, so the stripped game must still equal the full one.
        EXPECT_EQ(main->Compare(*f), 0) << round;
        for (const Item& i : Items(main->GetGame()))
            EXPECT_TRUE(i.kind == VQGM_MOVE || i.kind == VQGM_POSITION) << round;
    }
    // Guards against a generator that stops producing what the test is about. Two of every three
    // rounds start from a FEN, about 100 positions in 150 rounds, well above the 50 asked for.
    EXPECT_GT(variations, 100);
    EXPECT_GT(annotations, 300);
    EXPECT_GT(positions, 50);
}

}  // namespace
}  // namespace vqdb
