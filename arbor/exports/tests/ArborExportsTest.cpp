// The tree library as its callers see it: loaded with dlopen, its functions
// bound by name, the host's progress callbacks exported by this program.
// Index trees, direct trees with move statistics and game lines, the
// position functions, wrong handles, and a stopped join.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arbor/CompactPositionCode.h"
#include "arbor/TBookData5.h"
#include "arbor/exports/tests/ArborApi.h"
#include "chess/TBoardBlock.h"
#include "chess/TGenerator.h"
#include "testing/Files.h"
#include "testing/InChild.h"
#include "testing/RandomMoves.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace {

// Drives the library through its C functions, then opens finished direct trees with the book
// classes linked into this program to see what was stored. The two host callbacks record
// announcements and ticks in globals, and two switches make a tick ask for a stop or throw. The
// library looks the callbacks up by name in the main program, so they must stay exported under
// these exact names. The fixture loads the library for each test, and its helpers turn positions
// into keys and write number lists.
std::vector<std::pair<std::string, int32_t>> gOpened;
std::vector<std::pair<int32_t, int32_t>> gTicks;
int32_t gStopAt = 0;       // a tick at or after this count asks to stop (0: never)
bool gTickThrows = false;  // a tick throws (a throw planted in the library's path)

}  // namespace

extern "C" {

void MessageOpenHost(const char* text, int32_t one) {
    // The second value is 1 when a building pass starts and 0 when an error is reported; the
    // damage test tells the two apart by it.
    gOpened.emplace_back(text, one);
}

int32_t MessageTickHost(int32_t done, int32_t total) {
    // Recorded before the throw, so a test can still see that the join got as far as a tick.
    gTicks.emplace_back(done, total);
    if (gTickThrows) throw std::runtime_error("planted");
    // With gStopAt at 100 a tick at 0 goes on, and the tick at 100 answers 1, which stops the
    // join.
    return gStopAt > 0 && done >= gStopAt ? 1 : 0;
}

}  // extern "C"

namespace arbor::test {
namespace {

using vqchess::TGenerator;

// 16,777,216, an ample budget. Tests that need a tree to spill while it is filled use 4 << 10,
// which is 4,096.
constexpr int32_t kBudget = 16 << 20;
// The texts are written out here and not taken from the library's constants, so a changed
// announcement makes a test fail.
const char* const kUPass = "Building Velmarquistovan 5.0 Tree, pass 3 of 3 ...";
const char* const kFullPass = "Building Velmarquistovan 5.0 Tree, pass 2 of 2 ...";
const char* const kDirectPass = "Building Direct Tree, pass 2 of 2 ...";

std::string LibraryFile() {
    return vqtesting::BinaryPath("bin/libarbor.so");
}

TGenerator FromFen(const std::string& fen) {
    TGenerator g;
    // SetFEN answers 1 for a FEN it accepts. A wrong one fails the test, yet the generator is
    // still returned.
    EXPECT_EQ(g.SetFEN(fen), 1) << fen;
    return g;
}

TGenerator Initial() {
    TGenerator g;
    g.BoardBlock() = vqchess::InitialBoardBlock();
    return g;
}

// A position record over a board of signed piece types.
struct Position {
    int8_t board[128] = {};
    ARBOR_Position record{};

    explicit Position(const TGenerator& g) {
        for (int sq = 0; sq < 128; ++sq) {
            if (!vqchess::IsSquare(sq)) continue;
            const int v = g.PieceAt(sq);
            if (!vqchess::IsPieceValue(v)) continue;
            int type = vqchess::KindType(v);
            if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
            // White pieces are positive and Black's negative, the form that LoadPosition reads and
            // StorePosition writes, so boards can be compared byte by byte.
            board[sq] = static_cast<int8_t>(vqchess::KindColour(v) ? -type : type);
        }
        // Points into this same object: the record must not outlive it, and a copy would still
        // refer to the first object's board.
        record.board = board;
        // The high bit is set beside the side; the library looks at the lowest bit alone, so
        // 0x8001 counts as 1, Black to move.
        record.side = static_cast<uint16_t>(g.SideToMove() == vqchess::Black ? 0x8001 : 0x8000);
        record.castling = static_cast<uint8_t>(g.BlackCastlingRights() * 4 + g.WhiteCastlingRights());
        record.ep = static_cast<uint8_t>(g.GetEnPassantSquare());
    }
};

// AddMoveStat reads the piece, the two squares and counters 1 to 3; the kind and c0 do not change
// its result.
ARBOR_MoveStat Stat(uint8_t piece, uint8_t from, uint8_t to, uint32_t c0, uint32_t c1, uint32_t c2,
                    uint32_t c3) {
    ARBOR_MoveStat s{};
    s.kind = 1;
    s.piece = piece;
    s.from = from;
    s.to = to;
    s.counters[0] = c0;
    s.counters[1] = c1;
    s.counters[2] = c2;
    s.counters[3] = c3;
    return s;
}

using vqtesting::Exists;

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        gOpened.clear();
        gTicks.clear();
        gStopAt = 0;
        // A fatal failure here keeps the test body from running with unbound function pointers.
        ASSERT_TRUE(api_.Load(LibraryFile())) << ::dlerror();
    }
    void TearDown() override { api_.Unload(); }

