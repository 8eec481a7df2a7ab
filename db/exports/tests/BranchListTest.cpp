// Branch lists through the exports: the edge cases on a small base with its
// tree, the moves out and in of positions of the fixture's base against a
// brute-force count over its games replayed by the chess model, lines and
// ways in replayed to the position, filters, damaged tree data and handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/TGenerator.h"
#include "db/core/MessageTable.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"

namespace vqdb::test {
namespace {

using TBoard = std::array<signed char, 128>;

// The board and side (1 White, 2 Black) after the moves.
std::pair<TBoard, int> After(const std::string& moves) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    VQGM_Game* game = GameCreate();
    if (!moves.empty()) GameReadPgn(game, moves.data(), static_cast<std::uint32_t>(moves.size()));
    GameRewind(game);
    for (VQGM_Element e{}; GameNextElement(game, &e);)
        if (e.kind == VQGM_MOVE) g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
    GameDestroy(game);
    const vqtesting::TModelBoard b = vqtesting::BoardOf(g);
    TBoard out{};
    for (int sq = 0; sq < 128; ++sq) out[static_cast<std::size_t>(sq)] = b[static_cast<std::size_t>(sq)];
    return {out, g.GetFEN().find(" w ") != std::string::npos ? 1 : 2};
}

// "e4" for a 0x88 square.
std::string SquareName(int sq) {
    return {static_cast<char>('a' + (sq & 7)), static_cast<char>('1' + (sq >> 4))};
}

struct TStat {
    std::uint8_t piece, from, to;
    std::uint32_t target;
    std::array<std::uint32_t, 4> counts;
    bool operator<(const TStat& o) const {
        return std::tie(from, to, piece, target, counts) <
               std::tie(o.from, o.to, o.piece, o.target, o.counts);
    }
    bool operator==(const TStat& o) const = default;
};

std::vector<TStat> Stats(const std::vector<std::uint8_t>& bytes, bool in) {
    std::vector<TStat> out;
    for (std::size_t at = 0; at + 36 <= bytes.size(); at += 36) {
        const std::uint8_t* r = bytes.data() + at;
        TStat s{r[1], r[2], r[3], in ? vqbytes::LoadLE32(r + 4) : 0u, {}};
        for (int k = 0; k < 4; ++k) s.counts[static_cast<std::size_t>(k)] = vqbytes::LoadLE32(r + 20 + 4 * k);
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<TStat> MovesOut(TDbBranchList* list, int depth, float fraction) {
    const int n = BranchList_Process(list, depth, fraction);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(n, 0)) * 36, 0xEE);
    if (n > 0) BranchList_GetMovesOutStat(list, bytes.data());
    // Bytes 4-19 are not written.
    for (std::size_t at = 0; at < bytes.size(); at += 36)
        for (std::size_t k = 4; k < 20; ++k) EXPECT_EQ(bytes[at + k], 0xEE);
    return Stats(bytes, false);
}

std::vector<TStat> MovesIn(TDbBranchList* list) {
    const int n = BranchList_GetMovesInCount(list);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(n, 0)) * 36, 0);
    if (n > 0) BranchList_GetMovesInStat(list, bytes.data());
    return Stats(bytes, true);
}

class BranchList : public NativeExportTest {
protected:
    // Games (movetext, result class) in a native base with its tree.
    TDbBase* MakeBase(const std::vector<std::pair<std::string, int>>& games, const char* leaf = "native") {
        static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
        std::string pgn;
        for (const auto& [moves, result] : games)
            pgn += std::string("[Event \"x\"]\n[Result \"") + results[result] + "\"]\n\n" + moves + " " +
                   results[result] + "\n\n";
        std::ofstream(folder_ / "games.pgn", std::ios::binary | std::ios::trunc) << pgn;
        TDbBase* from = Base_BaseOpen((folder_ / "games").c_str(), 2);
        EXPECT_NE(from, nullptr) << LastError();
        TPatternBuilder pattern;
        pattern.Add(4, "~22").Add(5, "~14");
        TDbBase* base = Base_BaseCreate((folder_ / leaf).c_str(), pattern.Get(), 0);
        const int n = static_cast<int>(games.size());
        TDbSubsetHandle* all = Subset_CreateTmp(n);
        Subset_IncludeRange(all, 0, n);
        EXPECT_EQ(Base_AppendAnother(from, base, all, 0, 2, nullptr), n) << LastError();
        Subset_Destroy(all);
        Base_BaseDestroy(from);
        Base_Update(base);
        EXPECT_EQ(Base_BuildTree(base), 1) << LastError();
        return base;
    }
};

