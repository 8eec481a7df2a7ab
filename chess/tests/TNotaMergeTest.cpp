// Merging games: small merges read as game text, refusals, annotations and
// the note text, and many random games that share openings merged into one,
// checked against the tree of their move sequences.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/TNota.h"
#include "chess/tests/GameTexts.h"

namespace vqchess {
namespace {

using test::FromFen;
using test::Texts;
constexpr auto Read = test::ReadGame;

struct TMergeCase {
    const char* Name;
    std::string Game;
    std::string Source;
    // Decides what happens when the source runs past the end of the game's line. If set, a null
    // move Z0 is put there and the new moves become its variation; if not, the moves lengthen the
    // line itself.
    bool NullMove;
    const char* Result;  // game text after the merge
};

TEST(TNotaMerge, MergedGames) {
    // Moves are matched wherever they stand, in a main line or a variation. With 1. d4 d5 and a
    // source 1. e4 ( 1. d4 Nf6 ) e5, the source's variation meets the game's main line, so Nf6
    // goes beside d5 and 1. e4 e5 becomes the variation. A nested alternative to the same move is
    // written as a further sibling: 2. Bc4 ends up beside 2. Nc3, not inside it.
    const TMergeCase cases[] = {
        {"departure becomes a variation", "1. e4 e5 2. Nc3", "1. e4 e5 2. Nf3", true,
         "1. e4 e5 2. Nc3 ( 2. Nf3 )"},
        {"shared moves", "1. e4 e5 2. Nc3 Nf6", "1. e4 e5 2. Nc3", true, "1. e4 e5 2. Nc3 Nf6"},
        {"longer source, null move", "1. e4 e5", "1. e4 e5 2. Nf3 Nc6", true,
         "1. e4 e5 2. Z0 ( 2. Nf3 Nc6 )"},
        {"longer source", "1. e4 e5", "1. e4 e5 2. Nf3 Nc6", false, "1. e4 e5 2. Nf3 Nc6"},
        {"into an existing variation", "1. e4 e5 2. Nc3 ( 2. Nf3 Nc6 ) Nf6", "1. e4 e5 2. Nf3 Nf6", true,
         "1. e4 e5 2. Nc3 ( 2. Nf3 Nc6 ( 2... Nf6 ) ) Nf6"},
        {"variations of the source", "1. e4 e5 2. Nf3 Nc6", "1. e4 c5 ( 1... e5 2. Bc4 ) 2. Nf3", true,
         "1. e4 e5 ( 1... c5 2. Nf3 ) 2. Nf3 ( 2. Bc4 ) Nc6"},
        {"source variation matches the main line", "1. d4 d5", "1. e4 ( 1. d4 Nf6 ) e5", true,
         "1. d4 ( 1. e4 e5 ) d5 ( 1... Nf6 )"},
        {"source variation copied with its own", "1. d4", "1. e4 e5 2. Nf3 ( 2. Nc3 ( 2. Bc4 ) Nc6 ) Nf6",
         false, "1. d4 ( 1. e4 e5 2. Nf3 ( 2. Nc3 Nc6 ) ( 2. Bc4 ) Nf6 )"},
        {"alternatives beside the null move", "1. e4", "1. e4 e5 ( 1... c5 ) 2. Nf3", true,
         "1. e4 Z0 ( 1... e5 2. Nf3 ) ( 1... c5 )"},
        {"set-up source at the cursor", "1. e4 e5 2. Nf3",
         FromFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "2. Nc3 Nc6"), true,
         "1. e4 e5 2. Nf3 ( 2. Nc3 Nc6 )"},
    };
    for (const TMergeCase& c : cases) {
        TNota game;
        TNota source;
        ASSERT_EQ(Read(game, c.Game), 0) << c.Name;
        ASSERT_EQ(Read(source, c.Source), 0) << c.Name;
        game.GoToPly(2, true);  // where a set-up source may start
        const std::string sourceText = source.GetMovesText();
        EXPECT_EQ(game.MergeGameInto(source, 1000, c.NullMove, true, false), 1) << c.Name;
        EXPECT_EQ(game.GetMovesText(), c.Result) << c.Name;
        // The source is passed as a changeable game, so its text is compared to make sure the
        // merge leaves it as it was.
        EXPECT_EQ(source.GetMovesText(), sourceText) << c.Name;
        // A second merge adds nothing.
        EXPECT_EQ(game.MergeGameInto(source, 1000, c.NullMove, true, false), 1) << c.Name;
        EXPECT_EQ(game.GetMovesText(), c.Result) << c.Name;
    }
}

TEST(TNotaMerge, EmptyGameTakesTheSourceWhole) {
    TNota source;
    ASSERT_EQ(Read(source, "{before} 1. e4 {!} e5 ( 1... c5 {Sicilian defence} ) 2. Nf3"), 0);
    TNota game;
    // An empty game takes the source as it stands: neither the limit of 1 nor the cleared
    // annotations flag holds anything back. The note goes on the last move.
    EXPECT_EQ(game.MergeGameInto(source, 1, true, false, false, "the note"), 1);
    EXPECT_EQ(game.GetMovesText(),
              "{%05before} 1. e4 $1 e5 ( 1... c5 {Sicilian defence} ) 2. Nf3 {the note}");
    EXPECT_EQ(game.CurrentPly(), 0);

    // A set-up game without moves takes a source standing on its position.
    TNota setUp;
    ASSERT_EQ(Read(setUp, FromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "")), 0);
    source.GoToPly(1, true);
    // The set-up position is the one after 1. e4, where the source stands. The game takes the
    // whole source with its start, not just the rest, so it has three plies and is no longer a
    // set-up game.
    EXPECT_EQ(setUp.MergeGame(source), 1);
    EXPECT_EQ(setUp.LastPly(), 3);
    EXPECT_FALSE(setUp.StartBlock().SetUp);
}

