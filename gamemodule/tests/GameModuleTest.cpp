// The game module through its C interface only: building from elements,
// reading back, handing a game over as a record, refusals.
#include "vq20gm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr calls this only for a non-null handle, and it also runs when a failed ASSERT leaves
// the test early.
struct GameDeleter {
    void operator()(VQGM_Game* g) const { GameDestroy(g); }
};
using GamePtr = std::unique_ptr<VQGM_Game, GameDeleter>;

GamePtr NewGame() {
    return GamePtr(GameCreate());
}

// An element with its bytes held by value, for comparisons.
struct Item {
    // The fields start at zero and ToItem fills only those its kind uses, so the defaulted
    // comparison sees equal zeros in the rest. For an annotation, piece holds the at-end flag
    // instead of a piece.
    int kind = 0, piece = 0, from = 0, to = 0;
    std::string data;
    std::vector<int8_t> board;
    int side = 0, castling = 0, ep = 0;
    bool operator==(const Item&) const = default;
};

// Google Test prints this when a comparison fails. The board, castling and ep are left out, so two
// items can print alike and still be unequal.
std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{kind " << i.kind << " piece " << i.piece << " " << i.from << "-" << i.to << " data '"
              << i.data << "' side " << i.side << "}";
}

// Squares are row * 16 + column, so e2 is 0x14 and e4 is 0x34. The piece is given without colour:
// 1 is used for pawn moves of both sides, while on a board Black's pieces are negative.
VQGM_Element Move(int piece, int from, int to) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = static_cast<uint8_t>(piece);
    e.from = static_cast<uint8_t>(from);
    e.to = static_cast<uint8_t>(to);
    return e;
}

VQGM_Element Marker(int kind) {
    VQGM_Element e{};
    e.kind = static_cast<uint8_t>(kind);
    return e;
}

// The bytes of an annotation element, kept alive for the test's run.
VQGM_Element Note(const std::string& text, int atEnd = 0) {
    // The element only points at the bytes. A deque leaves its existing strings where they are
    // when one is appended; a vector could move them, and the pointers of earlier elements would
    // dangle.
    static std::deque<std::string> kept;
    const std::string& bytes = kept.emplace_back(text);
    VQGM_Element e{};
    e.kind = VQGM_ANNOTATION;
    e.piece = static_cast<uint8_t>(atEnd);
    e.length = static_cast<uint32_t>(bytes.size());
    e.data = reinterpret_cast<const uint8_t*>(bytes.data());
    return e;
}

// Takes copies of the text and of all 128 board bytes, so an Item stays usable after the memory
// the element points to has changed.
Item ToItem(const VQGM_Element& e) {
    Item i;
    i.kind = e.kind;
    switch (e.kind) {
        case VQGM_MOVE:
            i.piece = e.piece, i.from = e.from, i.to = e.to;
            break;
        case VQGM_ANNOTATION:
            i.piece = e.piece;
            i.data.assign(reinterpret_cast<const char*>(e.data), e.length);
            break;
        case VQGM_POSITION:
            i.board.assign(e.board, e.board + 128);
            i.side = e.side, i.castling = e.castling, i.ep = e.ep;
            break;
        default:
            break;
    }
    return i;
}

// Reads from the game's current reading place and does not rewind, so a caller that wants the
// whole game calls GameRewind first. Each element is copied before the next one is fetched into
// the same variable.
std::vector<Item> ReadAll(VQGM_Game* g) {
    std::vector<Item> items;
    VQGM_Element e;
    while (GameNextElement(g, &e)) items.push_back(ToItem(e));
    return items;
}

// A set-up game with castling rights on both sides.
std::vector<int8_t> RooksAndKings() {
    std::vector<int8_t> b(128, 0);
    // Positive numbers are White's pieces and negative ones Black's: 4 on 0x00 is a white rook on
    // a1, -6 on 0x74 the black king on e8.
    b[0x00] = 4, b[0x04] = 6, b[0x07] = 4;
    b[0x70] = -4, b[0x74] = -6, b[0x77] = -4;
    b[0x14] = 1, b[0x64] = -1;
    return b;
}