    std::vector<uint8_t> Key(const TGenerator& g) {
        Position p(g);
        // 32 bytes are the most that PackPosition copies.
        std::vector<uint8_t> key(32);
        const int32_t n = api_.PackPosition(&p.record, key.data());
        EXPECT_GT(n, 0);
        // A failed pack gives an empty key; a negative count turned into size_t would ask for a
        // huge vector.
        key.resize(static_cast<size_t>(std::max(n, 0)));
        return key;
    }
    // Keys of n different positions of seeded random games.
    std::vector<std::vector<uint8_t>> Keys(size_t n) {
        // The fixed seed makes the sequence repeatable: a longer request begins with the same keys
        // as a shorter one.
        std::mt19937 random(19);
        std::set<std::vector<uint8_t>> seen;
        std::vector<std::vector<uint8_t>> keys;
        while (keys.size() < n) {
            TGenerator g = Initial();
            for (int ply = 0; ply < 40 && keys.size() < n; ++ply) {
                // A game in which no move can be played ends early, and the next starts from the
                // initial position with the random sequence running on.
                if (!vqtesting::PlayRandomMove(g, random)) break;
                std::vector<uint8_t> key = Key(g);
                // Early positions come up in game after game, so only the first sighting is kept.
                // The keys are distinct and stay in the order they were met.
                if (seen.insert(key).second) keys.push_back(key);
            }
        }
        return keys;
    }
    // Add places the path on the key's element and AddInfo then replaces the data there, so both
    // calls belong together and in this order.
    void AddNumbers(ARBOR_Tree* tree, const std::vector<uint8_t>& key, std::vector<uint32_t> numbers) {
        const int32_t added = api_.Add(tree, key.data(), static_cast<int32_t>(key.size()));
        ASSERT_TRUE(added == 0 || added == 1);
        // Bit 31 marks the last number of a list, so the list must not be empty. For key 7, {7,
        // 1007} is written as 7 and 1007 | 0x80000000.
        numbers.back() |= 0x80000000u;
        api_.AddInfo(tree, reinterpret_cast<const uint8_t*>(numbers.data()),
                     static_cast<int32_t>(numbers.size() * 4));
    }

    ArborApi api_;
    vqtesting::TempFolder folder_{"vqarbor"};
};

// The second round shows that the library's lasting objects can be made again after an unload in
// the same process.
TEST(ArborLibrary, LoadsAndUnloadsTwice) {
    for (int round = 0; round < 2; ++round) {
        ArborApi api;
        ASSERT_TRUE(api.Load(LibraryFile())) << ::dlerror();
        Position p(Initial());
        uint8_t key[32];
        EXPECT_GT(api.PackPosition(&p.record, key), 0) << "round " << round;
        vqtesting::TempFolder folder("vqarbor");
        ARBOR_Tree* tree = api.CreateDirectTree((folder / "d").c_str(), kBudget, 0);
        ASSERT_NE(tree, nullptr);
        // The key is packed once more just for its length. 1 means the position is new, as the
        // tree is empty.
        EXPECT_EQ(api.AddPositionGam(tree, key, api.PackPosition(&p.record, key), p.board), 1);
        EXPECT_EQ(api.CloseDirectTree(tree), 1);
        api.Unload();
    }
}

// Follows a U tree and a full tree from creation to reopening, then offers file pairs that are not
// whole trees.
TEST_F(Exports, IndexTreesAddSearchScanAndClose) {
    EXPECT_EQ(api_.CreateTree("", kBudget, 0), nullptr);
    EXPECT_EQ(api_.CreateFullTree("", kBudget, 0), nullptr);
    EXPECT_EQ(api_.OpenTree("", kBudget, 1, 0), nullptr);
    EXPECT_EQ(api_.OpenTree((folder_ / "missing").c_str(), kBudget, 1, 0), nullptr);
    EXPECT_EQ(api_.OpenFullTree((folder_ / "missing").c_str(), kBudget, 1, 0), nullptr);

    const auto keys = Keys(250);
    const std::string uName = folder_ / "u";
    ARBOR_Tree* u = api_.CreateTree(uName.c_str(), kBudget, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(api_.Add(u, keys[0].data(), static_cast<int32_t>(keys[0].size())), 1);
    // The same key again is present and gives 0.
    EXPECT_EQ(api_.Add(u, keys[0].data(), static_cast<int32_t>(keys[0].size())), 0);
    // Key 0 is in the tree already, so its Add answers 0 and AddInfo supplies the data it still
    // lacks. With that, all 250 keys hold two numbers and outlast the close.
    for (uint32_t i = 0; i < keys.size(); ++i) AddNumbers(u, keys[i], {i, i + 1000});
    api_.CloseTree(u);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], (std::pair<std::string, int32_t>{kUPass, 1}));
    // The join ticks at its start, every 100 keys and at its end.
    ASSERT_GE(gTicks.size(), 3u);
    // Entry 0 is the tick at the start, so entry 1 stands at 100 keys. The last tick reports 250
    // although that is no multiple of 100.
    EXPECT_EQ(gTicks[1].first, 100);
    EXPECT_EQ(gTicks[2].first, 200);
    EXPECT_EQ(gTicks.back().first, 250);
    EXPECT_TRUE(Exists(uName + ".uh0") && Exists(uName + ".ue0"));

    ARBOR_Tree* ro = api_.OpenTree(uName.c_str(), kBudget, 1, 0);
    ASSERT_NE(ro, nullptr);
    // A start value that no result can have shows that Search writes the length itself.
    int32_t length = -1;
    const uint8_t* data = api_.Search(ro, keys[7].data(), static_cast<int32_t>(keys[7].size()), &length);
    ASSERT_NE(data, nullptr);
    // Two numbers of 4 bytes; the key in front of them is not counted.
    ASSERT_EQ(length, 8);
    uint32_t numbers[2];
    std::memcpy(numbers, data, 8);
    EXPECT_EQ(numbers[0], 7u);
    EXPECT_EQ(numbers[1], 1007u | 0x80000000u);
    // Keys(251) repeats the 250 keys of the tree and adds one that is not in it.
    std::vector<uint8_t> absent = Keys(251).back();
    EXPECT_EQ(api_.Search(ro, absent.data(), static_cast<int32_t>(absent.size()), &length), nullptr);
    EXPECT_EQ(length, 0);
    // The searches above have moved the path; the scan must still begin at the first element and
    // meet all 250.
    EXPECT_EQ(api_.StartSerialScanning(ro), 250);
    int scanned = 0;
    while (api_.GetNext(ro)) ++scanned;
    EXPECT_EQ(scanned, 250);
    EXPECT_EQ(api_.GetNext(ro), nullptr) << "after the last";
    api_.CloseTree(ro);

    gOpened.clear();
    const std::string fName = folder_ / "f";
    ARBOR_Tree* full = api_.CreateFullTree(fName.c_str(), kBudget, 3);
    ASSERT_NE(full, nullptr);
    // One number per key is enough in a full tree, while a U tree drops such keys at its close.
    for (uint32_t i = 0; i < 20; ++i) AddNumbers(full, keys[i], {i});
    api_.CloseFullTree(full);
    EXPECT_EQ(gOpened, (std::vector<std::pair<std::string, int32_t>>{{kFullPass, 1}}));
    ARBOR_Tree* f = api_.OpenFullTree(fName.c_str(), kBudget, 1, 3);
    ASSERT_NE(f, nullptr);
    data = api_.Search(f, keys[19].data(), static_cast<int32_t>(keys[19].size()), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 4);
    api_.CloseTree(f);  // a full-tree handle goes back to its own handler
    // The old pointer is only looked up in the registry and not followed, so a closed handle gives
    // nil.
    EXPECT_EQ(api_.Search(f, keys[19].data(), static_cast<int32_t>(keys[19].size()), &length), nullptr)
        << "the handle is gone";
    ARBOR_Tree* again = api_.OpenFullTree(fName.c_str(), kBudget, 1, 3);
    ASSERT_NE(again, nullptr);
    api_.CloseFullTree(again);

    // Version-4 files of the same names are no trees of the library.
    std::vector<uint8_t> header(256, 0);
    // The eight bytes at offset 24 carry the version mark; the rest of this header is zero.
    std::memcpy(header.data() + 24, "VQT00004", 8);
    ASSERT_TRUE(vqtesting::WriteBytes(folder_ / "v4.uh0", header));
    ASSERT_TRUE(vqtesting::WriteBytes(folder_ / "v4.ue0", header));
    EXPECT_EQ(api_.OpenTree((folder_ / "v4").c_str(), kBudget, 1, 0), nullptr);

    // A tree whose files were cut short, or whose index is garbage after its header.
    std::vector<uint8_t> index = vqtesting::ReadBytes(uName + ".uh0");
    std::vector<uint8_t> elements = vqtesting::ReadBytes(uName + ".ue0");
    ASSERT_GT(index.size(), 136u);
    ASSERT_TRUE(vqtesting::WriteBytes(folder_ / "cut.uh0", {index.begin(), index.begin() + 100}));
    ASSERT_TRUE(vqtesting::WriteBytes(folder_ / "cut.ue0", {elements.begin(), elements.begin() + 100}));
    EXPECT_EQ(api_.OpenTree((folder_ / "cut").c_str(), kBudget, 1, 0), nullptr);
    // The first 128 bytes stay as they were, so only what follows the header is wrong.
    std::fill(index.begin() + 128, index.end(), uint8_t{0xA5});
    ASSERT_TRUE(vqtesting::WriteBytes(folder_ / "junk.uh0", index));
    ASSERT_TRUE(vqtesting::WriteBytes(folder_ / "junk.ue0", elements));
    ARBOR_Tree* junk = api_.OpenTree((folder_ / "junk").c_str(), kBudget, 1, 0);
    // The open may refuse these files or take them. If it takes them, the search and the scan have
    // to come to an end; their results are not checked.
    if (junk) {
        api_.Search(junk, keys[7].data(), static_cast<int32_t>(keys[7].size()), &length);
        api_.StartSerialScanning(junk);
        while (api_.GetNext(junk)) {}
        api_.CloseTree(junk);
    }
}