TEST(TNotaMerge, Refusals) {
    TNota setUp;
    ASSERT_EQ(Read(setUp, FromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "1. Kf1 Kd7 2. Ke2")), 0);
    TNota initial;
    ASSERT_EQ(Read(initial, "1. e4"), 0);
    // A source from the initial position has no common start with a set-up game, and the answer is
    // 0.
    EXPECT_EQ(setUp.MergeGame(initial), 0);

    // A set-up source whose start is not at the cursor.
    TNota other;
    ASSERT_EQ(Read(other, FromFen("4k3/8/8/8/8/8/8/4K2R b K - 0 1", "1... Kd8 2. O-O")), 0);
    setUp.GoToPly(2, true);
    // A refused merge must leave no trace, so the entries, the current ply and the board's ply are
    // all compared afterwards.
    const std::vector<std::uint32_t> entries(setUp.Entries().begin(), setUp.Entries().end());
    EXPECT_EQ(setUp.MergeGameInto(other, 10, true, true, false, "kept out"), 0);
    EXPECT_EQ(std::vector<std::uint32_t>(setUp.Entries().begin(), setUp.Entries().end()), entries);
    EXPECT_EQ(setUp.CurrentPly(), 2);
    EXPECT_EQ(setUp.BoardPly(), 2);
    EXPECT_EQ(other.GetMovesText(), "1... Kd8 2. 0-0");  // the note is gone again

    // Nor at the start, where White is to move.
    setUp.GoToPly(1, false);
    // The pieces at the game's start are the same as in the source, so comparing the board without
    // the side to move would wrongly accept it. The last argument is set here, and the game's
    // start is still no match.
    EXPECT_EQ(setUp.MergeGameInto(other, 10, true, true, true), 0);
}

TEST(TNotaMerge, SetUpSourceWithRestartAndTheBoardBeforeTheMove) {
    TNota game;
    ASSERT_EQ(Read(game, FromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "1. Kf1 Kd7 ( 1... Kd8 ) 2. Ke2")), 0);
    TNota source;
    ASSERT_EQ(Read(source, FromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "1. O-O Kd8")), 0);
    game.GoToPly(3, true);
    // The cursor after 2. Ke2 does not fit the source, but the last argument lets the merge begin
    // at the game's start. The new block goes in ahead of the cursor's move, so the entry index of
    // Ke2 shifts and the cursor has to follow it.
    EXPECT_EQ(game.MergeGameInto(source, 10, true, true, true), 1);
    EXPECT_EQ(game.GetMovesText(), "1. Kf1 ( 1. 0-0 Kd8 ) Kd7 ( 1... Kd8 ) 2. Ke2");
    EXPECT_EQ(game.CurrentPly(), 3);  // the cursor is back where it was
    EXPECT_EQ(MoveToPgnText(game.GetCurrentMove()), "Ke2");

    // Inside the variation, with the board before its move: the source
    // starts after 1. Kf1.
    TNota reply;
    ASSERT_EQ(Read(reply, FromFen("4k3/8/8/8/8/8/8/5K1R b - - 0 1", "1... Ke7")), 0);
    game.GoToPly(2, false);
    game.EnterVariation(1);
    game.GoToPly(2, false);
    // The cursor is inside 1... Kd8 with that move not yet played, so its position belongs to the
    // parent line too. Ke7 therefore becomes a second variation beside Kd8, and the cursor stays
    // in the first one.
    EXPECT_EQ(game.MergeGameInto(reply, 10, false, true, false), 1);
    EXPECT_EQ(game.GetMovesText(), "1. Kf1 ( 1. 0-0 Kd8 ) Kd7 ( 1... Kd8 ) ( 1... Ke7 ) 2. Ke2");
    EXPECT_EQ(game.LineDepth(), 1);
    EXPECT_EQ(MoveToPgnText(game.GetCurrentMove()), "Kd8");
}

