// User and full position indexes of the fixture's base tree against a
// brute-force map from PackPosition's key to the nodes that hold it; the
// repeat filter and the bytes per game as tables; the disk space question,
// the move beside the base and a cancelled build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeIndexOracle.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/DTControl.h"
#include "db/records/trees/TRepeatFilter.h"
#include "db/records/trees/TTreeBuilder.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/EcoReference.h"
#include "testing/GmMoveElement.h"
#include "testing/RequireTool.h"
#include "testing/TreeFileWriter.h"
#include "testing/UciMoves.h"

// The host's announcement callback, found by the tree library in the main
// program.
namespace {
// The texts and numbers handed to MessageOpenHost, in call order. The list lives as long as the
// program, so a test must clear it before the build it wants to look at.
std::vector<std::pair<std::string, int>> gAnnounced;
}  // namespace

// C linkage keeps the plain symbol name the tree library looks up. The text is copied into a
// std::string, so the caller's buffer need not outlive the call.
extern "C" void MessageOpenHost(const char* text, int32_t one) {
    gAnnounced.emplace_back(text, one);
}

namespace vqdb::test {
namespace {

// Games whose positions meet again by other move orders (one of them at
// three nodes), and a null move.
const char* const kTranspositions[] = {
    "g1f3 g8f6 b1c3 b8c6 e2e4", "b1c3 b8c6 g1f3 g8f6 d2d4", "g1f3 b8c6 b1c3 g8f6 e2e3",
    "e2e4 e7e5 g1f3 b8c6 f1c4", "g1f3 b8c6 e2e4 e7e5 f1b5", "d2d4 d7d5 c2c4 e7e6",
    "c2c4 e7e6 d2d4 d7d5 b1c3",
};

// Turns a line of UCI moves into fixture moves. A generator plays along, because each move is
// encoded from the FEN of the position it is played in. In "e2e4 -- d2d4" the null move hands the
// turn back to White, so d2d4 is again a legal white move.
TFixtureGame UciGame(const std::string& moves) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    TFixtureGame game;
    std::istringstream in(moves);
    for (std::string m; in >> m;) {
        VQGM_Element e{};
        e.kind = VQGM_MOVE;
        if (m == "--") {
            // A null move has no squares: 0xFF in both fields marks it, and GmMoveElement is not
            // asked.
            e.from = e.to = 0xFF;
        } else {
            e = vqtesting::GmMoveElement(m, g.GetFEN());
        }
        game.moves.push_back(e);
        // Advances the model only after the element is built; made earlier, the FEN would already
        // show the position behind the move.
        g.MakeMove(vqchess::test::UciMove(g, m));
    }
    return game;
}

// Sets up a tree written straight to disk, a base that serves the same games as raw lines, and an
// index worked out by brute force from the tree file. The tests run the builder on the base and
// compare what it writes with the brute-force map.
class UTreeBuild : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        SetMessageFunctions(HostRecorder::OnStart, HostRecorder::OnStartCursor, HostRecorder::OnStep,
                            HostRecorder::OnEnd, HostRecorder::OnValue);
        games_ = SmallFixtureGames();
        for (const char* moves : kTranspositions) games_.push_back(UciGame(moves));
        Write(games_);
    }
    // Replaces the games of the fixture. Tests call it again for their own games, and the files at
    // the same path are then overwritten. Keys, base and brute-force map must come from the same
    // games, and the tree must be on disk before BruteIndex reads it.
    void Write(const std::vector<TFixtureGame>& games) {
        keys_ = FixtureKeys(games);
        path_ = folder_ / "fixture";
        vqtesting::TTreeWriter().Write(path_, keys_);
        std::vector<std::optional<std::string>> lines;
        std::vector<int> results;
        for (const TFixtureGame& g : games) {
            // A record starts without a line and gets one below only if FixtureKeys made a key for
            // it. A game without a key still takes its place, so record numbers stay equal to
            // positions in the list.
            lines.emplace_back(std::nullopt);
            results.push_back(g.result);
        }
        // Lines are placed by the record number in the key, so the order of the keys does not
        // matter.
        for (const auto& k : keys_) lines[static_cast<std::size_t>(k.record)] = k.line;
        base_ = std::make_unique<TRawLines>(path_, lines, results);
        brute_ = BruteIndex(path_ + ".td0", static_cast<std::int32_t>(games.size()));
    }
    void TearDown() override {
        // The free space source is shared by the whole program; without this reset the fake one of
        // the disk space test would answer in later tests.
        SetFreeSpaceSource(nullptr);
        NativeExportTest::TearDown();
    }
    bool Exists(const std::string& extension) const { return FileExists(path_ + extension); }

    std::vector<TFixtureGame> games_;
    std::vector<vqtesting::TTreeWriter::TKey> keys_;
    std::string path_;
    std::unique_ptr<TRawLines> base_;
    // Packed position to the offsets of the nodes that hold it, without the end flag; Flagged adds
    // that flag for comparison with a stored list.
    std::map<TKey, std::vector<std::uint32_t>> brute_;
};