// A U tree keeps data given to an element that is no number list (bit 31
// on its last number only) as it stands, spilled or not; number lists of
// two numbers or more stay lists, a single number goes.
TEST_F(Exports, UTreeKeepsDataThatIsNoNumberList) {
    const auto keys = Keys(400);
    auto words = [](std::initializer_list<uint32_t> w) { return std::vector<uint32_t>(w); };
    // Per key i % 5: its data, and what a search gives after the close.
    auto given = [&](uint32_t i) {
        // For i = 5 the mark sits on the first number and for i = 6 there is none, so neither is a
        // list. i = 7 gives one unmarked number, which is no list either. i = 8 gives the proper
        // list 8, 15, and i = 9 a list of one number, which goes at the close.
        switch (i % 5) {
            case 0:
                return words({i | 0x80000000u, i + 1});
            case 1:
                return words({3, i, i + 1, i + 2});
            case 2:
                return words({i});
            case 3:
                return words({i, (i + 7) | 0x80000000u});
            default:
                return words({i | 0x80000000u});
        }
    };
    // Under 4,096 the 400 keys spill while they are added, under the large budget the tree has
    // room. Both ways must give the same data after the close.
    for (const int32_t budget : {kBudget, 4 << 10}) {
        const std::string name = folder_ / ("u" + std::to_string(budget));
        ARBOR_Tree* u = api_.CreateTree(name.c_str(), budget, 0);
        ASSERT_NE(u, nullptr);
        for (uint32_t i = 0; i < keys.size(); ++i) {
            // The keys are distinct, so each one must be new.
            ASSERT_EQ(api_.Add(u, keys[i].data(), static_cast<int32_t>(keys[i].size())), 1);
            const std::vector<uint32_t> data = given(i);
            api_.AddInfo(u, reinterpret_cast<const uint8_t*>(data.data()),
                         static_cast<int32_t>(data.size() * 4));
        }
        api_.CloseTree(u);
        ARBOR_Tree* ro = api_.OpenTree(name.c_str(), kBudget, 1, 0);
        ASSERT_NE(ro, nullptr) << budget;
        for (uint32_t i = 0; i < keys.size(); ++i) {
            int32_t length = 0;
            const uint8_t* data =
                api_.Search(ro, keys[i].data(), static_cast<int32_t>(keys[i].size()), &length);
            // A key that is gone leaves the length at 0 and the vector empty, which is what the
            // fifth case expects.
            std::vector<uint32_t> found(static_cast<size_t>(std::max(length, 0)) / 4);
            if (data) std::memcpy(found.data(), data, found.size() * 4);
            EXPECT_EQ(found, i % 5 == 4 ? std::vector<uint32_t>{} : given(i))
                << "key " << i << ", budget " << budget;
        }
        api_.CloseTree(ro);
    }
}

