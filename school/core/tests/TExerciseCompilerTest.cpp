// The exercise compiler on small games: per-move entries, script blocks
// spread over plies, move items of every kind, variations and their flags,
// and bad script text.
#include <gtest/gtest.h>

#include <random>

#include "chess/TChessPosition.h"
#include "school/core/TExerciseCompiler.h"
#include "school/core/tests/ExerciseTestKit.h"

namespace vqschool {
namespace {

using test::AddRecords;
using test::Items;
using test::PlayScript;
using test::PointText;
using test::Shape;
using test::TRecord;
using vqchess::TLine;

// The compiler's default kinds: its kind base is 16 and the script kind is the base plus one, as
// KindBaseIsASetting shows with 20 and 21. Changing one of these without the other would make the
// records below invisible to a default compiler.
constexpr int kEntry = 16;
constexpr int kScript = 17;
constexpr int kSign = vqchess::kKindMoveSigns;
constexpr int kComment = vqchess::kKindComment;

// A game from a FEN (empty: the initial position) and a move script.
void MakeGame(TLine& game, const std::string& script, const std::string& fen = "") {
    // Clearing first lets one TLine serve several games within a test, without records of the
    // earlier game still hanging on its moves. A failed ASSERT_EQ below leaves just this helper,
    // so the calling test goes on with a game whose moves were not played.
    game.Clear();
    if (!fen.empty()) {
        ASSERT_EQ(game.SetFEN(fen), 1) << fen;
    }
    PlayScript(game, script);
}

// A fresh compiler per call means the default kind base and nothing carried over from an earlier
// compile. Tests that need another base, or one compiler used twice, call CompileExercise
// themselves.
TComponentList Compile(TLine& game) {
    TComponentList list;
    TExerciseCompiler().CompileExercise(game, list);
    return list;
}

TEST(TExerciseCompiler, EntriesOfAPly) {
    struct Case {
        std::vector<std::string> entries;
        const char* item;  // points, await, equal alternative, animation flag / time
    };
    const Case cases[] = {
        {{}, "0 0 0 0/10"},
        {{"A"}, "0 0 0 1/0"},
        {{"A25"}, "0 0 0 1/25"},
        {{"Ax"}, "0 0 0 1/0"},
        {{"A$10"}, "0 0 0 1/16"},
        {{"A99999"}, "0 0 0 1/32767"},
        {{"5"}, "5 1 0 0/10"},
        {{"-3"}, "-3 1 0 0/10"},
        {{"I"}, "0 1 0 0/10"},
        {{"I5"}, "0 0 0 0/10"},
        {{"B"}, "0 0 1 0/10"},
        {{"Bx"}, "0 0 1 0/10"},
        {{"x"}, "0 0 0 0/10"},
        {{""}, "0 0 0 0/10"},
        {{"3", "7"}, "7 1 0 0/10"},
        {{"3", "x"}, "0 0 0 0/10"},
        {{"70000"}, "32767 1 0 0/10"},
        {{"I", "0"}, "0 1 0 0/10"},
        {{"A", "B", "I", "4", "A7"}, "4 1 1 1/7"},
    };
    for (const Case& c : cases) {
        TLine game;
        MakeGame(game, "e2e4 e7e5");
        std::vector<TRecord> records;
        for (const std::string& e : c.entries) records.push_back({"e7e5", kEntry, e});
        AddRecords(game, records);
        const TComponentList list = Compile(game);
        const auto items = Items(list);
        ASSERT_EQ(items.size(), 2u);
        const TCourseGameMove& m = *items[1];
        // The five fields are joined into one string so that a mismatch shows the whole item
        // beside the entries that caused it.
        const std::string got = std::to_string(m.Points) + " " + std::to_string(m.AwaitPupil) + " " +
                                std::to_string(m.EqualAlternative) + " " +
                                std::to_string(m.HasAnimationTime) + "/" + std::to_string(m.AnimationTime);
        std::string what;
        for (const std::string& e : c.entries) what += "<" + e + ">";
        EXPECT_EQ(got, c.item) << what;
        // The records hang on e7e5, so e2e4 has to keep the defaults, flag 0 and time 10. This
        // catches entries that leak to the ply before.
        EXPECT_EQ(items[0]->HasAnimationTime, 0) << what;
        EXPECT_EQ(items[0]->AnimationTime, 10) << what;
    }
}

// A component is placed in front of the move on whose ply its block closes. TEXT opens at e7e5 but
// closes at b8c6, so it comes after g1f3. Blocks closing on the same ply keep their order, and a
// name the compiler has no type for, FOO, still yields a plain component.
TEST(TExerciseCompiler, ScriptBlocksCloseWhereTheirLastLineStands) {
    TLine game;
    MakeGame(game, "e2e4 e7e5 g1f3 b8c6");
    AddRecords(game, {{"e2e4", kScript, "{#DELAY 500 DELAY#}"},
                      {"e7e5", kScript, "{#TEXT"},
                      {"e7e5", kEntry, "5"},
                      {"g1f3", kScript, "hello  "},
                      {"b8c6", kScript, "TEXT#}   "},
                      {"b8c6", kScript, "{#MARKERS * a1 b2   MARKERS#}   "},
                      {"b8c6", kScript, "{#FOO 1 FOO#}"}});
    const TComponentList list = Compile(game);
    EXPECT_EQ(Shape(list), "DELAY e2e4 e7e5 g1f3 TEXT MARKERS COMPONENT b8c6");
    // Trailing spaces of a text line are kept. The empty second line is what stands in front of
    // TEXT#} on the closing record.
    EXPECT_EQ(test::Fields(*list[4]), "TEXT [<hello  ><>]");
    EXPECT_EQ(test::Fields(*list[5]), "MARKERS <a1 b2> 11");
    // The points entry on e7e5 counts although the TEXT block is open across that ply: entries are
    // read apart from the script text.
    EXPECT_EQ(Items(list)[1]->Points, 5);
}

// The unclosed TEXT takes in the later script records of the main line, so not even the QUESTION
// in them becomes a component. The variation has a block state of its own, and its block opened as
// delay but closed as DELAY yields nothing. The entry with bytes that form no number is worth 0
// points.
TEST(TExerciseCompiler, BadScriptText) {
    TLine game;
    MakeGame(game, "e2e4 ( d2d4 d7d5 ) e7e5 g1f3");
    AddRecords(game,
               {// never closed in the main line; its end tag in the variation is outside any block there
                {"e2e4", kScript, "{#TEXT"},
                {"d2d4", kScript, "abc"},
                {"d7d5", kScript, "TEXT#}"},
                {"d7d5", kScript, "{#delay 5 DELAY#}"},
                {"e7e5", kScript, "more"},
                {"e7e5", kScript, "{#QUESTION 1 2 + K q||a| QUESTION#}"},
                {"g1f3", kScript, ""},
                {"g1f3", kScript, "{#"},
                {"g1f3", kEntry, "\xFF\xFE"}});
    const TComponentList list = Compile(game);
    EXPECT_EQ(Shape(list), "e2e4(d2d4 d7d5) e7e5 g1f3");
    EXPECT_EQ(Items(list)[2]->Points, 0);

    // Now the question stands outside an open block and compiles. FOO is opened and closed by two
    // records of the same ply and lands in front of e7e5, just as a block in a single record
    // would.
    MakeGame(game, "e2e4 e7e5");
    AddRecords(game, {{"e2e4", kScript, "{#QUESTION 1 2 + K q||a|!| QUESTION#}"},
                      {"e7e5", kScript, "{#FOO"},
                      {"e7e5", kScript, "FOO#}"}});
    const TComponentList second = Compile(game);
    EXPECT_EQ(Shape(second), "QUESTION e2e4 COMPONENT e7e5");
    EXPECT_EQ(test::Fields(*second[0]), "QUESTION 1 2 1 1100[<q>][<a>]");
}

// The MOVE block becomes a move item in front of e2e4, so item indexes run one ahead of the plies.
// Variations have to be attached by ply: e7e5 is the second ply but the third item, and taking the
// ply number as an item index would hang c7c5 on e2e4.
TEST(TExerciseCompiler, AMoveBlockOfTheScriptIsNoPly) {
    TLine game;
    MakeGame(game, "e2e4 e7e5 ( c7c5 ) g1f3");
    AddRecords(game, {{"e2e4", kScript, "{#MOVE 5 \"??\" MOVE#}"}, {"c7c5", kEntry, "I"}});
    const TComponentList list = Compile(game);
    EXPECT_EQ(Shape(list), "a1a1 e2e4 e7e5(c7c5) g1f3");
    ASSERT_EQ(Items(list).size(), 4u);
    EXPECT_EQ(Items(list)[0]->Points, 5);
    EXPECT_EQ(Items(list)[2]->VariationTasks, 1);
    EXPECT_EQ(Items(list)[1]->VariationCount, 0);
}

// Points are (file, rank) counted from 0: h1 is (7,0) and a8 is (0,7). The en-passant victim is
// the square of the captured pawn, not the target square, so e5-d6 names d5, which is (3,4). The
// king's one-square step e1f1 is tested with full castling rights, because rights alone must not
// set the castling flag. Points that do not apply stay at (0,0).
TEST(TExerciseCompiler, MoveItemsOfEveryKind) {
    struct Case {
        const char* what;
        const char* fen;
        const char* script;
        int item;  // index among the move items
        const char* fields;
    };
    // White to move, kind flags, squares, the en-passant victim, the rook's
    // squares and the promotion code.
    const Case cases[] = {
        {"plain", "", "e2e4 e7e5", 1, "w0 ep0 c0 n0 e7-e5 v(0,0) r(0,0)-(0,0) p0"},
        {"white king side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e8c8", 0,
         "w1 ep0 c1 n0 e1-g1 v(0,0) r(7,0)-(5,0) p0"},
        {"black queen side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e8c8", 1,
         "w0 ep0 c1 n0 e8-c8 v(0,0) r(0,7)-(3,7) p0"},
        {"white queen side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1 e8g8", 0,
         "w1 ep0 c1 n0 e1-c1 v(0,0) r(0,0)-(3,0) p0"},
        {"black king side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1 e8g8", 1,
         "w0 ep0 c1 n0 e8-g8 v(0,0) r(7,7)-(5,7) p0"},
        {"king step is no castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", 0,
         "w1 ep0 c0 n0 e1-f1 v(0,0) r(0,0)-(0,0) p0"},
        {"white en passant", "", "e2e4 a7a6 e4e5 d7d5 e5d6", 4, "w1 ep1 c0 n0 e5-d6 v(3,4) r(0,0)-(0,0) p0"},
        {"black en passant", "", "a2a3 d7d5 a3a4 d5d4 e2e4 d4e3", 5,
         "w0 ep1 c0 n0 d4-e3 v(4,3) r(0,0)-(0,0) p0"},
        {"pawn capture is no en passant", "", "e2e4 d7d5 e4d5", 2,
         "w1 ep0 c0 n0 e4-d5 v(0,0) r(0,0)-(0,0) p0"},
        {"white queen", "7k/P7/8/8/8/8/p7/7K w - -", "a7a8q a2a1n", 0,
         "w1 ep0 c0 n0 a7-a8 v(0,0) r(0,0)-(0,0) p512"},
        {"black knight", "7k/P7/8/8/8/8/p7/7K w - -", "a7a8q a2a1n", 1,
         "w0 ep0 c0 n0 a2-a1 v(0,0) r(0,0)-(0,0) p16"},
        {"white rook capturing", "1r5k/P7/8/8/8/8/8/7K w - -", "a7b8r", 0,
         "w1 ep0 c0 n0 a7-b8 v(0,0) r(0,0)-(0,0) p1024"},
        {"black bishop", "7k/8/8/8/8/8/p7/7K b - -", "a2a1b", 0, "w0 ep0 c0 n0 a2-a1 v(0,0) r(0,0)-(0,0) p8"},
        {"null move", "", "e2e4 -- d2d4", 1, "w0 ep0 c0 n1 a1-a1 v(0,0) r(0,0)-(0,0) p0"},
    };
    for (const Case& c : cases) {
        TLine game;
        MakeGame(game, c.script, c.fen);
        const TComponentList list = Compile(game);
        const auto items = Items(list);
        // A game that lost items would make the index below run past the vector; this ends the
        // test with the name of the case instead.
        ASSERT_LT(static_cast<std::size_t>(c.item), items.size()) << c.what;
        const TCourseGameMove& m = *items[static_cast<std::size_t>(c.item)];
        const std::string got = "w" + std::to_string(m.WhiteToMove) + " ep" + std::to_string(m.IsEnPassant) +
                                " c" + std::to_string(m.IsCastling) + " n" + std::to_string(m.IsNull) + " " +
                                test::SquareText(m.From) + "-" + test::SquareText(m.To) + " v" +
                                PointText(m.EpVictim) + " r" + PointText(m.RookFrom) + "-" +
                                PointText(m.RookTo) + " p" + std::to_string(m.Promotion);
        EXPECT_EQ(got, c.fields) << c.what;
    }
}

// A null move keeps the points of its entry but does not wait for the pupil, whereas the same "5"
// on e7e5 in EntriesOfAPly sets both.
TEST(TExerciseCompiler, NullMoves) {
    TLine game;
    MakeGame(game, "e2e4 -- d2d4");
    AddRecords(game, {{"--", kEntry, "5"}});
    TComponentList list = Compile(game);
    ASSERT_EQ(Shape(list), "e2e4 -- d2d4");
    const TCourseGameMove& null = *Items(list)[1];
    EXPECT_EQ(null.IsNull, 1);
    EXPECT_EQ(null.Points, 5);
    EXPECT_EQ(null.AwaitPupil, 0);

    // The lone null move loses its item, yet the script on it is still compiled. The games after
    // it mark the limits of that rule: a single real move, a null move with a move behind it, and
    // no move at all.
    MakeGame(game, "--");
    AddRecords(game, {{"--", kScript, "{#DELAY 1 DELAY#}"}});
    EXPECT_EQ(Shape(Compile(game)), "DELAY") << "a game of one null move has no item";
    MakeGame(game, "e2e4");
    EXPECT_EQ(Shape(Compile(game)), "e2e4");
    MakeGame(game, "-- e7e5");
    EXPECT_EQ(Shape(Compile(game)), "-- e7e5");
    MakeGame(game, "");
    EXPECT_EQ(Shape(Compile(game)), "");
}

// The one "I" on c2c3, three variations deep, has to be reported on the way up by c2c4, d7d5 and
// e2e4, the moves whose variations lead to it. d2d4 lies on the same path but carries no variation
// itself, so its VariationTasks stays 0.
TEST(TExerciseCompiler, VariationsCompileRecursively) {
    TLine game;
    MakeGame(game, "e2e4 ( d2d4 d7d5 ( g8f6 c2c4 ( c2c3 ) ) ) ( g2g4 ) e7e5 ( c7c5 ) ( e7e6 ) g1f3");
    AddRecords(game, {{"c2c3", kEntry, "I"}, {"c7c5", kEntry, "B"}, {"e7e6", kEntry, "I5"}});
    const TComponentList list = Compile(game);
    EXPECT_EQ(Shape(list), "e2e4(d2d4 d7d5(g8f6 c2c4(c2c3)))(g2g4) e7e5(c7c5)(e7e6) g1f3");
    const auto main = Items(list);
    ASSERT_EQ(main.size(), 3u);
    const TCourseGameMove& e4 = *main[0];
    EXPECT_EQ(e4.VariationCount, 2);
    EXPECT_EQ(test::SquareText(e4.VarFrom[0]) + test::SquareText(e4.VarTo[0]), "d2d4");
    EXPECT_EQ(test::SquareText(e4.VarFrom[1]) + test::SquareText(e4.VarTo[1]), "g2g4");
    EXPECT_EQ(e4.VariationTasks, 1);
    EXPECT_EQ(e4.VarHasTasks[0], 1);
    EXPECT_EQ(e4.VarHasTasks[1], 0);
    const auto d4Line = Items(e4.VarList[0]);
    ASSERT_EQ(d4Line.size(), 2u);
    EXPECT_EQ(d4Line[0]->VariationTasks, 0);
    EXPECT_EQ(d4Line[1]->VariationTasks, 1);
    EXPECT_EQ(d4Line[1]->VarHasTasks[0], 1);
    const auto nf6Line = Items(d4Line[1]->VarList[0]);
    ASSERT_EQ(nf6Line.size(), 2u);
    // g8f6 replaces d7d5, so this variation begins with Black. The side has to come from the
    // position before the replaced move.
    EXPECT_EQ(nf6Line[0]->WhiteToMove, 0);
    EXPECT_EQ(nf6Line[1]->VariationTasks, 1);
    EXPECT_EQ(nf6Line[1]->VarHasTasks[0], 1);
    const auto c3Line = Items(nf6Line[1]->VarList[0]);
    ASSERT_EQ(c3Line.size(), 1u);
    EXPECT_EQ(c3Line[0]->AwaitPupil, 1);
    EXPECT_EQ(c3Line[0]->VariationCount, 0);

    // "B" makes c7c5 an equal alternative without making it a task. For e7e6 the task flag and the
    // await flag differ, since the first goes by the leading letter and the second by the whole
    // text.
    const TCourseGameMove& e5 = *main[1];
    EXPECT_EQ(e5.VariationCount, 2);
    EXPECT_EQ(e5.VarEqualAlternative[0], 1);
    EXPECT_EQ(e5.VarHasTasks[0], 0);
    EXPECT_EQ(e5.VarHasTasks[1], 1) << "\"I5\" begins with I";
    EXPECT_EQ(e5.VariationTasks, 1);
    EXPECT_EQ(Items(e5.VarList[1])[0]->AwaitPupil, 0) << "\"I5\" is a points entry worth 0";
    EXPECT_EQ(main[2]->VariationCount, 0);
    EXPECT_EQ(main[2]->VariationTasks, 0);
}

// An empty variation keeps its slot, so the index of the next one still matches its place in the
// game: d2d4 is 1, not 0. Without a first move the squares stay (0,0) and the variation counts as
// unmarked.
TEST(TExerciseCompiler, EmptyVariation) {
    TLine game;
    MakeGame(game, "e2e4 ( ) ( d2d4 ) e7e5");
    AddRecords(game, {{"d2d4", kEntry, "I"}});
    const TComponentList list = Compile(game);
    EXPECT_EQ(Shape(list), "e2e4()(d2d4) e7e5");
    const TCourseGameMove& e4 = *Items(list)[0];
    EXPECT_EQ(PointText(e4.VarFrom[0]) + PointText(e4.VarTo[0]), "(0,0)(0,0)");
    EXPECT_EQ(e4.VarUnmarked[0], 1);
    EXPECT_EQ(e4.VarHasTasks[0], 0);
    EXPECT_EQ(e4.VarHasTasks[1], 1);
}

TEST(TExerciseCompiler, TenVariationsAtMost) {
    TLine game;
    MakeGame(
        game,
        "e2e4 ( a2a3 ) ( a2a4 ) ( b2b3 ) ( b2b4 ) ( c2c3 ) ( c2c4 ) ( d2d3 ) ( d2d4 ) ( f2f3 ) ( f2f4 e7e5 ) "
        "( g2g3 ) e7e5");
    // The 2 picks the second e7e5 of the script. The first stands in the f2f4 variation, the
    // second in the main line, where the 5 points are checked at the end.
    AddRecords(game, {{"g2g3", kEntry, "I"}, {"e7e5", kEntry, "5", 2}});
    const TComponentList list = Compile(game);
    const TCourseGameMove& e4 = *Items(list)[0];
    // Eleven variations were played, so g2g3 is the one left out. The order is kept, which puts
    // f2f4 in the last slot, 9.
    EXPECT_EQ(e4.VariationCount, 10);
    EXPECT_EQ(test::SquareText(e4.VarFrom[9]) + test::SquareText(e4.VarTo[9]), "f2f4");
    EXPECT_EQ(Shape(e4.VarList[9]), "f2f4 e7e5");
    EXPECT_EQ(e4.VariationTasks, 0) << "the task of the dropped variation";
    EXPECT_EQ(Items(list)[1]->Points, 5);
}

// The two flags give three outcomes: 1 and 0 for no verdict, 0 and 1 for good, 0 and 0 for bad.
// The first sign that is not empty decides. Without a comment on the move the entry "!x" is read
// as a sign too and beats the later "?"; with a comment the entry is passed over and "?" counts.
TEST(TExerciseCompiler, SignsOfAVariationsFirstMove) {
    struct Case {
        const char* what;
        std::vector<TRecord> records;  // on d2d4, the variation's first move
        int unmarked, good;
    };
    const Case cases[] = {
        {"no sign", {}, 1, 0},
        {"?", {{"d2d4", kSign, "?"}}, 0, 0},
        {"??", {{"d2d4", kSign, "??"}}, 0, 0},
        {"!", {{"d2d4", kSign, "!"}}, 0, 1},
        {"!!", {{"d2d4", kSign, "!!"}}, 0, 1},
        {"!?", {{"d2d4", kSign, "!?"}}, 0, 1},
        {"?! is neither", {{"d2d4", kSign, "?!"}}, 1, 0},
        {"first sign wins", {{"d2d4", kSign, "?"}, {"d2d4", kSign, "!"}}, 0, 0},
        {"empty sign passed over", {{"d2d4", kSign, ""}, {"d2d4", kSign, "!"}}, 0, 1},
        {"any record without a comment", {{"d2d4", kEntry, "!x"}, {"d2d4", kSign, "?"}}, 0, 1},
        {"only signs with a comment",
         {{"d2d4", kEntry, "!x"}, {"d2d4", kComment, "!"}, {"d2d4", kSign, "?"}},
         0,
         0},
        {"comment alone", {{"d2d4", kComment, "!"}}, 1, 0},
        {"sign on the second move", {{"d7d5", kSign, "!"}}, 1, 0},
    };
    for (const Case& c : cases) {
        TLine game;
        MakeGame(game, "e2e4 ( d2d4 d7d5 ) e7e5");
        AddRecords(game, c.records);
        const TComponentList list = Compile(game);
        const TCourseGameMove& e4 = *Items(list)[0];
        ASSERT_EQ(e4.VariationCount, 1) << c.what;
        EXPECT_EQ(e4.VarUnmarked[0], c.unmarked) << c.what;
        EXPECT_EQ(e4.VarMarkedGood[0], c.good) << c.what;
    }
}

// With base 20 the kinds 20 and 21 are read, and the records of kinds 16 and 17 on e7e5 are
// ignored. As the script kind is the base plus one, 30 still leaves room for kind 31, while 31
// itself is refused.
TEST(TExerciseCompiler, KindBaseIsASetting) {
    TLine game;
    MakeGame(game, "e2e4 e7e5");
    AddRecords(game, {{"e2e4", 20, "5"},
                      {"e2e4", 21, "{#DELAY 3 DELAY#}"},
                      {"e7e5", kEntry, "7"},
                      {"e7e5", kScript, "{#DELAY 4 DELAY#}"}});
    TExerciseCompiler compiler;
    EXPECT_EQ(compiler.KindBase(), 16);
    EXPECT_FALSE(compiler.SetKindBase(31));
    EXPECT_FALSE(compiler.SetKindBase(-1));
    ASSERT_TRUE(compiler.SetKindBase(20));
    TComponentList list;
    compiler.CompileExercise(game, list);
    EXPECT_EQ(Shape(list), "DELAY e2e4 e7e5");
    EXPECT_EQ(Items(list)[0]->Points, 5);
    EXPECT_EQ(Items(list)[1]->Points, 0);
    // Base 30 matches none of the records. The same list is passed again, so the missing DELAY
    // also shows that a compile replaces the list's contents instead of adding to them.
    ASSERT_TRUE(compiler.SetKindBase(30));
    compiler.CompileExercise(game, list);
    EXPECT_EQ(Shape(list), "e2e4 e7e5");
}

// The compiler gets the game by non-const reference, so its result could depend on where the
// cursor stands. The expected dump is taken before the cursor moves; then, in both modes, the
// cursor is sent into the d2d4 variation before compiling.
TEST(TExerciseCompiler, CursorAndModeDoNotMatter) {
    TLine game;
    MakeGame(game, "e2e4 ( d2d4 d7d5 ( g8f6 ) ) e7e5 g1f3");
    AddRecords(game, {{"d7d5", kScript, "{#DELAY 3 DELAY#}"}, {"g8f6", kEntry, "2"}});
    const std::string expected = test::Dump(Compile(game));
    for (int mode : {0, 1}) {
        game.SetCursorMode(mode);
        game.GoToPly(1, false);
        game.EnterVariation(1);
        game.GoToPly(2, true);
        EXPECT_EQ(test::Dump(Compile(game)), expected) << mode;
    }
}

// The order nested, short, nested matters. Going to two plain plies shows that no variation of the
// old tree stays behind, and coming back must give the same dump as a fresh compile, so the reused
// compiler carries nothing over.
TEST(TExerciseCompiler, RecompilingReplacesTheOldTree) {
    TLine first, second;
    MakeGame(first, "e2e4 ( d2d4 d7d5 ( g8f6 c2c4 ) ) e7e5 ( c7c5 )");
    AddRecords(first, {{"c2c4", kScript, "{#TEXT"}, {"c2c4", kScript, "x"}, {"c2c4", kScript, "TEXT#}"}});
    MakeGame(second, "d2d4 d7d5");
    TCourseGame exercise("*");
    TExerciseCompiler compiler;
    compiler.CompileExercise(first, exercise);
    EXPECT_EQ(Shape(exercise.Script->Components), "e2e4(d2d4 d7d5(g8f6 TEXT c2c4)) e7e5(c7c5)");
    compiler.CompileExercise(second, exercise);
    EXPECT_EQ(Shape(exercise.Script->Components), "d2d4 d7d5");
    compiler.CompileExercise(first, exercise);
    EXPECT_EQ(test::Dump(exercise.Script->Components), test::Dump(Compile(first)));
}

}  // namespace
}  // namespace vqschool