TEST_F(UTreeBuild, FullIndexHoldsEveryPositionWithItsNodes) {
    ASSERT_EQ(TTreeBuilder().Build(*base_, true, 27, 5000000, true), 1) << LastError();
    ASSERT_TRUE(Exists(".fe0") && Exists(".fh0"));
    ARBOR_Tree* tree = OpenFullTree(path_.c_str(), 5000000, 1, 0);
    ASSERT_NE(tree, nullptr);
    int repeated = 0;
    for (const auto& [key, offsets] : brute_) {
        ASSERT_EQ(Listed(tree, key), Flagged(offsets));
        // Counts positions held by two or more nodes, so the check further down proves that the
        // fixture really contains lists longer than one entry.
        repeated += offsets.size() > 1;
    }
    {
        // The serial scan hands out each element's list.
        std::multiset<std::vector<std::uint32_t>> scanned, wanted;
        // The scan gives lists without their keys, so they are compared as a multiset: order is
        // ignored, but a list that is missing or handed out twice still shows.
        for (const auto& [key, offsets] : brute_) wanted.insert(Flagged(offsets));
        // Starts the scan that GetNext continues and returns the number of elements, which must
        // match the number of distinct positions.
        EXPECT_EQ(StartSerialScanning(tree), static_cast<std::int32_t>(brute_.size()));
        while (const std::uint8_t* data = GetNext(tree)) {
            std::vector<std::uint32_t> list;
            // A list carries no length; the entry with kLast ends it. Nodes 3 and 9 are stored as
            // 3 and 9 | kLast, so the loop reads at bytes 0 and 4 and stops after two rounds.
            // Entry starts at 0 so that the first read takes place.
            for (std::uint32_t entry = 0; !(entry & kLast);) {
                std::memcpy(&entry, data + 4 * list.size(), 4);
                list.push_back(entry);
            }
            scanned.insert(list);
        }
        EXPECT_EQ(scanned, wanted);
    }
    CloseFullTree(tree);
    EXPECT_GE(repeated, 8) << "the transpositions of the fixture";

    // Outside check: as many elements as the PGN tool's distinct positions
    // of the games in the tree.
    if (!vqtesting::RequireTool(vqtesting::kPgnExtractTool)) return;
    std::vector<TFixtureGame> inTree = games_;
    // Games that start from a set-up position are not in the tree, so their positions must not
    // reach the reference count.
    std::erase_if(inTree, [](const TFixtureGame& g) { return !g.fen.empty(); });
    const std::string pgn = folder_ / "games.pgn";
    std::ofstream(pgn, std::ios::binary) << FixturePgn(inTree);
    std::set<std::string> distinct;
    // One set over all the games, because a position shared by several of them is a single element
    // of the index.
    for (const auto& game : vqtesting::ReferencePositions(pgn)) distinct.insert(game.begin(), game.end());
    EXPECT_EQ(distinct.size(), brute_.size());
    EXPECT_NE(std::find(HostRecorder::progress.begin(), HostRecorder::progress.end(),
                        "start " + GetMessageText(1095) + " 1"),
              HostRecorder::progress.end());
}

