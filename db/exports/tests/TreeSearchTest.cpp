// The search of a base's own tree: its edge cases on small trees written by
// the test writer and damaged ones; full-position searches of the fixture's
// native base answered from its tree against the read path (and against
// pgn-extract); the novelty search against a brute-force oracle of the
// positions every game passes through; the novelty entry points' edge cases
// and NW_ReadNotationPGN.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/TGenerator.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/ExportFrame.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/TTreeSearch.h"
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

// A node found at the root's level takes the rest of the game list: a list
// cut short, emptied or grown is damage, not an answer from what is there.
TEST_F(TreeSearch, GameListNotMatchingTheTreeGives1020) {
    // Every line begins with 1.e4, so the position after it lies on the
    // root's level (its only child is not wrapped) as the root does.
    std::vector<std::string> lines;
    for (const char* reply : {"a6", "a5", "b6", "b5", "c6", "c5", "d6",  "d5",  "e6",  "e5",
                              "f6", "f5", "g6", "g5", "h6", "h5", "Na6", "Nc6", "Nf6", "Nh6"})
        lines.push_back(std::string("e4 ") + reply);
    auto file = Write(lines);
    const auto all = static_cast<std::int32_t>(lines.size());
    struct Case {
        const char* name;
        std::vector<std::string> position;
        std::int32_t games;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"the root, the whole list", {}, all, false},
        {"the root, the list cut in half", {}, all / 2, true},
        {"the root, an empty list", {}, 0, true},
        {"the root, one entry more", {}, all + 1, true},
        {"after 1.e4, the whole list", {"e4"}, all, false},
        {"after 1.e4, the list cut by one", {"e4"}, all - 1, true},
    };
    for (const Case& k : cases) {
        auto crit = PositionAfter(k.position);
        for (std::int32_t flags : {0, TTreeSearch::kSkipBelowFound}) {
            TTreeSearch s(16);
            int detail = -1;
            std::int32_t found = -1;
            try {
                s.OpenTree(*file, k.games);
                s.SetCriterion(*crit);
                found = s.Run(flags);
            } catch (const TBException& e) {
                EXPECT_EQ(e.GetCode(), 1020u) << k.name;
                detail = e.Detail();
            }
            if (k.damaged) {
                EXPECT_EQ(detail, 1) << k.name;
                continue;
            }
            ASSERT_EQ(found, 1) << k.name;
            EXPECT_EQ(s.GetFoundGameCount(0), all) << k.name;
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

// A search of the start position through Base_Search with the base's game
// list cut or emptied: Error 1020, and the subset is left as it was.
TEST_F(TreeSearchFixture, CutGameListIsReported) {
    const std::string list = folder_ / "native.ti0";
    const std::vector<std::uint8_t> whole = ReadWholeFile(list);
    const auto games = static_cast<int>(games_.size());
    ASSERT_GT(whole.size(), 8u);
    std::set<int> all;
    for (int i = 0; i < games; ++i) all.insert(i);
    const auto start = [] {
        vqchess::TGenerator g = vqtesting::InitialModel();
        const std::string fen = g.GetFEN();
        return ExactCriterion(fen, 1);
    }();
    const std::set<int> fromTheStart = Search(native_, *start).first;
    EXPECT_EQ(LastError(), "");
    for (const std::size_t entries : {whole.size() / 8, std::size_t{0}}) {
        WriteWholeFile(list, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 4 * entries));
        const auto [found, left] = Search(native_, *start);
        EXPECT_EQ(LastError().rfind("Error # 1020\n", 0), 0u) << entries << " entries";
        EXPECT_EQ(found, all) << entries << " entries";
    }
    WriteWholeFile(list, whole);
    EXPECT_EQ(Search(native_, *start).first, fromTheStart);
    EXPECT_EQ(LastError(), "");
}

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

namespace vqdb::test {
namespace {

// The oracle's answer for a game's positions P_0..P_n: plies = the largest
// k such that P_1..P_k are each held by a game other than `self` (-1 when
// all are), and the games through P_k but `self` (none for k = 0).
std::pair<int, std::set<int>> Oracle(const std::map<std::string, std::set<int>>& through,
                                     const std::vector<std::string>& line, int self) {
    const auto held = [&](const std::string& p) {
        const auto it = through.find(p);
        if (it == through.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(), [&](int g) { return g != self; });
    };
    std::size_t k = 0;
    while (k + 1 < line.size() && held(line[k + 1])) ++k;
    if (k + 1 == line.size()) return {-1, {}};
    std::set<int> games;
    if (k > 0) {
        games = through.at(line[k]);
        games.erase(self);
    }
    return {static_cast<int>(k), games};
}

bool Repeats(const std::vector<std::string>& line) {
    return std::set<std::string>(line.begin(), line.end()).size() != line.size();
}

TEST_F(TreeSearchFixture, NoveltyAgainstTheOracle) {
    const int n = static_cast<int>(games_.size());
    TDbSubsetHandle* subset = Subset_CreateTmp(n);
    // Base games through ...OneBase.
    int searched = 0, whole = 0;
    for (int r = 0; r < n && searched < 300; ++r) {
        const auto& line = lines_[static_cast<std::size_t>(r)];
        if (!games_[static_cast<std::size_t>(r)].fen.empty() || line.size() < 2 || Repeats(line)) continue;
        ++searched;
        const auto [plies, games] = Oracle(through_, line, r);
        Subset_IncludeRange(subset, 0, n);
        EXPECT_EQ(Base_SearchNoveltyWithTreeOneBase(native_, r, nullptr, subset, 0), plies) << "game " << r;
        if (plies == -1) {
            ++whole;
            EXPECT_EQ(Subset_CurLength(subset), n) << "game " << r;
        } else {
            EXPECT_EQ(Members(subset), games) << "game " << r;
        }
    }
    EXPECT_GE(whole, 1);
    // Edited games: a base game whose moves after a ply between 10 and 30
    // are replaced by random legal moves, as a game of the game module.
    std::mt19937 random(6161);
    int edited = 0;
    for (int attempt = 0; edited < 100 && attempt < 2000; ++attempt) {
        const std::size_t i = random() % games_.size();
        const TFixtureGame& base = games_[i];
        if (!base.fen.empty() || base.moves.size() < 31) continue;
        const std::size_t keep = 10 + random() % 21;
        TFixtureGame game{
            "", {base.moves.begin(), base.moves.begin() + static_cast<std::ptrdiff_t>(keep)}, 0};
        vqchess::TGenerator g = vqtesting::InitialModel();
        std::vector<std::string> line{Key(g)};
        for (const VQGM_Element& e : game.moves) {
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
            line.push_back(Key(g));
        }
        vqtesting::TPlayedMove m;
        for (int k = 0; k < 12 && vqtesting::PlayRandomMove(g, random, m); ++k) {
            game.moves.push_back(MoveElement(static_cast<std::uint8_t>(m.piece),
                                             static_cast<std::uint8_t>(m.from),
                                             static_cast<std::uint8_t>(m.to)));
            line.push_back(Key(g));
        }
        if (Repeats(line)) continue;
        ++edited;
        const auto [plies, games] = Oracle(through_, line, -1);

        VQGM_Game* module = FixtureGame(game);
        Subset_IncludeRange(subset, 0, n);
        EXPECT_EQ(Base_SearchNoveltyWithTree(native_, module, subset, 0), plies) << "edited " << i;
        if (plies != -1) {
            EXPECT_EQ(Members(subset), games) << "edited " << i;
        }
        GameDestroy(module);
    }
    EXPECT_EQ(edited, 100);
    Subset_Destroy(subset);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test

namespace vqdb::test {
namespace {

// A native base of a few hand-written games with its tree.
class NoveltyEdges : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        const char* const games[] = {
            "e4 e5 Nf3 Nc6 Bb5 a6",      // 0
            "e4 e5 Nf3 Nc6 Bb5 a6 Ba4",  // 1: 0 is a complete line of it
            "Nf3 Nc6 e4 e5 Bc4 Bc5",     // 2: transposes into 0 and 1
            "d4 d5 c4",                  // 3
            "d4 d5 c4 e6 Nc3",           // 4: alone from its fourth ply
        };
        std::string pgn;
        for (const char* g : games) pgn += std::string("[Event \"x\"]\n\n") + g + " *\n\n";
        // 5: from a set-up position, not in the tree.
        pgn += "[Event \"x\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 *\n\n";
        std::ofstream(folder_ / "edges.pgn", std::ios::binary) << pgn;
        TDbBase* from = Base_BaseOpen((folder_ / "edges").c_str(), 2);
        ASSERT_NE(from, nullptr) << LastError();
        TPatternBuilder pattern;
        pattern.Add(4, "~22").Add(1, "~16");
        base_ = Base_BaseCreate((folder_ / "native").c_str(), pattern.Get(), 0);
        ASSERT_NE(base_, nullptr) << LastError();
        TDbSubsetHandle* all = Subset_CreateTmp(6);
        Subset_IncludeRange(all, 0, 6);
        EXPECT_EQ(Base_AppendAnother(from, base_, all, 0, 2, nullptr), 6) << LastError();
        Subset_Destroy(all);
        Base_BaseDestroy(from);
        Base_Update(base_);
        ASSERT_EQ(Base_BuildTree(base_), 1) << LastError();
        subset_ = Subset_CreateTmp(6);
    }
    void TearDown() override {
        if (subset_) Subset_Destroy(subset_);
        if (base_) Base_BaseDestroy(base_);
        NativeExportTest::TearDown();
    }
    static VQGM_Game* Game(const char* moves) {
        VQGM_Game* g = GameCreate();
        GameReadPgn(g, moves, static_cast<std::uint32_t>(std::strlen(moves)));
        GameFinish(g);
        return g;
    }
    std::set<int> Members() const {
        std::set<int> out;
        for (int i = 0; i < 6; ++i)
            if (Subset_Item(subset_, i)) out.insert(i);
        return out;
    }
    TDbBase* base_ = nullptr;
    TDbSubsetHandle* subset_ = nullptr;
};

int cancelFrom = 0;
int CancelFrom(int position, int) {
    return position >= cancelFrom;
}

TEST_F(NoveltyEdges, EdgeCases) {
    struct Case {
        const char* name;
        int record;         // -1: the game below through ...WithTree
        const char* moves;  // for ...WithTree
        int cancelAt;       // 0: no progress; else the body offset that cancels
        int plies;
        std::set<int> games;  // {-1}: the subset untouched
    };
    const std::vector<Case> cases = {
        {"a complete line", 0, nullptr, 0, -1, {-1}},
        {"a transposition after leaving the line", -1, "e4 e5 Nf3 Nc6 Bc4 Nf6", 0, 5, {2}},
        {"the node of the game itself only", 4, nullptr, 0, 3, {3}},
        {"novelty at the first move", -1, "a4 a5", 0, 0, {}},
        {"a record missing from the game list", 5, nullptr, 0, -3, {-1}},
        {"a cancel", -1, "e4 e5 Nf3 Nc6 Bc4 Nf6", 3, -3, {0, 1, 2, 3, 4}},
    };
    for (const Case& k : cases) {
        Subset_IncludeRange(subset_, 0, 6);
        HostRecorder::Reset();
        SetErrorFunction(HostRecorder::OnError);
        SetMessageDlg(HostRecorder::OnDialog);
        cancelFrom = k.cancelAt;
        if (k.cancelAt)
            SetMessageFunctions(HostRecorder::OnStart, HostRecorder::OnStartCursor, CancelFrom,
                                HostRecorder::OnEnd, HostRecorder::OnValue);
        int plies = 0;
        if (k.record >= 0) {
            plies = Base_SearchNoveltyWithTreeOneBase(base_, k.record, nullptr, subset_, k.cancelAt != 0);
        } else {
            VQGM_Game* g = Game(k.moves);
            plies = Base_SearchNoveltyWithTree(base_, g, subset_, k.cancelAt != 0);
            GameDestroy(g);
        }
        EXPECT_EQ(plies, k.plies) << k.name;
        const std::set<int> expected =
            k.games == std::set<int>{-1} ? std::set<int>{0, 1, 2, 3, 4, 5} : k.games;
        EXPECT_EQ(Members(), expected) << k.name;
        EXPECT_EQ(LastError(), "") << k.name;
    }
    // The only game of a base: no ply is held by another game.
    {
        TPatternBuilder pattern;
        pattern.Add(4, "~22");
        TDbBase* one = Base_BaseCreate((folder_ / "one").c_str(), pattern.Get(), 0);
        ASSERT_NE(one, nullptr) << LastError();
        TRecord record(one);
        SetGame(record.Field(0), "e4 e5");
        ASSERT_EQ(Base_Write(one, 0x10000000, record.Get()), 0) << LastError();
        Base_Update(one);
        ASSERT_EQ(Base_BuildTree(one), 1) << LastError();
        TDbSubsetHandle* s = Subset_CreateTmp(1);
        Subset_IncludeRange(s, 0, 1);
        EXPECT_EQ(Base_SearchNoveltyWithTreeOneBase(one, 0, nullptr, s, 0), 0);
        EXPECT_EQ(Subset_CurLength(s), 0);
        Subset_Destroy(s);
        record.Reset();
        Base_BaseDestroy(one);
        EXPECT_EQ(LastError(), "");
    }
    // No valid tree.
    ASSERT_EQ(Base_DeleteTree(base_), 1);
    Subset_IncludeRange(subset_, 0, 6);
    EXPECT_EQ(Base_SearchNoveltyWithTreeOneBase(base_, 0, nullptr, subset_, 0), -2);
    VQGM_Game* g = Game("e4");
    EXPECT_EQ(Base_SearchNoveltyWithTree(base_, g, subset_, 0), -2);
    EXPECT_EQ(Subset_CurLength(subset_), 6);
    GameDestroy(g);
}

TEST_F(NoveltyEdges, WrongArgumentsAndNotation) {
    // Error 7 for a missing or foreign game and handles, 903 for a record
    // outside the base.
    int foreign = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no game", [&] { return Base_SearchNoveltyWithTree(base_, nullptr, subset_, 0); }, "Error # 7"},
        {"a foreign game",
         [&] {
             return Base_SearchNoveltyWithTree(base_, reinterpret_cast<VQGM_Game*>(&foreign), subset_, 0);
         },
         "Error # 7"},
        {"a foreign base",
         [&] {
             return Base_SearchNoveltyWithTreeOneBase(reinterpret_cast<TDbBase*>(&foreign), 0, nullptr,
                                                      subset_, 0);
         },
         "Error # 7"},
        {"a foreign subset",
         [&] {
             return Base_SearchNoveltyWithTreeOneBase(base_, 0, nullptr,
                                                      reinterpret_cast<TDbSubsetHandle*>(&foreign), 0);
         },
         "Error # 7"},
        {"a record outside the base",
         [&] { return Base_SearchNoveltyWithTreeOneBase(base_, 6, nullptr, subset_, 0); }, "Error # 903"},
        {"a negative record",
         [&] { return Base_SearchNoveltyWithTreeOneBase(base_, -1, nullptr, subset_, 0); }, "Error # 903"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.call(), -3) << k.name;
        EXPECT_EQ(LastError().rfind(k.error, 0), 0u) << k.name;
    }

    // NW_ReadNotationPGN: the PGN text of the moves.
    TFieldDesc d;
    d.type = kChessField;
    d.name = TString::Copy("~22");
    TDbRecordPattern pattern;
    pattern.Add(d);
    TDbRecord r(pattern);
    reinterpret_cast<TBaseDriver*>(base_)->Read(1, r);
    const TByteBuffer packed = r.GetField(0).PackForBase(kPgnBase, TString());
    const std::string text(reinterpret_cast<const char*>(packed.Data()), packed.Length());
    ASSERT_NE(text.find("Ba4"), std::string::npos) << text;
    const int length = static_cast<int>(text.size());
    std::string buffer(static_cast<std::size_t>(length) + 8, '#');
    EXPECT_EQ(NW_ReadNotationPGN(base_, 1, buffer.data(), length), length);
    EXPECT_EQ(buffer.substr(0, text.size()), text);
    EXPECT_EQ(buffer.substr(text.size()), std::string(8, '#'));
    std::string small(static_cast<std::size_t>(length), '#');
    EXPECT_EQ(NW_ReadNotationPGN(base_, 1, small.data(), length - 1), -length);
    EXPECT_EQ(small, std::string(static_cast<std::size_t>(length), '#'));
    EXPECT_EQ(NW_ReadNotationPGN(base_, 1, nullptr, 0), -length);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(NW_ReadNotationPGN(base_, 1, nullptr, 10), 0);
    EXPECT_EQ(LastError().rfind("Error # 7", 0), 0u);
    // A base without a moves field.
    TPatternBuilder names;
    names.Add(1, "~16");
    TDbBase* plain = Base_BaseCreate((folder_ / "plain").c_str(), names.Get(), 0);
    ASSERT_NE(plain, nullptr) << LastError();
    TRecord record(plain);
    ASSERT_EQ(Base_Write(plain, 0x10000000, record.Get()), 0) << LastError();
    Base_Update(plain);
    EXPECT_EQ(NW_ReadNotationPGN(plain, 0, buffer.data(), length), 0);
    Base_BaseDestroy(plain);
    EXPECT_EQ(LastError(), "");
}

// Damaged tree data: the searches report 1020 and hand out nothing.
TEST_F(NoveltyEdges, DamagedTreeData) {
    const std::string name = folder_ / "native.td0";
    const std::string good = FileText(name);
    // Every stream byte in turn, and the file cut after each of them.
    for (std::size_t at = TTreeSearch::kDataStart; at < good.size(); ++at) {
        for (int cut = 0; cut < 2; ++cut) {
            std::string bad = good;
            if (cut)
                bad.resize(at);
            else
                bad[at] = static_cast<char>(bad[at] ^ 0x5A);
            std::ofstream(name, std::ios::binary | std::ios::trunc) << bad;
            HostRecorder::dialogs.clear();
            HostRecorder::errors.clear();
            VQGM_Game* g = Game("e4 e5 Nf3 Nc6 Bc4 Nf6");
            Subset_IncludeRange(subset_, 0, 6);
            const int a = Base_SearchNoveltyWithTree(base_, g, subset_, 0);
            GameDestroy(g);
            const int b = Base_SearchNoveltyWithTreeOneBase(base_, 4, nullptr, subset_, 0);
            for (const int result : {a, b})
                if (result == -3) {
                    ASSERT_FALSE(HostRecorder::dialogs.empty() && HostRecorder::errors.empty()) << at;
                }
            for (const std::string& d : HostRecorder::dialogs)
                EXPECT_NE(d.find(GetMessageText(1020)), std::string::npos) << at << " " << d;
            // Base_Search: 1020, or an answer; the subset only changes with
            // an answer.
            auto crit = PositionAfter({"e4", "e5"});
            auto c1 = ChessCriteria(*crit);
            AddHandle(c1.get(), THandleKind::Record, nullptr, nullptr);
            Subset_IncludeRange(subset_, 0, 6);
            Base_Search(base_, subset_, reinterpret_cast<TDbRecordHandle*>(c1.get()), nullptr);
            ForgetHandle(c1.get());
            const std::string error = LastError();
            if (!error.empty()) {
                EXPECT_NE(error.find("1020"), std::string::npos) << at << error;
                EXPECT_EQ(Subset_CurLength(subset_), 6) << at;
            }
        }
    }
    std::ofstream(name, std::ios::binary | std::ios::trunc) << good;
}

}  // namespace
}  // namespace vqdb::test

namespace vqdb::test {
namespace {

struct TBranchRow {
    int piece, from, to;
    std::uint32_t target;
    std::array<std::uint32_t, 4> counts;
    auto operator<=>(const TBranchRow&) const = default;
};

std::vector<TBranchRow> Rows(const std::vector<std::uint8_t>& bytes, bool in) {
    std::vector<TBranchRow> out;
    for (std::size_t at = 0; at + 36 <= bytes.size(); at += 36) {
        const std::uint8_t* r = bytes.data() + at;
        TBranchRow row{r[1], r[2], r[3], in ? vqbytes::LoadLE32(r + 4) : 0u, {}};
        for (int k = 0; k < 4; ++k)
            row.counts[static_cast<std::size_t>(k)] = vqbytes::LoadLE32(r + 20 + 4 * k);
        out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Moves out and in of positions of the fixture's games, counted over the
// games by the chess model: a game's move after its first arrival at the
// position (the game-end row when it ends there), and the last move of each
// way in with the games of that way.
TEST_F(TreeSearchFixture, BranchListsAgainstTheGames) {
    const int n = static_cast<int>(games_.size());
    // 40 positions at plies 2-20 (the start position among them).
    std::vector<std::pair<std::size_t, std::size_t>> picks{{0, 0}};
    std::mt19937 random(62);
    while (picks.size() < 40) {
        const std::size_t i = random() % games_.size();
        if (games_[i].fen.empty() && games_[i].moves.size() >= 20) picks.push_back({i, 2 + random() % 19});
    }
    // Half the games as a filter.
    TDbSubsetHandle* half = Subset_CreateTmp(n);
    for (int i = 0; i < n; i += 2) Subset_Include(half, i);
    TDbSubsetHandle* all = Subset_CreateTmp(n);
    Subset_IncludeRange(all, 0, n);
    TDbBranchList* list = Base_BranchList(native_, all);
    TDbBranchList* filtered = Base_BranchList(native_, half);
    ASSERT_NE(list, nullptr) << LastError();
    ASSERT_NE(filtered, nullptr) << LastError();
    for (const auto& [game, ply] : picks) {
        const std::string key = lines_[game][ply];
        vqchess::TGenerator g = vqtesting::InitialModel();
        for (std::size_t k = 0; k < ply; ++k) {
            const VQGM_Element& e = games_[game].moves[k];
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
        }
        const vqtesting::TModelBoard board = vqtesting::BoardOf(g);
        const int side = key.find(" w") != std::string::npos ? 1 : 2;
        for (const bool filter : {false, true}) {
            std::map<std::tuple<int, int, int>, std::array<std::uint32_t, 4>> out;
            std::map<std::tuple<int, int, int, std::uint32_t>, std::array<std::uint32_t, 4>> in;
            std::set<int> through;
            for (int i : through_[key]) {
                if (filter && i % 2) continue;
                through.insert(i);
                const auto& line = lines_[static_cast<std::size_t>(i)];
                const auto& moves = games_[static_cast<std::size_t>(i)].moves;
                const auto at =
                    static_cast<std::size_t>(std::find(line.begin(), line.end(), key) - line.begin());
                const auto result = static_cast<std::size_t>(games_[static_cast<std::size_t>(i)].result);
                if (at < moves.size())
                    ++out[{moves[at].piece, moves[at].from, moves[at].to}][result];
                else
                    ++out[{0, 255, 255}][result];
                if (at == 0) continue;
                // The target square before the way's last move.
                vqchess::TGenerator w = vqtesting::InitialModel();
                for (std::size_t k = 0; k + 1 < at; ++k)
                    w.MakeMove(w.BuildMove(moves[k].piece, moves[k].from, moves[k].to));
                const VQGM_Element& last = moves[at - 1];
                const vqtesting::TModelBoard before = vqtesting::BoardOf(w);
                const int mover = std::abs(before[last.from]);
                const bool longCastling = mover == 6 && last.from - last.to == 2;
                const bool promotion = mover == 1 && last.piece != 1;
                const bool enPassant = mover == 1 && (last.to - last.from) % 16 != 0 && before[last.to] == 0;
                const std::uint32_t target = longCastling || promotion || enPassant
                                                 ? 129u
                                                 : static_cast<std::uint8_t>(before[last.to]);
                ++in[{last.piece, last.from, last.to, target}][result];
            }
            std::vector<TBranchRow> expectedOut, expectedIn;
            for (const auto& [m, c] : out)
                expectedOut.push_back({std::get<0>(m), std::get<1>(m), std::get<2>(m), 0, c});
            for (const auto& [m, c] : in)
                expectedIn.push_back({std::get<0>(m), std::get<1>(m), std::get<2>(m), std::get<3>(m), c});
            std::sort(expectedOut.begin(), expectedOut.end());
            std::sort(expectedIn.begin(), expectedIn.end());

            // pgn-extract selects the same games (it ignores the side to
            // move; no game of the fixture holds these boards with the
            // other side to move).
            if (!filter && ply % 4 == 0 && vqtesting::RequireEcoReference()) {
                vqtesting::WriteText(folder_ / "tags.txt", "FEN \"" + g.GetFEN() + "\"\n");
                const std::string found = folder_ / "found.pgn";
                ASSERT_EQ(vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s",
                                              "-t" + static_cast<std::string>(folder_ / "tags.txt"), "-o",
                                              found, folder_ / "games.pgn"},
                                             folder_ / "log.txt"),
                          0);
                const std::string text = vqtesting::ReadText(found);
                std::set<int> tool;
                for (std::size_t at = text.find("[Event \"Game "); at != std::string::npos;
                     at = text.find("[Event \"Game ", at + 1))
                    tool.insert(std::stoi(text.substr(at + 13)));
                EXPECT_EQ(tool, through) << key;
            }
            TDbBranchList* l = filter ? filtered : list;
            // The filter subset itself as the result subset.
            TDbSubsetHandle* result = filter ? half : Subset_CreateTmp(n);
            ASSERT_GE(
                BranchList_SetPosition(l, reinterpret_cast<const signed char*>(board.data()), side, result),
                1);
            std::set<int> found;
            for (int i = 0; i < n; ++i)
                if (Subset_Item(result, i)) found.insert(i);
            EXPECT_EQ(found, through) << key << (filter ? " filtered" : "");
            if (filter) {
                Subset_ExcludeRange(half, 0, n);
                for (int i = 0; i < n; i += 2) Subset_Include(half, i);
            } else {
                Subset_Destroy(result);
            }
            const int outCount = BranchList_Process(l, 1, 0);
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(outCount) * 36);
            if (outCount > 0) BranchList_GetMovesOutStat(l, bytes.data());
            EXPECT_EQ(Rows(bytes, false), expectedOut) << key << (filter ? " filtered" : "");
            // The position statistics over the tree, by the move played
            // from the position, give the same rows.
            if (!filter) {
                TDbSubsetHandle* everything = Subset_CreateTmp(n);
                Subset_IncludeRange(everything, 0, n);
                TDbSubsetHandle* reached = Subset_CreateTmp(n);
                TDbPosStat* stat = Base_GetPositionStats(
                    native_, everything, reached, reinterpret_cast<const signed char*>(board.data()), side);
                ASSERT_NE(stat, nullptr) << LastError();
                std::map<std::tuple<int, int, int>, std::array<std::uint32_t, 4>> byMove;
                for (int e = 0; e < PosStat_GetPrevCount(stat); ++e) {
                    const TPosStatEntry* entry = PosStat_GetPrevItem(stat, e);
                    VQGM_Element last{};
                    GameRewind(entry->game);
                    for (VQGM_Element item{}; GameNextElement(entry->game, &item);)
                        if (item.kind == VQGM_MOVE) last = item;
                    const auto move = last.from == 255
                                          ? std::tuple<int, int, int>{0, 255, 255}
                                          : std::tuple<int, int, int>{last.piece, last.from, last.to};
                    for (int k = 0; k < 4; ++k) byMove[move][static_cast<std::size_t>(k)] += entry->counts[k];
                }
                PosStat_Delete(stat);
                Subset_Destroy(reached);
                Subset_Destroy(everything);
                std::vector<TBranchRow> rows;
                for (const auto& [m, c] : byMove)
                    rows.push_back({std::get<0>(m), std::get<1>(m), std::get<2>(m), 0, c});
                std::sort(rows.begin(), rows.end());
                EXPECT_EQ(rows, expectedOut) << key << " position statistics";
            }
            const int inCount = BranchList_GetMovesInCount(l);
            bytes.assign(static_cast<std::size_t>(std::max(inCount, 0)) * 36, 0);
            if (inCount > 0) BranchList_GetMovesInStat(l, bytes.data());
            EXPECT_EQ(Rows(bytes, true), expectedIn) << key << (filter ? " filtered" : "");
        }
    }
    BranchList_Delete(list);
    BranchList_Delete(filtered);
    Subset_Destroy(all);
    Subset_Destroy(half);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
