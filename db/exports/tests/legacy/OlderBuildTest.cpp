// The older build of the library: its run-time binding of the tree
// library, the union tree read back through the tree library, the position
// search through it against a brute-force walk of the base tree, the
// search trace, its readers' and keys' differences from the newer build,
// and its import's word for games not read whole. The fixture is the
// user-tree tests' (VQ_TREE_FIXTURE_GAMES=2000 asks for the full one).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/CommonX.h"
#include "chess/TGenerator.h"
#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TCodePosition.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeNodeWalk.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/legacy/ModuleLoader.h"
#include "db/legacy/TUnionTreeBuilder.h"
#include "db/legacy/TraceLines.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/trees/DTControl.h"
#include "db/records/trees/TBranchPool.h"
#include "db/records/trees/TPackedBoardKey.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "db/records/trees/TUserTree.h"
#include "testing/Files.h"
#include "testing/GmMoveElement.h"
#include "testing/ModelBoard.h"
#include "testing/TreeFileWriter.h"
#include "testing/UciMoves.h"
#include "vq20gm.h"

namespace vqdb::test {
namespace {

std::string ProgramFolder() {
    return vqchess::GetProgramFolder();
}

// Whether each node's key may differ between the builds: an e.p. right, or
// a promotion or a rook taken on its corner on the way to it.
std::vector<bool> KeysMayDiffer(const std::vector<TBruteNode>& nodes) {
    auto pawns = [](const TBruteNode& b, int side) {
        int n = 0;
        for (int sq = 0; sq < 128; ++sq)
            n += !(sq & 0x88) && b.board[static_cast<std::size_t>(sq)] == (side ? -1 : 1);
        return n;
    };
    std::vector<bool> taken(nodes.size()), differs(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TBruteNode& b = nodes[i];
        if (b.parent >= 0) {
            const TBruteNode& before = nodes[static_cast<std::size_t>(b.parent)];
            bool changed = pawns(b, before.side) < pawns(before, before.side);
            for (int c = 0; c < 4; ++c) {
                const std::size_t corner = static_cast<std::size_t>((c & 1) * 7 + (c >> 1) * 0x70);
                const std::int8_t was = before.board[corner];
                changed |= (was == 4 || was == -4) && b.board[corner] != was;
            }
            taken[i] = changed || taken[static_cast<std::size_t>(b.parent)];
        }
        differs[i] = taken[i] || b.ep != 0;
    }
    return differs;
}

std::vector<std::uint32_t> Words(const std::uint8_t* data, std::int32_t bytes) {
    std::vector<std::uint32_t> out;
    for (std::int32_t i = 0; data && i + 4 <= bytes; i += 4) out.push_back(vqbytes::LoadLE32(data + i));
    return out;
}

class OlderBuild : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        Core_SetProgramPath(ProgramFolder().c_str());
        games_ = SmallFixtureGames();
        // Lines that meet again by other move orders: one position at four
        // nodes of one depth, one at three.
        for (const char* moves :
             {"g1f3 g8f6 b1c3 b8c6 e2e4", "b1c3 b8c6 g1f3 g8f6 d2d4", "g1f3 b8c6 b1c3 g8f6 e2e3",
              "b1c3 g8f6 g1f3 b8c6 a2a3", "d2d4 d7d5 c2c4 e7e6 b1c3", "c2c4 e7e6 d2d4 d7d5 g1f3",
              "d2d4 e7e6 c2c4 d7d5 c1g5"})
            games_.push_back(UciGame(moves));
        path_ = folder_ / "fixture";
        base_ = WriteFixtureTree(path_, games_);
        const std::string list = FileText(path_ + ".ti0");
        nodes_ = BruteWalk(path_ + ".td0", static_cast<std::int32_t>(list.size() / 4));
        differs_ = KeysMayDiffer(nodes_);
        byKey_ = NodesByKey(nodes_);
        std::remove(SearchTraceFile().c_str());
    }
    void TearDown() override {
        EXPECT_EQ(LoadedModules(), 0) << "every binder frees its module";
        NativeExportTest::TearDown();
    }
    bool Differs(const std::vector<std::int32_t>& list) const {
        return std::any_of(list.begin(), list.end(),
                           [&](std::int32_t n) { return differs_[static_cast<std::size_t>(n)]; });
    }
    std::vector<TNode> Brute(const TWanted& w) const { return BruteFind(nodes_, w); }
    static std::vector<TNode> Found(TUserTree& tree) { return FoundNodes(tree.Navigator()); }
    static TWanted At(const TBruteNode& b, std::string name) { return WantedAt(b, std::move(name)); }
    // The user-tree tests' 40 positions, less those whose keys differ
    // between the builds (the same selection, which skips them).
    std::vector<TWanted> Positions() const {
        return FinderPositions(nodes_, byKey_,
                               [&](const std::vector<std::int32_t>& list) { return Differs(list); });
    }
    void RemoveUnionTree() {
        for (const char* e : {"_ut.ue0", "_ut.uh0", "_tt.ue0", "_tt.uh0"}) std::remove((path_ + e).c_str());
    }