TEST_F(UTreeBuild, UserIndexHoldsTheRepeatedPositions) {
    // With 10 bits the repeat filter has only 1024 different slots, so unrelated positions share
    // one and look repeated. With 27 bits that is far rarer. The finished index must be right in
    // both cases.
    for (const int bits : {27, 10}) {
        ASSERT_EQ(TTreeBuilder().Build(*base_, true, bits, 5000000, false), 1) << LastError();
        ARBOR_Tree* tree = OpenTree(path_.c_str(), 5000000, 1, 0);
        ASSERT_NE(tree, nullptr);
        int singles = 0, repeated = 0;
        for (const auto& [key, offsets] : brute_) {
            const std::vector<std::uint32_t> listed = Listed(tree, key);
            if (offsets.size() > 1) {
                ++repeated;
                ASSERT_EQ(listed, Flagged(offsets)) << "bits " << bits;
            } else if (!listed.empty()) {
                ++singles;
                ASSERT_EQ(listed, Flagged(offsets)) << "bits " << bits;
            }
        }
        // The loop above asks only for known positions. The element count also catches an element
        // whose key is not in the brute-force map.
        EXPECT_EQ(StartSerialScanning(tree), repeated + singles) << "bits " << bits;
        CloseTree(tree);
        EXPECT_GE(repeated, 8) << "the transpositions of the fixture";
        // The library's closing pass keeps only elements of two or more
        // nodes, so even the collisions of 10 bits leave no single ones.
        EXPECT_EQ(singles, 0) << "bits " << bits;
    }
    for (const int pass : {1090, 1091})
        EXPECT_NE(std::find(HostRecorder::progress.begin(), HostRecorder::progress.end(),
                            "start " + GetMessageText(static_cast<std::uint32_t>(pass)) + " 1"),
                  HostRecorder::progress.end());
}

// The last pass of either build is the library's: it reaches the host's
// MessageOpenHost, not the progress callbacks.
TEST_F(UTreeBuild, LibraryAnnouncesItsLastPass) {
    const struct {
        bool full;
        const char* text;
    } cases[] = {{false, "Building Velmarquistovan 5.0 Tree, pass 3 of 3 ..."},
                 {true, "Building Velmarquistovan 5.0 Tree, pass 2 of 2 ..."}};
    for (const auto& c : cases) {
        // Earlier builds in this program may have left announcements, and the comparison below
        // expects exactly one.
        gAnnounced.clear();
        HostRecorder::progress.clear();
        ASSERT_EQ(TTreeBuilder().Build(*base_, true, 27, 5000000, c.full), 1) << LastError();
        EXPECT_EQ(gAnnounced, (std::vector<std::pair<std::string, int>>{{c.text, 1}})) << c.text;
        for (const std::string& line : HostRecorder::progress)
            EXPECT_EQ(line.find(c.text), std::string::npos) << line;
    }
}

TEST_F(UTreeBuild, NullMoveNodesAreNotIndexed) {
    std::vector<TFixtureGame> games = {UciGame("e2e4 -- d2d4"), UciGame("e2e4 e7e5")};
    Write(games);
    // The tree has five nodes: the start, e4, the null move, d4 behind it, and e5 as the other
    // reply to e4. Without the null move's node four positions remain.
    ASSERT_EQ(brute_.size(), 4u) << "start, e4, e4 -- d4, e4 e5";
    ASSERT_EQ(TTreeBuilder().Build(*base_, false, 27, 5000000, true), 1) << LastError();
    ARBOR_Tree* tree = OpenFullTree(path_.c_str(), 5000000, 1, 0);
    ASSERT_NE(tree, nullptr);
    // A lookup cannot reveal an extra element, so the count is what shows that the null move's
    // node stayed out.
    EXPECT_EQ(StartSerialScanning(tree), 4);
    for (const auto& [key, offsets] : brute_) EXPECT_EQ(Listed(tree, key), Flagged(offsets));
    CloseFullTree(tree);
}

TEST_F(UTreeBuild, ExportsOnAPgnBase) {
    // SetUp appends the seven transposition games last, so these are exactly those; the 7 must
    // follow the length of kTranspositions.
    std::vector<TFixtureGame> games(games_.end() - 7, games_.end());
    std::ofstream(folder_ / "games.pgn", std::ios::binary) << FixturePgn(games);
    TDbBase* base = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_BuildUTree(base), -1) << "no own tree yet";
    ASSERT_EQ(Base_BuildTree(base), 1) << LastError();
    EXPECT_EQ(Base_BuildUTree(base), 1) << LastError();
    EXPECT_EQ(Base_CheckUTree(base), 1);
    // Comparing the masked value with the whole mask demands both bits; a plain test for non-zero
    // would pass with only one of them set.
    EXPECT_EQ(Base_GetTreeStatus(base) & 0x202u, 0x202u);
    EXPECT_EQ(Base_BuildUTreeEx(base, 3000000, 20, 1), 1) << LastError();
    EXPECT_EQ(Base_GetTreeStatus(base) & 0x404u, 0x404u);
    Base_BaseDestroy(base);
}

