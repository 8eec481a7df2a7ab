// Random games with nested variations and comments: merged, colour-swapped,
// mirrored, saved and reloaded, with the invariants each must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "chess/VVQGamer.h"
#include "chess/tests/GameTexts.h"

namespace vqchess {
namespace {

using test::Texts;

// The promotion letter is looked up by piece type: type 2 gives 'n' and type 5 gives 'q', with two
// blanks filling places 0 and 1. Lines are compared as strings of these names, so two different
// moves must not share one.
std::string MoveName(TMoveCode m) {
    if (MoveIsNull(m)) return "--";
    return SquareName(MoveFromSquare(m)) + SquareName(MoveToSquare(m)) +
           (MoveIsPromotion(m) ? std::string(1, "  nbrq"[MovePieceType(m)]) : "");
}

// Adds up to n moves to the current line (one of the first few legal moves
// each), each with a comment, then alternatives branching at random plies.
void Grow(TNota& g, std::mt19937& random, int depth, int n, int& serial) {
    for (int i = 0; i < n; ++i) {
        // The cursor goes to the end of the current line so that AddMove extends it and does not
        // overwrite a move. The move list must be generated afresh for that position.
        g.GoToPly(g.LastPly(), true);
        g.GenerateMoves();
        if (g.MoveCount() == 0) break;
        // Choosing among at most three moves makes separately grown games share many openings,
        // which gives a merge common lines to join. The count cannot be zero here, so the modulo
        // is defined.
        const TMoveCode m =
            g.Move(static_cast<int>(random() % std::min(3u, static_cast<unsigned>(g.MoveCount()))));
        g.AddMove(m, true);
        // serial runs on through the recursion and across the games of a test, so each comment
        // text is unique and a lost or doubled one can be told apart.
        if (random() % 2) g.AppendText(g.CurrentIndex(), kKindComment, "c" + std::to_string(++serial));
    }
    // The moves above are still added at depth 3; this stops further nesting, so variations go at
    // most three levels below the main line.
    if (depth >= 3) return;
    const int branches = static_cast<int>(random() % 3);
    // The ply check keeps span at 1 or more, since a line without moves would otherwise lead to a
    // modulo by zero.
    for (int b = 0; b < branches && g.LastPly() >= g.FirstPly(); ++b) {
        const int span = g.LastPly() - g.FirstPly() + 1;
        const int ply = g.FirstPly() + static_cast<int>(random() % static_cast<unsigned>(span));
        // A variation replaces the move at ply, so it is opened from the position one ply earlier.
        // With plies 1 to 6, ply can be 1 to 6 and the cursor goes to 0 to 5.
        g.GoToPly(ply - 1, true);
        g.BeginVariation();
        // The recursive call works on the new variation, because FirstPly and LastPly refer to the
        // line the cursor is in. EndVariation then brings the cursor back to the parent line for
        // the next branch.
        Grow(g, random, depth + 1, 1 + static_cast<int>(random() % 4), serial);
        if (g.LastPly() < g.FirstPly()) {
            g.EndVariation();
            return;  // an empty block; leave the rest alone
        }
        g.EndVariation();
    }
}

// Records the moves from the start up to each move as one string. prefix is passed by value and
// variations are visited before the move at p is added, so an alternative starts from the moves
// before it. For e2e4 e7e5 with c7c5 as alternative the set gets "e2e4 ", "e2e4 c7c5 " and "e2e4
// e7e5 ".
void Collect(TNota& g, std::string prefix, std::set<std::string>& out) {
    for (int p = g.FirstPly(); p <= g.LastPly(); ++p) {
        g.GoToPly(p, false);
        const int count = g.GetVariationCount();
        for (int k = 1; k <= count; ++k) {
            // The recursion has moved the cursor, so it is set back to ply p before the next
            // variation is entered.
            g.GoToPly(p, false);
            g.EnterVariation(k);
            Collect(g, prefix, out);
            g.EndVariation();
        }
        g.GoToPly(p, false);
        const TMoveCode m = g.GetCurrentMove();
        // A null move ends this line: neither it nor anything after it in the line enters the set.
        if (MoveIsNull(m)) return;
        prefix += MoveName(m) + " ";
        out.insert(prefix);
    }
}

// Moves the cursor and leaves the game at its start, so a caller that needs another ply must go
// there again afterwards.
std::set<std::string> Lines(TNota& g) {
    std::set<std::string> out;
    g.GoToStart();
    Collect(g, "", out);
    g.GoToStart();
    return out;
}

// A multiset keeps repeated texts, so a comment doubled by a merge is noticed as well as a lost
// one. Index 0 and the last index are included because they can carry texts too.
std::multiset<std::string> AllTexts(const TNota& g) {
    std::multiset<std::string> out;
    for (int i = 0; i <= g.LastIndex(); ++i)
        for (const std::string& t : Texts(g, i)) out.insert(t);
    return out;
}

// Every move of the tree stands for a line of its own: no move has a twin
// among its siblings.
bool DistinctSiblings(TNota& g) {
    // Counts the entries that are moves, leaving out the first entry, the final end marker and the
    // variation brackets. For [E e4 E c5 F e5 F] that is 3, and Lines also gives 3. Twins would
    // collapse into one string in the set and make it smaller than the count.
    std::size_t moves = 0;
    for (int i = 1; i < g.LastIndex(); ++i)
        if (!g.IsVariationStartAt(i) && !g.IsVariationEnd(i)) ++moves;
    return Lines(g).size() == moves;
}

void ExpectReloads(TNota& g, const char* what) {
    TLine copy;
    // In a helper, a failed ASSERT returns from the helper alone, so the calling test carries on
    // with its next check.
    ASSERT_TRUE(copy.LoadFromBlock(g.SaveToBlock(), 0)) << what;
    EXPECT_EQ(copy.GetMovesText(), g.GetMovesText()) << what;
    TGameData data;
    g.GetGameData(data);
    EXPECT_TRUE(IsSoundGameData(data)) << what;
}

// Without a FEN the game keeps the position Clear leaves. The main line gets 4 to 9 moves, or
// fewer if a position has no legal move.
void RandomGame(TNota& g, std::mt19937& random, const char* fen, int& serial) {
    g.Clear();
    if (fen) {
        ASSERT_EQ(g.SetFEN(fen), 1);
    }
    Grow(g, random, 0, 4 + static_cast<int>(random() % 6), serial);
    g.GoToStart();
}

TEST(RandomTrees, MergedTreesHoldEveryLineAndComment) {
    std::mt19937 random(5);
    int serial = 0;
    int merged = 0;
    for (int round = 0; round < 300; ++round) {
        TNota game, source;
        RandomGame(game, random, nullptr, serial);
        RandomGame(source, random, nullptr, serial);
        // Games with twin moves are skipped, because a set of lines cannot show whether a merge
        // kept both twins.
        if (!DistinctSiblings(game) || !DistinctSiblings(source)) continue;
        ++merged;
        std::set<std::string> expected = Lines(game);
        const std::set<std::string> sourceLines = Lines(source);
        // Lines are joined as a set, so those in both games count once, while the texts are added
        // up as a multiset: comments from both sides must survive on a shared move.
        expected.insert(sourceLines.begin(), sourceLines.end());
        std::multiset<std::string> texts = AllTexts(game);
        const std::multiset<std::string> sourceTexts = AllTexts(source);
        texts.insert(sourceTexts.begin(), sourceTexts.end());
        const std::string sourceText = source.GetMovesText();
        const bool nullMove = round % 2 != 0;

        // The limit of 1000 lies far above the at most 9 main-line moves of a source, so the whole
        // source is merged.
        ASSERT_EQ(game.MergeGameInto(source, 1000, nullMove, true, false), 1) << round;
        EXPECT_EQ(Lines(game), expected) << round << "\n" << game.GetMovesText() << "\n" << sourceText;
        EXPECT_EQ(AllTexts(game), texts) << round << "\n" << game.GetMovesText() << "\n" << sourceText;
        EXPECT_EQ(source.GetMovesText(), sourceText) << round;
        ExpectReloads(game, "merged");
        const std::string once = game.GetMovesText();
        // Merging the same source again must change nothing, as its lines and comments are already
        // there.
        ASSERT_EQ(game.MergeGameInto(source, 1000, nullMove, true, false), 1) << round;
        EXPECT_EQ(game.GetMovesText(), once) << round << "\n" << sourceText;
    }
    // Rounds can be skipped, so this makes sure that enough of them were really merged.
    EXPECT_GT(merged, 50);
}

// A limit on the source's main line, and a set-up source that starts at a
// ply of this game's main line.
TEST(RandomTrees, PartialAndSetUpMergesLoseNothing) {
    std::mt19937 random(21);
    int serial = 0;
    int merged = 0;
    for (int round = 0; round < 400; ++round) {
        TNota game, source;
        RandomGame(game, random, nullptr, serial);
        // At least two plies are needed, which also keeps the modulo for the branching ply away
        // from zero.
        if (!DistinctSiblings(game) || game.LastPly() < 2) continue;
        const std::set<std::string> before = Lines(game);
        std::set<std::string> allowed = before;
        std::string prefix;
        const bool setUp = round % 2 != 0;
        // at lies between 0 and LastPly - 1, so the main line always has a move after the joining
        // point.
        const int at = static_cast<int>(random() % static_cast<unsigned>(game.LastPly()));
        if (setUp) {
            for (int p = 1; p <= at; ++p) {
                game.GoToPly(p, false);
                prefix += MoveName(game.GetCurrentMove()) + " ";
            }
            game.GoToPly(at, true);
            // GetFEN gives the first four fields, so the two counters are added to make a full
            // FEN.
            ASSERT_EQ(source.SetFEN(game.GetFEN() + " 0 1"), 1);
            Grow(source, random, 0, 3 + static_cast<int>(random() % 5), serial);
            source.GoToStart();
        } else {
            RandomGame(source, random, nullptr, serial);
        }
        if (!DistinctSiblings(source)) continue;
        ++merged;
        // Source lines begin at the joining point, so the game's moves up to there are put in
        // front. In the rounds without a set-up, prefix is empty.
        for (const std::string& line : Lines(source)) allowed.insert(prefix + line);
        // Reaches from 0 to one past the source's last ply: a source of 6 plies gets limits 0 to
        // 7, covering nothing, a part, all and more than all.
        const int limit = static_cast<int>(random() % static_cast<unsigned>(source.LastPly() + 2));
        // The lower bound: all earlier lines of the game and the source's main line up to the
        // limit. The upper bound, allowed, also takes in the rest of the source, so what happens
        // to lines beyond the limit is left open.
        std::set<std::string> required = before;
        std::string main = prefix;
        source.GoToStart();
        for (int p = 1; p <= std::min(limit, source.LastPly()); ++p) {
            source.GoToPly(p, false);
            main += MoveName(source.GetCurrentMove()) + " ";
            required.insert(main);
        }
        source.GoToStart();
        // Lines has put the game back at its start, so the cursor must return to the ply the
        // source was set up from before merging.
        if (setUp) game.GoToPly(at, true);
        const std::string sourceText = source.GetMovesText();
        // round % 4 < 2 switches half as often as round % 2, so four rounds in a row try the
        // null-move flag both with and without a set-up source.
        ASSERT_EQ(game.MergeGameInto(source, limit, round % 4 < 2, true, false, "note"), 1) << round;
        const std::set<std::string> found = Lines(game);
        // std::includes needs sorted ranges, which std::set provides.
        EXPECT_TRUE(std::includes(found.begin(), found.end(), required.begin(), required.end()))
            << round << "\n"
            << game.GetMovesText() << "\n"
            << sourceText;
        EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), found.begin(), found.end()))
            << round << "\n"
            << game.GetMovesText() << "\n"
            << sourceText;
        EXPECT_EQ(source.GetMovesText(), sourceText) << round;
        ExpectReloads(game, "merged");
    }
    EXPECT_GT(merged, 50);
}

