// The search of a base's own tree: its edge cases on small trees written by
// the test writer and damaged ones; full-position searches of the fixture's
// native base answered from its tree against the read path (and against
// pgn-extract); the novelty search against a brute-force oracle of the
// positions every game passes through; the novelty entry points' edge cases
// and NW_ReadNotationPGN.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/TGenerator.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/ExportFrame.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/TDbSubset.h"
#include "db/records/TTreeSearch.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/ModelBoard.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TreeFileWriter.h"

namespace vqdb::test {
namespace {

std::unique_ptr<TArrayFile> OpenData(const std::string& name) {
    std::unique_ptr<TArrayFile> file = TDiskFile::OpenNamed(-1, name, kAccessRead, kShareRead);
    file->SetRecordSize(1);
    return file;
}

// The native main line of a movetext.
std::string LineOf(const std::string& movetext) {
    TFieldDesc d;
    d.type = kChessField;
    auto field = CreateField(d);
    auto& chess = static_cast<TDbChessField&>(*field);
    if (!movetext.empty())
        GameReadPgn(chess.GetGame(), movetext.data(), static_cast<std::uint32_t>(movetext.size()));
    GameFinish(chess.GetGame());
    const TByteBuffer body = chess.PackForBase(kNativeBase, TString());
    std::vector<std::uint8_t> bytes(body.Data(), body.Data() + body.Length());
    std::size_t length = bytes.size();
    StripVariations(bytes.data(), length);
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// The exact position after the moves (both sides' pieces, the side to move).
std::unique_ptr<TDbChessFieldCrit> PositionAfter(const std::vector<std::string>& sans, bool prepared = true) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    std::string text;
    for (const auto& s : sans) text += s + " ";
    VQGM_Game* game = GameCreate();
    GameReadPgn(game, text.data(), static_cast<std::uint32_t>(text.size()));
    GameRewind(game);
    for (VQGM_Element e{}; GameNextElement(game, &e);)
        if (e.kind == VQGM_MOVE) g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
    GameDestroy(game);
    const std::string fen = g.GetFEN();
    auto c = ExactCriterion(fen, fen.find(" w ") != std::string::npos ? 1 : 2);
    if (prepared) c->Prepare();
    return c;
}

struct TNode {
    std::int32_t start, count;
    bool operator==(const TNode&) const = default;
};

class TreeSearch : public NativeExportTest {
protected:
    // Writes the lines (movetexts, record i = line i) and opens the data.
    std::unique_ptr<TArrayFile> Write(const std::vector<std::string>& lines) {
        std::vector<vqtesting::TTreeWriter::TKey> keys;
        for (std::size_t i = 0; i < lines.size(); ++i)
            keys.push_back({LineOf(lines[i]), 0, static_cast<int>(i)});
        const std::string path = folder_ / "small";
        vqtesting::TTreeWriter().Write(path, keys);
        return OpenData(path + ".td0");
    }
    std::unique_ptr<TArrayFile> WriteTokens(const std::vector<std::uint32_t>& tokens, std::uint32_t bound) {
        const std::string name = folder_ / "hand.td0";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << EncodeStream(tokens, bound);
        return OpenData(name);
    }
    static std::vector<TNode> Nodes(const TTreeSearch& s) {
        std::vector<TNode> out;
        for (std::int32_t k = 0; k < s.GetFoundCount(); ++k)
            out.push_back({s.GetFoundListStart(k), s.GetFoundGameCount(k)});
        return out;
    }
};

TEST_F(TreeSearch, SmallTrees) {
    // Sorted by their codes the lines are the game list's order; the
    // writer's order is checked through the records the nodes name.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> position;
        std::int32_t flags;
        std::vector<std::set<int>> nodes;  // records of each found node
        std::int32_t firstOffset = -1;     // of found node 0, when given
    };
    const std::vector<Case> cases = {
        {"the start position: the root, every game",
         {"e4 e5", "d4 d5", "e4 c5", "c4"},
         {},
         0,
         {{0, 1, 2, 3}},
         TTreeSearch::kDataStart},
        {"transposed, inside wrapped branches, flag 4",
         {"e4 e5 Nf3 Nc6 Bc4", "Nf3 Nc6 e4 e5 Bb5", "Nf3 Nc6 e4 e5 Bc4", "h4", "e4 e5 Nf3 Nf6", "Nf3 d5"},
         {"e4", "e5", "Nf3", "Nc6"},
         TTreeSearch::kSkipBelowFound,
         {{1, 2}, {0}}},
        {"the same position twice on one line, no flag 4",
         {"a3 Nf6 Nf3 Ng8 Ng1 Nf6 e4", "h4"},
         {"a3", "Nf6"},
         0,
         {{0}, {0}}},
        {"the same position twice on one line, flag 4",
         {"a3 Nf6 Nf3 Ng8 Ng1 Nf6 e4", "h4"},
         {"a3", "Nf6"},
         TTreeSearch::kSkipBelowFound,
         {{0}}},
        {"games that end at the found node",
         {"e4 e5", "e4 e5 Nf3", "e4 e5 d4", "d4"},
         {"e4", "e5"},
         TTreeSearch::kSkipBelowFound,
         {{0, 1, 2}}},
        {"stop at the first",
         {"e4 e5 Nf3 Nc6", "Nf3 Nc6 e4 e5", "c4"},
         {"e4", "e5", "Nf3", "Nc6"},
         TTreeSearch::kStopAtFirst | TTreeSearch::kSkipBelowFound,
         {{0}}},
        {"nowhere", {"e4 e5", "d4 d5"}, {"c4"}, 0, {}},
    };
    for (const Case& k : cases) {
        auto file = Write(k.lines);
        const std::string index = FileText(folder_ / "small.ti0");
        TTreeSearch s(16);
        ASSERT_TRUE(s.OpenTree(*file, static_cast<std::int32_t>(k.lines.size()))) << k.name;
        auto crit = PositionAfter(k.position);
        s.SetCriterion(*crit);
        EXPECT_EQ(s.Run(k.flags | TTreeSearch::kKeepPositions), static_cast<std::int32_t>(k.nodes.size()))
            << k.name;
        std::vector<std::set<int>> records;
        for (std::int32_t n = 0; n < s.GetFoundCount(); ++n) {
            std::set<int> r;
            for (std::int32_t i = 0; i < s.GetFoundGameCount(n); ++i)
                r.insert(static_cast<int>(vqbytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(
                                              index.data() + 4 * (s.GetFoundListStart(n) + i))) &
                                          0xFFFFFF));
            records.push_back(r);
            ASSERT_NE(s.GetFoundPath(n), nullptr) << k.name;
        }
        std::sort(records.begin(), records.end());
        std::vector<std::set<int>> expected = k.nodes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(records, expected) << k.name;
        EXPECT_EQ(s.GetFoundPath(s.GetFoundCount()), nullptr) << k.name;
        if (k.firstOffset >= 0) {
            EXPECT_EQ(s.GetFoundOffset(0), k.firstOffset) << k.name;
        }
    }
}

