// Branch pools and moves-in pools of user trees through the exports: the
// edge cases on a small base as one table; on the fixture's native base
// with its tree and user index, the pools' lines and counts against an
// oracle over the tree's nodes found by a plain walk and against the branch
// lists of the same positions, lines replayed by the chess model, the moves
// along a branch and back along a move in; handles and bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/TGenerator.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeNodeWalk.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/TMovesInPool.h"
#include "db/records/trees/TUserTree.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"

namespace vqdb::test {
namespace {

// A line as bytes: piece, source and target per move item (the end of
// games 0, 255, 255).
using TLine = std::string;
using TCounts = std::array<std::int64_t, 4>;
using TLines = std::map<TLine, TCounts>;

// The length 3 is given because the first byte is zero: built from the bare literal, the string
// would stop there and be empty, and the end marker would equal a line with no moves.
const TLine kEnd("\x00\xff\xff", 3);
// The games of the edge-case base.
constexpr int kEdgeGames = 31;

// The braces pick the string constructor that takes a list of characters, so the result is three
// bytes long even when the piece is 0. A line is these triples joined, which makes its length
// divided by 3 its number of items.
TLine MoveText(std::uint8_t piece, std::uint8_t from, std::uint8_t to) {
    return TLine{static_cast<char>(piece), static_cast<char>(from), static_cast<char>(to)};
}

// The FEN of a tree position (castling bits: White h, White a, Black h,
// Black a; the en-passant square or 0).
std::string FenOf(const TBruteNode& b) {
    // The piece code's size less one is the index here, and its sign is the colour: 3 gives
    // letters[2], 'b', turned into 'B' for White, while -2 gives 'n' for a Black knight.
    static const char* const letters = "pnbrqk";
    std::string fen;
    // FEN starts with the eighth rank, so the ranks run down from 7. The board has 16 squares to a
    // rank, of which files 0 to 7 are real; e4 is 3 * 16 + 4 = 0x34.
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int v = b.board[static_cast<std::size_t>(rank * 16 + file)];
            if (v == 0) {
                ++empty;
                continue;
            }
            // A run of empty squares is written when a piece ends it, and once more after the last
            // file for a run that reaches the edge. An empty rank thus gives a single 8.
            if (empty) fen += std::to_string(empty);
            empty = 0;
            const char c = letters[std::abs(v) - 1];
            fen += v > 0 ? static_cast<char>(c - 'a' + 'A') : c;
        }
        if (empty) fen += std::to_string(empty);
        if (rank) fen += '/';
    }
    // Bit 0 of the side is set when Black is to move; the branch lists' codes, 1 White and 2
    // Black, come from the same bit plus one.
    fen += b.side & 1 ? " b " : " w ";
    std::string rights;
    if (b.castling & 1) rights += 'K';
    if (b.castling & 2) rights += 'Q';
    if (b.castling & 4) rights += 'k';
    if (b.castling & 8) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    // Zero can stand for no en-passant square because square 0 is a1, which no pawn can pass over.
    if (b.ep)
        fen += std::string{static_cast<char>('a' + (b.ep & 7)), static_cast<char>('1' + (b.ep >> 4))};
    else
        fen += '-';
    // The two move counters are constants, as this function takes none from the node. The text
    // serves as a label in failures and to set up the chess model, where they do not affect which
    // moves are legal apart from draw claims.
    return fen + " 0 1";
}

// The record borrows the node's board and holds no copy, so the node must outlive it. Nodes taken
// from nodes_ stay valid until WalkTree fills that vector again.
TUTreePosition RecordOf(const TBruteNode& b) {
    TUTreePosition p{};
    p.board = reinterpret_cast<const signed char*>(b.board.data());
    p.side = b.side;
    p.castling = b.castling;
    p.ep = b.ep;
    return p;
}

// The exported handle is read as the address of the internal object, which lets the tests look at
// the navigator behind the exports. The handle must be that of an open tree.
TUserTree& Internal(TDbUserTree* tree) {
    return *reinterpret_cast<TUserTree*>(tree);
}

// The nodes are copied out, so a result can be kept and compared after the tree has moved on.
// Their order is the navigator's, and the comparisons with Nodes() depend on it.
std::vector<TNode> Found(TDbUserTree* tree) {
    const TTreeNavigator& n = Internal(tree).Navigator();
    std::vector<TNode> out;
    for (std::int32_t i = 0; i < n.GetFoundCount(); ++i) out.push_back(n.Found(i));
    return out;
}

// The move items of a game (a set-up element skipped), and their count
// without a trailing end.
TLine GameLine(VQGM_Game* game, int& moves) {
    // The end marker goes into the line but is not counted in moves: a line of Bb5, a6 and the end
    // is 9 bytes long with moves 2, and a line of the marker alone has moves 0.
    TLine line;
    moves = 0;
    GameRewind(game);
    for (VQGM_Element e{}; GameNextElement(game, &e);) {
        if (e.kind != VQGM_MOVE) continue;
        line += MoveText(e.piece, e.from, e.to);
        if (e.from != 255) ++moves;
    }
    return line;
}

// The pool's lines with their counts; each line once.
TLines PoolLines(TDbBranchPool* pool) {
    // Reads the counts as they stand, so they are -1 until one of the ProcessStat calls has run on
    // the pool.
    TLines out;
    const int n = BranchPool_GetNBranches(pool);
    for (int b = 0; b < n; ++b) {
        TBranchPoolDescription d{};
        BranchPool_GetBranch(pool, b, &d);
        EXPECT_NE(d.game, nullptr) << b;
        // The check above does not stop the function, since gtest's fatal asserts need a void
        // return. This skip keeps a null game from being read.
        if (!d.game) continue;
        int moves = 0;
        const TLine line = GameLine(d.game, moves);
        // The description hands over a game that the caller has to destroy, here as soon as its
        // moves are read.
        GameDestroy(d.game);
        EXPECT_EQ(d.moves, moves) << b;
        // A repeated line would silently overwrite the first one in the map, so it is reported
        // before the counts are stored.
        EXPECT_FALSE(out.count(line)) << "a line twice: " << b;
        out[line] = {d.counts[0], d.counts[1], d.counts[2], d.counts[3]};
    }
    return out;
}

// 36-byte records summed by bytes 0-3.
std::map<std::uint32_t, TCounts> SumByMove(const std::vector<std::uint8_t>& bytes) {
    // Adding up by move makes a comparison independent of the order of the records and of whether
    // one move is split over several of them. Bytes 1 to 3 of the key are piece, source and
    // target.
    std::map<std::uint32_t, TCounts> out;
    for (std::size_t at = 0; at + 36 <= bytes.size(); at += 36) {
        // A move met for the first time gets four zero counters from the map. The record's own
        // counters are four little-endian words at bytes 20, 24, 28 and 32, in the order of the
        // result classes.
        TCounts& c = out[vqbytes::LoadLE32(bytes.data() + at)];
        for (std::size_t k = 0; k < 4; ++k) c[k] += vqbytes::LoadLE32(bytes.data() + at + 20 + 4 * k);
    }
    return out;
}

