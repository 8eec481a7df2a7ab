// The outside check of the search: the opening lines of the PGN tool's
// eco.pgn continued by seeded random moves to 60-120 plies (the index in the
// Round tag), written as PGN by the game module, appended into a native base
// and searched for exact boards and patterns; the tool finds the same games
// (-t with a FEN line, -x with the moves, -Tf with a pattern). It ignores
// the side to move, so the criteria take both sides. Material balances are
// checked on eco.pgn against -y and -z: the tool reports a balance only at a
// position that has held it for three consecutive positions and is followed
// by a move, so the test applies that rule to the per-position verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/records/chess/TCritMirrors.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/search/BaseSearch.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

constexpr int kGames = 2000;

struct TGenerated {
    std::string pgn;
    // The FEN after every ply of every game.
    std::vector<std::vector<std::string>> fens;
};

VQGM_Element MoveOf(int piece, int from, int to) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = static_cast<std::uint8_t>(piece);
    e.from = static_cast<std::uint8_t>(from);
    e.to = static_cast<std::uint8_t>(to);
    return e;
}

TGenerated Generate() {
    const std::vector<std::string> lines =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n");
    TGenerated out;
    std::mt19937 random(39);
    VQGM_Game* eco = GameCreate();
    VQGM_Game* game = GameCreate();
    for (int i = 0; i < kGames; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i) % lines.size()];
        GameClear(eco);
        GameReadPgn(eco, line.data(), static_cast<std::uint32_t>(line.size()));
        GameFinish(eco);
        vqchess::TGenerator g;
        g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        GameClear(game);
        std::vector<std::string> fens;
        GameRewind(eco);
        int depth = 0;
        for (VQGM_Element e{}; GameNextElement(eco, &e);) {
            depth += e.kind == VQGM_VARIATION_START ? 1 : e.kind == VQGM_VARIATION_END ? -1 : 0;
            if (e.kind != VQGM_MOVE || depth != 0) continue;
            const VQGM_Element move = MoveOf(e.piece, e.from, e.to);
            GameAppendElement(game, &move);
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
            fens.push_back(g.GetFEN());
        }
        const int plies = 60 + static_cast<int>(random() % 61);
        int from = 0, to = 0;
        while (static_cast<int>(fens.size()) < plies && vqtesting::PlayRandomMove(g, random, from, to)) {
            int type = vqchess::KindType(g.PieceAt(to));
            if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
            const VQGM_Element move = MoveOf(type, from, to);
            EXPECT_TRUE(GameAppendElement(game, &move)) << i << " ply " << fens.size();
            fens.push_back(g.GetFEN());
        }
        GameFinish(game);
        const char* text = nullptr;
        std::uint32_t length = 0;
        EXPECT_TRUE(GameWritePgn(game, &text, &length));
        out.pgn += "[Event \"Generated\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" +
                   std::to_string(i + 1) + "\"]\n[White \"W\"]\n[Black \"B\"]\n[Result \"*\"]\n" +
                   std::string(text, length) + " *\n\n";
        out.fens.push_back(std::move(fens));
    }
    GameDestroy(game);
    GameDestroy(eco);
    return out;
}

// The game indices (Round - 1) of a PGN text.
std::set<int> Rounds(const std::string& text) {
    std::set<int> out;
    for (std::size_t at = text.find("[Round \""); at != std::string::npos;
         at = text.find("[Round \"", at + 1))
        out.insert(std::stoi(text.substr(at + 8)) - 1);
    return out;
}

// The first `plies` moves of game `index` of the generated PGN, without
// move numbers.
std::string FirstMoves(const std::string& pgn, int index, int plies) {
    const std::size_t tag = pgn.find("[Round \"" + std::to_string(index + 1) + "\"]");
    const std::size_t body = pgn.find('\n', pgn.find("[Result ", tag)) + 1;
    const std::string text = pgn.substr(body, pgn.find("\n\n", body) - body);
    std::string out;
    std::size_t at = 0;
    for (int n = 0; n < plies && at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \r\n", at), text.size());
        std::string token = text.substr(at, end - at);
        at = end + 1;
        token.erase(0, token.find_last_of('.') == std::string::npos ? 0 : token.find_last_of('.') + 1);
        if (token.empty()) continue;
        out += (out.empty() ? "" : " ") + token;
        ++n;
    }
    return out;
}

class SearchOutside : public NativeExportTest {};