TEST_F(Exports, DirectTreeKindsWriteTheirParameterBlock) {
    // These twelve bytes follow the flags whatever the kind is.
    const std::vector<uint8_t> tail = {0x20, 0xA1, 0x07, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0};
    // The kind picks the flag word, stored low byte first: kind 0 gives 0x3041 as 41 30 00 00 and
    // kind 1 gives 0x7041. Other kinds, here 2, give zero.
    const struct {
        int32_t kind;
        std::vector<uint8_t> flags;
    } cases[] = {{0, {0x41, 0x30, 0, 0}}, {1, {0x41, 0x70, 0, 0}}, {2, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        const std::string name = folder_ / ("d" + std::to_string(c.kind));
        ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), kBudget, c.kind);
        ASSERT_NE(tree, nullptr) << c.kind;
        EXPECT_EQ(api_.CloseDirectTree(tree), 1);
        const std::vector<uint8_t> bytes = vqtesting::ReadBytes(name + ".elm");
        ASSERT_GE(bytes.size(), 48u) << c.kind;
        std::vector<uint8_t> expected = c.flags;
        expected.insert(expected.end(), tail.begin(), tail.end());
        // The block takes bytes 32 to 47 of the element file: four flag bytes and the twelve of
        // the tail.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 48), expected)
            << "kind " << c.kind;
    }
    // The last pass is announced once per tree, even though none of the three holds an element.
    EXPECT_EQ(gOpened, (std::vector<std::pair<std::string, int32_t>>(3, {kDirectPass, 1})));
    EXPECT_EQ(api_.CreateDirectTree("", kBudget, 0), nullptr);
}

// Sends counts through the exports, closes the tree and reads the records back with the book
// classes. Each AddMoveStat goes to the position added last, so the order of the calls decides
// where counts land.
TEST_F(Exports, MoveStatisticsGoToThePositionAndItsMoves) {
    const std::string name = folder_ / "stats";
    ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), kBudget, 0);
    ASSERT_NE(tree, nullptr);
    // White to move: the initial position.
    TGenerator white = Initial();
    std::vector<uint8_t> k = Key(white);
    ASSERT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 1);
    // From-square 0xFF sends the counts to the position itself. The 9 in counter 0 is not stored:
    // 1, 2, 3 is read back.
    ARBOR_MoveStat end = Stat(0, 0xFF, 0xFF, 9, 1, 2, 3);
    api_.AddMoveStat(tree, &end);
    // A square is its row times 16 plus its column, both from 0, so 0x13 is d2 and 0x33 is d4.
    ARBOR_MoveStat d4 = Stat(1, 0x13, 0x33, 0, 1, 0, 0);
    api_.AddMoveStat(tree, &d4);
    ARBOR_MoveStat e4 = Stat(1, 0x14, 0x34, 0, 5, 6, 7);
    api_.AddMoveStat(tree, &e4);
    // The second call meets a move already present and must add to it, not replace it.
    api_.AddMoveStat(tree, &e4);
    ARBOR_MoveStat illegal = Stat(1, 0x14, 0x44, 0, 50, 0, 0);  // e2-e5
    api_.AddMoveStat(tree, &illegal);
    // Reaching e4 from an empty e3 is refused before legality is even asked.
    ARBOR_MoveStat empty = Stat(1, 0x24, 0x34, 0, 50, 0, 0);  // nothing on e3
    api_.AddMoveStat(tree, &empty);
    api_.AddMoveStat(tree, nullptr);
    // Black to move, and castling for White where it may castle.
    TGenerator black = FromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    k = Key(black);
    ASSERT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 1);
    // The same record as for White; only the side to move has changed, so its last two counts must
    // come back swapped.
    api_.AddMoveStat(tree, &end);
    ARBOR_MoveStat c5 = Stat(1, 0x62, 0x42, 0, 1, 2, 3);
    api_.AddMoveStat(tree, &c5);
    TGenerator castle = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    k = Key(castle);
    ASSERT_EQ(api_.AddPosition(tree, k.data(), static_cast<int32_t>(k.size())), 1);
    // Castling is sent as the king's own step from e1 to g1 and has to be stored as a castling
    // move.
    ARBOR_MoveStat oo = Stat(6, 0x04, 0x06, 0, 1, 1, 1);
    api_.AddMoveStat(tree, &oo);
    // The first position again: present.
    k = Key(white);
    // Coming back to a present position gives 0 and must leave its counts alone.
    EXPECT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 0);
    EXPECT_EQ(api_.CloseDirectTree(tree), 1);

    // Opened from the files by the classes in this program, so the check does not rest on the
    // library's memory.
    TBookData5* book = OpenBookTree5(kBudget, name, true);
    ASSERT_NE(book, nullptr);
    using vqtrees::TResultTriple;
    ASSERT_TRUE(book->SeekPosition(white));
    EXPECT_EQ(book->ChessRecord().GetStats(0), (TResultTriple{1, 2, 3}));
    ASSERT_EQ(book->GetMoveCount(), 2) << "the illegal moves are not stored";
    // Sorted by games: e4, added after d4, comes first.
    EXPECT_TRUE(
        vqchess::SameMove(book->ChessRecord().GetMove(1), white.BuildMove(vqchess::ptPawn, 0x14, 0x34)));
    EXPECT_EQ(book->ChessRecord().GetStats(1), (TResultTriple{10, 12, 14}));
    // d4 was sent once and now stands behind e4, which has more games.
    EXPECT_EQ(book->ChessRecord().GetStats(2), (TResultTriple{1, 0, 0}));
    ASSERT_TRUE(book->SeekPosition(black));
    EXPECT_EQ(book->ChessRecord().GetStats(0), (TResultTriple{1, 3, 2}))
        << "Black to move: classes 2, 3 swap";
    ASSERT_EQ(book->GetMoveCount(), 1);
    EXPECT_EQ(book->ChessRecord().GetStats(1), (TResultTriple{1, 3, 2}));
    ASSERT_TRUE(book->SeekPosition(castle));
    ASSERT_EQ(book->GetMoveCount(), 1);
    EXPECT_EQ(vqchess::MoveCastlingSide(book->ChessRecord().GetMove(1)), 1);
    CloseBookTree5(book);
}

