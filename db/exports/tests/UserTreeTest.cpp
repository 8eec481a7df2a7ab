// User trees over the fixture's base tree: found nodes against a
// brute-force walk with a user index, a full index and none; the filter's
// edge cases as one table; ways in replayed by the chess model; the novelty
// walker against a brute-force oracle; the stand-alone open and the
// exports' handles and bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/TGenerator.h"
#include "db/core/FileUtils.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TCodePosition.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeNodeWalk.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TTreeBuilder.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "db/records/trees/TUserTree.h"
#include "testing/GmMoveElement.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"
#include "testing/TreeFileWriter.h"
#include "testing/UciMoves.h"
#include "vq20gm.h"

namespace vqdb::test {
namespace {

// Gives the tests a small set of games, the tree files written from them and a brute-force picture
// of that tree to check TUserTree against. SetUp walks the tree file once into nodes_, and the
// lookups by position key and by parent hold indices into that vector, so they stay valid only
// while nodes_ is unchanged. The tests choose the index files on disk with BuildIndex or
// RemoveIndexes and then call Open, in that order, because the open picks up whichever index it
// finds. Expected values come from nodes_ or from Oracle, and the results of the tree are compared
// with them.
class UserTree : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        games_ = SmallFixtureGames();
        // Lines that meet again by other move orders, one position at three
        // nodes of one depth.
        for (const char* moves :
             {"g1f3 g8f6 b1c3 b8c6 e2e4", "b1c3 b8c6 g1f3 g8f6 d2d4", "g1f3 b8c6 b1c3 g8f6 e2e3"})
            games_.push_back(UciGame(moves));
        path_ = folder_ / "fixture";
        base_ = WriteFixtureTree(path_, games_);
        const std::string list = FileText(path_ + ".ti0");
        // Each entry of the game list is four little-endian bytes, and the low 24 bits are kept as
        // the record number: 05 00 00 80 gives record 5. The bound i + 4 keeps the load inside the
        // text when fewer than four bytes are left.
        for (std::size_t i = 0; i + 4 <= list.size(); i += 4)
            gameList_.push_back(static_cast<std::int32_t>(
                vqbytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(list.data() + i)) & 0xFFFFFF));
        // The walk needs the length of the game list, so the list must be read before it.
        nodes_ = BruteWalk(path_ + ".td0", static_cast<std::int32_t>(gameList_.size()));
        byKey_ = NodesByKey(nodes_);
        // The root has a negative parent and is left out here, so it appears in no list of
        // children.
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].parent >= 0) children_[nodes_[i].parent].push_back(static_cast<std::int32_t>(i));
    }
    void RemoveIndexes() {
        // The result of remove is ignored on purpose, since the files of one or both kinds may not
        // exist.
        for (const char* e : {".ue0", ".uh0", ".fe0", ".fh0"}) std::remove((path_ + e).c_str());
    }
    void BuildIndex(bool full) {
        // The old files go first, so that a tree opened afterwards can only find the kind of index
        // built here and not one left by an earlier step.
        RemoveIndexes();
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test goes on.
        ASSERT_EQ(TTreeBuilder().Build(*base_, true, 27, 5000000, full), 1) << LastError();
    }
    std::unique_ptr<TUserTree> Open() {
        auto tree = std::make_unique<TUserTree>();
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a
        // failed open the caller still gets the tree object.
        EXPECT_EQ(tree->OpenFromBase(*base_), 1);
        return tree;
    }
    std::vector<TNode> Brute(const TWanted& w) const { return BruteFind(nodes_, w); }
    static std::vector<TNode> Found(const TTreeNavigator& n) { return FoundNodes(n); }
    static TWanted At(const TBruteNode& b, std::string name) { return WantedAt(b, std::move(name)); }
    // The 40 positions of the finding test.
    std::vector<TWanted> Positions() const { return FinderPositions(nodes_, byKey_); }
    // The oracle: plies, and the records of the last common nodes less r.
    std::int32_t Oracle(const std::vector<std::uint8_t>& body, std::int32_t r, std::set<int>& subset) const {
        // The index of the game's own entry in the game list, not its record number. It stays -1
        // when r is negative or the list does not hold r, as with a game that is not in the tree.
        std::int32_t own = -1;
        for (std::size_t i = 0; r >= 0 && i < gameList_.size(); ++i)
            if (gameList_[i] == r) {
                own = static_cast<std::int32_t>(i);
                break;
            }
        TTreeGamer g;
        g.SetMode(0);
        g.SetStartPosition();
        std::int32_t plies = 0;
        // Leaving this loop at the end code or the end of the bytes means that every move was
        // found in the tree, which gives -1 below with the subset untouched.
        for (std::size_t at = 0; at < body.size() && body[at] != kCodeEnd;) {
            // A position code sets up the board and is no move, so the plies of a set-up game are
            // counted from the position after it.
            if (body[at] == kCodePosition) {
                at += static_cast<std::size_t>(g.ExecuteMove(body.data() + at, body.size() - at));
                continue;
            }
            // The key is taken before the move is made, and it includes the side to move, castling
            // and en passant. Nodes reached by another move order therefore count as the same
            // position.
            const TKey key = KeyOf(g.GetBoard(), g.SideToMove(), g.GetCastling(), g.GetEnPassant());
            TCodePosition position;
            // The move bytes are decoded against the pieces as they stand now, so this has to come
            // before ExecuteMove changes them.
            position.Attach(&g.GetPieceList(), g.SideToMove());
            TTwoByteMove two;
            position.DecodeMove(body.data() + at, body.size() - at, two);
            TBoardMoveDecoder decoder;
            decoder.SetPosition(g.GetBoard(), g.SideToMove());
            std::array<std::uint8_t, 4> item{};
            decoder.DecodeMove(two, item.data());
            const auto holding = byKey_.find(key);
            bool goesOn = false;
            if (holding != byKey_.end())
                for (const std::int32_t n : holding->second) {
                    const auto kids = children_.find(n);
                    if (kids == children_.end()) continue;
                    for (const std::int32_t c : kids->second) {
                        const TBruteNode& child = nodes_[static_cast<std::size_t>(c)];
                        // Byte 0 is left out of the comparison; the piece, the from square and the
                        // to square in bytes 1 to 3 identify the move.
                        if (!std::equal(child.move.begin() + 1, child.move.end(), item.begin() + 1)) continue;
                        // A child that holds nothing but the game's own entry is no evidence that
                        // others played the move. With own = 17, a child with one game at list
                        // start 17 is ignored, while a child with two games there lets the line go
                        // on.
                        if (!(child.node.gameCount == 1 && child.node.listStart == own)) goesOn = true;
                    }
                }
            // No other game plays this move from any node of the position, so the move is the
            // novelty and the position before it is the last common one. If the position itself is
            // not in the tree, as can happen after a set-up, the subset gets no games.
            if (!goesOn) {
                if (holding != byKey_.end())
                    for (const std::int32_t n : holding->second) {
                        const TNode& node = nodes_[static_cast<std::size_t>(n)].node;
                        for (std::int32_t k = 0; k < node.gameCount; ++k)
                            subset.insert(gameList_[static_cast<std::size_t>(node.listStart + k)]);
                    }
                // The game's own record is in those nodes too when it is part of the tree. Erasing
                // an absent number, -1 included, does nothing.
                subset.erase(r);
                // The count is of the moves before the new one: if the third ply is new, the
                // result is 2.
                return plies;
            }
            // ExecuteMove returns the number of bytes it used, which is what moves the reading
            // position on to the next code.
            at += static_cast<std::size_t>(g.ExecuteMove(body.data() + at, body.size() - at));
            ++plies;
        }
        return -1;
    }
    // The node at the depth on the line to the node.
    std::int32_t Ancestor(std::int32_t n, std::int32_t depth) const {
        // The depth must be 0 or more, since the root's parent is negative and cannot be used as
        // an index. A node already at or above the depth is returned as it is.
        while (nodes_[static_cast<std::size_t>(n)].depth > depth)
            n = nodes_[static_cast<std::size_t>(n)].parent;
        return n;
    }
    std::set<int> Records(const TDbSubset& s) const {
        std::set<int> out;
        // Asks for every record number of the fixture, so the subset must have been created with
        // at least games_.size() records.
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(games_.size()); ++r)
            if (const_cast<TDbSubset&>(s).Item(r)) out.insert(r);
        return out;
    }

    // The index in this vector is the record number used in the tree's game list and in the
    // subsets.
    std::vector<TFixtureGame> games_;
    std::string path_;
    std::unique_ptr<TRawLines> base_;
    // Node 0 is the root, and every other node names its parent by index.
    std::vector<TBruteNode> nodes_;
    // From a position key to the indices of all nodes with that position; transpositions give
    // lists longer than one.
    std::map<TKey, std::vector<std::int32_t>> byKey_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
    // Maps list entries to record numbers. The games of a node are the gameCount entries from its
    // listStart on.
    std::vector<std::int32_t> gameList_;
};