TEST_F(UTreeBuild, DamagedTreeDataGives1020AndNoIndex) {
    std::ofstream(folder_ / "games.pgn", std::ios::binary) << FixturePgn(games_);
    TDbBase* base = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(base, nullptr) << LastError();
    ASSERT_EQ(Base_BuildTree(base), 1) << LastError();
    const std::string data = folder_ / "games.td2";
    std::string bytes = FileText(data);
    // Makes sure both damaged stretches of 64 bytes lie inside the file. At 2001 bytes they would
    // cover bytes 1000 to 1063 and 140 to 203.
    ASSERT_GT(bytes.size(), 2000u);
    for (const int full : {0, 1}) {
        for (std::size_t at : {bytes.size() / 2, std::size_t{140}}) {
            // Starts from the intact bytes each time, so a round tests one damaged place and not
            // the sum of the earlier ones.
            std::string damaged = bytes;
            for (std::size_t i = at; i < at + 64; ++i) damaged[i] = static_cast<char>(0xFF);
            std::ofstream(data, std::ios::binary | std::ios::trunc) << damaged;
            HostRecorder::errors.clear();
            EXPECT_EQ(Base_BuildUTreeEx(base, 3000000, 20, full), -1);
            ASSERT_EQ(HostRecorder::errors.size(), 1u);
            EXPECT_EQ(HostRecorder::errors[0].rfind("Error # 1020", 0), 0u) << HostRecorder::errors[0];
            for (const char* e : {".ue2", ".uh2", ".fe2", ".fh2"})
                EXPECT_FALSE(FileExists(folder_ / ("games" + std::string(e)))) << e;
        }
    }
    Base_BaseDestroy(base);
}

// The replayer after the moves of a game.
void PlayGame(TTreeGamer& g, const TFixtureGame& game) {
    const TFixtureGame copy = game;
    std::vector<vqtesting::TTreeWriter::TKey> keys = FixtureKeys({copy});
    const std::string& line = keys.at(0).line;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    // ExecuteMove returns how many bytes the move took, and the next move starts there. The
    // replayer must be new when passed in, as the line begins at the first move of the game.
    for (std::size_t at = 0; at < line.size();)
        at += static_cast<std::size_t>(g.ExecuteMove(bytes + at, line.size() - at));
}

