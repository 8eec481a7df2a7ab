// The outside check of the duplicate groups: 2,600 games made from the PGN
// tool's eco.pgn lines continued by seeded random moves, and 400 copies of
// some of them with other tags, a comment and a variation, shuffled, each
// with its index in a tag of its own, written as one PGN file by the game
// module. The tool's duplicates file (-d) and kept file (-o) must agree with
// the groups found on the moves alone; with the players in the pattern the
// groups split where the names differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

// Numbers below kOriginals are originals, whose original field is their own number; numbers from
// 2600 to 2999 are copies.
constexpr int kOriginals = 2600;
constexpr int kCopies = 400;
constexpr int kGames = kOriginals + kCopies;

// What is known of a game by construction, found under the number written in its Index tag.
struct TMade {
    int original;  // the game copied, or itself
    std::string white;
    std::string black;
};

// Reading and writing back gives a copy the module's own notation. The text is copied into a
// string before the caller reuses the game.
std::string WrittenByModule(VQGM_Game* game, const std::string& moves) {
    GameClear(game);
    GameReadPgn(game, moves.data(), static_cast<std::uint32_t>(moves.size()));
    GameFinish(game);
    const char* text = nullptr;
    std::uint32_t length = 0;
    EXPECT_TRUE(GameWritePgn(game, &text, &length));
    return std::string(text, length);
}

// Movetexts of the originals, written by the game module.
std::vector<std::string> Originals() {
    // The modulo below needs at least one line; the test checks for the reference before it calls
    // this.
    const std::vector<std::string> lines =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n");
    std::vector<std::string> out;
    // A fixed seed repeats the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 random(69);
    VQGM_Game* eco = GameCreate();
    VQGM_Game* game = GameCreate();
    for (int i = 0; i < kOriginals; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i) % lines.size()];
        GameClear(eco);
        GameReadPgn(eco, line.data(), static_cast<std::uint32_t>(line.size()));
        GameFinish(eco);
        // The board starts afresh for each game and must follow every appended move, because the
        // random continuation is played from its position.
        vqchess::TGenerator g;
        g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        GameClear(game);
        int plies = 0;
        int depth = 0;
        GameRewind(eco);
        for (VQGM_Element e{}; GameNextElement(eco, &e);) {
            // Only the main line is taken over: in "1. e4 (1. d4) e5" the depth is 1 at d4, which
            // is skipped, and 0 again at e5.
            depth += e.kind == VQGM_VARIATION_START ? 1 : e.kind == VQGM_VARIATION_END ? -1 : 0;
            if (e.kind != VQGM_MOVE || depth != 0) continue;
            GameAppendElement(game, &e);
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
            ++plies;
        }
        // Gives a target of 30 to 60 plies. A line that is already longer stays as it is.
        const int wanted = 30 + static_cast<int>(random() % 31);
        int from = 0, to = 0;
        // The length is tested first, so no random move is played once the target is reached; a
        // position without a move ends the game early.
        while (plies < wanted && vqtesting::PlayRandomMove(g, random, from, to)) {
            // The move is already on the board, so the piece is read from its destination square.
            // A castling rook has a kind of its own in the generator and is stored as a plain
            // rook.
            int type = vqchess::KindType(g.PieceAt(to));
            if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
            VQGM_Element move{};
            move.kind = VQGM_MOVE;
            move.piece = static_cast<std::uint8_t>(type);
            move.from = static_cast<std::uint8_t>(from);
            move.to = static_cast<std::uint8_t>(to);
            EXPECT_TRUE(GameAppendElement(game, &move));
            ++plies;
        }
        GameFinish(game);
        const char* text = nullptr;
        std::uint32_t length = 0;
        EXPECT_TRUE(GameWritePgn(game, &text, &length));
        out.emplace_back(text, length);
    }
    GameDestroy(game);
    GameDestroy(eco);
    return out;
}