    std::vector<TFixtureGame> games_;
    std::string path_;
    std::unique_ptr<TRawLines> base_;
    std::vector<TBruteNode> nodes_;
    std::vector<bool> differs_;  // by node
    std::map<TKey, std::vector<std::int32_t>> byKey_;
};

// Binding, for each of the three binders: no tree library in the program
// folder, a tree library without GetPackTab, a good one.
TEST_F(OlderBuild, BindingAsOneTable) {
    const std::string good = ProgramFolder(), stub = good + "/stub-arbor", none = folder_.Path();
    TTreeGamer replayer;
    const std::map<std::string, std::function<void()>> binders = {
        {"DTControl", [] { DTControl().Open("/nowhere/base", 0); }},
        {"TUnionTreeBuilder", [] { TUnionTreeBuilder().Bind(); }},
        {"TPositionPacker", [&] { TPositionPacker().Bind(replayer); }},
    };
    const struct {
        std::string binder, folder;
        std::int32_t error;  // 0: bound
    } cases[] = {
        {"DTControl", none, 1080}, {"TUnionTreeBuilder", none, 1080}, {"TPositionPacker", none, 1080},
        {"DTControl", stub, 0},    {"TUnionTreeBuilder", stub, 0},    {"TPositionPacker", stub, 1081},
        {"DTControl", good, 0},    {"TUnionTreeBuilder", good, 0},    {"TPositionPacker", good, 0},
    };
    for (const auto& c : cases) {
        Core_SetProgramPath(c.folder.c_str());
        std::int32_t error = 0;
        try {
            binders.at(c.binder)();
        } catch (const fException& e) {
            error = static_cast<std::int32_t>(e.GetCode());
        }
        EXPECT_EQ(error, c.error) << c.binder << " in " << c.folder;
        EXPECT_EQ(LoadedModules(), 0) << c.binder << " freed its module";
    }
    Core_SetProgramPath(good.c_str());
    DTControl twice;
    twice.Open("/nowhere/base", 0);
    void* first = twice.Module();
    twice.Open("/nowhere/base", 0);
    EXPECT_NE(twice.Module(), nullptr);
    EXPECT_EQ(LoadedModules(), 1) << "the first module was freed (" << first << ")";
}

// Through the exports: a missing tree library is Error 1080 to the host's
// callback and the export's failure value; the host goes on.
TEST_F(OlderBuild, ExportsReportAMissingTreeLibrary) {
    std::vector<TFixtureGame> games(games_.end() - 12, games_.end());
    std::erase_if(games, [](const TFixtureGame& g) { return !g.fen.empty(); });
    std::ofstream(folder_ / "games.pgn", std::ios::binary) << FixturePgn(games);
    TDbBase* base = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_BuildUTree(base), -1) << "no own tree yet";
    ASSERT_EQ(Base_BuildTree(base), 1) << LastError();
    Core_SetProgramPath(folder_.Path().c_str());
    HostRecorder::errors.clear();
    EXPECT_EQ(Base_BuildUTree(base), -1);
    EXPECT_NE(LastError().find("Unable to load file: arbor.dll"), std::string::npos);
    EXPECT_EQ(Base_OpenUTree(base), nullptr);
    EXPECT_NE(LastError().find("Unable to load file: arbor.dll"), std::string::npos);
    // A tree library that finds no coding tables: Error 503, the host goes on.
    Core_SetProgramPath((ProgramFolder() + "/stub-no-tables").c_str());
    EXPECT_EQ(Base_BuildUTree(base), -1);
    EXPECT_EQ(LastError().rfind("Error # 503", 0), 0u) << LastError();
    Core_SetProgramPath(ProgramFolder().c_str());
    ASSERT_EQ(Base_BuildUTree(base), 1) << LastError();
    const std::string name = (folder_ / "games");
    for (const char* e : {"_ut.uh0", "_ut.ue0", "_tt.uh0", "_tt.ue0"})
        EXPECT_TRUE(FileExists(name + e)) << e << ": the union trees beside the base";
    TDbUserTree* tree = Base_OpenUTree(base);
    ASSERT_NE(tree, nullptr) << LastError();
    TUTreePosition start{};
    const auto board = vqtesting::BoardOfFen(vqtesting::kStartFen);
    start.board = reinterpret_cast<const signed char*>(board.data());
    start.castling = 15;
    EXPECT_EQ(UTree_ToPosition(tree, &start), 1);
    UTree_Close(tree);
    Base_BaseDestroy(base);
}