// The subset may be null. If one is passed, the call can change it, cutting it to the filter that
// the pool works with, so a caller that needs its subset afterwards must fill it again.
std::vector<std::uint8_t> MovesInStat(TDbMovesInPool* pool, TDbSubsetHandle* subset) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(MovesInPool_nMoves(pool)) * 36);
    MovesInPool_GetStatArray(pool, bytes.data(), subset);
    return bytes;
}

// A base of the PGN text in the folder (native, with its tree and user
// index).
class PoolBase : public NativeExportTest {
protected:
    // The count must equal the number of games in the text, because the subset that selects what
    // is copied is made from it. The games keep their order, so the tests use a game's index in
    // their lists as its record number.
    TDbBase* MakeBase(const std::string& pgn, int games) {
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before the next line opens it as a base.
        std::ofstream(folder_ / "games.pgn", std::ios::binary | std::ios::trunc) << pgn;
        TDbBase* from = Base_BaseOpen((folder_ / "games").c_str(), 2);
        EXPECT_NE(from, nullptr) << LastError();
        TPatternBuilder pattern;
        pattern.Add(4, "~22").Add(5, "~14");
        TDbBase* base = Base_BaseCreate((folder_ / "native").c_str(), pattern.Get(), 0);
        TDbSubsetHandle* all = Subset_CreateTmp(games);
        Subset_IncludeRange(all, 0, games);
        // The result is the number of games copied. A game that the reader did not take over would
        // show here and not later as a wrong count.
        EXPECT_EQ(Base_AppendAnother(from, base, all, 0, 2, nullptr), games) << LastError();
        Subset_Destroy(all);
        Base_BaseDestroy(from);
        // The order is update, tree, user index. WalkTree then reads the tree from the files in
        // the folder, so it has to come after this function.
        Base_Update(base);
        EXPECT_EQ(Base_BuildTree(base), 1) << LastError();
        EXPECT_EQ(Base_BuildUTree(base), 1) << LastError();
        return base;
    }
    // The nodes of the base's tree and its game list.
    void WalkTree() {
        // The game list is read first because its length is handed to the walk of the nodes. A
        // second call replaces nodes_ and so ends the life of references and records taken from it
        // before.
        const TTreeImage image = ReadTree(folder_ / "native", 0);
        entries_ = image.index;
        nodes_ = BruteWalk(folder_ / "native.td0", static_cast<std::int32_t>(entries_.size()));
        children_.assign(nodes_.size(), {});
        byKey_.clear();
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            byKey_[nodes_[i].key].push_back(static_cast<std::int32_t>(i));
            // The root has parent -1 and is no one's child. The others are appended in the order
            // of the walk, so a node's children and the nodes of one key both stand in ascending
            // node number.
            if (nodes_[i].parent >= 0)
                children_[static_cast<std::size_t>(nodes_[i].parent)].push_back(static_cast<std::int32_t>(i));
        }
    }
    // Seven games: two ways in to the position after 1.e4 e5 2.Nf3 Nc6 that
    // go on alike, a game that ends there and one after 1.e4 e5; then 24
    // after 1.c4.
    TDbBase* EdgeBase() {
        // The index is the result class, the same order as in the counts: 0 unfinished, 1 drawn, 2
        // won by White, 3 won by Black.
        static const char* const results[] = {"*", "1/2-1/2", "1-0", "0-1"};
        std::vector<std::pair<std::string, int>> games = {{"e4 e5 Nf3 Nc6 Bb5 a6", 2},
                                                          {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4", 3},
                                                          {"Nf3 Nc6 e4 e5 Bb5 a6", 1},
                                                          {"Nf3 Nc6 e4 e5 Bb5 a6 Ba4 Nf6", 0},
                                                          {"e4 e5 Nf3 Nc6", 2},
                                                          {"e4 e5", 1},
                                                          {"d4 d5", 0}};
        // Games that end after 1.c4 among games that go on with each reply.
        static const char* const replies[] = {"a6", "a5", "b6", "b5", "c6", "c5", "d6",  "d5",  "e6",  "e5",
                                              "f6", "f5", "g6", "g5", "h6", "h5", "Na6", "Nc6", "Nf6", "Nh6"};
        // Records 7 to 10 end after 1.c4, one of each result class. The 20 games added next are
        // records 11 to 30 with five of each class, which brings the total to 7 + 4 + 20 = 31, the
        // value of kEdgeGames.
        for (int i = 0; i < 4; ++i) games.push_back({"c4", i});
        for (int i = 0; i < 20; ++i) games.push_back({std::string("c4 ") + replies[i] + " a3", i % 4});
        std::string pgn;
        for (const auto& [moves, result] : games)
            pgn += std::string("[Event \"x\"]\n[Result \"") + results[result] + "\"]\n\n" + moves + " " +
                   results[result] + "\n\n";
        TDbBase* base = MakeBase(pgn, static_cast<int>(games.size()));
        WalkTree();
        return base;
    }
    // The node after the moves (from the root, the first of equal moves).
    const TBruteNode& At(const std::string& moves) const {
        // The game object serves to turn the text into moves, which are then followed down from
        // the root. The returned reference points into nodes_, not at a temporary, so records made
        // from it stay usable.
        VQGM_Game* game = GameCreate();
        GameReadPgn(game, moves.data(), static_cast<std::uint32_t>(moves.size()));
        // The moves must exist in the tree. One without a matching child leaves the walk where it
        // is, and the next move is then looked up from that same node.
        std::int32_t n = 0;
        GameRewind(game);
        for (VQGM_Element e{}; GameNextElement(game, &e);)
            for (const std::int32_t c : children_[static_cast<std::size_t>(n)])
                if (Node(c).move[2] == e.from && Node(c).move[3] == e.to) {
                    // The loop goes over the children of the old node, so changing n here is only
                    // sound together with the break that leaves the loop at once.
                    n = c;
                    break;
                }
        GameDestroy(game);
        return Node(n);
    }
    const TBruteNode& Node(std::int32_t n) const { return nodes_[static_cast<std::size_t>(n)]; }
    // A game in a node's range either goes on into one child or ends at the node, so the
    // difference is the number that end. After 1.e4 e5 in the edge base that is 4 - 3 = 1.
    std::int32_t Ended(std::int32_t n) const {
        std::int32_t below = 0;
        for (const std::int32_t c : children_[static_cast<std::size_t>(n)]) below += Node(c).node.gameCount;
        return Node(n).node.gameCount - below;
    }
    // The game-list entries of the games that end at the node: those of its
    // range that no child's range holds.
    std::vector<std::int32_t> EndedEntries(std::int32_t n) const {
        // The results are positions in the game list, not record numbers. Each entry is tested
        // against the children's ranges because games that end at the node can lie between those
        // ranges and need not form one block at the start.
        std::vector<std::int32_t> out;
        const TNode& node = Node(n).node;
        for (std::int32_t k = node.listStart; k < node.listStart + node.gameCount; ++k)
            if (std::none_of(children_[static_cast<std::size_t>(n)].begin(),
                             children_[static_cast<std::size_t>(n)].end(), [&](std::int32_t c) {
                                 const TNode& child = Node(c).node;
                                 return k >= child.listStart && k < child.listStart + child.gameCount;
                             }))
                out.push_back(k);
        return out;
    }
    // The nodes come in the order of the walk, which the tests expect from the navigator as well.
    // A key that is not in the tree gives an empty list.
    std::vector<TNode> Nodes(const TKey& key) const {
        std::vector<TNode> out;
        const auto it = byKey_.find(key);
        if (it != byKey_.end())
            for (const std::int32_t n : it->second) out.push_back(Node(n).node);
        return out;
    }
    // The games of entries [start, start + count), by result class (with a
    // filter only its records).
    void Count(TCounts& c, std::int32_t start, std::int32_t count, const std::set<int>* filter) const {
        // An entry holds the record number in its low 24 bits and the result class in its top
        // byte: 0x02000005 is record 5 and adds one to c[2]. A top byte above 3 is counted as
        // class 0.
        for (std::int32_t k = start; k < start + count; ++k) {
            const std::uint32_t e = entries_[static_cast<std::size_t>(k)];
            if (filter && !filter->count(static_cast<int>(e & 0xFFFFFF))) continue;
            ++c[(e >> 24) <= 3 ? e >> 24 : 0];
        }
    }
    // The oracle of a branch pool: the lines below each way in, cut at the
    // depth, where games end, and at the parent of a child below the share.
    TLines Oracle(const std::vector<std::int32_t>& ways, int depth, double share,
                  const std::set<int>* filter) const {
        // One map serves all the ways in, so a line that occurs below two of them becomes one row
        // with both sets of counts, as the pool is expected to report it.
        TLines out;
        for (const std::int32_t w : ways) {
            // The share is taken of each way's own games, not of their total, and rounded down: 25
            // games at 0.1 give 2, so a child with 2 games stays and one with a single game is
            // cut.
            const double threshold = std::trunc(Node(w).node.gameCount * share);
            // A std::function is used because the lambda has to call itself by name. It captures
            // the threshold of the current way, so it is made anew for each way.
            std::function<void(std::int32_t, const TLine&)> walk = [&](std::int32_t n, const TLine& line) {
                const TNode& node = Node(n).node;
                // The depth is tested before anything else. At full depth the node's games are
                // counted together under the line, whether they end there or go on, and no end
                // marker is added.
                if (static_cast<int>(line.size() / 3) >= depth) {
                    Count(out[line], node.listStart, node.gameCount, filter);
                    return;
                }
                const std::vector<std::int32_t> ended = EndedEntries(n);
                // Touching the row creates it even if the filter then counts nothing, so a
                // filtered oracle keeps rows of four zeros. The pools are expected to do the same,
                // as a filter changes their counts and not their lines.
                if (!ended.empty())
                    for (const std::int32_t k : ended) Count(out[line + kEnd], k, 1, filter);
                for (const std::int32_t c : children_[static_cast<std::size_t>(n)]) {
                    const TBruteNode& child = Node(c);
                    // The comparison uses the child's full number of games even with a filter, so
                    // the same branches are cut in both cases.
                    if (share > 0 && child.node.gameCount < threshold) {
                        // The games of a cut child are credited to the line that leads to its
                        // parent. Directly below the way in that line is empty and names no
                        // branch, so those games are left out.
                        if (!line.empty())
                            Count(out[line], child.node.listStart, child.node.gameCount, filter);
                        continue;
                    }
                    walk(c, line + MoveText(child.move[1], child.move[2], child.move[3]));
                }
            };
            walk(w, TLine());
        }
        return out;
    }

    std::vector<std::uint32_t> entries_;
    std::vector<TBruteNode> nodes_;
    std::vector<std::vector<std::int32_t>> children_;
    std::map<TKey, std::vector<std::int32_t>> byKey_;
};