// The record of a game with its arrays held by value, so that == compares contents and not
// addresses, and a test can alter one without touching the game.
struct Copy {
    int32_t lastIndex, annotationLength;
    std::vector<uint32_t> moves, offsets;
    std::vector<uint8_t> annotations, start;
    uint8_t extra, flagsValid;
    bool operator==(const Copy&) const = default;
};

Copy Snapshot(VQGM_Game* g) {
    VQGM_GameData d{};
    EXPECT_NE(GameGetPointers(g, &d), 0);
    Copy c;
    c.lastIndex = d.lastIndex;
    c.annotationLength = d.annotationLength;
    // lastIndex is the index of the last entry, not a count, hence the + 1: a lastIndex of 1 means
    // two entries. Moves and offsets run in parallel, one offset for each move word.
    c.moves.assign(d.moves, d.moves + d.lastIndex + 1);
    c.offsets.assign(d.offsets, d.offsets + d.lastIndex + 1);
    c.annotations.assign(d.annotations, d.annotations + d.annotationLength);
    c.start.assign(d.startBlock, d.startBlock + 72);
    c.extra = d.extraByte;
    c.flagsValid = d.flagsValid;
    return c;
}

// Longer than 255 bytes, so its length does not fit in a single byte.
const std::string kLong(300, 'L');

// Appends one game that has a set-up start, castling, nested variations, a null move and notes of
// several lengths, then finishes it. It returns the items that reading the game back must give.
// The game passed in must be new, since a position is refused once moves have been made.
std::vector<Item> FillSetUpGame(VQGM_Game* g) {
    std::vector<int8_t> board = RooksAndKings();
    VQGM_Element position{};
    position.kind = VQGM_POSITION;
    position.board = board.data();
    // The value counts half-moves: 20 / 2 + 1 gives move 11, and an even number means White.
    position.side = 20;  // move 11, White to move
    position.castling = 15;
    // A variation stands before the move it replaces: 0-0-0 comes first in its markers, then 0-0
    // is played from the same position. For Black, Rxa1 is the main move, 0-0-0 its alternative,
    // and Kd8 the alternative to that. The strings are split after \x04 because a hex escape would
    // take in following hex digits, such as the "be" of "before".
    std::vector<VQGM_Element> elements = {
        position,
        Note("\x04"
             "before the moves"),
        Marker(VQGM_VARIATION_START),
        Move(6, 0x04, 0x02),  // 0-0-0 instead
        Note("\x04"
             "long"),
        Marker(VQGM_VARIATION_END),
        Move(6, 0x04, 0x06),  // 0-0
        Note("\x02"
             "!"),
        Marker(VQGM_VARIATION_START),
        Marker(VQGM_VARIATION_START),  // nested: instead of the variation's first move
        Move(6, 0x74, 0x73),           // Kd8
        Marker(VQGM_VARIATION_END),
        Move(6, 0x74, 0x72),  // 0-0-0
        Note("\x04"
             "also castles"),
        Marker(VQGM_VARIATION_END),
        Move(4, 0x70, 0x00),  // Rxa1
        Note("\x04" + kLong),
        Move(0, 0xFF, 0xFF),  // null move
        Move(1, 0x64, 0x54),
        Note("\x04"
             "the end",
             1),
    };
    // Kept by value: the game must have copied what it keeps.
    for (const VQGM_Element& e : elements) EXPECT_NE(GameAppendElement(g, &e), 0) << int(e.kind);
    // The expected items must be taken while the board still holds its pieces, before the wipe
    // below.
    std::vector<Item> items;
    for (const VQGM_Element& e : elements) items.push_back(ToItem(e));
    // If the game had kept the pointer instead of the squares, the position read back later would
    // now be empty and differ from the expected item.
    board.assign(128, 0);
    EXPECT_NE(GameFinish(g), 0);
    return items;
}

}  // namespace

TEST(GameModule, EmptyGame) {
    GamePtr g = NewGame();
    ASSERT_TRUE(g);
    // GameRewind tells the kind of start: 0 for the initial position, non-zero for a set-up one. A
    // refused handle gives 0 as well.
    EXPECT_EQ(GameRewind(g.get()), 0);
    EXPECT_TRUE(ReadAll(g.get()).empty());
    Copy c = Snapshot(g.get());
    // Even without moves the main line has its opening word E000 and its closing word F000, which
    // is why lastIndex is 1 for an empty game.
    EXPECT_EQ(c.moves, (std::vector<uint32_t>{0xE000, 0xF000}));
    // The buffer holds one byte although nothing has been annotated.
    EXPECT_EQ(c.annotationLength, 1);
}