TEST(RandomTrees, SwapAndMirrorTwiceGiveTheGameBack) {
    const char* fens[] = {
        "4k3/pp3ppp/2n5/3p4/3P4/2N5/PP3PPP/4K3 w - - 0 10",
        "r3k3/1p4p1/8/2pP4/8/8/1P4P1/4K2R w - c6 0 20",
        "4k3/2P5/8/8/8/8/5p2/4K3 b - - 0 30",
        "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R w KQkq - 0 10",
    };
    std::mt19937 random(9);
    int serial = 0;
    int swapped = 0, mirrored = 0;
    for (int round = 0; round < 40; ++round) {
        const char* fen = fens[round % 4];
        TLine game;
        RandomGame(game, random, fen, serial);
        const std::string text = game.GetMovesText();
        const std::string start = game.GetFenText();
        const std::multiset<std::string> texts = AllTexts(game);
        // A refused operation must leave the moves as they were, which the else branch checks.
        if (game.SwapColours()) {
            ++swapped;
            ExpectReloads(game, "swapped");
            // Compares the number of texts after one swap, not their wording; the moves and the
            // start are compared in full after the second swap.
            EXPECT_EQ(AllTexts(game).size(), texts.size());
            ASSERT_TRUE(game.SwapColours()) << round;
            EXPECT_EQ(game.GetMovesText(), text) << round;
            EXPECT_EQ(game.GetFenText(), start) << round;
        } else {
            EXPECT_EQ(game.GetMovesText(), text) << round;
        }
        // The second swap has restored the game, so text and start still serve as the reference
        // for mirroring.
        if (game.MirrorFiles()) {
            ++mirrored;
            ExpectReloads(game, "mirrored");
            ASSERT_TRUE(game.MirrorFiles()) << round;
            EXPECT_EQ(game.GetMovesText(), text) << round;
            EXPECT_EQ(game.GetFenText(), start) << round;
        } else {
            EXPECT_EQ(game.GetMovesText(), text) << round;
        }
    }
    EXPECT_EQ(swapped, 40);
    // Each of the four starts is used in 10 of the 40 rounds, so more than 10 means that at least
    // two different starts could be mirrored.
    EXPECT_GT(mirrored, 10);
}