TEST_F(UTreeBuild, DTControlLookups) {
    // The board after 1.e4 e5 stands with White to move, and with Black to
    // move after 1.e3 e5 2.e4.
    const std::vector<TFixtureGame> games = {UciGame("e2e3 e7e5 e3e4"), UciGame("e2e4 e7e5"),
                                             UciGame("e2e4 e7e5 g1f3"), UciGame("d2d4")};
    Write(games);
    ASSERT_EQ(TTreeBuilder().Build(*base_, false, 27, 5000000, true), 1) << LastError();
    TTreeGamer white, black, missing;
    PlayGame(white, games[1]);
    PlayGame(black, games[0]);
    PlayGame(missing, UciGame("c2c4"));
    // The side is passed in and not taken from the replayer, because a search may ask for the
    // other side or, with 0x8000, for both.
    auto record = [](TTreeGamer& g, std::uint16_t side) {
        ARBOR_Position p{};
        p.board = g.GetBoard();
        p.side = side;
        p.castling = g.GetCastling();
        p.ep = g.GetEnPassant();
        return p;
    };
    // Builds the key with the side really to move and looks up its nodes. A position outside the
    // tree would make at() throw, so it is not used for the replayer that stands for a miss.
    auto offsetsOf = [&](TTreeGamer& g) {
        ARBOR_Position p = record(g, g.SideToMove());
        std::uint8_t key[64] = {};
        const int n = PackPosition(&p, key);
        return brute_.at(TKey(key, key + n));
    };
    const std::vector<std::uint32_t> whiteNodes = offsetsOf(white), blackNodes = offsetsOf(black);
    ASSERT_EQ(whiteNodes.size(), 1u);
    ASSERT_EQ(blackNodes.size(), 1u);

    DTControl control;
    ASSERT_TRUE(control.Open(path_, 0));
    EXPECT_TRUE(control.IsFullIndex());
    // The rows run in order on one control and depend on each other: the two misses expect the
    // entries left by the "Black to move" row. A search for both sides changes the side from
    // 0x8000 to 0x8001, whether or not it finds anything.
    const struct {
        const char* name;
        TTreeGamer* g;
        std::uint16_t side;
        std::vector<std::uint32_t> nodes;  // expected entries after the call
        std::int32_t count;
        std::uint16_t sideAfter;
    } cases[] = {
        {"White to move", &white, 0, whiteNodes, 1, 0},
        {"both sides: White's first, then Black's",
         &white,
         0x8000,
         {whiteNodes[0], blackNodes[0]},
         2,
         0x8001},
        {"Black to move", &black, 1, blackNodes, 1, 1},
        {"a miss keeps the previous entries", &missing, 0x8000, blackNodes, 0, 0x8001},
        {"a miss for one side", &missing, 1, blackNodes, 0, 1},
    };
    for (const auto& c : cases) {
        ARBOR_Position p = record(*c.g, c.side);
        EXPECT_EQ(control.SearchPos(p), c.count) << c.name;
        EXPECT_EQ(p.side, c.sideAfter) << c.name;
        ASSERT_EQ(control.Count(), static_cast<std::int32_t>(c.nodes.size())) << c.name;
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(control.Item(static_cast<std::int32_t>(i)), c.nodes[i]) << c.name;
            // Entries come back as plain node offsets with the top bit clear, so callers can use
            // them without masking.
            EXPECT_LT(control.Item(static_cast<std::int32_t>(i)), 0x80000000u) << c.name;
        }
    }
    control.Close();
    // A user index opens when there is no full index.
    ASSERT_EQ(TTreeBuilder().Build(*base_, false, 27, 5000000, false), 1);
    ::unlink((path_ + ".fe0").c_str());
    ::unlink((path_ + ".fh0").c_str());
    // The full index built at the start had to be deleted first; otherwise Open would have no
    // reason to turn to the user index.
    ASSERT_TRUE(control.Open(path_, 0));
    EXPECT_FALSE(control.IsFullIndex());
    control.Close();
    ::unlink((path_ + ".ue0").c_str());
    // The .uh0 file is still there, so this also shows that one file of the pair is not enough.
    EXPECT_FALSE(control.Open(path_, 0));
}

// The filter looks only at the low bits given to Init. With 10 bits, 5 and 1029 share a slot, and
// so do 7 and 4103, as 4096 is four times 1024. A yes therefore means "perhaps repeated": two
// different values added once each count as two.
TEST(RepeatFilter, Cases) {
    TRepeatFilter f;
    f.Init(10);
    f.Add(5);
    EXPECT_FALSE(f.SeenTwice(5)) << "once";
    f.Add(5);
    EXPECT_TRUE(f.SeenTwice(5)) << "twice";
    EXPECT_TRUE(f.SeenTwice(5 + 1024)) << "equal low bits share";
    f.Add(7 + 4096);
    f.Add(7);
    EXPECT_TRUE(f.SeenTwice(7)) << "equal low bits count together";
    EXPECT_FALSE(f.SeenTwice(6)) << "never added";
    f.Init(10);
    EXPECT_FALSE(f.SeenTwice(5)) << "Init starts afresh";
}

// The result grows with the number of games, from 78 through 290 to 730. The same 730 comes back
// for no games at all and for a filter of only 3 bits.
TEST(TreeBuilder, BytesPerGame) {
    const struct {
        int bits;
        std::int64_t games;
        std::int32_t bytes;
    } cases[] = {{27, 1000000, 290}, {27, 100000, 78}, {27, 16000000, 730}, {27, 0, 730}, {3, 100, 730}};
    for (const auto& c : cases)
        EXPECT_EQ(TTreeBuilder::BytesPerGame(c.bits, c.games), c.bytes) << c.bits << " bits, " << c.games;
}

// FakeFreeSpace is a plain function without state of its own, so the test sets its two answers
// here. The path is ignored; only the flag decides between base and temporary folder.
std::uint64_t gBaseFree = 0, gTempFree = 0;
std::uint64_t FakeFreeSpace(bool temporary, std::string_view) {
    return temporary ? gTempFree : gBaseFree;
}