TEST_F(PoolBase, EdgeCases) {
    TDbBase* base = EdgeBase();
    TDbUserTree* tree = Base_OpenUTree(base);
    ASSERT_NE(tree, nullptr) << LastError();
    // These references, and the boards that the records below borrow, point into nodes_, which
    // EdgeBase has filled and nothing in this test refills.
    const TBruteNode& four = At("e4 e5 Nf3 Nc6");
    const TBruteNode& six = At("e4 e5 Nf3 Nc6 Bb5 a6");
    const TBruteNode& two = At("e4 e5");
    // Piece codes and squares by hand: the bishop, 3, goes from f1 (0x05) to b5 (0x41), and the
    // pawn, 1, from a7 (0x60) to a6 (0x50).
    const TLine bb5 = MoveText(3, 0x05, 0x41), a6 = MoveText(1, 0x60, 0x50);
    TDbSubsetHandle* subset = Subset_CreateTmp(kEdgeGames);
    const auto members = [&] {
        std::set<int> in;
        for (int r = 0; r < kEdgeGames; ++r)
            if (Subset_Item(subset, r)) in.insert(r);
        return in;
    };
    const TUTreePosition fourRecord = RecordOf(four), sixRecord = RecordOf(six), twoRecord = RecordOf(two);
    // The cases share one tree and one subset and run in order, so each starts by going to its own
    // position, and one that sets a filter on the tree has to take it off again.
    struct Case {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"two ways in, one line: one item whose counts add both",
         [&] {
             // The return value is the number of ways in, that is, of tree nodes holding the
             // position. The pools made next start from those nodes.
             ASSERT_EQ(UTree_ToPosition(tree, &fourRecord), 2);
             TDbBranchPool* pool = UTree_GetBranchPool(tree, 2, 0);
             BranchPool_ProcessStat(pool);
             const TLines lines = PoolLines(pool);
             // Records 0 to 3 play Bb5 a6 with results 2, 3, 1 and 0, which gives one in each
             // class over the two ways in. Record 4, won by White, ends at the position and forms
             // the marker's row.
             EXPECT_EQ(lines, (TLines{{bb5 + a6, {1, 1, 1, 1}}, {kEnd, {0, 0, 1, 0}}}));
             BranchPool_Delete(pool);
         }},
        {"games ending at the position: the marker alone, moves 0",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &twoRecord), 1);
             TDbBranchPool* pool = UTree_GetBranchPool(tree, 1, 0);
             BranchPool_ProcessStat(pool);
             const TLines lines = PoolLines(pool);
             // Record 5 is the drawn game that ends after 1.e4 e5. The second line is Nf3, played
             // by the other three games; PoolLines checks that the marker counts as 0 moves.
             EXPECT_EQ(lines.at(kEnd), (TCounts{0, 1, 0, 0}));
             EXPECT_EQ(lines.size(), 2u);
             BranchPool_Delete(pool);
         }},
        {"ProcessStatEx with no subset is ProcessStat",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &fourRecord), 2);
             TDbBranchPool* pool = UTree_GetBranchPool(tree, 3, 0);
             BranchPool_ProcessStat(pool);
             const TLines plain = PoolLines(pool);
             BranchPool_ProcessStatEx(pool, nullptr);
             EXPECT_EQ(PoolLines(pool), plain);
             // With a subset, then without it again.
             Subset_ExcludeRange(subset, 0, kEdgeGames);
             // Record 0 is won by White and ends after a6, so it gives the end line {0, 0, 1, 0}.
             // The line with Ba4 belongs to records 1 and 3 and has to remain, with zeros.
             Subset_Include(subset, 0);
             BranchPool_ProcessStatEx(pool, subset);
             const TLines some = PoolLines(pool);
             EXPECT_EQ(some.at(bb5 + a6 + kEnd), (TCounts{0, 0, 1, 0}));
             EXPECT_EQ(some.at(bb5 + a6 + MoveText(3, 0x41, 0x30)), (TCounts{0, 0, 0, 0}));
             // The counts must come out as at first: a new run starts from zero and neither adds
             // to the last one nor keeps its subset.
             BranchPool_ProcessStatEx(pool, nullptr);
             EXPECT_EQ(PoolLines(pool), plain);
             BranchPool_Delete(pool);
         }},
        {"a move in shared by two ways: parent -1, the move back finds the position",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &sixRecord), 2);
             TDbMovesInPool* pool = UTree_GetMovesIn(tree);
             // Both ways in arrive by a7a6 from the same position, so they share one record. Such
             // a record has no single parent node, which the offset -1 tells.
             ASSERT_EQ(MovesInPool_nMoves(pool), 1);
             EXPECT_EQ(reinterpret_cast<TMovesInPool*>(pool)->ParentOffset(0), -1);
             std::array<std::uint8_t, 20> record{};
             MovesInPool_GetArray(pool, record.data());
             // A record of this array is 20 bytes long with piece, source and target in bytes 1 to
             // 3, the same three bytes as one item of a line.
             EXPECT_EQ(TLine(reinterpret_cast<const char*>(record.data() + 1), 3), a6);
             EXPECT_EQ(MovesInStat(pool, nullptr).size(), 36u);
             EXPECT_EQ(SumByMove(MovesInStat(pool, nullptr)).begin()->second, (TCounts{1, 1, 1, 1}));
             const TBruteNode& five = Node(six.parent);
             const TUTreePosition before = RecordOf(five);
             // With no parent node stored, the move back has to look up the position it is given,
             // and it finds both nodes that hold it.
             EXPECT_EQ(UTree_ExecuteMoveIn(tree, pool, 0, &before), 2);
             EXPECT_EQ(Found(tree), Nodes(five.key));
             MovesInPool_Delete(pool);
         }},
        {"a move in of one way: its parent node",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &fourRecord), 2);
             TDbMovesInPool* pool = UTree_GetMovesIn(tree);
             // The two ways end in different moves, 2...Nc6 and 2...e5, so there are two records
             // here, and each knows its own parent.
             ASSERT_EQ(MovesInPool_nMoves(pool), 2);
             for (int n = 0; n < 2; ++n) {
                 // The move back of the previous round has left the tree at the parent, so the
                 // position is set again before its ways in are read.
                 ASSERT_EQ(UTree_ToPosition(tree, &fourRecord), 2);
                 const TNode way = Internal(tree).Navigator().Found(n);
                 std::int32_t node = 0;
                 while (Node(node).node != way) ++node;
                 const TBruteNode& parent = Node(Node(node).parent);
                 const TUTreePosition before = RecordOf(parent);
                 EXPECT_EQ(UTree_ExecuteMoveIn(tree, pool, n, &before), 1) << n;
                 EXPECT_EQ(Found(tree), std::vector<TNode>{parent.node}) << n;
             }
             MovesInPool_Delete(pool);
         }},
        {"GetStatArray's subset is cut to the tree's own filter",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &sixRecord), 2);
             Subset_IncludeRange(subset, 0, kEdgeGames);
             TDbMovesInPool* plain = UTree_GetMovesIn(tree);
             MovesInStat(plain, subset);
             EXPECT_EQ(members().size(), static_cast<std::size_t>(kEdgeGames)) << "no filter: unchanged";
             TDbSubsetHandle* filter = Subset_CreateTmp(kEdgeGames);
             Subset_Include(filter, 1);
             Subset_Include(filter, 2);
             Subset_Include(filter, 5);
             // The filter's handle is destroyed right after this call, and the counts below still
             // follow its members 1, 2 and 5.
             UTree_SetSubset(tree, filter);
             Subset_Destroy(filter);
             TDbMovesInPool* pool = UTree_GetMovesIn(tree);
             // Record 1 is won by Black and record 2 drawn, hence {0, 1, 0, 1}. Record 5 ends
             // after 1.e4 e5 and adds nothing, yet it stays in the subset, which is cut to the
             // filter and not to the games of the position.
             EXPECT_EQ(SumByMove(MovesInStat(pool, subset)).begin()->second, (TCounts{0, 1, 0, 1}));
             EXPECT_EQ(members(), (std::set<int>{1, 2, 5}));
             // Without a subset the tree's filter counts, the one set when
             // the pool was made.
             EXPECT_EQ(SumByMove(MovesInStat(pool, nullptr)).begin()->second, (TCounts{0, 1, 0, 1}));
             // Taking the filter off the tree must not reach the pool made under it. It also
             // leaves the tree unfiltered for the cases that follow.
             UTree_SetSubset(tree, nullptr);
             EXPECT_EQ(SumByMove(MovesInStat(pool, nullptr)).begin()->second, (TCounts{0, 1, 0, 1}));
             MovesInPool_Delete(pool);
             MovesInPool_Delete(plain);
         }},
        {"counts -1 before ProcessStat",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &fourRecord), 2);
             TDbBranchPool* pool = UTree_GetBranchPool(tree, 2, 0);
             for (const auto& [line, counts] : PoolLines(pool)) EXPECT_EQ(counts, (TCounts{-1, -1, -1, -1}));
             BranchPool_Delete(pool);
         }},
        {"GetBranch out of range writes nothing",
         [&] {
             ASSERT_EQ(UTree_ToPosition(tree, &fourRecord), 2);
             TDbBranchPool* pool = UTree_GetBranchPool(tree, 2, 0);
             BranchPool_ProcessStat(pool);
             // At depth 2 this pool has two items, 0 and 1, so 2 is the first index past the end.
             for (const int n : {-1, 2, 1000}) {
                 TBranchPoolDescription d{};
                 // The description is filled with a pattern and not with zeros, so that a call
                 // which merely cleared it would be noticed too.
                 std::memset(&d, 0x5A, sizeof d);
                 TBranchPoolDescription copy = d;
                 BranchPool_GetBranch(pool, n, &d);
                 EXPECT_EQ(std::memcmp(&d, &copy, sizeof d), 0) << n;
             }
             EXPECT_EQ(LastError(), "");
             BranchPool_Delete(pool);
         }},
        {"games ending between the branches of the position",
         [&] {
             // The tree files the games ending after 1.c4 among its replies
             // (by their result byte), some after a reply's whole branch.
             const std::int32_t c4 = byKey_.at(At("c4").key)[0];
             const std::vector<std::int32_t> ended = EndedEntries(c4);
             ASSERT_EQ(ended.size(), 4u);
             // If the first ended game stood at the start of the range, the four could form one
             // block before the replies, and the case would not test ended games that come after a
             // branch.
             EXPECT_NE(ended.front(), Node(c4).node.listStart + 0) << "some end after a branch";
             const TUTreePosition record = RecordOf(Node(c4));
             ASSERT_EQ(UTree_ToPosition(tree, &record), 1);
             for (const int depth : {1, 2, 3}) {
                 TDbBranchPool* pool = UTree_GetBranchPool(tree, depth, 0);
                 BranchPool_ProcessStat(pool);
                 const TLines lines = PoolLines(pool);
                 EXPECT_EQ(lines, Oracle({c4}, depth, 0, nullptr)) << depth;
                 const auto end = lines.find(kEnd);
                 // The four games that end after 1.c4 have one result each. Their row is the same
                 // at the three depths because the marker is the first item of its line, within
                 // even a depth of 1.
                 EXPECT_TRUE(end != lines.end() && end->second == (TCounts{1, 1, 1, 1})) << depth;
                 BranchPool_Delete(pool);
             }
         }},
        {"the start position: no move in",
         [&] {
             const TUTreePosition start = RecordOf(Node(0));
             ASSERT_EQ(UTree_ToPosition(tree, &start), 1);
             TDbMovesInPool* pool = UTree_GetMovesIn(tree);
             EXPECT_EQ(MovesInPool_nMoves(pool), 0);
             MovesInPool_Delete(pool);
         }},
    };
    for (const Case& c : cases) {
        // The trace puts the case's name on its failures. A fatal assert leaves only the lambda it
        // stands in, so the remaining cases still run.
        SCOPED_TRACE(c.name);
        c.check();
        EXPECT_EQ(LastError(), "");
    }
    Subset_Destroy(subset);
    UTree_Close(tree);
    Base_BaseDestroy(base);
}