TEST_F(BranchList, SmallBaseEdgeCases) {
    TDbBase* base = MakeBase({{"e4 e5 Nf3 Nc6 Bb5 a6", 2},
                              {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4", 3},
                              {"Nf3 Nc6 e4 e5 Bb5 a6", 1},
                              {"e4 e5", 1},
                              {"d4 d5", 0}});
    TDbSubsetHandle* all = Subset_CreateTmp(5);
    Subset_IncludeRange(all, 0, 5);
    TDbSubsetHandle* result = Subset_CreateTmp(5);
    TDbBranchList* list = Base_BranchList(base, all);
    ASSERT_NE(list, nullptr) << LastError();

    // A position not in the tree.
    {
        const auto [board, side] = After("a4");
        Subset_IncludeRange(result, 0, 5);
        EXPECT_EQ(BranchList_SetPosition(list, board.data(), side, result), 0);
        EXPECT_EQ(Subset_CurLength(result), 5);
        EXPECT_EQ(BranchList_Process(list, 1, 0), 0);
        EXPECT_EQ(BranchList_GetMovesInCount(list), 0);
    }
    // The start position: the root, no way in.
    {
        const auto [board, side] = After("");
        EXPECT_EQ(BranchList_SetPosition(list, board.data(), side, result), 1);
        EXPECT_EQ(Subset_CurLength(result), 5);
        EXPECT_EQ(BranchList_GetMovesInCount(list), 0);
        const std::vector<TStat> out = MovesOut(list, 1, 0);
        ASSERT_EQ(out.size(), 3u);
        std::array<std::uint32_t, 4> total{};
        for (const TStat& s : out)
            for (int k = 0; k < 4; ++k)
                total[static_cast<std::size_t>(k)] += s.counts[static_cast<std::size_t>(k)];
        EXPECT_EQ(total, (std::array<std::uint32_t, 4>{1, 2, 1, 1}));
        // Fractions 0, 1 and 1.5 report every branch; depth 0 none.
        for (const float f : {1.0f, 1.5f}) EXPECT_EQ(MovesOut(list, 1, f), out) << f;
        EXPECT_EQ(BranchList_Process(list, 0, 0), 0);
        EXPECT_EQ(BranchList_Process(list, -1, 0), 0);
    }
    // Games that end at the position form their own move out.
    {
        const auto [board, side] = After("e4 e5");
        EXPECT_EQ(BranchList_SetPosition(list, board.data(), side, result), 1);
        const std::vector<TStat> out = MovesOut(list, 1, 0);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], (TStat{2, 0x06, 0x25, 0, {0, 0, 1, 1}}));
        EXPECT_EQ(out[1], (TStat{0, 255, 255, 0, {0, 1, 0, 0}}));
        TBranchDescription d{};
        ASSERT_EQ(BranchList_GetBranch(list, 1, &d), 1);
        ASSERT_NE(d.game, nullptr);
        EXPECT_EQ(d.entries, 1);
        GameDestroy(d.game);
        // Out of range: 0 and no game.
        d = TBranchDescription{};
        EXPECT_EQ(BranchList_GetBranch(list, 2, &d), 0);
        EXPECT_EQ(d.game, nullptr);
        EXPECT_EQ(BranchList_GetBranch(list, -1, &d), 0);
        EXPECT_EQ(BranchList_SearchBack(list, 1), nullptr);
        EXPECT_EQ(BranchList_SearchBack(list, -1), nullptr);
    }
    // Two ways in with the same last move: one moves-in record.
    {
        const auto [board, side] = After("e4 e5 Nf3 Nc6 Bb5 a6");
        EXPECT_EQ(BranchList_SetPosition(list, board.data(), side, result), 2);
        std::set<int> games;
        for (int i = 0; i < 5; ++i)
            if (Subset_Item(result, i)) games.insert(i);
        EXPECT_EQ(games, (std::set<int>{0, 1, 2}));
        const std::vector<TStat> in = MovesIn(list);
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0], (TStat{1, 0x60, 0x50, 0, {0, 1, 1, 1}}));
        // Each way in replays to the position.
        for (int n = 0; n < 2; ++n) {
            VQGM_Game* g = BranchList_SearchBack(list, n);
            ASSERT_NE(g, nullptr);
            vqchess::TGenerator model = vqtesting::InitialModel();
            GameRewind(g);
            for (VQGM_Element e{}; GameNextElement(g, &e);)
                if (e.kind == VQGM_MOVE) model.MakeMove(model.BuildMove(e.piece, e.from, e.to));
            GameDestroy(g);
            const vqtesting::TModelBoard b = vqtesting::BoardOf(model);
            for (int sq = 0; sq < 128; ++sq)
                ASSERT_EQ(b[static_cast<std::size_t>(sq)], board[static_cast<std::size_t>(sq)]) << n;
        }
    }
    // Bad arguments.
    {
        auto [board, side] = After("");
        EXPECT_EQ(BranchList_SetPosition(list, board.data(), 3, result), 0);
        EXPECT_EQ(LastError().rfind("Error # 12", 0), 0u);
        board[0x33] = 7;
        EXPECT_EQ(BranchList_SetPosition(list, board.data(), 1, result), 0);
        EXPECT_EQ(LastError().rfind("Error # 12", 0), 0u);
        EXPECT_EQ(BranchList_SetPosition(list, nullptr, 1, result), 0);
        EXPECT_EQ(LastError().rfind("Error # 7", 0), 0u);
    }
    BranchList_Delete(list);
    EXPECT_EQ(LastError(), "");
    // A deleted list, and one whose base was closed.
    EXPECT_EQ(BranchList_Process(list, 1, 0), 0);
    EXPECT_EQ(LastError().rfind("Error # 7", 0), 0u);
    list = Base_BranchList(base, all);
    ASSERT_NE(list, nullptr);
    Base_DeleteTree(base);
    EXPECT_EQ(Base_BranchList(base, all), nullptr);
    Base_BaseDestroy(base);
    EXPECT_EQ(BranchList_GetMovesInCount(list), -1);
    EXPECT_EQ(LastError().rfind("Error # 7", 0), 0u);
    Subset_Destroy(all);
    Subset_Destroy(result);
}