// The union tree read back through the tree library: each position met at
// two or more nodes lists them in walk order, a position met once is not
// there, and "_tt" stays on disk.
TEST_F(OlderBuild, UnionTreeListsTheNodesOfEachRepeatedPosition) {
    ASSERT_EQ(TUnionTreeBuilder().Build(*base_, false), 1) << LastError();
    for (const char* e : {"_tt.uh0", "_tt.ue0"}) EXPECT_TRUE(FileExists(path_ + e)) << e;
    ARBOR_Tree* tree = OpenTree((path_ + "_ut").c_str(), 5000000, 1, 0);
    ASSERT_NE(tree, nullptr);
    std::map<std::size_t, int> checked;
    for (const auto& [key, list] : byKey_) {
        if (Differs(list)) continue;
        std::vector<std::uint32_t> nodes;
        for (const std::int32_t n : list)
            nodes.push_back(static_cast<std::uint32_t>(nodes_[static_cast<std::size_t>(n)].node.offset));
        std::vector<std::uint32_t> wanted;
        if (nodes.size() == 2) wanted = {nodes[0] | 0x80000000u, nodes[1]};
        if (nodes.size() > 2) {
            wanted = {static_cast<std::uint32_t>(nodes.size())};
            wanted.insert(wanted.end(), nodes.begin(), nodes.end());
        }
        std::int32_t bytes = 0;
        const std::uint8_t* data = Search(tree, key.data(), static_cast<std::int32_t>(key.size()), &bytes);
        EXPECT_EQ(Words(data, bytes), wanted)
            << "position at " << nodes.size() << " nodes, first " << nodes[0];
        ++checked[std::min<std::size_t>(nodes.size(), 4)];
    }
    CloseTree(tree);
    EXPECT_GT(checked[1], 0);
    EXPECT_GT(checked[2], 0);
    EXPECT_GT(checked[3], 0);
    EXPECT_GT(checked[4], 0) << "a position at four nodes";
}