// Four games and a null one are offered to one record; three reach its position, and each of those
// is taken in a different way.
TEST_F(Exports, GamesAttachTheirRestAsLines) {
    const std::string name = folder_ / "lines";
    // AddGamer does nothing on a tree without the line part, and kind 1 has it.
    ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), kBudget, 1);
    ASSERT_NE(tree, nullptr);
    const TGenerator after =
        FromFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");  // 1. e4 e5
    std::vector<uint8_t> k = Key(after);
    ASSERT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 1);
    auto game = [](const std::string& pgn) {
        VQGM_Game* g = GameCreate();
        EXPECT_NE(GameReadPgn(g, pgn.data(), static_cast<uint32_t>(pgn.size())), 0) << pgn;
        return g;
    };
    // The record stands after 1. e4 e5. The first game has four plies left from there, the second
    // two, the last none, and the third never gets there.
    VQGM_Game* first = game("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *");
    VQGM_Game* second = game("1. e4 e5 2. Nf3 Nf6 *");
    VQGM_Game* never = game("1. d4 d5 *");
    VQGM_Game* ends = game("1. e4 e5 *");
    // The order matters: the first call makes the line, the second merges into it, and the fourth
    // finds no moves left and adds its text to the start entry.
    api_.AddGamer(tree, first, "Game one");
    api_.AddGamer(tree, second, "Game two");
    api_.AddGamer(tree, never, "Game three");
    api_.AddGamer(tree, ends, "Game four");
    api_.AddGamer(tree, nullptr, "none");
    EXPECT_EQ(api_.CloseDirectTree(tree), 1);
    // The games were made by this test and stay its own; AddGamer takes no ownership.
    for (VQGM_Game* g : {first, second, never, ends}) GameDestroy(g);

    TBookData5* book = OpenBookTree5(kBudget, name, true);
    ASSERT_NE(book, nullptr);
    TGenerator position = after;
    ASSERT_TRUE(book->SeekPosition(position));
    ASSERT_TRUE(book->HasLine());
    vqchess::TLine& line = *book->GetLine();
    line.GoToStart();
    EXPECT_EQ(line.LastPly(), 4) << "Nf3 Nc6 Bb5 a6";
    EXPECT_TRUE(line.SamePosition(after)) << "the line starts at the record's position";
    // The games share Nf3 and part at the second ply, Nc6 in the line and Nf6 beside it.
    line.GoToPly(2, true);
    EXPECT_EQ(line.GetVariationCount(), 1) << "the second game merged as a variation";
    // The annotation bytes are searched as one string, whatever stands between the texts.
    const std::string texts(reinterpret_cast<const char*>(line.Annotations().Data()),
                            line.Annotations().Length());
    EXPECT_NE(texts.find("Game one"), std::string::npos);
    EXPECT_NE(texts.find("Game two"), std::string::npos);
    EXPECT_EQ(texts.find("Game three"), std::string::npos) << "a game that never reaches the position";
    EXPECT_NE(texts.find(" ; Game four"), std::string::npos) << "a game that ends there";
    CloseBookTree5(book);
}