TEST(GameModule, FilledThroughAppendsReadsBackTheSameItems) {
    GamePtr g = NewGame();
    std::vector<Item> items = FillSetUpGame(g.get());
    EXPECT_NE(GameRewind(g.get()), 0);  // starts from a set-up position
    EXPECT_EQ(ReadAll(g.get()), items);
    // A second pass after rewinding gives the same.
    GameRewind(g.get());
    EXPECT_EQ(ReadAll(g.get()), items);
    Copy c = Snapshot(g.get());
    EXPECT_EQ(c.flagsValid, 1);
    // Fifteen words: seven moves including the null move, three variations with a start and an end
    // each, and the two words around the main line. The position and the annotations take no word
    // of their own.
    EXPECT_EQ(c.lastIndex, 14);
}

TEST(GameModule, PointersThenRebuildCopiesExactly) {
    GamePtr a = NewGame(), b = NewGame();
    FillSetUpGame(a.get());
    VQGM_GameData d{};
    ASSERT_NE(GameGetPointers(a.get(), &d), 0);
    ASSERT_NE(GameRebuild(b.get(), &d), 0);
    // This compares the raw arrays; the element comparison below checks that both also read back
    // alike.
    EXPECT_EQ(Snapshot(b.get()), Snapshot(a.get()));
    GameRewind(a.get());
    GameRewind(b.get());
    EXPECT_EQ(ReadAll(b.get()), ReadAll(a.get()));
    // Rebuilding a game from its own pointers keeps it.
    Copy before = Snapshot(a.get());
    GameGetPointers(a.get(), &d);
    // The record points into the storage of the very game being replaced, so the rebuild has to
    // take its copy before it discards the old contents.
    ASSERT_NE(GameRebuild(a.get(), &d), 0);
    EXPECT_EQ(Snapshot(a.get()), before);
}

// All refusals hit the same game, one after another. Each must leave it unchanged, which the
// accepted reply and the final count show at the end.
TEST(GameModule, RefusedElements) {
    GamePtr g = NewGame();
    VQGM_Element e = Move(1, 0x14, 0x34);  // e2e4
    ASSERT_NE(GameAppendElement(g.get(), &e), 0);
    struct Case {
        const char* name;
        VQGM_Element element;
    } cases[] = {
        {"illegal move", Move(1, 0x64, 0x24)},
        {"move of the side not to move", Move(2, 0x01, 0x22)},
        {"empty from-square", Move(1, 0x33, 0x43)},
        {"end without start", Marker(VQGM_VARIATION_END)},
        {"position after moves",
         [] {
             VQGM_Element p{};
             p.kind = VQGM_POSITION;
             // Static because the element returned from the lambda keeps only a pointer to the
             // squares; a local vector would be gone by the time it is appended.
             static std::vector<int8_t> board = RooksAndKings();
             p.board = board.data();
             return p;
         }()},
        {"empty annotation", Note("")},
        {"unknown kind", Marker(9)},
    };
    for (const Case& c : cases) EXPECT_EQ(GameAppendElement(g.get(), &c.element), 0) << c.name;
    EXPECT_EQ(GameAppendElement(g.get(), nullptr), 0);
    e = Move(1, 0x64, 0x44);  // e7e5 still fits
    EXPECT_NE(GameAppendElement(g.get(), &e), 0);
    EXPECT_NE(GameFinish(g.get()), 0);
    // Four words: E000, e4, e5, F000. A refused element that had left a trace would raise the
    // number.
    EXPECT_EQ(Snapshot(g.get()).lastIndex, 3);
}

TEST(GameModule, BadSetUpPositionIsRefused) {
    GamePtr g = NewGame();
    std::vector<int8_t> board = RooksAndKings();
    board[0x33] = 6;  // a second white king
    VQGM_Element p{};
    p.kind = VQGM_POSITION;
    p.board = board.data();
    EXPECT_EQ(GameAppendElement(g.get(), &p), 0);
    // The element points at the vector's storage, so the second append sees this change. It also
    // overwrites the extra king, leaving the unknown piece as the only thing wrong with the board.
    board[0x33] = 9;  // no piece type
    EXPECT_EQ(GameAppendElement(g.get(), &p), 0);
    EXPECT_NE(GameFinish(g.get()), 0);
    EXPECT_EQ(GameRewind(g.get()), 0);  // still the initial position
}