TEST_F(SearchOutside, GeneratedGamesMatchTheTool) {
    if (!vqtesting::RequireEcoReference()) return;
    const TGenerated generated = Generate();
    const std::string pgnFile = folder_ / "games.pgn";
    ASSERT_TRUE(vqtesting::WriteText(pgnFile, generated.pgn));
    TDbBase* pgn = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(pgn, nullptr) << LastError();
    TExportPattern* pattern = Base_GetRecordPattern(pgn);
    TDbBase* native = Base_BaseCreate((folder_ / "games").c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    ASSERT_NE(native, nullptr) << LastError();
    TBaseDriver& base = *reinterpret_cast<TBaseDriver*>(native);
    {
        auto all = TDbSubset::CreateTmp(kGames);
        all->IncludeRange(0, -1);
        ASSERT_EQ(reinterpret_cast<TBaseDriver*>(pgn)->AppendAnother(all.get(), base, 0, 0, nullptr), kGames)
            << LastError();
    }
    const auto search = [&](const TDbChessFieldCrit& crit) {
        auto c1 = ChessCriteria(crit);
        auto c2 = NoCriteria();
        auto s = TDbSubset::CreateTmp(kGames);
        s->IncludeRange(0, -1);
        SearchBase(base, *s, *c1, *c2);
        std::set<int> found;
        for (std::int32_t r = s->SeqInitBase(0); r >= 0; r = s->SeqNext(false)) found.insert(r);
        s->SeqStop();
        return found;
    };
    const auto tool = [&](std::vector<std::string> args) {
        const std::string out = folder_ / "found.pgn";
        args.insert(args.begin(), {vqtesting::kPgnExtractTool, "-s"});
        args.insert(args.end(), {"-o", out, pgnFile});
        EXPECT_EQ(vqtesting::RunTool(args, folder_ / "log.txt"), 0);
        return Rounds(vqtesting::ReadText(out));
    };

    // Exact boards after plies 4-20 of sampled games.
    std::mt19937 random(1939);
    for (int k = 0; k < 8; ++k) {
        const auto& fens = generated.fens[random() % kGames];
        const std::string& fen = fens[static_cast<std::size_t>(3 + random() % 17)];
        vqtesting::WriteText(folder_ / "tags.txt", "FEN \"" + fen + "\"\n");
        const std::set<int> expected = tool({"-t" + static_cast<std::string>(folder_ / "tags.txt")});
        EXPECT_FALSE(expected.empty()) << fen;
        EXPECT_EQ(search(*ExactCriterion(fen, 3)), expected) << fen;
    }
    // One exact position given as moves: the tool finds the games that
    // reach it in any order.
    {
        const int index = static_cast<int>(random() % kGames);
        const int plies = 4 + static_cast<int>(random() % 17);
        const std::string moves = FirstMoves(generated.pgn, index, plies);
        vqtesting::WriteText(folder_ / "moves.txt", moves + "\n");
        const std::set<int> expected =
            tool({"-x" + static_cast<std::string>(folder_ / "moves.txt"), "--matchplylimit", "400"});
        EXPECT_TRUE(expected.count(index)) << moves;
        EXPECT_EQ(
            search(*ExactCriterion(
                generated.fens[static_cast<std::size_t>(index)][static_cast<std::size_t>(plies - 1)], 3)),
            expected)
            << moves;
    }
    // Patterns: whole ranks with letters and digits, any square, and '*' as
    // a whole rank.
    // A rank of the given squares, the others empty.
    const auto rank = [](int first, std::map<int, std::int32_t> pieces) {
        std::map<int, std::int32_t> squares;
        for (int f = 0; f < 8; ++f)
            squares[first + f] = pieces.count(first + f) ? pieces[first + f] : kCodeEmpty;
        return squares;
    };
    struct Pattern {
        const char* tool;
        std::map<int, std::int32_t> squares;
    } patterns[] = {
        {"*/*/*/*/*/*/*/5RK1", rank(0x00, {{0x05, WhiteCode(4)}, {0x06, WhiteCode(6)}})},
        {"*/*/*/*/2P1P3/*/*/*", rank(0x30, {{0x32, kCodeWhitePawn}, {0x34, kCodeWhitePawn}})},
        {"??????k?/*/*/*/*/*/*/?\?K?????", {{0x76, BlackCode(6)}, {0x02, WhiteCode(6)}}},
    };
    for (const Pattern& p : patterns) {
        const std::set<int> expected = tool({std::string("-Tf") + p.tool});
        EXPECT_FALSE(expected.empty()) << p.tool;
        EXPECT_EQ(search(*PatternCriterion(p.squares, 0)), expected) << p.tool;
    }
    Base_BaseDestroy(native);
    Base_BaseDestroy(pgn);
    EXPECT_EQ(LastError(), "");
}

// The verdict at every position of a game's main line, the start included:
// the criterion or any of its mirrored variants. A matcher latches a found
// material difference for the rest of the line, so each position is judged
// by fresh matchers replayed up to it.
std::vector<bool> PositionVerdicts(const TDbChessFieldCrit& crit, VQGM_Game* game) {
    std::vector<const TDbChessFieldCrit*> variants{&crit};
    if (crit.MirrorsOn())
        for (int v = 0; v < crit.Mirrors()->Count(); ++v) variants.push_back(&crit.Mirrors()->Variant(v));
    std::vector<VQGM_Element> moves;
    GameRewind(game);
    int depth = 0;
    for (VQGM_Element e{}; GameNextElement(game, &e);) {
        depth += e.kind == VQGM_VARIATION_START ? 1 : e.kind == VQGM_VARIATION_END ? -1 : 0;
        if (e.kind == VQGM_MOVE && depth == 0) moves.push_back(e);
    }
    std::vector<bool> out;
    for (std::size_t at = 0; at <= moves.size(); ++at) {
        bool any = false;
        for (const TDbChessFieldCrit* v : variants) {
            TPosMatch m(*v);
            m.Reset();
            for (std::size_t i = 0; i < at; ++i) PlayMove(m, moves[i].piece, moves[i].from, moves[i].to);
            any |= m.Matches();
        }
        out.push_back(any);
    }
    return out;
}

// The tool's rule: a position that has held the balance for three
// consecutive positions and is followed by a move.
bool ToolReports(const std::vector<bool>& verdicts) {
    for (std::size_t i = 2; i + 1 < verdicts.size(); ++i)
        if (verdicts[i - 2] && verdicts[i - 1] && verdicts[i]) return true;
    return false;
}

TEST_F(SearchOutside, EcoMaterialMatchesTheToolByItsRule) {
    if (!vqtesting::RequireEcoReference()) return;
    // The opening file with each game's index in its Round tag.
    const std::vector<std::string> lines =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n");
    ASSERT_EQ(lines.size(), 2014u);
    std::string pgn;
    for (std::size_t i = 0; i < lines.size(); ++i)
        pgn += "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" + std::to_string(i + 1) +
               "\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n" + lines[i] + "\n";
    const std::string pgnFile = folder_ / "eco.pgn";
    ASSERT_TRUE(vqtesting::WriteText(pgnFile, pgn));
    TDbBase* base = Base_BaseOpen((folder_ / "eco").c_str(), 2);
    ASSERT_NE(base, nullptr) << LastError();
    TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base);
    ASSERT_EQ(driver.RecordCount(), 2014);
    std::vector<VQGM_Game*> games;
    for (const std::string& line : lines) {
        games.push_back(GameCreate());
        GameReadPgn(games.back(), line.data(), static_cast<std::uint32_t>(line.size()));
        GameFinish(games.back());
    }

    struct Case {
        const char* name;
        std::unique_ptr<TDbChessFieldCrit> crit;
        const char* flag;
        const char* balance;
        std::size_t searched, reported;
    };
    Case cases[] = {
        {"zone material", MaterialCriterion(0), "-y", "QR2B2N2P7 QR2B2N2P8", 662, 232},
        {"zone material, colours mirrored", MaterialCriterion(2), "-z", "QR2B2N2P7 QR2B2N2P8", 914, 292},
        {"a pawn up", DifferenceCriterion(1, 0), "-y", "q*r*b*n*p* q*r*b*n*p1<=", 275, 80},
        {"a pawn up, colours mirrored", DifferenceCriterion(1, 2), "-z", "q*r*b*n*p* q*r*b*n*p1<=", 932, 338},
    };
    for (const Case& c : cases) {
        auto c1 = ChessCriteria(*c.crit);
        auto c2 = NoCriteria();
        auto s = TDbSubset::CreateTmp(2014);
        s->IncludeRange(0, -1);
        SearchBase(driver, *s, *c1, *c2);
        std::set<int> searched;
        for (std::int32_t r = s->SeqInitBase(0); r >= 0; r = s->SeqNext(false)) searched.insert(r);
        s->SeqStop();

        const auto& prepared = static_cast<const TDbChessFieldCrit&>(c1->GetField(0));
        std::set<int> anywhere, byRule;
        for (std::size_t g = 0; g < games.size(); ++g) {
            const std::vector<bool> verdicts = PositionVerdicts(prepared, games[g]);
            if (std::find(verdicts.begin(), verdicts.end(), true) != verdicts.end())
                anywhere.insert(static_cast<int>(g));
            if (ToolReports(verdicts)) byRule.insert(static_cast<int>(g));
        }

        vqtesting::WriteText(folder_ / "balance.txt", std::string(c.balance) + "\n");
        const std::string out = folder_ / "found.pgn";
        EXPECT_EQ(vqtesting::RunTool(
                      {vqtesting::kPgnExtractTool, "-s",
                       c.flag + static_cast<std::string>(folder_ / "balance.txt"), "-o", out, pgnFile},
                      folder_ / "log.txt"),
                  0);
        const std::set<int> reported = Rounds(vqtesting::ReadText(out));

        EXPECT_EQ(searched.size(), c.searched) << c.name;
        EXPECT_EQ(anywhere, searched) << c.name;
        EXPECT_EQ(reported.size(), c.reported) << c.name;
        EXPECT_EQ(byRule, reported) << c.name;
    }
    for (VQGM_Game* g : games) GameDestroy(g);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