TEST_F(UserTree, FindsTheNodesOfAPositionWithEitherIndexOrNone) {
    const std::vector<TWanted> positions = Positions();
    ASSERT_EQ(positions.size(), 40u);
    // The pass without an index has to come first, since it relies on SetUp having built none; the
    // later passes each replace the index files.
    for (const char* setup : {"none", "user", "full"}) {
        if (std::string(setup) == "user") BuildIndex(false);
        if (std::string(setup) == "full") BuildIndex(true);
        auto tree = Open();
        EXPECT_EQ(tree->Navigator().IsIndexOpen(), std::string(setup) != "none") << setup;
        for (const TWanted& w : positions) {
            // Read before the search, so that the comparison below sees only the steps of this one
            // search.
            const std::int64_t steps = tree->Navigator().WalkSteps();
            const std::vector<TNode> want = Brute(w);
            EXPECT_EQ(tree->ToPosition(w.Record()), static_cast<std::int32_t>(want.size()))
                << setup << " " << w.name;
            // Comparing whole vectors checks the order of the found nodes as well as their number.
            EXPECT_EQ(Found(tree->Navigator()), want) << setup << " " << w.name;
            EXPECT_EQ(tree->GetWayCount(), static_cast<std::int32_t>(want.size())) << setup << " " << w.name;
            EXPECT_EQ(tree->Navigator().Path().Count(), static_cast<std::int32_t>(want.size()))
                << setup << " " << w.name;
            if (std::string(setup) == "full") {
                EXPECT_EQ(tree->Navigator().WalkSteps(), steps) << "a full index never walks: " << w.name;
            }
            // The index holds a position met at two nodes or more (any with
            // a full index).
            bool indexed = false;
            for (int side = 0; side < 2; ++side) {
                // With bit 0x8000 set either side may be to move, and both are tried. Otherwise
                // only the side in bit 0 counts: for side 1 the pass with side 0 is skipped.
                if ((w.side & 0x8000) == 0 && side != (w.side & 1)) continue;
                TWanted one = w;
                one.side = static_cast<std::uint16_t>(side);
                const std::size_t n = Brute(one).size();
                // The sides are counted apart. A position wanted for either side with one node for
                // each has two found nodes, yet neither side reaches two, so the user index does
                // not hold it.
                indexed |= std::string(setup) == "full" ? n > 0 : std::string(setup) == "user" && n > 1;
            }
            EXPECT_EQ(tree->IsFastAvail(w.Record()), indexed) << setup << " " << w.name;
        }
    }
}