TEST(GameModule, OpenVariationsAreClosedOnFinish) {
    GamePtr g = NewGame();
    VQGM_Element e4 = Move(1, 0x14, 0x34), start = Marker(VQGM_VARIATION_START), d4 = Move(1, 0x13, 0x33);
    // The results of these appends are not checked here; the word count at the end covers them,
    // since an accepted e4 would make six words instead of five.
    GameAppendElement(g.get(), &start);
    GameAppendElement(g.get(), &d4);
    GameAppendElement(g.get(), &e4);  // illegal inside the variation: d4 was played
    EXPECT_NE(GameFinish(g.get()), 0);
    EXPECT_EQ(Snapshot(g.get()).moves.size(), 5u);  // E000 E000 d4 F000 F000
}

TEST(GameModule, DamagedRecordIsRefusedAndLeavesTheGameEmpty) {
    GamePtr a = NewGame(), b = NewGame();
    FillSetUpGame(a.get());
    FillSetUpGame(b.get());
    Copy c = Snapshot(a.get());
    struct Case {
        const char* name;
        // Gets both the copied arrays and the record, so a case can spoil the contents or the
        // fields. Lowering lastIndex by one, for example, cuts off the closing F000 of the main
        // line.
        void (*damage)(Copy&, VQGM_GameData&);
    } cases[] = {
        {"count beyond the moves", [](Copy&, VQGM_GameData& d) { d.lastIndex -= 1; }},
        {"offset past the buffer", [](Copy& c, VQGM_GameData&) { c.offsets[1] = 100000; }},
        {"record length", [](Copy& c, VQGM_GameData&) { c.annotations[c.offsets[0]] = 250; }},
        {"negative length", [](Copy&, VQGM_GameData& d) { d.annotationLength = -1; }},
        {"start block", [](Copy& c, VQGM_GameData&) { c.start[0] = 99; }},
        {"missing pointer", [](Copy&, VQGM_GameData& d) { d.moves = nullptr; }},
    };
    for (const Case& k : cases) {
        Copy damaged = c;
        damaged.annotations.push_back(0);
        // The lengths come from the snapshot, so the byte just added lies outside the record. The
        // pointers are filled in afterwards from this round's own copy.
        VQGM_GameData d{damaged.lastIndex, damaged.annotationLength, nullptr, nullptr, nullptr, nullptr,
                        damaged.extra,     damaged.flagsValid};
        d.moves = damaged.moves.data();
        d.offsets = damaged.offsets.data();
        d.annotations = damaged.annotations.data();
        d.startBlock = damaged.start.data();
        // Runs last, because the missing-pointer case has to overwrite a pointer already set. A
        // damage function may change values but must not resize the arrays, or the pointers in the
        // record would dangle.
        k.damage(damaged, d);
        EXPECT_EQ(GameRebuild(b.get(), &d), 0) << k.name;
        // A lastIndex of 1 is the empty game, so nothing of a refused record or of the earlier
        // game remains.
        EXPECT_EQ(Snapshot(b.get()).lastIndex, 1) << k.name;
    }
}