TEST(TNotaMerge, AnnotationsAndTheNote) {
    TNota game;
    ASSERT_EQ(Read(game, "1. e4 {first} e5 2. Nf3"), 0);
    TNota source;
    ASSERT_EQ(Read(source, "1. e4 {first} {second} e5 {reply} 2. Nf3 Nc6"), 0);
    source.GoToPly(1, true);
    const int sourceCursor = source.CurrentIndex();
    // Cleared so that the check at the end can tell whether the merge left the source marked as
    // changed.
    source.SetAnnotationsModified(false);

    // The limit counts plies: with 2 the merge ends after e5 and Nc6 stays out. The source goes on
    // beyond that point, so the note gets leading dots; its trailing blanks are dropped. {first}
    // is there already and is not added again.
    EXPECT_EQ(game.MergeGameInto(source, 2, true, true, false, "line ends  "), 1);
    EXPECT_EQ(game.GetMovesText(), "1. e4 {first} {second} e5 {reply} {...line ends} 2. Nf3");
    EXPECT_EQ(game.MergeGameInto(source, 2, true, true, false, "line ends  "), 1);
    EXPECT_EQ(Texts(game, game.PlyEntryIndex(1)), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Texts(game, game.PlyEntryIndex(2)), (std::vector<std::string>{"reply", "...line ends"}));
    EXPECT_EQ(Texts(source, source.PlyEntryIndex(2)), (std::vector<std::string>{"reply"}));
    EXPECT_EQ(source.CurrentIndex(), sourceCursor);
    EXPECT_FALSE(source.AnnotationsModified());

    // Without the annotations flag only moves come in; a limit past the
    // source's end puts the note on its last move without dots.
    TNota plain;
    ASSERT_EQ(Read(plain, "1. d4"), 0);
    // With the annotations flag cleared the note stays out as well. The second call finds all its
    // moves present and still adds their annotations, so matching moves are not skipped over.
    EXPECT_EQ(plain.MergeGameInto(source, 9, false, false, false, "the end"), 1);
    EXPECT_EQ(plain.GetMovesText(), "1. d4 ( 1. e4 e5 2. Nf3 Nc6 )");
    EXPECT_EQ(plain.MergeGameInto(source, 9, false, true, false, "the end"), 1);
    EXPECT_EQ(plain.GetMovesText(), "1. d4 ( 1. e4 {first} {second} e5 {reply} 2. Nf3 Nc6 {the end} )");
}

TEST(TNotaMerge, CopiedVariationsKeepTheirMarkerAnnotations) {
    TNota source;
    ASSERT_EQ(Read(source, "1. e4 e5 ( 1... c5 ) 2. Nf3"), 0);
    // Entry 1 is e4, the block of 1... c5 takes entries 2 to 4 and e5 follows it. The assertion
    // guards the two numbers used below, since a text put on a move instead of a marker would test
    // something else.
    ASSERT_TRUE(source.IsVariationStartAt(2) && source.IsVariationEnd(4));
    source.AppendText(2, kKindComment, "at the start");
    source.AppendText(4, kKindComment, "at the end");
    TNota game;
    ASSERT_EQ(Read(game, "1. d4"), 0);
    EXPECT_EQ(game.MergeGameInto(source, 9, false, true, false), 1);
    EXPECT_EQ(game.GetMovesText(), "1. d4 ( 1. e4 e5 ( {at the start} {at the end} 1... c5 ) 2. Nf3 )");
    // In the game the copy lies inside the block opened at entry 1, with e4 at 2, so the inner
    // markers move from 2 and 4 to 3 and 5. The game text shows both comments before the move, so
    // the entries themselves tell which marker holds which.
    ASSERT_TRUE(game.IsVariationStartAt(3) && game.IsVariationEnd(5));
    EXPECT_EQ(Texts(game, 3), (std::vector<std::string>{"at the start"}));
    EXPECT_EQ(Texts(game, 5), (std::vector<std::string>{"at the end"}));
}