TEST_F(UserTree, FilterEdgeCases) {
    BuildIndex(false);
    // A position held by three or more nodes.
    std::vector<std::int32_t> three;
    // Takes a position with exactly three nodes, because the cases below name the found nodes 0, 1
    // and 2. The three lines added in SetUp, for instance, meet after four plies.
    for (const auto& [key, list] : byKey_)
        if (list.size() == 3 && nodes_[static_cast<std::size_t>(list[0])].depth ==
                                    nodes_[static_cast<std::size_t>(list[2])].depth) {
            three = list;
            break;
        }
    ASSERT_FALSE(three.empty());
    const TWanted w = At(nodes_[static_cast<std::size_t>(three[0])], "three");
    const std::vector<TNode> want = Brute(w);
    auto tree = Open();
    auto subset = TDbSubset::CreateTmp(static_cast<std::int32_t>(games_.size()));
    // Emptied explicitly, so that the filter holds just the records included below.
    subset->ExcludeRange(0, subset->MaxLength());
    std::set<int> filtered;
    // The first game of nodes 0 and 2 passes the filter, which should leave node 1 hidden.
    for (const int k : {0, 2}) {
        const int record = gameList_[static_cast<std::size_t>(want[static_cast<std::size_t>(k)].listStart)];
        subset->IncludeRange(record, 1);
        filtered.insert(record);
    }
    // A precondition of the second case: if node 1 shared a record with the filter it would be
    // visible too, and the expected way count of 2 would be wrong.
    for (std::int32_t k = 0; k < want[1].gameCount; ++k)
        ASSERT_FALSE(filtered.count(gameList_[static_cast<std::size_t>(want[1].listStart + k)]));
    // The cases run in order on one tree, so the last one checks that the filter of the second
    // leaves nothing behind.
    struct Case {
        const char* name;
        bool filter;
        std::int32_t ways;
        // An entry of -1 stands for a way number past the last visible one. With nodes 0 and 2
        // visible, way 0 is node 0, way 1 is node 2 and way 2 gives -1.
        std::vector<std::int32_t> visible;  // the found node of each way
    } cases[] = {
        {"no filter: ways = found nodes", false, static_cast<std::int32_t>(want.size()), {0, 1, 2}},
        {"nodes 0 and 2 visible", true, 2, {0, 2, -1}},
        {"filter removed", false, static_cast<std::int32_t>(want.size()), {0, 1, 2}},
    };
    for (const Case& c : cases) {
        tree->SetSubset(c.filter ? subset.get() : nullptr);
        EXPECT_EQ(tree->ToPosition(w.Record()), c.ways) << c.name << ": ways, not games";
        EXPECT_EQ(tree->GetWayCount(), c.ways) << c.name;
        for (std::size_t n = 0; n < c.visible.size(); ++n)
            EXPECT_EQ(tree->VisibleWayIndex(static_cast<std::int32_t>(n)), c.visible[n])
                << c.name << " way " << n;
        // The subset: exactly the games of the found nodes (with the filter).
        auto got = TDbSubset::CreateTmp(static_cast<std::int32_t>(games_.size()));
        // The subset starts full, so records that GetSubset fails to clear show up as a
        // difference.
        got->IncludeRange(0, got->MaxLength());
        tree->GetSubset(*got);
        std::set<int> games;
        for (const TNode& n : want)
            for (std::int32_t k = 0; k < n.gameCount; ++k)
                if (!c.filter || filtered.count(gameList_[static_cast<std::size_t>(n.listStart + k)]))
                    games.insert(gameList_[static_cast<std::size_t>(n.listStart + k)]);
        EXPECT_EQ(Records(*got), games) << c.name;
    }
    // SetSubset with none after a filter: all ways at once.
    tree->SetSubset(subset.get());
    EXPECT_EQ(tree->GetWayCount(), 2);
    tree->SetSubset(nullptr);
    EXPECT_EQ(tree->GetWayCount(), static_cast<std::int32_t>(want.size()));

    // Way numbers without a visible way: no game, nothing moved.
    tree->SetSubset(subset.get());
    tree->ToPosition(w.Record());
    // The visible ways are 0 and 1, so 2 is the first number past the end, although a third node
    // was found.
    for (const std::int32_t n : {-1, 2, 100}) {
        EXPECT_EQ(tree->GetWayIn(n), nullptr) << n;
        EXPECT_EQ(tree->ExecuteWayIn(n, 2, w.Record()), 0) << n;
        EXPECT_EQ(tree->GetWayCount(), 2) << n;
        // The filter hides ways but takes no nodes out of the found list, so all three are still
        // expected here.
        EXPECT_EQ(Found(tree->Navigator()), want) << n;
    }

    // The same without an index.
    tree.reset();
    RemoveIndexes();
    auto plain = Open();
    plain->SetSubset(subset.get());
    plain->ToPosition(w.Record());
    EXPECT_EQ(plain->ExecuteWayIn(2, 0, At(nodes_[0], "start").Record()), 0);
    EXPECT_EQ(Found(plain->Navigator()), want);
    EXPECT_EQ(plain->GetNovelty(0, nullptr, nullptr), -2) << "no index";

    // The novelty's subset never holds the game's own record.
    plain.reset();
    BuildIndex(false);
    tree = Open();
    tree->SetSubset(nullptr);
    for (const int r : {0, 3, 7, 12}) {
        if (!games_[static_cast<std::size_t>(r)].fen.empty()) continue;
        VQGM_Game* game = FixtureGame(games_[static_cast<std::size_t>(r)]);
        auto s = TDbSubset::CreateTmp(static_cast<std::int32_t>(games_.size()));
        // Starting from a full subset makes the check meaningful: the record can only be absent if
        // GetNovelty took it out.
        s->IncludeRange(0, s->MaxLength());
        tree->GetNovelty(r, game, s.get());
        EXPECT_EQ(s->Item(r), 0) << r;
        GameDestroy(game);
    }
}