// Lines that meet again by other move orders (positions at two and three
// nodes), some ending there.
std::vector<TFixtureGame> Transpositions() {
    // The first four games meet after four plies by three move orders, and the fourth ends there.
    // Further down the same happens with d4, c4, Nf6 and e6, so there are positions with several
    // ways in where some games also stop.
    std::vector<TFixtureGame> out;
    for (const char* moves :
         {"g1f3 g8f6 b1c3 b8c6 e2e4", "b1c3 b8c6 g1f3 g8f6 d2d4", "g1f3 b8c6 b1c3 g8f6 e2e3",
          "g1f3 g8f6 b1c3 b8c6", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "g1f3 b8c6 e2e4 e7e5 f1c4",
          "e2e4 e7e5 g1f3 b8c6", "d2d4 g8f6 c2c4 e7e6 b1c3", "c2c4 e7e6 d2d4 g8f6 g1f3",
          "c2c4 g8f6 d2d4 e7e6", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "c2c4 e7e6 b1c3 d7d5 d2d4 g8f6 c1g5"})
        out.push_back(UciGame(moves));
    for (std::size_t i = 0; i < out.size(); ++i) out[i].result = static_cast<int>(i % 4);
    return out;
}

// The fixture's games and the transpositions in a native base with its tree
// and user index, and 30 positions with one to three ways in, none of them
// inside another's subtree (no game reaches the position twice), the same
// nodes for the board and side alone (as the branch lists find them).
class PoolFixture : public PoolBase {
protected:
    void SetUp() override {
        // The base class has to be set up first, since the files go into its folder, and TearDown
        // calls it last for the same reason.
        PoolBase::SetUp();
        games_ = SmallFixtureGames();
        const std::vector<TFixtureGame> more = Transpositions();
        games_.insert(games_.end(), more.begin(), more.end());
        n_ = static_cast<int>(games_.size());
        base_ = MakeBase(FixturePgn(games_), n_);
        ASSERT_NE(base_, nullptr);
        WalkTree();
        // Counts the nodes by squares and side, leaving out castling rights and the en-passant
        // square. The branch lists are given just these two, so a position is usable only if this
        // number equals that of its full key.
        std::map<std::pair<std::array<std::int8_t, 128>, int>, std::size_t> bySquares;
        for (const TBruteNode& b : nodes_) ++bySquares[{b.board, b.side}];
        // Follows the parents upwards from b, so a node does not count as inside itself and a
        // position with one way in cannot be nested.
        const auto inside = [&](std::int32_t a, std::int32_t b) {
            for (std::int32_t n = Node(b).parent; n >= 0; n = Node(n).parent)
                if (n == a) return true;
            return false;
        };
        std::vector<std::vector<std::int32_t>> multi, ending, other;
        for (const auto& [key, list] : byKey_) {
            const TBruteNode& first = Node(list[0]);
            // Depth 0 is left out because the tests put the start position at the front
            // themselves. Different numbers mean that the same squares also occur with other
            // rights, where a branch list would find more nodes than the pool.
            if (list.size() > 3 || first.depth == 0 || bySquares[{first.board, first.side}] != list.size())
                continue;
            bool nested = false, ends = false;
            for (const std::int32_t a : list) {
                ends |= Ended(a) > 0;
                for (const std::int32_t b : list) nested |= inside(a, b);
            }
            if (nested) continue;
            // The order of the tests matters: up to 12 positions with several ways go first, then
            // up to 10 where games end, and what is left over must be at most 8 plies deep. The
            // map's order makes the choice the same on each run.
            if (list.size() > 1 && multi.size() < 12)
                multi.push_back(list);
            else if (ends && ending.size() < 10)
                ending.push_back(list);
            else if (first.depth <= 8)
                other.push_back(list);
        }
        ASSERT_GE(multi.size(), 4u);
        ASSERT_GE(ending.size(), 5u);
        picks_ = multi;
        picks_.insert(picks_.end(), ending.begin(), ending.end());
        // The others fill up to 30, spread over the map's order.
        const std::size_t rest = 30 - picks_.size();
        // At most 12 + 10 positions are picked so far, so the subtraction above cannot wrap and at
        // least 8 are still wanted. With no fewer candidates than that, the scaled index below
        // takes a different one each time.
        ASSERT_GE(other.size(), rest);
        for (std::size_t i = 0; i < rest; ++i) picks_.push_back(other[i * other.size() / rest]);
        // The even records, kept twice: as a set for the oracle and as a handle for the exports.
        // Both must hold the same games, or the filtered comparisons mean nothing.
        for (int i = 0; i < n_; i += 2) half_.insert(i);
        halfSubset_ = Subset_CreateTmp(n_);
        for (const int i : half_) Subset_Include(halfSubset_, i);
        tree_ = Base_OpenUTree(base_);
        ASSERT_NE(tree_, nullptr) << LastError();
        ASSERT_TRUE(Internal(tree_).Navigator().IsIndexOpen());
    }
    void TearDown() override {
        // A fatal failure in SetUp skips the test but not this function, so each handle may still
        // be null. The tree is closed before the base it belongs to.
        if (tree_) UTree_Close(tree_);
        if (halfSubset_) Subset_Destroy(halfSubset_);
        if (base_) Base_BaseDestroy(base_);
        PoolBase::TearDown();
    }
    // The nodes of a pick share one position, so the first of them is enough to describe it. The
    // result should be the size of the pick.
    int To(const std::vector<std::int32_t>& pick) {
        const TUTreePosition p = RecordOf(Node(pick[0]));
        return UTree_ToPosition(tree_, &p);
    }