TEST(TNotaMerge, MergedVariationsKeepTheirMarkerAnnotations) {
    // A new block for the source's variation, and a block that holds it already.
    for (const char* text : {"1. e4 e5 2. Nf3", "1. e4 e5 ( 1... c5 ) 2. Nf3"}) {
        TNota source;
        ASSERT_EQ(Read(source, "1. e4 e5 ( 1... c5 ) 2. Nf3"), 0);
        source.AppendText(2, kKindComment, "at the start");
        source.AppendText(4, kKindComment, "at the end");
        TNota game;
        ASSERT_EQ(Read(game, text), 0);
        // The second round merges the same source again and must not double the comments on the
        // markers.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(game.MergeGameInto(source, 9, false, true, false), 1) << text;
            EXPECT_EQ(game.GetMovesText(), "1. e4 e5 ( {at the start} {at the end} 1... c5 ) 2. Nf3") << text;
            ASSERT_TRUE(game.IsVariationStartAt(2) && game.IsVariationEnd(4)) << text;
            EXPECT_EQ(Texts(game, 2), (std::vector<std::string>{"at the start"})) << text;
            EXPECT_EQ(Texts(game, 4), (std::vector<std::string>{"at the end"})) << text;
        }
    }
}

// A comment after a variation, kept on its end marker, goes with the
// variation into a copy and into a block that holds the variation already,
// once.
TEST(TNotaMerge, CommentsAfterAVariationGoWithIt) {
    const std::string source = "1. e4 e5 ( {lead} 1... c5 ) {Ugh} 2. Nf3";
    // The three games take the variation in different ways: copied with its whole line, added as a
    // new block to a matching line, and found in place without its comments.
    const struct {
        const char* game;
        const char* result;
    } cases[] = {
        {"1. d4", "1. d4 ( 1. e4 e5 ( {lead} 1... c5 ) {Ugh} 2. Nf3 )"},
        {"1. e4 e5 2. Nf3", "1. e4 e5 ( {lead} 1... c5 ) {Ugh} 2. Nf3"},
        {"1. e4 e5 ( 1... c5 ) 2. Nf3", "1. e4 e5 ( {lead} 1... c5 ) {Ugh} 2. Nf3"},
    };
    for (const auto& c : cases) {
        TNota from;
        ASSERT_EQ(Read(from, source), 0);
        TNota game;
        ASSERT_EQ(Read(game, c.game), 0);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(game.MergeGameInto(from, 9, false, true, false), 1) << c.game;
            EXPECT_EQ(game.GetMovesText(), c.result) << c.game;
        }
    }
}

TEST(TNotaMerge, MergingIntoItselfChangesNothing) {
    TNota game;
    ASSERT_EQ(Read(game, "1. e4 {first} e5 ( 1... c5 ) 2. Nf3"), 0);
    const std::string text = game.GetMovesText();
    // Source and target are the same object, so a merge that added entries while reading them
    // would work on its own output. The answer is still 1, as for a successful merge.
    EXPECT_EQ(game.MergeGame(game), 1);
    EXPECT_EQ(game.GetMovesText(), text);
}

// Random games that share their openings: at every ply one of the first
// two legal moves.
std::vector<std::vector<std::string>> SharingGames(int count, int plies, unsigned seed) {
    // The fixed seed gives the same games on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<std::vector<std::string>> games;
    for (int n = 0; n < count; ++n) {
        TRules position;
        position.ResetStart();
        position.RestoreStart();
        std::vector<std::string> moves;
        // With plies = 24 the length is 12 plus 0 to 12, so 12 to 24 plies. A game ends sooner
        // when the position has no moves left.
        const int length = plies / 2 + static_cast<int>(random() % static_cast<unsigned>(plies / 2 + 1));
        for (int p = 0; p < length; ++p) {
            position.GenerateMoves();
            if (position.MoveCount() == 0) break;
            // The smaller of 2 and the move count keeps the index in range: a single legal move
            // always gives index 0. Two choices per ply make many games share their first moves,
            // which the merge needs to be tested at all.
            const TMoveCode m = position.Move(
                static_cast<int>(random() % std::min(2u, static_cast<unsigned>(position.MoveCount()))));
            // The letters n, b, r and q stand at the piece types 2 to 5, and the two blanks fill
            // the places before them. The test below turns the letter back into a type by
            // searching the same string.
            moves.push_back(SquareName(MoveFromSquare(m)) + SquareName(MoveToSquare(m)) +
                            (MoveIsPromotion(m) ? std::string(1, "  nbrq"[MovePieceType(m)]) : ""));
            position.MakeMove(m);
        }
        games.push_back(moves);
    }
    return games;
}