TEST_F(UserTree, AnIndexUnderTheAlternativeSourceOnly) {
    BuildIndex(false);
    // The base's own files are elsewhere, with no index: the tree files
    // and the index come from the tree path.
    std::vector<std::optional<std::string>> lines;
    std::vector<int> results;
    // One entry for each game, without a line of moves, so that the moved base has as many records
    // as the tree refers to.
    for (const auto& g : games_) {
        lines.emplace_back(std::nullopt);
        results.push_back(g.result);
    }
    TRawLines moved(folder_ / "own", lines, results);
    moved.SetTreePath(path_);
    TUserTree tree;
    ASSERT_EQ(tree.OpenFromBase(moved), 1);
    EXPECT_EQ(tree.TreeName(), path_);
    EXPECT_EQ(tree.TreeDigit(), 0);
    EXPECT_TRUE(tree.Navigator().IsIndexOpen());
    // Both have an index: the own one.
    for (const char* e : {".ue0", ".uh0"}) {
        // Each file holds a single letter, and the open is still expected to succeed under the own
        // name. The temporary stream closes at the end of the statement, so the file is complete
        // before the next open.
        std::ofstream(folder_ / (std::string("own") + e)) << "x";
    }
    TUserTree second;
    ASSERT_EQ(second.OpenFromBase(moved), 1);
    EXPECT_EQ(second.TreeName(), folder_ / "own");
}