// Lines at depth 3 replay legally to their group's moves; a fraction cuts
// groups at their minimum; damaged tree data gives -1 and 1020, never a
// fault; a wrong banner gives no list and shows 1020.
TEST_F(BranchList, LinesFractionsAndDamage) {
    const std::vector<std::pair<std::string, int>> games = {
        {"e4 e5 Nf3 Nc6 Bb5", 2}, {"e4 e5 Nf3 Nc6 Bc4", 3}, {"e4 e5 Nf3 Nf6", 1}, {"e4 e5 Bc4", 1},
        {"e4 e5 Bc4 Nf6 d3", 0},  {"e4 c5 Nf3", 2},         {"e4 c5 Nf3 d6", 2},  {"e4", 3}};
    TDbBase* base = MakeBase(games);
    TDbSubsetHandle* all = Subset_CreateTmp(8);
    Subset_IncludeRange(all, 0, 8);
    TDbBranchList* list = Base_BranchList(base, all);
    ASSERT_NE(list, nullptr) << LastError();
    const auto [board, side] = After("e4");
    ASSERT_EQ(BranchList_SetPosition(list, board.data(), side, nullptr), 1);
    // The lines of the groups in list order, as "from-to" squares with their
    // games counted over the four result classes; each line replays legally
    // from 1.e4 and its entries count the game-end marker as one.
    const auto lines = [&](int groups) {
        std::vector<std::string> out;
        for (int n = 0; n < groups; ++n) {
            TBranchDescription d{};
            EXPECT_EQ(BranchList_GetBranch(list, n, &d), 1);
            if (!d.game) return out;
            vqchess::TGenerator g = vqtesting::InitialModel();
            g.MakeMove(g.BuildMove(1, 0x14, 0x34));
            std::string line;
            int entries = 0;
            GameRewind(d.game);
            for (VQGM_Element e{}; GameNextElement(d.game, &e);) {
                if (e.kind == VQGM_POSITION) {
                    EXPECT_EQ(e.side & 1, 1) << n;
                    continue;
                }
                if (e.kind != VQGM_MOVE) continue;
                ++entries;
                if (e.from == 255) {
                    line += "end ";
                    continue;
                }
                const auto pairs = vqtesting::LegalSquarePairs(g);
                EXPECT_TRUE(std::count(pairs.begin(), pairs.end(), std::pair<int, int>{e.from, e.to}))
                    << n << " " << line;
                g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
                line += SquareName(e.from) + SquareName(e.to) + " ";
            }
            EXPECT_EQ(entries, d.entries) << n;
            out.push_back(line + "/" + std::to_string(d.counts[0] + d.counts[1] + d.counts[2] + d.counts[3]));
            GameDestroy(d.game);
        }
        return out;
    };
    // Depth 3, in game-list order: the game that ends at 1.e4, then the
    // children by move code (c5 before e5, Nf3 before Bc4, Nc6 before Nf6).
    const int groups = BranchList_Process(list, 3, 0);
    EXPECT_EQ(lines(groups), (std::vector<std::string>{"end /1", "c7c5 g1f3 end /1", "c7c5 g1f3 d7d6 /1",
                                                       "e7e5 g1f3 b8c6 /2", "e7e5 g1f3 g8f6 /1",
                                                       "e7e5 f1c4 end /1", "e7e5 f1c4 g8f6 /1"}));
    // A fraction of 0.25 of the 8 games: a minimum of 2. Walked by hand: the
    // end group; c5 (2 games) is cut before any move and dropped; e5 Nf3 is
    // cut on entering Nc6 (2 games), and again after skipping it with Nf6's
    // single game, so both land in one group of 3; the 2 Bc4 games left are
    // not above the minimum and end the walk.
    const int cut = BranchList_Process(list, 3, 0.25f);
    EXPECT_EQ(lines(cut), (std::vector<std::string>{"end /1", "e7e5 g1f3 /3"}));

    // Damaged stream bytes: -1 or an answer, 1020 shown, never a fault.
    BranchList_Delete(list);
    const std::string name = folder_ / "native.td0";
    const std::string good = FileText(name);
    for (std::size_t at = 132; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x33);
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bad;
        HostRecorder::dialogs.clear();
        HostRecorder::progress.clear();
        SetTreeMessageFunctionPtr(HostRecorder::OnTree);
        TDbBranchList* l = Base_BranchList(base, all);
        ASSERT_NE(l, nullptr) << at;
        const auto [b, s] = After("e4 e5");
        const int found = BranchList_SetPosition(l, b.data(), s, nullptr);
        if (found >= 0) {
            BranchList_Process(l, 2, 0);
            BranchList_GetMovesInCount(l);
        }
        for (const std::string& d : HostRecorder::dialogs)
            EXPECT_NE(d.find(GetMessageText(1020)), std::string::npos) << at << " " << d;
        if (found == -1) {
            EXPECT_FALSE(HostRecorder::dialogs.empty()) << at;
            // The tree progress hears (record count, 0) when the walk fails.
            EXPECT_TRUE(std::count(HostRecorder::progress.begin(), HostRecorder::progress.end(), "tree 8 0"))
                << at;
        }
        LastError();
        BranchList_Delete(l);
    }
    // A wrong second banner.
    std::string banner = good;
    banner[70] = 'x';
    std::ofstream(name, std::ios::binary | std::ios::trunc) << banner;
    HostRecorder::dialogs.clear();
    EXPECT_EQ(Base_BranchList(base, all), nullptr);
    ASSERT_EQ(HostRecorder::dialogs.size(), 1u);
    EXPECT_NE(HostRecorder::dialogs[0].find(GetMessageText(1020)), std::string::npos);
    Subset_Destroy(all);
    Base_BaseDestroy(base);
}

}  // namespace
}  // namespace vqdb::test