TEST_F(Exports, PositionsPackAndUnpack) {
    struct Case {
        // The cases cover full castling rights, one right for each side, and none at all with bare
        // kings.
        const char* fen;
    } cases[] = {{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
                 {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1"},
                 {"8/8/3k4/8/8/4K3/8/8 w - - 0 1"}};
    for (const Case& c : cases) {
        const TGenerator g = FromFen(c.fen);
        Position p(g);
        uint8_t key[32] = {};
        const int32_t n = api_.PackPosition(&p.record, key);
        ASSERT_GT(n, 0) << c.fen;
        ARBOR_Position out{};
        // The unpacker gets no length and may look at the longest key, so the buffer is zeroed
        // beyond the packed bytes.
        const int8_t* board = api_.CodeToPosition(key, &out);
        ASSERT_NE(board, nullptr) << c.fen;
        EXPECT_EQ(out.board, board);
        EXPECT_EQ(std::memcmp(board, p.board, 128), 0) << c.fen;
        // The record sent in has its high side bit set, the answer is plain 0 or 1, hence the
        // mask.
        EXPECT_EQ(out.side, p.record.side & 1) << c.fen;
        EXPECT_EQ(out.castling, p.record.castling) << c.fen;

        // Both functions fill the one board inside the library, so the first result is compared
        // before this second call overwrites it.
        arbor::TCPSKeyRecord keys{};
        ASSERT_TRUE(arbor::KeysFromPosition(keys, g));
        ARBOR_Position fromKeys{};
        ASSERT_NE(api_.KeysToPosition(&keys, &fromKeys), nullptr) << c.fen;
        EXPECT_EQ(std::memcmp(fromKeys.board, p.board, 128), 0) << c.fen;
        EXPECT_EQ(fromKeys.castling, p.record.castling) << c.fen;
    }
    Position initial(Initial());
    uint8_t key[32];
    ASSERT_GT(api_.PackPosition(&initial.record, key), 0);
    ARBOR_Position out{};
    ASSERT_NE(api_.CodeToPosition(key, &out), nullptr);
    EXPECT_EQ(out.side, 0);
    EXPECT_EQ(out.castling, 15);

    const uint32_t* table = api_.GetPackTab();
    ASSERT_NE(table, nullptr);
    const std::vector<uint8_t> file = vqtesting::ReadBytes(vqtesting::BinaryPath("bin/addonce1.dll"));
    // 640,896 bytes are 160,224 of the 32-bit words that GetPackTab hands out.
    ASSERT_EQ(file.size(), 640896u);
    EXPECT_EQ(std::memcmp(table, file.data(), file.size()), 0);
    // A second call gives the same address, so the table is not loaded afresh each time.
    EXPECT_EQ(api_.GetPackTab(), table);

    // Boards that are no position, and bytes that are no key.
    Position bad(Initial());
    // 9 lies above the king's type, so neither the board packer nor LoadPosition may accept it.
    bad.board[0x44] = 9;
    EXPECT_EQ(api_.PackPosition(&bad.record, key), 0);
    // With no board there is nothing for either way of packing, and the result is 0 again.
    bad.record.board = nullptr;
    EXPECT_EQ(api_.PackPosition(&bad.record, key), 0);
    EXPECT_EQ(api_.PackPosition(nullptr, key), 0);
    uint8_t noKey[32];
    std::memset(noKey, 0xFF, sizeof noKey);
    EXPECT_EQ(api_.CodeToPosition(noKey, &out), nullptr);
    EXPECT_EQ(api_.CodeToPosition(nullptr, &out), nullptr);
}

// Goes through the exports with a null handle and with an address the library never gave out, then
// with closed handles and live ones of the wrong kind.
TEST_F(Exports, WrongHandlesGiveTheFailureValue) {
    Position p(Initial());
    uint8_t key[32];
    const int32_t n = api_.PackPosition(&p.record, key);
    int unknown = 0;
    // A valid address that was never registered; the library must not treat it as a tree.
    auto* stranger = reinterpret_cast<ARBOR_Tree*>(&unknown);
    for (ARBOR_Tree* t : {static_cast<ARBOR_Tree*>(nullptr), stranger}) {
        // Starts at 5 so that the 0 below proves Search cleared it.
        int32_t length = 5;
        // A host reads 0 or 1 as success, so a refusal may be neither.
        EXPECT_NE(api_.Add(t, key, n), 0);
        EXPECT_NE(api_.Add(t, key, n), 1);
        EXPECT_EQ(api_.Search(t, key, n, &length), nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(api_.StartSerialScanning(t), 0);
        EXPECT_EQ(api_.GetNext(t), nullptr);
        api_.AddInfo(t, key, n);
        EXPECT_NE(api_.AddPosition(t, key, n), 1);
        EXPECT_NE(api_.AddPositionGam(t, key, n, nullptr), 0);
        ARBOR_MoveStat s = Stat(1, 0x14, 0x34, 0, 1, 0, 0);
        api_.AddMoveStat(t, &s);
        api_.AddGamer(t, nullptr, "x");
        api_.CloseTree(t);
        api_.CloseFullTree(t);
        EXPECT_EQ(api_.CloseDirectTree(t), 0);
    }
    // A freed handle and a handle of another kind.
    ARBOR_Tree* direct = api_.CreateDirectTree((folder_ / "d").c_str(), kBudget, 0);
    ASSERT_NE(direct, nullptr);
    api_.CloseTree(direct);  // not an index tree: nothing happens
    EXPECT_EQ(api_.AddPosition(direct, key, n), 1) << "still open";
    // The handle is live here; the length of 0 alone causes the refusal.
    EXPECT_EQ(api_.Add(direct, key, 0), 3) << "no key";
    EXPECT_EQ(api_.CloseDirectTree(direct), 1);
    // The first close took the handle out of the registry, so the second finds nothing and gives
    // 0.
    EXPECT_EQ(api_.CloseDirectTree(direct), 0);
    ARBOR_Tree* u = api_.CreateTree((folder_ / "u").c_str(), kBudget, 0);
    ASSERT_NE(u, nullptr);
    ARBOR_MoveStat s = Stat(1, 0x14, 0x34, 0, 1, 0, 0);
    // A U tree has no chess record; the call is ignored and the handle stays open.
    api_.AddMoveStat(u, &s);
    // The wrong closer leaves the U tree open, and CloseTree below still has to close it.
    EXPECT_EQ(api_.CloseDirectTree(u), 0);
    api_.CloseTree(u);
    EXPECT_EQ(api_.StartSerialScanning(u), 0);
}

// Counters at their field's limits: every sum saturates at 2^24 - 1, for
// the position and for a move, whether the move is new or present.
TEST_F(Exports, MoveStatisticsSaturateAtTheFieldsLimit) {
    // 0xFFFFFF is 16,777,215.
    constexpr uint32_t kMax = 0xFFFFFF;
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 3>> adds;  // classes 1, 2, 3
        vqtrees::TResultTriple expected;            // White to move: drawn, won, lost
    };
    // Two counts of 2^31 would wrap round to 0 in 32 bits and must stop at the limit. In the
    // fourth case the first class stays at the limit, the second reaches it exactly with kMax - 1
    // + 1, and the third is simply 7 + 1 = 8.
    const Case cases[] = {
        {"two counters of 2^31", {{1u << 31, 0, 0}, {1u << 31, 0, 0}}, {static_cast<int32_t>(kMax), 0, 0}},
        {"0xFFFFFFFF", {{0, 0xFFFFFFFFu, 0}}, {0, kMax, 0}},
        {"2^24", {{0, 0, 1u << 24}}, {0, 0, kMax}},
        {"the largest plus one", {{kMax, kMax - 1, 7}, {1, 1, 1}}, {kMax, kMax, 8}},
        {"three largest", {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1, 1}}, {kMax, kMax, kMax}},
    };
    TGenerator white = Initial();
    const std::vector<uint8_t> k = Key(white);
    for (const Case& c : cases) {
        // Each case uses the same name, so creating the tree must start over on the files of the
        // case before.
        const std::string name = folder_ / "limits";
        ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), kBudget, 0);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 1);
        for (const auto& a : c.adds) {
            // The same counts go to the position and to e4, as the two are stored by different
            // calls.
            ARBOR_MoveStat end = Stat(0, 0xFF, 0xFF, 0, a[0], a[1], a[2]);
            api_.AddMoveStat(tree, &end);
            ARBOR_MoveStat e4 = Stat(1, 0x14, 0x34, 0, a[0], a[1], a[2]);
            api_.AddMoveStat(tree, &e4);
        }
        ASSERT_EQ(api_.CloseDirectTree(tree), 1) << c.name;
        TBookData5* book = OpenBookTree5(kBudget, name, true);
        ASSERT_NE(book, nullptr) << c.name;
        ASSERT_TRUE(book->SeekPosition(white)) << c.name;
        EXPECT_EQ(book->ChessRecord().GetStats(0), c.expected) << c.name;
        ASSERT_EQ(book->GetMoveCount(), 1) << c.name;
        EXPECT_EQ(book->ChessRecord().GetStats(1), c.expected) << c.name;
        CloseBookTree5(book);
    }
}