TEST_F(UserTree, WaysInGamesAndWalks) {
    BuildIndex(false);
    auto tree = Open();
    // Deep nodes: a way in at depth 9 and its ancestors.
    std::int32_t deep = -1;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].depth == 9) {
            deep = static_cast<std::int32_t>(i);
            break;
        }
    ASSERT_GE(deep, 0);
    const TBruteNode& d = nodes_[static_cast<std::size_t>(deep)];
    const TWanted w = At(d, "depth 9");
    const std::vector<TNode> want = Brute(w);
    ASSERT_EQ(tree->ToPosition(w.Record()), static_cast<std::int32_t>(want.size()));
    // Each way in replays on the chess model to the position.
    for (std::int32_t n = 0; n < tree->GetWayCount(); ++n) {
        VQGM_Game* game = tree->GetWayIn(n);
        ASSERT_NE(game, nullptr);
        vqchess::TGenerator g = vqtesting::InitialModel();
        // The elements are read from the start, and anything that is not a move is passed over
        // without counting as a ply.
        GameRewind(game);
        int plies = 0;
        for (VQGM_Element e{}; GameNextElement(game, &e);)
            if (e.kind == VQGM_MOVE) {
                g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
                ++plies;
            }
        // The game from GetWayIn belongs to the caller and has to be destroyed here.
        GameDestroy(game);
        const vqtesting::TModelBoard board = vqtesting::BoardOf(g);
        EXPECT_TRUE(std::equal(board.begin(), board.end(), w.board.begin())) << "way " << n;
        // The replay begins at the initial position, so an odd number of plies must leave side 1
        // to move. At depth 9 that is 9 % 2 = 1.
        EXPECT_EQ(plies % 2, w.side & 1) << "way " << n;
    }
    // WalkBranch from the way-in node at depth 5 towards the deep node
    // stops two moves past it.
    const std::int32_t five = Ancestor(deep, 5), seven = Ancestor(deep, 7);
    // A copy, because WalkBranch changes the node it is given: from depth 5, two moves lead to
    // depth 7.
    TNode f = nodes_[static_cast<std::size_t>(five)].node;
    tree->Navigator().WalkBranch(f, d.node.offset, 2);
    EXPECT_EQ(f, nodes_[static_cast<std::size_t>(seven)].node);
    // ExecuteWayIn(n, plies) stands on the position after plies moves of
    // the way: its nodes include the way's node at that depth.
    ASSERT_EQ(tree->ToPosition(w.Record()), static_cast<std::int32_t>(want.size()));
    std::int32_t way = -1;
    // No filter is set, so way numbers and indices of found nodes are the same here.
    for (std::int32_t n = 0; n < tree->GetWayCount(); ++n)
        if (tree->Navigator().Found(n) == d.node) way = n;
    ASSERT_GE(way, 0);
    for (const std::int32_t plies : {0, 3, 6}) {
        // ExecuteWayIn moves the tree to another position, and way numbers belong to the nodes
        // found last. The deep position must be found again before the same way number is used.
        ASSERT_EQ(tree->ToPosition(w.Record()), static_cast<std::int32_t>(want.size()));
        const TBruteNode& at = nodes_[static_cast<std::size_t>(Ancestor(deep, plies))];
        const TWanted p = At(at, "after");
        const std::int32_t n = tree->ExecuteWayIn(way, plies, p.Record());
        const std::vector<TNode> found = Found(tree->Navigator());
        EXPECT_EQ(n, static_cast<std::int32_t>(found.size())) << plies;
        EXPECT_NE(std::find(found.begin(), found.end(), at.node), found.end()) << plies;
        EXPECT_EQ(std::memcmp(tree->Navigator().PositionBoard(), at.board.data(), 128), 0) << plies;
    }
    // A game along the line: the one node where it ends; a second move not
    // in the tree: none.
    {
        std::vector<std::int32_t> line;
        // Stops before node 0, which has no move. Climbing gives the nine moves last to first,
        // hence the reversal after it.
        for (std::int32_t n = deep; n > 0; n = nodes_[static_cast<std::size_t>(n)].parent) line.push_back(n);
        std::reverse(line.begin(), line.end());
        VQGM_Game* game = GameCreate();
        for (const std::int32_t n : line) {
            const auto& m = nodes_[static_cast<std::size_t>(n)].move;
            VQGM_Element e{};
            e.kind = VQGM_MOVE;
            e.piece = m[1];
            e.from = m[2];
            e.to = m[3];
            GameAppendElement(game, &e);
        }
        GameFinish(game);
        // The pass with the index comes first, while the files are still there. Each pass opens a
        // new tree, which then sees the files as they are at that moment.
        for (const bool index : {true, false}) {
            if (!index) RemoveIndexes();
            auto t = Open();
            // With an index the final position is looked up, and its nodes by other move orders
            // are found too; without one only the node at the end of this line is.
            EXPECT_EQ(t->ToPositionUseGamer(game), index ? static_cast<std::int32_t>(want.size()) : 1);
            const std::vector<TNode> found = Found(t->Navigator());
            EXPECT_NE(std::find(found.begin(), found.end(), d.node), found.end()) << index;
        }
        GameDestroy(game);
        RemoveIndexes();
        auto t = Open();
        VQGM_Game* off = GameCreate();
        vqchess::TGenerator g = vqtesting::InitialModel();
        for (const char* uci : {"e2e4", "a7a6", "h2h3"}) {
            // The element is built from the position before the move, so it must come before
            // MakeMove.
            VQGM_Element e = vqtesting::GmMoveElement(uci, g.GetFEN());
            g.MakeMove(vqchess::test::UciMove(g, uci));
            GameAppendElement(off, &e);
        }
        GameFinish(off);
        bool a6InTree = false;
        // Squares are numbered with the rank in the high half and the file in the low half, from
        // 0: e2 is 0x14, e4 is 0x34, a7 is 0x60 and a6 is 0x50. If some game does begin this way,
        // the expectations below do not apply and are passed over.
        for (const TBruteNode& b : nodes_)
            if (b.depth == 2 && b.move[2] == 0x60 && b.move[3] == 0x50 &&
                nodes_[static_cast<std::size_t>(b.parent)].move[2] == 0x14 &&
                nodes_[static_cast<std::size_t>(b.parent)].move[3] == 0x34)
                a6InTree = true;
        if (!a6InTree) {
            EXPECT_EQ(t->ToPositionUseGamer(off), 0);
            EXPECT_EQ(t->Navigator().GetFoundCount(), 0);
        }
        GameDestroy(off);
    }
}