// No stored tree gives -1 and no files; a cancel in either pass gives -1,
// and pass 2's trees are closed (their files are whole).
TEST_F(OlderBuild, UnionTreeWithoutTreeOrCancelled) {
    TRawLines bare((folder_ / "bare"), {std::string()}, {0});
    EXPECT_EQ(TUnionTreeBuilder().Build(bare, true), -1);
    for (const char* e : {"_ut.uh0", "_ut.ue0", "_tt.uh0", "_tt.ue0"})
        EXPECT_FALSE(FileExists((folder_ / "bare") + e)) << e;

    static std::string pass;
    static std::string cancelIn;
    SetMessageFunctions(
        [](const char* text, int) {
            pass = text;
            return 0;
        },
        nullptr, [](int, int) { return pass.find(cancelIn) != std::string::npos ? 1 : 0; }, [] { return 0; },
        nullptr);
    for (const std::string when : {"pass 1 of 2", "pass 2 of 2"}) {
        RemoveUnionTree();
        cancelIn = when;
        EXPECT_EQ(TUnionTreeBuilder().Build(*base_, true), -1) << when;
        const bool second = when == "pass 2 of 2";
        EXPECT_EQ(FileExists(path_ + "_ut.uh0"), second) << when;
        if (second) {
            ARBOR_Tree* tree = OpenTree((path_ + "_ut").c_str(), 5000000, 1, 0);
            EXPECT_NE(tree, nullptr) << "a closed, readable tree";
            if (tree) CloseTree(tree);
        }
    }
    SetMessageFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The position search: with the union tree, without it, and with an empty
// one (the fast flag set, every position absent), against the walk.
TEST_F(OlderBuild, PositionSearchFindsTheNodesOfTheWalk) {
    ASSERT_EQ(TUnionTreeBuilder().Build(*base_, false), 1) << LastError();
    const std::vector<TWanted> positions = Positions();
    ASSERT_GE(positions.size(), 20u);
    {
        TUserTree tree;
        ASSERT_EQ(tree.OpenFromBase(*base_), 1);
        ASSERT_TRUE(tree.Navigator().IsIndexOpen()) << "the fast flag";
        for (const TWanted& w : positions) {
            EXPECT_EQ(tree.ToPosition(w.Record()), static_cast<std::int32_t>(Brute(w).size())) << w.name;
            EXPECT_EQ(Found(tree), Brute(w)) << w.name << " with the union tree";
        }
    }
    RemoveUnionTree();
    {
        TUserTree tree;
        ASSERT_EQ(tree.OpenFromBase(*base_), 1);
        EXPECT_FALSE(tree.Navigator().IsIndexOpen());
        for (const TWanted& w : positions) {
            tree.ToPosition(w.Record());
            EXPECT_EQ(Found(tree), Brute(w)) << w.name << " by the walk";
        }
    }
    ARBOR_Tree* empty = CreateTree((path_ + "_ut").c_str(), 1000000, 0);
    ASSERT_NE(empty, nullptr);
    CloseTree(empty);
    TUserTree tree;
    ASSERT_EQ(tree.OpenFromBase(*base_), 1);
    ASSERT_TRUE(tree.Navigator().IsIndexOpen());
    int several = 0;
    for (const TWanted& w : positions) {
        if (w.side & 0x8000) continue;
        const std::vector<TNode> all = Brute(w);
        tree.ToPosition(w.Record());
        const std::vector<TNode> first(all.begin(), all.begin() + std::min<std::size_t>(all.size(), 1));
        EXPECT_EQ(Found(tree), first) << w.name << ": the walk stops at its first find";
        several += all.size() > 1;
    }
    EXPECT_GT(several, 0);
}

// A branch step stands on the branch's own node at once, without finding
// the position again: one node, where the newer build gives all of them.
TEST_F(OlderBuild, BranchStepTakesTheBranchsNode) {
    ASSERT_EQ(TUnionTreeBuilder().Build(*base_, false), 1) << LastError();
    TUserTree tree;
    ASSERT_EQ(tree.OpenFromBase(*base_), 1);
    ASSERT_TRUE(tree.Navigator().IsIndexOpen());
    const TWanted start = At(nodes_[0], "start");
    ASSERT_EQ(tree.ToPosition(start.Record()), 1);
    const std::unique_ptr<TBranchPool> pool = tree.GetBranchPool(4, 0);
    ASSERT_GT(pool->GetItemCount(), 0);
    int several = 0;
    for (std::int32_t b = 0; b < pool->GetItemCount(); ++b) {
        const TBranchPoolItem* item = pool->Item(b);
        const auto end = std::find_if(nodes_.begin(), nodes_.end(),
                                      [&](const TBruteNode& n) { return n.node.offset == item->offset; });
        ASSERT_NE(end, nodes_.end()) << b;
        const TWanted target = At(*end, "branch " + std::to_string(b));
        ASSERT_EQ(tree.ToPosition(start.Record()), 1);
        EXPECT_EQ(tree.ExecuteBranch(*pool, b, target.Record(), -1), 1) << target.name;
        ASSERT_EQ(Found(tree).size(), 1u) << target.name;
        EXPECT_EQ(Found(tree)[0].offset, item->offset) << target.name;
        several += Brute(target).size() > 1;
    }
    EXPECT_GT(several, 0) << "some branch ends at a position with several nodes";
}

// The trace: one block per search, beginning with a line break.
TEST_F(OlderBuild, SearchTraceAsOneTable) {
    ASSERT_EQ(TUnionTreeBuilder().Build(*base_, false), 1) << LastError();
    std::vector<TWanted> wanted;
    std::vector<std::string> names;
    for (const std::size_t k : {2u, 3u}) {
        for (const auto& [key, list] : byKey_)
            if (list.size() == k && !Differs(list)) {
                wanted.push_back(At(nodes_[static_cast<std::size_t>(list[0])], "nodes " + std::to_string(k)));
                break;
            }
    }
    TWanted absent = At(nodes_[0], "absent");
    absent.board[0x14] = 0;
    absent.board[0x44] = 1;
    wanted.push_back(absent);
    ASSERT_EQ(wanted.size(), 3u);
    const std::string trace = SearchTraceFile();
    for (const TWanted& w : wanted) {
        std::remove(trace.c_str());
        const std::vector<TNode> nodes = Brute(w);
        const TKey key = KeyOf(w.board.data(), w.side, w.castling, w.ep);
        std::string hex;
        for (const std::uint8_t b : key) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%.2X ", b);
            hex += pair;
        }
        hex.pop_back();
        ASSERT_EQ(hex.size(), 3 * key.size() - 1);
        std::string result = "\r\ntData == NULL";
        if (nodes.size() == 2)
            result =
                "\r\nResData[0]: " + std::to_string(static_cast<std::int32_t>(nodes[0].offset | 0x80000000u));
        if (nodes.size() == 3) result = "\r\nResData[0]: 3";
        const std::string block =
            "\r\nDTControl::SearchPos trace:\r\nlenIn: " + std::to_string(key.size()) +
            ", Packed position:" + hex + "\r\nBlack: " + std::to_string(w.side & 1) +
            ",  EnPassant: " + std::to_string(w.ep) + result +
            "\r\nSearchPos returns: " + std::to_string(nodes.size() == 1 ? 0 : nodes.size());
        {
            TUserTree tree;
            ASSERT_EQ(tree.OpenFromBase(*base_), 1);
            tree.ToPosition(w.Record());
            EXPECT_EQ(FileText(trace), block) << w.name;
            tree.ToPosition(w.Record());
        }
        EXPECT_EQ(FileText(trace), block + block) << w.name << ": each search appends its block";
    }
}