TEST_F(TreeSearch, DamagedTreesGive1020) {
    const auto code = [](const char* move, int ply = 0) {
        return static_cast<std::uint8_t>(LineOf(move)[static_cast<std::size_t>(ply)]);
    };
    const std::uint32_t e4 = code("e4"), d4 = code("d4"), e5 = code("e4 e5", 1);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> tokens;
        std::uint32_t bound;
        std::int32_t games;
        int detail;
        std::string banner = vqtesting::TTreeWriter::kBanner;
    };
    const std::vector<Case> cases = {
        {"a banner with one more character",
         {e4, 237},
         8,
         1,
         2,
         std::string(vqtesting::TTreeWriter::kBanner) + "!"},
        {"a skip offset past the end of the file", {231, 5000, 1, e4, 237, 232, d4, 237}, 8, 2, 1},
        {"a skip offset at the end of the file", {231, 146, 1, e4, 237, 232, d4, 237}, 8, 2, 1},
        {"a skip offset before its 231", {231, 100, 1, e4, 237, 232, d4, 237}, 8, 2, 1},
        {"a skip offset at its 231", {231, 132, 1, e4, 237, 232, d4, 237}, 8, 2, 1},
        {"more branches open than the bound",
         {231, 156, 2, e4, 231, 154, 1, e5, 237, 232, 237, 232, d4, 237},
         1,
         3,
         1},
        {"a game count beyond the game list", {231, 144, 5, e4, 237, 232, d4, 237}, 8, 2, 1},
        {"more line ends than games", {e4, 237, 237}, 8, 1, 1},
        {"a close without an open branch", {e4, 237, 232, d4, 237}, 8, 2, 0},
        {"an invalid code", {e4, 233, 237}, 8, 1, 1},
        {"a promotion of a table code above 206", {209, 230, 0, 237}, 8, 1, 1},
        {"a stream cut inside a branch", {231, 150, 1, e4, 237}, 8, 1, 1},
    };
    for (const Case& k : cases) {
        std::string data = EncodeStream(k.tokens, k.bound);
        std::fill(data.begin() + 64, data.begin() + 128, '\0');
        std::copy(k.banner.begin(), k.banner.end(), data.begin() + 64);
        const std::string name = folder_ / "damaged.td0";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
        auto file = OpenData(name);
        // A criterion nobody reaches and whose pawns never rule a line out:
        // the walk reads everything.
        auto crit = PatternCriterion({{0x77, WhiteCode(6)}}, 0);
        crit->Prepare();
        for (std::int32_t flags : {0, TTreeSearch::kSkipBelowFound}) {
            TTreeSearch s(16);
            int detail = -1;
            try {
                s.OpenTree(*file, k.games);
                s.SetCriterion(*crit);
                s.Run(flags);
            } catch (const TBException& e) {
                EXPECT_EQ(e.GetCode(), 1020u);
                detail = e.Detail();
            }
            EXPECT_EQ(detail, k.detail) << k.name;
        }
    }
}

}  // namespace
}  // namespace vqdb::test