// Cut and flipped files of U, full and direct trees: each is refused at
// the open or reported (the failure value and MessageOpenHost(message, 0))
// by the read that meets the damage; none is read short in silence, and a
// write to a tree found damaged is refused and reported.
TEST_F(Exports, DamagedTreeFilesAreRefusedOrReported) {
    // 600 keys make each element file larger than the cut to 10,000 bytes needs; that is asserted
    // below.
    const auto keys = Keys(600);
    const std::string uName = folder_ / "u", fullName = folder_ / "f", directName = folder_ / "d";
    ARBOR_Tree* u = api_.CreateTree(uName.c_str(), kBudget, 0);
    ARBOR_Tree* full = api_.CreateFullTree(fullName.c_str(), kBudget, 0);
    ARBOR_Tree* direct = api_.CreateDirectTree(directName.c_str(), kBudget, 0);
    ASSERT_TRUE(u && full && direct);
    for (uint32_t i = 0; i < keys.size(); ++i) {
        AddNumbers(u, keys[i], {i, i + 1});
        AddNumbers(full, keys[i], {i});
        ASSERT_EQ(api_.AddPositionGam(direct, keys[i].data(), static_cast<int32_t>(keys[i].size()), nullptr),
                  1);
        ARBOR_MoveStat end = Stat(0, 0xFF, 0xFF, 0, i, 1, 2);
        api_.AddMoveStat(direct, &end);
    }
    api_.CloseTree(u);
    api_.CloseFullTree(full);
    ASSERT_EQ(api_.CloseDirectTree(direct), 1);

    enum class TKindOf { U, Full, Direct };
    struct TTree {
        const char* name;
        TKindOf kind;
        std::string index, elements;
    };
    const TTree trees[] = {{"U tree", TKindOf::U, uName + ".uh0", uName + ".ue0"},
                           {"full tree", TKindOf::Full, fullName + ".fh0", fullName + ".fe0"},
                           {"direct tree", TKindOf::Direct, directName + ".hsh", directName + ".elm"}};
    using Bytes = std::vector<uint8_t>;
    struct TDamage {
        const char* name;
        // True damages the element file, false the index file.
        bool elementFile;
        std::function<void(Bytes&)> apply;
        bool refusedAtOpen;  // else reported by the scan or read whole
    };
    // Sizes matter in the first cut: a file of 20,000 bytes gives 13,333 at two thirds, and
    // rounding down to blocks of 64 leaves 208 * 64 = 13,312. Cuts change the length and are
    // caught at the open.
    const TDamage damages[] = {
        {"cut to two thirds, at a block", true,
         [](Bytes& b) { b.erase(b.begin() + static_cast<long>(b.size() * 2 / 3 / 64 * 64), b.end()); }, true},
        {"cut to 10,000 bytes", true, [](Bytes& b) { b.erase(b.begin() + 10000, b.end()); }, true},
        {"short by 1 byte", true, [](Bytes& b) { b.erase(b.end() - 1); }, true},
        {"short by 9 bytes", true, [](Bytes& b) { b.erase(b.end() - 9, b.end()); }, true},
        {"short by one block", true, [](Bytes& b) { b.erase(b.end() - 64, b.end()); }, true},
        {"cut after the header", true, [](Bytes& b) { b.erase(b.begin() + 128, b.end()); }, true},
        {"page bytes flipped", true,
         [](Bytes& b) {
             // Starts behind the 128-byte header and changes every fifth byte. The length stays
             // right, so the open succeeds and the damage shows only when the scan reads a page.
             for (size_t i = 128; i < b.size(); i += 5) b[i] ^= 0xA5;
         },
         false},
        {"index cut by 8 bytes", false, [](Bytes& b) { b.erase(b.end() - 8, b.end()); }, true},
        {"index tables flipped", false,
         [](Bytes& b) {
             // Changes the last byte of each group of eight, at offsets 143, 151 and so on; the
             // length stays the same, yet the open must refuse it.
             for (size_t i = 136; i + 8 < b.size(); i += 8) b[i + 7] ^= 0x3C;
         },
         true},
    };
    for (const TTree& t : trees) {
        const Bytes goodIndex = vqtesting::ReadBytes(t.index),
                    goodElements = vqtesting::ReadBytes(t.elements);
        ASSERT_GT(goodElements.size(), 10000u + 64) << t.name;
        for (const TDamage& d : damages) {
            // Each case starts from the good copies and both files are written again, so one
            // damage does not add to the next.
            Bytes index = goodIndex, elements = goodElements;
            d.apply(d.elementFile ? elements : index);
            vqtesting::WriteBytes(t.index, index);
            vqtesting::WriteBytes(t.elements, elements);
            gOpened.clear();
            const std::string what = std::string(t.name) + ", " + d.name;
            // Only messages with a 0 count as reports; pass announcements carry a 1.
            auto reported = [] {
                return std::any_of(gOpened.begin(), gOpened.end(),
                                   [](const auto& m) { return m.second == 0; });
            };
            std::string outcome;
            if (t.kind == TKindOf::Direct) {
                // The exports have no open for direct trees, so the book class opens this one.
                TBookData5* book = OpenBookTree5(kBudget, directName, false);
                if (!book) {
                    outcome = "refused at the open";
                } else {
                    int32_t n = 0;
                    try {
                        // The scan must either meet all 600 positions or throw; ending early
                        // without an exception counts as a failure.
                        for (bool more = book->Path()->First(); more; more = book->Next()) ++n;
                        outcome = n == 600 ? "read whole" : "READ SHORT";
                    } catch (const vqtrees::EDiskBlocksError&) {
                        outcome = "reported by the scan";
                        // A tree found damaged stays marked, and a later write must be refused by
                        // an exception too.
                        EXPECT_TRUE(book->Tree().Damaged()) << what;
                        EXPECT_THROW(book->LocatePosition(book->Generator()), vqtrees::EDiskBlocksError)
                            << what << ": a write";
                    }
                    CloseBookTree5(book);
                }
            } else {
                const bool isFull = t.kind == TKindOf::Full;
                const std::string& name = isFull ? fullName : uName;
                ARBOR_Tree* tree = isFull ? api_.OpenFullTree(name.c_str(), kBudget, 0, 0)
                                          : api_.OpenTree(name.c_str(), kBudget, 0, 0);
                if (!tree) {
                    outcome = "refused at the open";
                    EXPECT_TRUE(reported()) << what;
                } else {
                    const int32_t count = api_.StartSerialScanning(tree);
                    int32_t n = 0;
                    while (api_.GetNext(tree)) ++n;
                    // The report is asked for first: GetNext gives nil at a damaged page just as
                    // at the end, and only the message tells the two apart.
                    outcome = reported() ? "reported by the scan" : n == count ? "read whole" : "READ SHORT";
                    if (reported()) {
                        // Removes the scan's message, so the check below sees only what the write
                        // reports.
                        gOpened.clear();
                        EXPECT_EQ(api_.Add(tree, keys[3].data(), static_cast<int32_t>(keys[3].size())), 3)
                            << what << ": a write";
                        EXPECT_TRUE(reported()) << what << ": a write";
                    }
                    isFull ? api_.CloseFullTree(tree) : api_.CloseTree(tree);
                }
            }
            std::printf("%-40s %s\n", what.c_str(), outcome.c_str());
            // Reading whole or short matches neither expected outcome, so damage that goes
            // unnoticed fails here.
            EXPECT_EQ(outcome, d.refusedAtOpen ? "refused at the open" : "reported by the scan") << what;
        }
        vqtesting::WriteBytes(t.index, goodIndex);
        vqtesting::WriteBytes(t.elements, goodElements);
    }
}