// A copy's movetext: a comment and a variation after the first move.
std::string Annotated(const std::string& moves, int n) {
    // Finds the end of the first move: in "1. e4 e5" the first space is at 2, the move starts at 3
    // and the next space is at 5. The result is "1. e4 {copy 7} ( 1. a3 ) e5".
    const std::size_t first = moves.find(' ', moves.find_first_not_of(' ', moves.find(' ') + 1));
    // The variation must differ from the move it replaces, so a game opening with a3 gets h3.
    const bool a3 = moves.compare(0, 5, "1. a3") == 0;
    return moves.substr(0, first) + " {copy " + std::to_string(n) + "} ( 1. " + (a3 ? "h3" : "a3") + " )" +
           moves.substr(first);
}

// The opening text of the tag is 8 characters long, and stoi stops at the closing quote. A number
// met twice counts once, which the size check in the test would notice.
std::set<int> Indices(const std::string& text) {
    std::set<int> out;
    for (std::size_t at = text.find("[Index \""); at != std::string::npos;
         at = text.find("[Index \"", at + 1))
        out.insert(std::stoi(text.substr(at + 8)));
    return out;
}

class CopyManOutside : public NativeExportTest {};

TEST_F(CopyManOutside, GroupsAgreeWithTheTool) {
    if (!vqtesting::RequireEcoReference()) return;
    const std::vector<std::string> originals = Originals();
    std::mt19937 random(1969);
    std::vector<TMade> made;
    std::vector<std::string> texts;
    // The White names repeat every 50 games; made and texts grow in step, so one number serves
    // both.
    for (int i = 0; i < kOriginals; ++i) {
        made.push_back({i, "White " + std::to_string(i % 50), "Black"});
        texts.push_back(originals[static_cast<std::size_t>(i)]);
    }
    VQGM_Game* game = GameCreate();
    for (int c = 0; c < kCopies; ++c) {
        // Copies of the first 300 games: some copied more than once.
        const int of = static_cast<int>(random() % 300);
        // Every second copy is renamed. Renamed copies of one original share their names, so they
        // can still form a group among themselves.
        const bool renamed = c % 2 == 1;
        made.push_back({of, renamed ? "Someone" : made[static_cast<std::size_t>(of)].white, "Black"});
        const std::string text = WrittenByModule(game, Annotated(originals[static_cast<std::size_t>(of)], c));
        // Without these checks a copy that lost its variation or comment would pass as a plain
        // repeat.
        EXPECT_NE(text.find('('), std::string::npos) << text;
        EXPECT_NE(text.find('{'), std::string::npos) << text;
        texts.push_back(text);
    }
    GameDestroy(game);
    // After the shuffle, order[k] is the number of the game written at place k of the file;
    // groupsOf uses it to turn elements back into numbers.
    std::vector<int> order(kGames);
    for (int i = 0; i < kGames; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::string pgn;
    for (int i : order) {
        const TMade& m = made[static_cast<std::size_t>(i)];
        pgn += "[Event \"" + std::string(i < kOriginals ? "Made" : "Copied") + "\"]\n[Site \"?\"]\n[Date \"" +
               std::to_string(1900 + i % 100) + ".01.01\"]\n[Round \"?\"]\n[White \"" + m.white +
               "\"]\n[Black \"" + m.black + "\"]\n[Result \"*\"]\n[Index \"" + std::to_string(i) + "\"]\n\n" +
               texts[static_cast<std::size_t>(i)] + " *\n\n";
    }
    const std::string file = folder_ / "games.pgn";
    ASSERT_TRUE(vqtesting::WriteText(file, pgn));

    const std::string dupes = folder_ / "dupes.pgn";
    const std::string kept = folder_ / "kept.pgn";
    ASSERT_EQ(vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s", "-d" + dupes, "-o" + kept, file},
                                 folder_ / "log.txt"),
              0);
    const std::set<int> duplicates = Indices(vqtesting::ReadText(dupes));
    const std::set<int> keptGames = Indices(vqtesting::ReadText(kept));
    // The two files together must account for all 3,000 games, and the floor below keeps the later
    // loops from passing on a nearly empty list.
    ASSERT_EQ(duplicates.size() + keptGames.size(), static_cast<std::size_t>(kGames));
    ASSERT_GE(duplicates.size(), 300u);

    TDbBase* source = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(source, nullptr) << LastError();
    TExportPattern* pattern = Base_GetRecordPattern(source);
    TDbBase* base = Base_BaseCreate((folder_ / "native").c_str(), pattern, 0);
    // The pattern is needed only to create the base; it goes before the assertion so that a
    // failure does not keep it.
    Core_DestroyRP(pattern);
    ASSERT_NE(base, nullptr) << LastError();
    TDbSubsetHandle* all = Subset_CreateTmp(kGames);
    Subset_IncludeRange(all, 0, -1);
    ASSERT_EQ(Base_AppendAnother(source, base, all, 0, 0, nullptr), kGames) << LastError();
    Base_BaseDestroy(source);

    VQDB_CopyManOptions o{};
    o.lastPly = 100000;
    // Collects the groups as sets of Index numbers, so *g.begin() is the lowest number in a group
    // and names that group below.
    const auto groupsOf = [&](TPatternBuilder& p) {
        std::vector<std::set<int>> out;
        TDbCopyMan* m = Base_CopyMan(base, all, p.Get(), &o);
        EXPECT_NE(m, nullptr) << LastError();
        for (int g = 0; g < CopyMan_Groups(m); ++g) {
            std::set<int>& group = out.emplace_back();
            for (int i = 0; i < CopyMan_ElementsInGroup(m, g); ++i)
                group.insert(order[static_cast<std::size_t>(CopyMan_GetElement(m, g, i))]);
        }
        CopyMan_Close(m);
        return out;
    };

    TPatternBuilder moves;
    moves.Add(4, "~22");
    const std::vector<std::set<int>> groups = groupsOf(moves);
    std::set<int> grouped;
    for (const std::set<int>& g : groups) {
        grouped.insert(g.begin(), g.end());
        std::vector<int> keptHere;
        std::set_intersection(g.begin(), g.end(), keptGames.begin(), keptGames.end(),
                              std::back_inserter(keptHere));
        // The tool keeps one game of each set of duplicates, and all members must stem from the
        // same original.
        EXPECT_EQ(keptHere.size(), 1u) << "a group holds one kept game, first " << *g.begin();
        for (int i : g)
            EXPECT_EQ(made[static_cast<std::size_t>(i)].original,
                      made[static_cast<std::size_t>(*g.begin())].original);
    }
    for (int d : duplicates) EXPECT_TRUE(grouped.count(d)) << "duplicate " << d << " in no group";
    // One kept game for each group plus the ungrouped games: 250 groups holding 650 games would
    // give 250 + 2350 = 2600.
    EXPECT_EQ(groups.size() + (kGames - grouped.size()), keptGames.size());

    // With the players: the same groups split by the names.
    std::map<std::tuple<int, std::string, std::string>, std::set<int>> byNames;
    for (const std::set<int>& g : groups)
        for (int i : g) {
            const TMade& m = made[static_cast<std::size_t>(i)];
            // The lowest number keeps apart groups that happen to have equal names. A part left
            // with one game is no group and is dropped below.
            byNames[{*g.begin(), m.white, m.black}].insert(i);
        }
    std::set<std::set<int>> expected;
    for (const auto& [names, g] : byNames)
        if (g.size() >= 2) expected.insert(g);
    TPatternBuilder players;
    players.Add(1, "~1").Add(1, "~2").Add(4, "~22");
    const std::vector<std::set<int>> split = groupsOf(players);
    // Compared as sets of sets, since the order of the groups does not matter here.
    EXPECT_EQ(std::set<std::set<int>>(split.begin(), split.end()), expected);
    EXPECT_NE(split.size(), groups.size()) << "some groups split";

    Subset_Destroy(all);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