namespace vqdb::test {
namespace {

// The fixture's games in a native base (record i = game i) with its tree,
// and the positions every game passes through.
class TreeSearchFixture : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        games_ = SmallFixtureGames();
        AddTranspositions(6);
        std::ofstream(folder_ / "games.pgn", std::ios::binary) << FixturePgn(games_);
        pgn_ = Base_BaseOpen((folder_ / "games").c_str(), 2);
        ASSERT_NE(pgn_, nullptr) << LastError();
        native_ = MakeNative("native", 0);
        ASSERT_NE(native_, nullptr);
        // The positions (board and side) after every ply of every game,
        // the start included.
        for (const TFixtureGame& g : games_) {
            vqchess::TGenerator model = vqtesting::InitialModel();
            if (!g.fen.empty()) model.SetFEN(g.fen);
            std::vector<std::string> line{Key(model)};
            for (const VQGM_Element& e : g.moves) {
                model.MakeMove(model.BuildMove(e.piece, e.from, e.to));
                line.push_back(Key(model));
            }
            lines_.push_back(line);
        }
        for (std::size_t i = 0; i < games_.size(); ++i) {
            // The tree holds the games from the initial position.
            if (!games_[i].fen.empty()) continue;
            for (const std::string& p : lines_[i]) through_[p].insert(static_cast<int>(i));
        }
    }
    void TearDown() override {
        if (native_) Base_BaseDestroy(native_);
        if (pgn_) Base_BaseDestroy(pgn_);
        NativeExportTest::TearDown();
    }

    // Games that play White's first two moves of an earlier game in the
    // other order and then go on alike.
    void AddTranspositions(int n) {
        const std::size_t count = games_.size();
        for (std::size_t i = 0; i < count && n > 0; ++i) {
            if (!games_[i].fen.empty() || games_[i].moves.size() < 8) continue;
            std::vector<VQGM_Element> moves = games_[i].moves;
            std::swap(moves[0], moves[2]);
            vqchess::TGenerator a = vqtesting::InitialModel(), b = vqtesting::InitialModel();
            bool legal = true;
            for (std::size_t k = 0; k < 3 && legal; ++k) {
                const auto pairs = vqtesting::LegalSquarePairs(b);
                legal = std::count(pairs.begin(), pairs.end(),
                                   std::pair<int, int>{moves[k].from, moves[k].to}) > 0;
                if (legal) b.MakeMove(b.BuildMove(moves[k].piece, moves[k].from, moves[k].to));
                const VQGM_Element& e = games_[i].moves[k];
                a.MakeMove(a.BuildMove(e.piece, e.from, e.to));
            }
            if (!legal || Key(a) != Key(b) || moves[0].from == moves[2].from) continue;
            games_.push_back(TFixtureGame{"", moves, games_[i].result});
            --n;
        }
    }