    std::vector<TFixtureGame> games_;
    int n_ = 0;
    TDbBase* base_ = nullptr;
    TDbUserTree* tree_ = nullptr;
    // Each entry holds the numbers in nodes_ of one position's ways in.
    std::vector<std::vector<std::int32_t>> picks_;
    std::set<int> half_;
    TDbSubsetHandle* halfSubset_ = nullptr;
};

// The pools against the oracle at depths 1-3 with and without a share, and
// at depth 1 against the branch lists' moves out; the moves in against the
// branch lists'; each with and without a filter.
TEST_F(PoolFixture, PoolsAgainstTheOracleAndTheBranchLists) {
    TDbSubsetHandle* all = Subset_CreateTmp(n_);
    Subset_IncludeRange(all, 0, n_);
    TDbBranchList* list = Base_BranchList(base_, all);
    TDbBranchList* filtered = Base_BranchList(base_, halfSubset_);
    ASSERT_NE(list, nullptr) << LastError();
    ASSERT_NE(filtered, nullptr) << LastError();
    int cut = 0;
    // The 30 positions and the start position (the root: no move in).
    auto positions = picks_;
    // The root is node 0 with a single way in, so it passes through the same checks, with its
    // moves in expected to be empty.
    positions.insert(positions.begin(), std::vector<std::int32_t>{0});
    for (const std::vector<std::int32_t>& pick : positions) {
        const TBruteNode& at = Node(pick[0]);
        const std::string name = FenOf(at);
        ASSERT_EQ(To(pick), static_cast<int>(pick.size())) << name;
        for (const int depth : {1, 2, 3}) {
            for (const double share : {0.0, 0.1}) {
                TDbBranchPool* pool = UTree_GetBranchPool(tree_, depth, share);
                BranchPool_ProcessStat(pool);
                const TLines lines = PoolLines(pool);
                EXPECT_EQ(lines, Oracle(pick, depth, share, nullptr)) << name << " " << depth << " " << share;
                // Counts the pools where the share made a difference. It needs ways of at least 20
                // games: 19 at 0.1 round down to 1, which cuts no child, while 20 give 2 and cut
                // those with one game.
                if (share > 0) cut += lines != Oracle(pick, depth, 0, nullptr);
                // The same pool is counted again for the filter. Its lines stay as the full
                // numbers of games cut them, which is why the oracle is asked for the same share.
                BranchPool_ProcessStatEx(pool, halfSubset_);
                EXPECT_EQ(PoolLines(pool), Oracle(pick, depth, share, &half_))
                    << name << " " << depth << " " << share << " filtered";
                BranchPool_Delete(pool);
            }
        }
        const signed char* board = reinterpret_cast<const signed char*>(at.board.data());
        for (const bool filter : {false, true}) {
            const std::string label = name + (filter ? " filtered" : "");
            TDbBranchList* l = filter ? filtered : list;
            ASSERT_EQ(BranchList_SetPosition(l, board, (at.side & 1) + 1, nullptr),
                      static_cast<int>(pick.size()))
                << label;
            // Moves out: the pool at depth 1 without its empty rows.
            const int out = BranchList_Process(l, 1, 0);
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out) * 36);
            if (out > 0) BranchList_GetMovesOutStat(l, bytes.data());
            // Bytes 1 to 3 of a record are used as a line of one item. The branch lists write
            // games that end here as 0, 255, 255, which equals the pool's end marker, so the keys
            // agree without a special case.
            TLines wanted;
            for (std::size_t r = 0; r < bytes.size(); r += 36)
                for (std::size_t k = 0; k < 4; ++k)
                    wanted[TLine(reinterpret_cast<const char*>(bytes.data() + r + 1), 3)][k] =
                        vqbytes::LoadLE32(bytes.data() + r + 20 + 4 * k);
            TDbBranchPool* pool = UTree_GetBranchPool(tree_, 1, 0);
            BranchPool_ProcessStatEx(pool, filter ? halfSubset_ : nullptr);
            TLines got = PoolLines(pool);
            // The pool keeps lines in which the filter leaves no game, while the branch list does
            // not report them.
            std::erase_if(got, [](const auto& row) { return row.second == TCounts{0, 0, 0, 0}; });
            EXPECT_EQ(got, wanted) << label;
            BranchPool_Delete(pool);
            // Moves in, summed by move.
            const int in = BranchList_GetMovesInCount(l);
            // The count is -1 when the list fails, so it is held at zero before it is turned into
            // a size.
            std::vector<std::uint8_t> listIn(static_cast<std::size_t>(std::max(in, 0)) * 36);
            if (in > 0) BranchList_GetMovesInStat(l, listIn.data());
            // The filter is set before the pool is made because a pool keeps the one that the tree
            // had at that moment.
            UTree_SetSubset(tree_, filter ? halfSubset_ : nullptr);
            TDbMovesInPool* moves = UTree_GetMovesIn(tree_);
            // Both sides are added up by move, since the pool also tells records apart by the
            // castling rights and en-passant square before the move, and one move may fill several
            // of them.
            EXPECT_EQ(SumByMove(MovesInStat(moves, nullptr)), SumByMove(listIn)) << label;
            MovesInPool_Delete(moves);
            UTree_SetSubset(tree_, nullptr);
        }
    }
    // Without such pools the comparisons with a share would only repeat those without one.
    EXPECT_GE(cut, 3) << "the share cuts some pools";
    EXPECT_EQ(LastError(), "");
    BranchList_Delete(list);
    BranchList_Delete(filtered);
    Subset_Destroy(all);
}