TEST_F(UserTree, NoveltyWalkerAgainstTheOracle) {
    // The fixed seed repeats the same edits in every run. The generator is not reset between the
    // two passes, so the second continues the sequence of the first.
    std::mt19937 random(66);
    for (const bool full : {false, true}) {
        BuildIndex(full);
        auto tree = Open();
        int checked = 0, edited = 0, setUp = 0;
        auto check = [&](VQGM_Game* game, std::int32_t r, const std::string& name) {
            const std::vector<std::uint8_t> body = NativeMainLine(game);
            std::set<int> wanted;
            const std::int32_t plies = Oracle(body, r, wanted);
            auto s = TDbSubset::CreateTmp(static_cast<std::int32_t>(games_.size()));
            EXPECT_EQ(tree->GetNovelty(r, game, s.get()), plies) << name << (full ? " full" : " user");
            // With -1 there is no last common position to take games from, so only the ply count
            // is compared.
            if (plies >= 0) {
                EXPECT_EQ(Records(*s), wanted) << name << (full ? " full" : " user");
            }
            ++checked;
        };
        for (std::size_t r = 0; r < games_.size(); ++r) {
            VQGM_Game* game = FixtureGame(games_[r]);
            check(game, static_cast<std::int32_t>(r), "game " + std::to_string(r));
            setUp += !games_[r].fen.empty();
            GameDestroy(game);
            // Only every second record is edited, and only if it starts from the initial position,
            // as the replay below does. Four moves are the least that leave something to keep and
            // something to cut.
            if (r % 2 != 0 || !games_[r].fen.empty() || games_[r].moves.size() < 4) continue;
            // Edited: the first plies of the game, then moves of its own.
            TFixtureGame e = games_[r];
            // Keeps at least two moves and cuts at least one: with 10 moves the remainder is 0 to
            // 7, so 2 to 9 are kept.
            e.moves.resize(2 + random() % (e.moves.size() - 2));
            vqchess::TGenerator g = vqtesting::InitialModel();
            for (const VQGM_Element& m : e.moves) g.MakeMove(g.BuildMove(m.piece, m.from, m.to));
            vqtesting::TPlayedMove m;
            // Up to six moves are added; fewer if PlayRandomMove reports that it could play none.
            for (int k = 0; k < 6 && vqtesting::PlayRandomMove(g, random, m); ++k)
                e.moves.push_back(MoveElement(static_cast<std::uint8_t>(m.piece),
                                              static_cast<std::uint8_t>(m.from),
                                              static_cast<std::uint8_t>(m.to)));
            VQGM_Game* edit = FixtureGame(e);
            // The record number stays that of the original game, so branches held by that game
            // alone must not count as known moves.
            check(edit, static_cast<std::int32_t>(r), "edited " + std::to_string(r));
            ++edited;
            GameDestroy(edit);
        }
        // Lower bounds for each pass, so that a fixture with too few games or set-ups fails
        // instead of quietly checking little.
        EXPECT_GE(checked, 300);
        EXPECT_GE(edited, 80);
        EXPECT_GE(setUp, 4);
    }
}