    static std::string Key(vqchess::TGenerator& g) {
        const std::string fen = g.GetFEN();
        return fen.substr(0, fen.find(' ', fen.find(' ') + 1));
    }

    // A native base of the games; key flags on the Event field make it a
    // keyed (sorted) base.
    TDbBase* MakeNative(const char* leaf, int eventFlags) {
        TPatternBuilder pattern;
        pattern.Add(4, "~22").Add(5, "~14").Add(1, "~16", "", eventFlags);
        TDbBase* base = Base_BaseCreate((folder_ / leaf).c_str(), pattern.Get(), 0);
        if (!base) return nullptr;
        TDbSubsetHandle* all = Subset_CreateTmp(static_cast<int>(games_.size()));
        Subset_IncludeRange(all, 0, static_cast<int>(games_.size()));
        const int appended = Base_AppendAnother(pgn_, base, all, 0, 2, nullptr);
        Subset_Destroy(all);
        Base_Update(base);
        EXPECT_EQ(appended, static_cast<int>(games_.size())) << LastError();
        EXPECT_EQ(Base_BuildTree(base), 1) << LastError();
        return base;
    }

    static std::set<int> Members(TDbSubsetHandle* s) {
        std::set<int> out;
        for (int i = 0; i < Subset_MaxLength(s); ++i)
            if (Subset_Item(s, i)) out.insert(i);
        return out;
    }

    // Base_Search of the criterion over every game: the subset and the
    // criteria left in C1.
    std::pair<std::set<int>, int> Search(TDbBase* base, const TDbChessFieldCrit& crit) {
        auto c1 = ChessCriteria(crit);
        TDbSubsetHandle* s = Subset_CreateTmp(static_cast<int>(games_.size()));
        Subset_IncludeRange(s, 0, static_cast<int>(games_.size()));
        AddHandle(c1.get(), THandleKind::Record, nullptr, nullptr);
        Base_Search(base, s, reinterpret_cast<TDbRecordHandle*>(c1.get()), nullptr);
        ForgetHandle(c1.get());
        std::set<int> found = Members(s);
        Subset_Destroy(s);
        return {found, c1->Count()};
    }

    std::vector<TFixtureGame> games_;
    std::vector<std::vector<std::string>> lines_;
    std::map<std::string, std::set<int>> through_;
    TDbBase* pgn_ = nullptr;
    TDbBase* native_ = nullptr;
};