TEST_F(Exports, AStoppedJoinLeavesNoTree) {
    const auto keys = Keys(400);
    // A direct tree that spills under a small budget, stopped during its join.
    const std::string name = folder_ / "stopped";
    // The small budget makes the tree spill while it is filled; without spilled parts there would
    // be no join to stop.
    ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), 4 << 10, 0);
    ASSERT_NE(tree, nullptr);
    for (const auto& k : keys) {
        ASSERT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 1);
        ARBOR_MoveStat end = Stat(0, 0xFF, 0xFF, 0, 1, 1, 1);
        api_.AddMoveStat(tree, &end);
    }
    // Set after the adding, so it acts only in the join, which is stopped at 100 of the 400 keys.
    gStopAt = 100;
    EXPECT_EQ(api_.CloseDirectTree(tree), 0);
    EXPECT_FALSE(gTicks.empty()) << "the tree spilled and was joined";
    EXPECT_FALSE(Exists(name + ".hsh"));
    EXPECT_FALSE(Exists(name + ".elm"));
    // With both files gone there is nothing left that could be opened as a finished tree.
    EXPECT_EQ(OpenBookTree5(kBudget, name, true), nullptr);

    // The same U tree stopped: its files are gone too.
    const std::string uName = folder_ / "u";
    // The stop is still set. The budget is ample here, yet closing a U tree spills its last part
    // too, so it goes through a join and can be stopped.
    ARBOR_Tree* u = api_.CreateTree(uName.c_str(), kBudget, 0);
    ASSERT_NE(u, nullptr);
    for (uint32_t i = 0; i < keys.size(); ++i) AddNumbers(u, keys[i], {i, i});
    api_.CloseTree(u);
    // CloseTree has no result, so the failing open is what shows the stop.
    EXPECT_EQ(api_.OpenTree(uName.c_str(), kBudget, 1, 0), nullptr);

    // Without a stop the direct tree is complete.
    gStopAt = 0;
    // The same name is used again, so nothing of the stopped tree may stand in the way.
    tree = api_.CreateDirectTree(name.c_str(), 4 << 10, 0);
    ASSERT_NE(tree, nullptr);
    for (const auto& k : keys)
        ASSERT_EQ(api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr), 1);
    EXPECT_EQ(api_.CloseDirectTree(tree), 1);
    TBookData5* book = OpenBookTree5(kBudget, name, true);
    ASSERT_NE(book, nullptr);
    // None of the 400 positions may be lost between the spilled parts.
    EXPECT_EQ(book->GetElementCount(), 400);
    CloseBookTree5(book);
}

// A throw planted in the join of a spilled tree (the host's tick throws):
// the export gives its failure value, and nothing leaves it (in a child).
TEST_F(Exports, AThrowInsideAnExportGivesItsFailureValue) {
    const auto keys = Keys(400);
    const std::string name = folder_ / "thrown";
    // The library runs in a child process, so an exception that got out would end only the child.
    // The child tells its outcome as text, which the parent compares.
    const std::string outcome = vqtesting::InChild([&] {
        ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), 4 << 10, 0);
        if (!tree) return std::string("no tree");
        for (const auto& k : keys)
            api_.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr);
        // Set only now, so the adding runs undisturbed and the first tick of the join throws.
        // CloseDirectTree catches it, removes the files and gives 0.
        gTickThrows = true;
        const int32_t closed = api_.CloseDirectTree(tree);
        gTickThrows = false;
        // The tick is part of the answer, since 0 without one would mean that the close failed
        // before the planted throw.
        return "closed " + std::to_string(closed) + (gTicks.empty() ? ", no tick" : ", ticked");
    });
    EXPECT_EQ(outcome, "closed 0, ticked");
}

// This host program exports neither callback. The library must then build without announcing
// anything and take the missing tick as a wish to go on.
TEST(ArborHosts, AHostWithoutCallbacksBuildsSilently) {
    vqtesting::TempFolder folder("vqarbor");
    // Starts at -1, so a program that did not run cannot pass for one that ended with 0.
    int code = -1;
    const std::string out = vqtesting::Capture(
        {vqtesting::BinaryPath("bin/arbor_plain_host"), "build", LibraryFile(), folder.Path()}, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "built\n");
}

TEST(ArborHosts, MissingTablesFailTheCallsThatNeedThem) {
    // A host program in a folder without the coding tables.
    vqtesting::TempFolder folder("vqarbor");
    const std::string host = folder / "arbor_plain_host";
    // The program is copied, not started in place, so that the folder it runs from holds no
    // tables.
    ASSERT_TRUE(
        vqtesting::WriteBytes(host, vqtesting::ReadBytes(vqtesting::BinaryPath("bin/arbor_plain_host"))));
    // A file written as plain bytes cannot be run, so the owner gets the right to execute it.
    ASSERT_EQ(::chmod(host.c_str(), 0700), 0);
    int code = -1;
    // The host loads the library from its usual place; only the program's own folder differs from
    // the test above.
    const std::string out = vqtesting::Capture({host, "notables", LibraryFile(), folder.Path()}, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "no tables\n");
}

}  // namespace
}  // namespace arbor::test