TEST_F(UserTree, StandAloneOpen) {
    BuildIndex(false);
    // The order matters: the damage of the last case stays on disk, so the cases that need the .td
    // file must come before it.
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::int32_t digit;
        std::int32_t result;
    } cases[] = {
        {"opens", [] {}, 0, 1},
        {"digit 10", [] {}, 10, -1},
        {"digit -1", [] {}, -1, -1},
        {"no .td", [&] { std::remove((path_ + ".td0").c_str()); }, 0, -1},
    };
    for (const Case& c : cases) {
        c.damage();
        TUserTree tree;
        EXPECT_EQ(tree.OpenStandAlone(path_, c.digit), c.result) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(tree.Base(), nullptr);
            EXPECT_TRUE(tree.Navigator().IsIndexOpen());
            EXPECT_EQ(tree.ToPosition(At(nodes_[0], "start").Record()), 1);
            EXPECT_EQ(tree.GetNovelty(0, nullptr, nullptr), -2) << "no base to read the game from";
            // GetSubset without a base: the caller's subset gives the size.
            auto small = TDbSubset::CreateTmp(10);
            // The base has more records than this subset, which is why the expected set takes only
            // list entries below 10.
            small->IncludeRange(0, 10);
            tree.GetSubset(*small);
            std::set<int> in;
            for (std::int32_t r = 0; r < 10; ++r)
                if (small->Item(r)) in.insert(r);
            std::set<int> want;
            for (const std::int32_t r : gameList_)
                if (r < 10) want.insert(r);
            EXPECT_EQ(in, want);
        }
    }
    // A wrong banner; a missing game list.
    vqtesting::TTreeWriter().Write(path_, FixtureKeys(games_));
    std::string data = FileText(path_ + ".td0");
    // Changes one bit in a copy that is saved under digit 1; the files of digit 0 stay intact for
    // the next check.
    data[70] ^= 1;
    std::ofstream(path_ + ".td1", std::ios::binary) << data;
    // The list is copied unchanged, so the expected -2 comes from the banner and cannot be
    // mistaken for the -1 of a missing file.
    std::ofstream(path_ + ".ti1", std::ios::binary) << FileText(path_ + ".ti0");
    TUserTree banner;
    EXPECT_EQ(banner.OpenStandAlone(path_, 1), -2);
    std::remove((path_ + ".ti0").c_str());
    TUserTree list;
    EXPECT_EQ(list.OpenStandAlone(path_, 0), -1);
}