// The message table has no texts of the features the older build lacks;
// the binding errors keep theirs.
TEST_F(OlderBuild, MessageTable) {
    EXPECT_EQ(MessageRows().size(), 188u);
    EXPECT_EQ(MessageText(1080), "Unable to load file: arbor.dll");
    EXPECT_EQ(MessageText(1081), "Invalid module file: arbor.dll");
    EXPECT_EQ(MessageText(1020), "Velmarquistovan tree data file corrupted. Please rebuild tree");
    for (const std::uint32_t absent :
         {2010u, 2012u, 2017u, 2020u, 2031u, 2100u, 2101u, 1075u, 1076u, 1077u, 1090u, 1093u, 1095u, 2000u})
        EXPECT_EQ(MessageText(absent), "") << absent;
}

// A file that records the reads made of it.
class TRecordingFile final : public TArrayFile {
public:
    explicit TRecordingFile(std::unique_ptr<TArrayFile> inner) : inner_(std::move(inner)) {
        recordSize_ = 1;
        count_ = inner_->Count();
    }
    void SetRecordSize(std::uint16_t) override {}
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override {
        reads.emplace_back(record, n);
        inner_->ReadAt(record, buffer, n);
    }
    void WriteAt(std::int32_t, const void*, std::uint32_t) override {}
    void Flush() override {}
    std::int32_t PreferredBlock() override { return 0; }
    std::int64_t Capacity() override { return count_; }
    void Resize(std::int32_t) override {}
    std::vector<std::pair<std::int32_t, std::uint32_t>> reads;

private:
    std::unique_ptr<TArrayFile> inner_;
};