TEST_F(TreeSearchFixture, FullPositionsAnsweredFromTheTree) {
    // 40 positions at plies 4-20 of games from the initial position, up to
    // ten of them reached by several orders of moves.
    const auto ways = [&](const std::string& key) {
        std::set<std::vector<int>> out;
        for (int other : through_[key]) {
            const auto& line = lines_[static_cast<std::size_t>(other)];
            const auto& moves = games_[static_cast<std::size_t>(other)].moves;
            const auto at = static_cast<std::size_t>(std::find(line.begin(), line.end(), key) - line.begin());
            std::vector<int> way;
            for (std::size_t k = 0; k < at; ++k) way.push_back(moves[k].from << 8 | moves[k].to);
            out.insert(way);
        }
        return out.size();
    };
    const auto fenAfter = [&](std::size_t game, std::size_t ply) {
        vqchess::TGenerator g = vqtesting::InitialModel();
        for (std::size_t k = 0; k < ply; ++k) {
            const VQGM_Element& e = games_[game].moves[k];
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
        }
        return g.GetFEN();
    };
    std::vector<std::string> fens;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < games_.size() && fens.size() < 10; ++i) {
        if (!games_[i].fen.empty()) continue;
        for (std::size_t ply = 4; ply <= 20 && ply < lines_[i].size() && fens.size() < 10; ++ply)
            if (ways(lines_[i][ply]) > 1 && taken.insert(lines_[i][ply]).second)
                fens.push_back(fenAfter(i, ply));
    }
    EXPECT_GE(fens.size(), 1u) << "no transposition among the games";
    std::mt19937 random(61);
    while (fens.size() < 40) {
        const std::size_t i = random() % games_.size();
        if (!games_[i].fen.empty() || games_[i].moves.size() < 20) continue;
        fens.push_back(fenAfter(i, 4 + random() % 17));
    }
    std::vector<std::set<int>> fromTree;
    for (const std::string& fen : fens) {
        const auto crit = ExactCriterion(fen, fen.find(" w ") != std::string::npos ? 1 : 2);
        const auto [found, left] = Search(native_, *crit);
        EXPECT_EQ(left, 0) << "answered from the tree: " << fen;
        fromTree.push_back(found);
        // The positions every game passes through, the set-up games
        // included (none of them reaches these).
        vqchess::TGenerator g = vqtesting::InitialModel();
        g.SetFEN(fen);
        std::set<int> expected;
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (std::count(lines_[i].begin(), lines_[i].end(), Key(g))) expected.insert(static_cast<int>(i));
        EXPECT_EQ(found, expected) << fen;
        // Never answered from the tree: a material difference, the
        // tree-mode flag, mirrored variants.
        auto difference = ExactCriterion(fen, 3);
        const std::int32_t r[10] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                                    INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
        difference->SetMatDiff(r, r + 5);
        auto treeMode = ExactCriterion(fen, 3);
        treeMode->SetRestInfo(1, 0, 0, 0, 3, 1);
        auto mirrored = ExactCriterion(fen, 3);
        mirrored->SetMirrorMode(1);
        for (const auto* c : {difference.get(), treeMode.get(), mirrored.get()})
            EXPECT_EQ(Search(native_, *c).second, 1) << fen;
    }
    // pgn-extract finds the same games (it ignores the side to move).
    if (vqtesting::RequireEcoReference()) {
        for (std::size_t k = 0; k < fens.size(); k += 5) {
            vqtesting::WriteText(folder_ / "tags.txt", "FEN \"" + fens[k] + "\"\n");
            const std::string out = folder_ / "found.pgn";
            ASSERT_EQ(vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s",
                                          "-t" + static_cast<std::string>(folder_ / "tags.txt"), "-o", out,
                                          folder_ / "games.pgn"},
                                         folder_ / "log.txt"),
                      0);
            const std::string text = vqtesting::ReadText(out);
            std::set<int> expected;
            for (std::size_t at = text.find("[Event \"Game "); at != std::string::npos;
                 at = text.find("[Event \"Game ", at + 1))
                expected.insert(std::stoi(text.substr(at + 13)));
            const auto [found, left] = Search(native_, *ExactCriterion(fens[k], 3));
            EXPECT_EQ(left, 0);
            EXPECT_EQ(found, expected) << fens[k];
        }
    }
    // The read path gives the same games.
    ASSERT_EQ(Base_DeleteTree(native_), 1);
    for (std::size_t k = 0; k < fens.size(); ++k) {
        const auto crit = ExactCriterion(fens[k], fens[k].find(" w ") != std::string::npos ? 1 : 2);
        const auto [found, left] = Search(native_, *crit);
        EXPECT_EQ(left, 1);
        EXPECT_EQ(found, fromTree[k]) << fens[k];
    }
    // A keyed base: positions in its order.
    TDbBase* keyed = MakeNative("keyed", 2);
    ASSERT_NE(keyed, nullptr);
    TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(keyed);
    ASSERT_TRUE(driver.IsSorted());
    for (std::size_t k = 0; k < 8; ++k) {
        const auto crit = ExactCriterion(fens[k], fens[k].find(" w ") != std::string::npos ? 1 : 2);
        const auto [found, left] = Search(keyed, *crit);
        EXPECT_EQ(left, 0);
        std::set<int> records;
        for (int p : found) records.insert(driver.UnsortedFromSorted(p));
        EXPECT_EQ(records, fromTree[k]) << fens[k];
    }
    Base_BaseDestroy(keyed);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