TEST_F(UTreeBuild, DiskSpaceQuestion) {
    // No room beside the base, room in the temporary folder: question 925.
    gBaseFree = 0;
    // The 64-bit type is needed, as shifting a 32-bit one by 40 is undefined.
    gTempFree = std::uint64_t{1} << 40;
    SetFreeSpaceSource(&FakeFreeSpace);
    HostRecorder::answer = 3;
    EXPECT_EQ(TTreeBuilder().Build(*base_, false, 27, 5000000, false), -2);
    EXPECT_FALSE(Exists(".ue0") || Exists(".uh0"));
    ASSERT_EQ(HostRecorder::dialogs.size(), 1u);
    // The expected size is 45 bytes for each record in whole KB, rounded down: 100 records give
    // 4500 / 1024 = 4.
    const std::string kb = std::to_string(base_->RecordCount() * 45 / 1024) + " KB required";
    EXPECT_NE(HostRecorder::dialogs[0].find(kb), std::string::npos) << HostRecorder::dialogs[0];
    EXPECT_EQ(HostRecorder::dialogs[0].rfind("0 20 Possibly no sufficient free space on disk", 0), 0u);

    // Any other answer: built in the temporary folder and moved beside the
    // base, twice (the second time over the first index).
    HostRecorder::answer = 0;
    // Both rounds meet the question again. The second one proves that the move replaces index
    // files already beside the base.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(TTreeBuilder().Build(*base_, false, 27, 5000000, false), 1) << LastError();
        EXPECT_TRUE(Exists(".ue0") && Exists(".uh0"));
        ARBOR_Tree* tree = OpenTree(path_.c_str(), 5000000, 1, 0);
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(StartSerialScanning(tree), 0);
        CloseTree(tree);
    }
    // No room in the temporary folder either: question 926.
    gTempFree = 0;
    // The two builds above left their own dialogs, and exactly one is expected from the next call.
    HostRecorder::dialogs.clear();
    HostRecorder::answer = 3;
    EXPECT_EQ(TTreeBuilder().Build(*base_, false, 27, 5000000, false), -2);
    ASSERT_EQ(HostRecorder::dialogs.size(), 1u);
    EXPECT_NE(HostRecorder::dialogs[0].find("Windows temporary directory"), std::string::npos);
    EXPECT_TRUE(Exists(".ue0")) << "the index built before stays";
}

TEST_F(UTreeBuild, CancelLeavesNoIndex) {
    for (const bool full : {false, true}) {
        // An answer of 1 cancels the build through the progress callbacks. The result is -1,
        // unlike the -2 of a declined disk space question.
        HostRecorder::answer = 1;
        EXPECT_EQ(TTreeBuilder().Build(*base_, true, 27, 5000000, full), -1);
        // All four files are checked in both rounds, which is why each round deletes the index it
        // built at its end.
        EXPECT_FALSE(Exists(".ue0") || Exists(".uh0") || Exists(".fe0") || Exists(".fh0"));
        HostRecorder::answer = 0;
        EXPECT_EQ(TTreeBuilder().Build(*base_, true, 27, 5000000, full), 1) << "a second build";
        EXPECT_TRUE(Exists(full ? ".fe0" : ".ue0"));
        ::unlink((path_ + (full ? ".fe0" : ".ue0")).c_str());
        ::unlink((path_ + (full ? ".fh0" : ".uh0")).c_str());
    }
}

TEST_F(UTreeBuild, RefusedArguments) {
    const struct {
        int memory, bits, full;
    } cases[] = {{5000000, 2, 0}, {5000000, 33, 1}, {1000, 20, 0}, {0, 20, 1}};
    for (const auto& c : cases) {
        HostRecorder::errors.clear();
        // The base is null in all rows, so the call must return without using it, and with a
        // single error. The rows try too few and too many bits, then too little memory and none.
        EXPECT_EQ(Base_BuildUTreeEx(nullptr, c.memory, c.bits, c.full), -1);
        ASSERT_EQ(HostRecorder::errors.size(), 1u);
        EXPECT_EQ(HostRecorder::errors[0].rfind("Error # 12", 0), 0u) << HostRecorder::errors[0];
    }
}

}  // namespace
}  // namespace vqdb::test