// Lines at depth 3 replayed by the chess model; the moves along a branch
// and back along each move in.
TEST_F(PoolFixture, LinesReplayAndMovesAlongThem) {
    auto picks = picks_;
    picks.insert(picks.begin(), std::vector<std::int32_t>{0});
    // A second tree on the same base goes straight to each target position and serves as the
    // reference for what the move along a branch finds.
    TDbUserTree* other = Base_OpenUTree(base_);
    ASSERT_NE(other, nullptr);
    int walked = 0, shared = 0;
    for (std::size_t p = 0; p < picks.size(); ++p) {
        const std::vector<std::int32_t>& pick = picks[p];
        const TBruteNode& at = Node(pick[0]);
        const std::string name = FenOf(at);
        ASSERT_EQ(To(pick), static_cast<int>(pick.size())) << name;
        // Cut by depth alone, and by the share too (lines ending at a parent
        // met after leaving a branch).
        for (const double share : {0.0, 0.1}) {
            // The walks along the branches in the previous round have moved the tree, and a pool
            // is made from the place where the tree stands.
            ASSERT_EQ(To(pick), static_cast<int>(pick.size())) << name;
            TDbBranchPool* pool = UTree_GetBranchPool(tree_, 3, share);
            const int items = BranchPool_GetNBranches(pool);
            for (int b = 0; b < items; ++b) {
                TBranchPoolDescription d{};
                BranchPool_GetBranch(pool, b, &d);
                ASSERT_NE(d.game, nullptr);
                vqchess::TGenerator g = vqtesting::InitialModel();
                // The pool's lines begin at the position, not at the start of the game, so the
                // model is set up from the node with its rights and en-passant square; without
                // them a castling or en-passant move would count as illegal.
                g.SetFEN(FenOf(at));
                std::vector<VQGM_Element> moves;
                bool ended = false;
                GameRewind(d.game);
                for (VQGM_Element e{}; GameNextElement(d.game, &e);) {
                    if (e.kind != VQGM_MOVE) continue;
                    EXPECT_FALSE(ended) << name << " " << b << ": the end is last";
                    if (e.from == 255) {
                        ended = true;
                        continue;
                    }
                    const auto pairs = vqtesting::LegalSquarePairs(g);
                    ASSERT_TRUE(std::count(pairs.begin(), pairs.end(), std::pair<int, int>{e.from, e.to}))
                        << name << " " << b << " " << share;
                    g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
                    moves.push_back(e);
                }
                GameDestroy(d.game);
                EXPECT_EQ(d.moves, static_cast<int>(moves.size()));
                // Without a share, a line stops short of 3 moves only where games end. With one it
                // may also stop, without the marker, at the parent of a cut child.
                EXPECT_TRUE(share > 0 || ended || d.moves == 3) << name << " " << b;
                // The replay above covers the pool's lines in full; the walks below are limited to
                // the first 13 positions and 6 branches of each.
                if (p > 12 || b > 5) continue;
                // Along the branch: after 1, 2 plies and at its end (any plies below
                // 0); 0 plies: the way in.
                for (const int plies : {1, 2, -1, 0, -5}) {
                    // The number of plies really made: below zero means the whole line, and more
                    // than the line has is cut to its length. A line of 2 moves gives 1, 2, 2, 0
                    // and 2 for the five values.
                    const std::size_t k =
                        plies < 0 ? moves.size() : std::min<std::size_t>(plies, moves.size());
                    // The line is below one of the ways in at least.
                    std::int32_t n = -1;
                    // The pool merges equal lines, so it does not say below which way in a line
                    // lies. Each is tried in turn, and x becomes -1 as soon as a move has no
                    // matching child.
                    for (const std::int32_t w : pick) {
                        std::int32_t x = w;
                        for (std::size_t i = 0; i < k && x >= 0; ++i) {
                            const auto& kids = children_[static_cast<std::size_t>(x)];
                            const auto c = std::find_if(kids.begin(), kids.end(), [&](std::int32_t c) {
                                return Node(c).move[2] == moves[i].from && Node(c).move[3] == moves[i].to;
                            });
                            x = c == kids.end() ? -1 : *c;
                        }
                        if (x >= 0) {
                            n = x;
                            break;
                        }
                    }
                    ASSERT_GE(n, 0) << name << " " << b;
                    const TBruteNode& to = Node(n);
                    ASSERT_EQ(to.depth, at.depth + static_cast<std::int32_t>(k)) << name << " " << b;
                    // The tree goes back to the position before each walk, since the branch starts
                    // there and the last call has left it elsewhere.
                    ASSERT_EQ(To(pick), static_cast<int>(pick.size()));
                    const TUTreePosition record = RecordOf(to);
                    const int found = UTree_ExecuteBranch(tree_, pool, b, &record, plies);
                    // The walk must find every node that holds the target position, including
                    // those reached by other move orders outside this branch, and not just the one
                    // at the end of the line.
                    EXPECT_EQ(Found(tree_), Nodes(to.key)) << name << " " << b << " " << plies;
                    EXPECT_EQ(found, static_cast<int>(Nodes(to.key).size()));
                    EXPECT_EQ(std::memcmp(Internal(tree_).Navigator().PositionBoard(), to.board.data(), 128),
                              0);
                    UTree_ToPosition(other, &record);
                    EXPECT_EQ(Found(tree_), Found(other)) << name << " " << b << " " << plies;
                    ++walked;
                }
            }
            BranchPool_Delete(pool);
        }
        // Back along each move in: its parent, or the parents by search.
        ASSERT_EQ(To(pick), static_cast<int>(pick.size()));
        TDbMovesInPool* in = UTree_GetMovesIn(tree_);
        const int count = MovesInPool_nMoves(in);
        std::vector<std::uint8_t> records(static_cast<std::size_t>(count) * 20);
        // The start position has no move in, so its buffer is empty and the call is left out.
        if (count > 0) MovesInPool_GetArray(in, records.data());
        for (int n = 0; n < count; ++n) {
            const std::uint8_t* r = records.data() + 20 * n;
            std::vector<std::int32_t> ways;
            for (const std::int32_t w : pick) {
                // The root has no parent to look at, but its pool has no records either, so this
                // line is not reached for it.
                const TBruteNode& parent = Node(Node(w).parent);
                // A way belongs to the record if its last move agrees and its parent has the
                // castling rights in byte 18 and the en-passant square in byte 19. The bytes
                // between the move and these two are zero.
                if (std::equal(r + 1, r + 4, Node(w).move.begin() + 1) && parent.castling == r[18] &&
                    parent.ep == r[19])
                    ways.push_back(w);
            }
            ASSERT_FALSE(ways.empty()) << name << " " << n;
            EXPECT_TRUE(std::all_of(r + 4, r + 18, [](std::uint8_t c) { return c == 0; }));
            const TBruteNode& parent = Node(Node(ways[0]).parent);
            ASSERT_EQ(To(pick), static_cast<int>(pick.size()));
            const TUTreePosition record = RecordOf(parent);
            UTree_ExecuteMoveIn(tree_, in, n, &record);
            // A record of one way leads back to exactly that parent, even if the same position
            // stands at other nodes too. A shared record is resolved by a search and gives all the
            // nodes of the parent's position.
            const std::vector<TNode> want =
                ways.size() > 1 ? Nodes(parent.key) : std::vector<TNode>{parent.node};
            EXPECT_EQ(Found(tree_), want) << name << " " << n;
            EXPECT_EQ(std::memcmp(Internal(tree_).Navigator().PositionBoard(), parent.board.data(), 128), 0);
            shared += ways.size() > 1;
        }
        MovesInPool_Delete(in);
    }
    EXPECT_GE(walked, 120);
    EXPECT_GE(shared, 1);
    EXPECT_EQ(LastError(), "");
    UTree_Close(other);
}