TEST_F(UserTree, ExportsHandlesAndBadArguments) {
    // Set-up games are taken out after the first 30 are copied, so the PGN may hold fewer than 30.
    std::vector<TFixtureGame> games(games_.begin(), games_.begin() + 30);
    std::erase_if(games, [](const TFixtureGame& g) { return !g.fen.empty(); });
    std::ofstream(folder_ / "games.pgn", std::ios::binary) << FixturePgn(games);
    TDbBase* base = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_OpenUTree(base), nullptr) << "no tree yet";
    // The user index is built over the tree, so Base_BuildTree must come before Base_BuildUTree.
    ASSERT_EQ(Base_BuildTree(base), 1) << LastError();
    ASSERT_EQ(Base_BuildUTree(base), 1) << LastError();
    TDbUserTree* tree = Base_OpenUTree(base);
    ASSERT_NE(tree, nullptr) << LastError();
    TUTreePosition start{};
    const auto board = vqtesting::BoardOfFen(vqtesting::kStartFen);
    // The struct holds only a pointer, so the board must outlive every call that uses this
    // position.
    start.board = reinterpret_cast<const signed char*>(board.data());
    start.castling = 15;
    EXPECT_EQ(UTree_ToPosition(tree, &start), 1);
    EXPECT_EQ(UTree_nWaysIn(tree), 1);
    EXPECT_EQ(UTree_IsFastAvail(tree, &start), 0) << "one node: not in the user index";
    {
        ASSERT_EQ(Base_BuildUTreeEx(base, 3000000, 20, 1), 1) << LastError();
        // A second handle on the same base, opened after the build. The start position has one
        // node, which a full index holds and the user index does not.
        TDbUserTree* full = Base_OpenUTree(base);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(UTree_IsFastAvail(full, &start), 1);
        UTree_Close(full);
    }
    VQGM_Game* way = UTree_GetWayIn(tree, 0);
    ASSERT_NE(way, nullptr);
    GameDestroy(way);
    EXPECT_EQ(UTree_GetWayIn(tree, 1), nullptr);
    // The base's record: its novelty needs no game.
    TDbSubsetHandle* subset = Subset_CreateTmp(Base_GetBaseLength(base));
    const std::int32_t plies = UTree_GetNovelty(tree, 0, nullptr, subset);
    EXPECT_GE(plies, -1) << LastError();
    EXPECT_EQ(Subset_Item(subset, 0), 0);
    EXPECT_GT(UTree_GetSubset(tree, subset), 0);
    // Bad arguments.
    HostRecorder::errors.clear();
    EXPECT_EQ(UTree_ToPosition(tree, nullptr), 0);
    EXPECT_NE(LastError().find("Illegal pointer"), std::string::npos);
    std::array<std::int8_t, 128> bad = board;
    bad[0x44] = 7;
    TUTreePosition wrong = start;
    // Points at the array itself, so the later changes to bad also change what this position
    // shows.
    wrong.board = reinterpret_cast<const signed char*>(bad.data());
    EXPECT_EQ(UTree_ToPosition(tree, &wrong), 0);
    EXPECT_NE(LastError().find("bounds"), std::string::npos);
    EXPECT_EQ(UTree_nWaysIn(tree), 1) << "the tree stays where it was";
    bad[0x08] = 9;  // off the board: not read
    // The square 0x44 is empty in the start position, so this restores the board and leaves only
    // the value at 0x08, which is no square of the board.
    bad[0x44] = 0;
    EXPECT_EQ(UTree_ToPosition(tree, &wrong), 1) << "the squares off the board are not read";
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(UTree_OpenStandAlone((folder_ / "games").c_str(), 12), nullptr);
    TDbUserTree* alone = UTree_OpenStandAlone((folder_ / "games").c_str(), 2);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(UTree_GetNovelty(alone, 0, nullptr, nullptr), -2);
    UTree_Close(alone);
    UTree_Close(nullptr);
    // Closing the base releases its tree: a later call is Error 7.
    Subset_Destroy(subset);
    // The tree handle is not closed before this, since the base releases it; the subset is a
    // handle of its own and is destroyed separately.
    Base_BaseDestroy(base);
    EXPECT_EQ(UTree_nWaysIn(tree), 0);
    EXPECT_NE(LastError().find("Illegal pointer"), std::string::npos);
}

}  // namespace
}  // namespace vqdb::test