// The move sequences of the merged game's tree (every line from the start).
void CollectPrefixes(TNota& g, std::string prefix, std::set<std::string>& out, int& nulls) {
    // The prefix is passed by value, so each variation starts from the moves before its own ply
    // and leaves the caller's text alone. Variations are visited before the line's move is added,
    // because they replace that move.
    const int first = g.FirstPly();
    for (int p = first; p <= g.LastPly(); ++p) {
        g.GoToPly(p, false);
        const int count = g.GetVariationCount();
        for (int k = 1; k <= count; ++k) {
            // Going back to ply p with the board before its move is needed in each round, since
            // the recursion has moved the cursor within the variation.
            g.GoToPly(p, false);
            g.EnterVariation(k);
            CollectPrefixes(g, prefix, out, nulls);
            g.EndVariation();
        }
        g.GoToPly(p, false);
        const TMoveCode m = g.GetCurrentMove();
        // The null move holds a place and is no move of a source game, so it is counted and kept
        // out of the set. Its variations have been collected by then, and as it must be the last
        // ply, returning here loses nothing.
        if (MoveIsNull(m)) {
            ++nulls;
            EXPECT_EQ(p, g.LastPly());
            return;
        }
        prefix += SquareName(MoveFromSquare(m)) + SquareName(MoveToSquare(m)) + " ";
        out.insert(prefix);
    }
}

TEST(TNotaMerge, RandomGamesFormTheTreeOfTheirMoves) {
    auto games = SharingGames(60, 24, 11);
    // The first game (the main line) is a beginning of the second, which
    // then runs past the main line's end.
    games[0].assign(games[1].begin(), games[1].begin() + 6);
    // Without null moves the second game lengthens the main line of six plies; with them that line
    // is closed by one null move and the longer games hang beside it.
    for (const bool nullMove : {false, true}) {
        std::set<std::string> expected;
        TNota merged;
        for (const auto& moves : games) {
            TNota game;
            std::string prefix;
            for (const std::string& m : moves) {
                const int from = ParseSquareName(m[0], m[1]), to = ParseSquareName(m[2], m[3]);
                // The low three bits of the piece give its type. For a promotion the type of the
                // new piece takes its place, as BuildMove is given one type.
                int type = game.PieceAt(from) & 7;
                if (m.size() > 4) type = static_cast<int>(std::string("  nbrq").find(m[4]));
                game.AddMove(game.BuildMove(type, from, to), true);
                // The promotion letter is left out, as in CollectPrefixes, so both sets spell the
                // sequences alike.
                prefix += m.substr(0, 4) + " ";
                expected.insert(prefix);
            }
            // The same comment goes into all the games, so a move on which several of them carry
            // it must end up with one copy. The check on Texts below relies on this.
            game.AppendText(game.LastIndex() - 1, kKindComment, "end of game");
            ASSERT_EQ(merged.MergeGameInto(game, 1000, nullMove, true, true), 1);
        }
        std::set<std::string> found;
        int nulls = 0;
        merged.GoToStart();
        CollectPrefixes(merged, "", found, nulls);
        EXPECT_EQ(found, expected) << nullMove;
        // Every move once: no sequence is stored twice.
        std::size_t moves = 0;
        for (int i = 0; i <= merged.LastIndex(); ++i) {
            const TMoveCode m(merged.Entry(i));
            if (MoveIsVariationStart(m) || MoveIsVariationEnd(m)) continue;
            ++moves;
            EXPECT_LE(Texts(merged, i).size(), 1u) << i;
        }
        // The set hides duplicates, as a sequence found twice is one element. Counting the stored
        // moves shows them: there must be one per distinct sequence, plus the null moves.
        EXPECT_EQ(moves, expected.size() + static_cast<std::size_t>(nulls)) << nullMove;
        EXPECT_EQ(nulls, nullMove ? 1 : 0);
        merged.GoToStart();
        // With a null move the line has the six moves of the first game and Z0, so 7 plies;
        // without it the line reaches the length of the second game.
        EXPECT_EQ(merged.LastPly(), nullMove ? 7 : static_cast<int>(games[1].size())) << nullMove;
    }
}

}  // namespace
}  // namespace vqchess