// The older build's own readers, replayers and keys.
TEST_F(OlderBuild, DifferencesAsOneTable) {
    // A tree larger than 32,768 bytes is read in windows of 32,768.
    {
        const std::string big = (folder_ / "big");
        vqtesting::TTreeWriter().Write(big, FixtureKeys(MakeFixtureGames(700, 7)));
        std::unique_ptr<TArrayFile> disk = TDiskFile::OpenNamed(-1, big + ".td0", kAccessRead, kShareRead);
        disk->SetRecordSize(1);
        TRecordingFile file(std::move(disk));
        ASSERT_GT(file.Count(), 32768);
        TTreeStream s;
        ASSERT_TRUE(s.Open(file, 1 << 20));
        s.Rewind();
        std::uint8_t m[3];
        while (!(s.NextMove(m) & TTreeStream::kEnd)) {}
        std::uint32_t longest = 0;
        for (const auto& r : file.reads) longest = std::max(longest, r.second);
        EXPECT_EQ(longest, 32768u);
        EXPECT_NE(std::find(file.reads.begin(), file.reads.end(),
                            std::make_pair(std::int32_t{0}, std::uint32_t{32768})),
                  file.reads.end())
            << "the first window";
    }
    TTreeGamer g;
    TPositionPacker packer;
    ASSERT_TRUE(packer.Bind(g));
    auto replay = [&](const std::string& moves) {
        g.SetStartPosition();
        g.SetMode(TTreeGamer::kModeKey);
        const std::vector<std::uint8_t> body = NativeMainLine(UciGame(moves));
        for (std::size_t at = 0; at < body.size() && body[at] != kCodeEnd;)
            at += static_cast<std::size_t>(g.ExecuteMove(body.data() + at, body.size() - at));
    };
    auto olderKey = [&] {
        const std::int32_t n = packer.Pack(g.GetPackedBoard());
        return TKey(packer.GetKey(), packer.GetKey() + n);
    };
    // A promotion: the key still counts the pawn.
    replay("e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 e7e6");
    const std::uint32_t pawnsBefore = g.GetPackedBoard().Data().pawnCounts[0];
    replay("e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 e7e6 b7c8q");
    EXPECT_EQ(g.GetPackedBoard().Data().pawnCounts[0], pawnsBefore) << "the promoted pawn stays counted";
    EXPECT_NE(olderKey(), KeyOf(g.GetBoard(), g.SideToMove(), g.GetCastling(), g.GetEnPassant()))
        << "the newer key has no pawn there";
    // The h1 rook taken: the older castling byte keeps White's king side.
    replay("g2g4 e7e6 g4g5 d8g5 h2h3 g5g2 a2a3 g2h1");
    EXPECT_EQ(g.GetCastling(), 15) << "the newer build gives 14";
    // A double step beside an enemy pawn: the replayer has the e.p. square,
    // the key none.
    replay("e2e4 a7a6 e4e5 d7d5");
    EXPECT_EQ(g.GetEnPassant(), 0x53);
    EXPECT_EQ(g.GetPackedBoard().Data().enPassant, 0) << "no e.p. through moves";
    // Entry 30 holds the e.p. byte ORed with 4: the four bits before the
    // side bit, the last set bit of a key with Black to move.
    replay("e2e4");
    TPackedBoardData& d = g.GetPackedBoard().Data();
    d.enPassant = 3;
    d.changeMask |= TPackedBoardKey::kMaskEnPassant;
    const TKey key = olderKey();
    int last = static_cast<int>(key.size()) * 8 - 1;
    while (last > 0 && !(key[static_cast<std::size_t>(last / 8)] >> (last % 8) & 1)) --last;
    int entry30 = 0;
    for (int b = 0; b < 4; ++b)
        entry30 |= (key[static_cast<std::size_t>((last - 4 + b) / 8)] >> ((last - 4 + b) % 8) & 1) << b;
    EXPECT_EQ(entry30, 3 | 4) << "the newer build writes 3 | 1";
}

// An import leaves out a game whose text was not read whole, as the newer
// build does, and says so once with the refusal the older build has (812),
// naming the games by number and line.
class OlderBuildImport : public NativeExportTest {};

TEST_F(OlderBuildImport, GamesNotReadWholeAreLeftOutAndTold) {
    ASSERT_TRUE(vqtesting::WriteText(folder_ / "cut.pgn",
                                     "[Event \"whole\"]\n\n1. e4 e5 *\n\n"
                                     "[Event \"cut\"]\n\n1. e4 e5 2. Ke3 Nc6 *\n\n"
                                     "[Event \"after\"]\n\n1. d4 -- 2. c4 *\n"));
    TDbBase* pgn = Base_BaseOpen((folder_ / "cut").c_str(), 2);
    ASSERT_NE(pgn, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseLength(pgn), 3);
    TPatternBuilder games;
    games.Add(1, "~16").Add(4, "~22");
    TDbBase* native = Base_BaseCreate((folder_ / "cut_native").c_str(), games.Get(), 0);
    ASSERT_NE(native, nullptr) << LastError();
    TDbSubsetHandle* subset = Subset_CreateTmp(3);
    Subset_IncludeRange(subset, 0, -1);
    HostRecorder::dialogs.clear();
    EXPECT_EQ(Base_AppendAnother(pgn, native, subset, 0, 0, nullptr), 2) << LastError();
    Subset_Destroy(subset);
    EXPECT_EQ(HostRecorder::dialogs.size(), 1u);
    EXPECT_EQ(LastDialog(),
              "1 4 Error # 812\nRECORD: Illegal chess element type\n1 game not appended, their text not "
              "read whole: game 2 (line 5)");
    EXPECT_EQ(Base_GetBaseLength(native), 2);
    Base_BaseDestroy(native);
    Base_BaseDestroy(pgn);
}

}  // namespace
}  // namespace vqdb::test