// Arguments outside the pools and the tree, and pools whose handles are
// gone: nothing moves, nothing is read, Error 7 where a handle is wrong.
TEST_F(PoolBase, HandlesAndBadArguments) {
    TDbBase* base = EdgeBase();
    TDbUserTree* tree = Base_OpenUTree(base);
    ASSERT_NE(tree, nullptr) << LastError();
    const TBruteNode& four = At("e4 e5 Nf3 Nc6");
    // The second record describes the position after branch moves from the first, so in the calls
    // below it is a sound target and a refusal comes from the argument under test.
    const TUTreePosition record = RecordOf(four), after = RecordOf(At("e4 e5 Nf3 Nc6 Bb5"));
    ASSERT_EQ(UTree_ToPosition(tree, &record), 2);
    // A copy of the ways in at the start, against which the tree is compared after each refused
    // call.
    const std::vector<TNode> ways = Found(tree);
    const std::vector<std::int32_t> fourWays = byKey_.at(four.key);
    TDbBranchPool* pool = UTree_GetBranchPool(tree, 2, 0);
    TDbMovesInPool* in = UTree_GetMovesIn(tree);
    ASSERT_EQ(BranchPool_GetNBranches(pool), 2);
    ASSERT_EQ(MovesInPool_nMoves(in), 2);
    // Takes the text once into a variable, because reading the error also clears it for the next
    // check. It must begin with the number and contain the name of the export that was called.
    const auto error7 = [](const char* what) {
        const std::string error = LastError();
        EXPECT_EQ(error.rfind("Error # 7", 0), 0u) << what;
        EXPECT_NE(error.find(what), std::string::npos) << what;
    };
    const auto unmoved = [&](const std::string& what) {
        EXPECT_EQ(UTree_nWaysIn(tree), 2) << what;
        EXPECT_EQ(Found(tree), ways) << what;
    };
    // Depths and shares.
    for (const int depth : {0, -1, std::numeric_limits<int>::min()}) {
        // A depth of zero or less gives a pool without items and not a null handle, so it can be
        // processed and has to be deleted.
        TDbBranchPool* empty = UTree_GetBranchPool(tree, depth, 0);
        EXPECT_EQ(BranchPool_GetNBranches(empty), 0) << depth;
        BranchPool_ProcessStat(empty);
        BranchPool_Delete(empty);
    }
    // At this depth no line is cut short, and each runs to the end of its games. The oracle gets
    // the same number, so neither side may add to the depth without overflow.
    TDbBranchPool* whole = UTree_GetBranchPool(tree, std::numeric_limits<int>::max(), 0);
    BranchPool_ProcessStat(whole);
    EXPECT_EQ(PoolLines(whole), Oracle(fourWays, std::numeric_limits<int>::max(), 0, nullptr));
    BranchPool_Delete(whole);
    BranchPool_ProcessStat(pool);
    const TLines plain = PoolLines(pool);
    // A share that is not a finite positive number acts as no share at all, so the lines equal
    // those of the plain pool at the same depth.
    for (const double share : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), -0.5}) {
        TDbBranchPool* p = UTree_GetBranchPool(tree, 2, share);
        BranchPool_ProcessStat(p);
        EXPECT_EQ(PoolLines(p), plain) << share;
        BranchPool_Delete(p);
    }
    EXPECT_EQ(LastError(), "");
    unmoved("shares");
    // Indexes outside the pools: 0, the tree where it was.
    for (const int n : {-1, 2, 1000}) {
        // An index outside the pool is answered with 0 but sets no error, unlike the null
        // arguments and wrong handles further on.
        EXPECT_EQ(UTree_ExecuteBranch(tree, pool, n, &after, 1), 0) << n;
        unmoved("branch " + std::to_string(n));
        EXPECT_EQ(UTree_ExecuteMoveIn(tree, in, n, &after), 0) << n;
        unmoved("move in " + std::to_string(n));
    }
    EXPECT_EQ(LastError(), "");
    // Null records and descriptions.
    EXPECT_EQ(UTree_ExecuteBranch(tree, pool, 0, nullptr, 1), 0);
    error7("UTree_ExecuteBranch");
    EXPECT_EQ(UTree_ExecuteMoveIn(tree, in, 0, nullptr), 0);
    error7("UTree_ExecuteMoveIn");
    unmoved("null records");
    BranchPool_GetBranch(pool, 0, nullptr);
    error7("BranchPool_GetBranch");
    MovesInPool_GetArray(in, nullptr);
    error7("MovesInPool_GetArray");
    MovesInPool_GetStatArray(in, nullptr, nullptr);
    error7("MovesInPool_GetStatArray");
    // Pools of another tree, and handles of the other kind.
    TDbUserTree* second = Base_OpenUTree(base);
    // The second tree stands at the same position, so the refusals that follow can only come from
    // the pools belonging to the first tree.
    ASSERT_EQ(UTree_ToPosition(second, &record), 2);
    EXPECT_EQ(UTree_ExecuteBranch(second, pool, 0, &after, 1), 0);
    error7("UTree_ExecuteBranch");
    EXPECT_EQ(UTree_ExecuteMoveIn(second, in, 0, &after), 0);
    error7("UTree_ExecuteMoveIn");
    // The casts pass a live handle of the wrong kind: it must be refused for its kind, before
    // anything is read through it.
    EXPECT_EQ(BranchPool_GetNBranches(reinterpret_cast<TDbBranchPool*>(in)), 0);
    error7("BranchPool_GetNBranches");
    EXPECT_EQ(MovesInPool_nMoves(reinterpret_cast<TDbMovesInPool*>(pool)), 0);
    error7("MovesInPool_nMoves");
    EXPECT_EQ(UTree_GetBranchPool(reinterpret_cast<TDbUserTree*>(pool), 1, 0), nullptr);
    error7("UTree_GetBranchPool");
    // Deleted pools; deleting none is allowed.
    TDbBranchPool* gone = UTree_GetBranchPool(tree, 1, 0);
    TDbMovesInPool* goneIn = UTree_GetMovesIn(tree);
    // The variables keep their old values, which are used again below: a deleted handle must be
    // recognised as such, and a second delete reports an error where deleting null does not.
    BranchPool_Delete(gone);
    MovesInPool_Delete(goneIn);
    BranchPool_Delete(nullptr);
    MovesInPool_Delete(nullptr);
    EXPECT_EQ(LastError(), "");
    BranchPool_ProcessStat(gone);
    error7("BranchPool_ProcessStat");
    EXPECT_EQ(MovesInPool_nMoves(goneIn), 0);
    error7("MovesInPool_nMoves");
    BranchPool_Delete(gone);
    error7("BranchPool_Delete");
    // The tree closed: its pools go with it.
    UTree_Close(tree);
    // One entry for each export that takes a pool, run on the two handles that were never deleted
    // themselves. The deletes fail as well, so after closing a tree its pools are not to be
    // deleted.
    struct Call {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"BranchPool_GetNBranches", [&] { EXPECT_EQ(BranchPool_GetNBranches(pool), 0); }},
        {"BranchPool_ProcessStat", [&] { BranchPool_ProcessStat(pool); }},
        {"BranchPool_ProcessStatEx", [&] { BranchPool_ProcessStatEx(pool, nullptr); }},
        {"BranchPool_GetBranch",
         [&] {
             TBranchPoolDescription d{};
             BranchPool_GetBranch(pool, 0, &d);
             EXPECT_EQ(d.game, nullptr);
         }},
        {"BranchPool_Delete", [&] { BranchPool_Delete(pool); }},
        {"MovesInPool_nMoves", [&] { EXPECT_EQ(MovesInPool_nMoves(in), 0); }},
        {"MovesInPool_GetArray",
         [&] {
             // Room for the two records of 20 bytes that the pool had, as the 72 bytes further on
             // are for two of 36.
             std::array<std::uint8_t, 40> r{};
             MovesInPool_GetArray(in, r.data());
         }},
        {"MovesInPool_GetStatArray",
         [&] {
             std::array<std::uint8_t, 72> r{};
             MovesInPool_GetStatArray(in, r.data(), nullptr);
         }},
        {"MovesInPool_Delete", [&] { MovesInPool_Delete(in); }},
    };
    for (const Call& c : calls) {
        c.call();
        error7(c.name);
    }
    // The base closed: its tree's pools go too.
    TDbBranchPool* last = UTree_GetBranchPool(second, 1, 0);
    TDbMovesInPool* lastIn = UTree_GetMovesIn(second);
    // Shows that the pool still works, with Bb5 and the end marker as its two lines, so the errors
    // below are due to closing the base. The second tree is left open on purpose and goes with it.
    EXPECT_EQ(BranchPool_GetNBranches(last), 2);
    Base_BaseDestroy(base);
    BranchPool_ProcessStat(last);
    error7("BranchPool_ProcessStat");
    EXPECT_EQ(MovesInPool_nMoves(lastIn), 0);
    error7("MovesInPool_nMoves");
}

}  // namespace
}  // namespace vqdb::test