TEST(RandomTrees, DamagedGameRecordsAreRefusedOrShown) {
    std::mt19937 random(3);
    int serial = 0;
    TNota game;
    RandomGame(game, random, "4k3/pp3ppp/2n5/3p4/3P4/2N5/PP3PPP/4K3 w - - 0 10", serial);
    TGameData data;
    game.GetGameData(data);
    int refused = 0, shown = 0;
    for (int round = 0; round < 400; ++round) {
        // Each round damages fresh copies, so flips do not pile up and the game that data came
        // from stays intact. The lengths in damaged remain the true ones; the arrays and the flag
        // are what vary.
        std::vector<std::uint32_t> moves(data.Moves, data.Moves + data.LastIndex + 1);
        std::vector<std::uint32_t> offsets(data.Offsets, data.Offsets + data.LastIndex + 1);
        std::vector<std::uint8_t> notes(data.Annotations, data.Annotations + data.AnnotationLength + 1);
        std::vector<std::uint8_t> start(data.StartBlock, data.StartBlock + kStartBlockSize);
        TGameData damaged = data;
        damaged.Moves = moves.data();
        damaged.Offsets = offsets.data();
        damaged.Annotations = notes.data();
        damaged.StartBlock = start.data();
        damaged.FlagsValid = static_cast<std::uint8_t>(random() % 2);
        for (int k = 0; k < 3; ++k) {
            // The remainder picks the array and the quotient the element: r = 14 gives 14 % 4 = 2,
            // the notes, and 14 / 4 = 3, their fourth byte when there are more than three.
            const unsigned r = random();
            switch (r % 4) {
                case 0:
                    moves[r / 4 % moves.size()] ^= 1u << (random() % 32);
                    break;
                case 1:
                    // Flipping one of the low 8 bits moves an offset by at most 128, so damaged
                    // offsets often still land close to real records.
                    offsets[r / 4 % offsets.size()] ^= 1u << (random() % 8);
                    break;
                case 2:
                    notes[r / 4 % notes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                default:
                    start[r / 4 % start.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
            }
        }
        TGameListRow row;
        for (const bool entry : {false, true}) {
            // The ordinary numbers run from -5 to 34; the two extremes test that counting from the
            // marker's number does not produce a negative move count.
            for (const std::int32_t number :
                 {static_cast<std::int32_t>(random() % 40) - 5, INT_MIN, INT_MAX}) {
                const TStartMarker marker{static_cast<std::uint8_t>(entry), number,
                                          static_cast<std::uint8_t>(random() % 2)};
                // The row is reused between calls, so it is filled with old text first: a refusal
                // has to empty it and may not just leave it alone.
                row.Moves = "stale";
                row.Flags = "stale";
                if (BuildGameListRow(damaged, marker, row)) {
                    ++shown;
                    EXPECT_GE(row.FullMoves, 0) << "round " << round;
                } else {
                    ++refused;
                    EXPECT_TRUE(row.Moves.empty() && row.Flags.empty() && row.FullMoves == 0)
                        << "a refused record leaves an empty row, round " << round;
                }
            }
        }
    }
    // Both outcomes must occur, or one branch of the checks above would never have run.
    EXPECT_GT(refused, 0);
    EXPECT_GT(shown, 0);
}

}  // namespace
}  // namespace vqchess