TEST(GameModule, WrongHandlesFail) {
    // An address the module never handed out. Each call has to recognise that without reading
    // through it, as a read there would normally crash.
    auto* bogus = reinterpret_cast<VQGM_Game*>(static_cast<uintptr_t>(0x1234));
    VQGM_Element e{};
    VQGM_GameData d{};
    EXPECT_EQ(GameRewind(bogus), 0);
    EXPECT_EQ(GameNextElement(bogus, &e), 0);
    EXPECT_EQ(GameAppendElement(bogus, &e), 0);
    EXPECT_EQ(GameFinish(bogus), 0);
    EXPECT_EQ(GameGetPointers(bogus, &d), 0);
    EXPECT_EQ(GameRebuild(bogus, &d), 0);
    // These three return nothing; the check is that the test survives them.
    GameClear(bogus);
    GameDestroy(bogus);
    GameDestroy(nullptr);
    // A game checked just before it is destroyed is refused after.
    VQGM_Game* used = GameCreate();
    EXPECT_EQ(GameReadPgn(used, "1. e4", 5), 1);
    GameDestroy(used);
    // The old pointer value is used on purpose. No new game is created between the destroy and
    // these calls, since one might receive the same address and make the stale handle valid again.
    EXPECT_EQ(GameReadPgn(used, "1. e4", 5), 0);
    EXPECT_EQ(GameNextElement(used, &e), 0);
    GamePtr g = NewGame();
    EXPECT_EQ(GameGetPointers(g.get(), nullptr), 0);
    EXPECT_EQ(GameRebuild(g.get(), nullptr), 0);
    EXPECT_EQ(GameNextElement(g.get(), nullptr), 0);
}

// Variations nest at most 256 deep: one more start is refused, the game
// built writes as text, and a record nested deeper is refused whole.
TEST(GameModule, NestingIsCappedAndTheDeepestGameWrites) {
    constexpr int kDepth = 256;
    GamePtr g = NewGame();
    const VQGM_Element start = Marker(VQGM_VARIATION_START), end = Marker(VQGM_VARIATION_END);
    // A start directly after a start opens an alternative to the first move of the enclosing
    // variation, so no moves are needed to go deeper.
    for (int i = 0; i < kDepth; ++i) ASSERT_NE(GameAppendElement(g.get(), &start), 0) << i;
    EXPECT_EQ(GameAppendElement(g.get(), &start), 0);
    // Each variation the alternative to the first move of the one around it.
    for (int i = 0; i < kDepth; ++i) {
        // The innermost variation gets e4 and the next one out d4, and so on, so each differs from
        // the one around it. All are White's first move from the initial position.
        const VQGM_Element m = (i & 1) ? Move(1, 0x13, 0x33) : Move(1, 0x14, 0x34);  // d4 / e4
        ASSERT_NE(GameAppendElement(g.get(), &m), 0);
        ASSERT_NE(GameAppendElement(g.get(), &end), 0);
    }
    const VQGM_Element nf3 = Move(2, 0x06, 0x25);
    ASSERT_NE(GameAppendElement(g.get(), &nf3), 0);
    ASSERT_NE(GameFinish(g.get()), 0);
    const char* text = nullptr;
    uint32_t length = 0;
    ASSERT_NE(GameWritePgn(g.get(), &text, &length), 0);
    const std::string written(text, length);
    // The game has no annotations, so an opening parenthesis in the text can only come from a
    // variation.
    EXPECT_EQ(std::count(written.begin(), written.end(), '('), kDepth);

    Copy c = Snapshot(g.get());
    // Each variation takes three words, start, move and end; the main line adds its opening, Nf3
    // and its closing: 3 * 256 + 3 = 771.
    ASSERT_EQ(c.moves.size(), 3u * kDepth + 3);
    c.moves.insert(c.moves.begin() + 1, {0xE000, 0xF000});  // an empty block before the deepest nest
    // The offsets must grow in step with the moves, or later entries would be paired with the
    // wrong offset.
    c.offsets.insert(c.offsets.begin() + 1, {0, 0});
    GamePtr h = NewGame();
    VQGM_GameData d{static_cast<int32_t>(c.moves.size() - 1),
                    c.annotationLength,
                    c.moves.data(),
                    c.offsets.data(),
                    c.annotations.data(),
                    c.start.data(),
                    c.extra,
                    c.flagsValid};
    EXPECT_NE(GameRebuild(h.get(), &d), 0);  // siblings do not add to the depth
    // Moves the F000 at index 2 behind the 256 starts that follow it, to index 258. The empty
    // block's start at index 1 now encloses them, which makes 257 levels from the same number of
    // words. Rotating does not reallocate, so the pointers in the record stay valid.
    std::rotate(c.moves.begin() + 2, c.moves.begin() + 3,
                c.moves.begin() + 3 + kDepth);  // now within the deepest
    EXPECT_EQ(GameRebuild(h.get(), &d), 0);
    EXPECT_EQ(Snapshot(h.get()).lastIndex, 1);
}
