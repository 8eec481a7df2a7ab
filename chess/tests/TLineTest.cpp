// The game object: colour swapping and file mirroring of set-up games (each
// position checked against the same position turned as FEN text), draws,
// sibling variations, move numbers, game-list summaries, the rest of a line
// and the tree library's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "chess/tests/GameTexts.h"
#include "testing/UciMoves.h"

namespace vqchess {
namespace {

using test::FromFen;
using test::Texts;
using test::UciMove;

// The game of the text, with its notation and check bits.
int Read(TNota& g, std::string_view text) {
    // ReadGame answers 0 when the text could be read, and the tests assert that before they go on.
    // The flags are recomputed after a failed read too, so the answer is kept first and returned
    // last.
    const int error = test::ReadGame(g, text);
    g.RecomputeMoveFlags();
    return error;
}

// FEN board rows with the digits spelled out as '1's, and back.
std::vector<std::string> ExpandRows(const std::string& board) {
    // The vector starts with one empty row, so the first character already has a row to go to and
    // a slash opens the next. With the digits spelled out a character's place in its row is its
    // file, which is what lets the callers reverse rows or files directly: "3pP3" becomes
    // "111pP111".
    std::vector<std::string> rows(1);
    for (const char c : board) {
        if (c == '/')
            rows.emplace_back();
        else if (c >= '1' && c <= '8')
            rows.back().append(static_cast<std::size_t>(c - '0'), '1');
        else
            rows.back() += c;
    }
    return rows;
}

// Counts a run of '1's and writes it as one digit, either before the next piece or at the end of
// the row. The counter belongs to the row, so a run does not cross a slash: "111pP111" gives
// "3pP3" and eight '1's give "8".
std::string JoinRows(const std::vector<std::string>& rows) {
    std::string board;
    for (const std::string& row : rows) {
        if (!board.empty()) board += '/';
        int empty = 0;
        for (const char c : row) {
            if (c == '1') {
                ++empty;
                continue;
            }
            if (empty) board += static_cast<char>('0' + empty);
            empty = 0;
            board += c;
        }
        if (empty) board += static_cast<char>('0' + empty);
    }
    return board;
}

// The position seen from the other side: rows in reverse order, colours
// swapped, the other side to move.
std::string SwapFen(const std::string& fen) {
    // Four fields are taken, the ones GetFEN writes in these tests; move counters would be left
    // unread in the stream.
    std::istringstream in(fen);
    std::string board, side, castling, ep;
    in >> board >> side >> castling >> ep;
    std::vector<std::string> rows = ExpandRows(board);
    std::reverse(rows.begin(), rows.end());
    // A '1' is not upper case and toupper leaves digits alone, so empty squares come through the
    // colour change untouched.
    for (std::string& row : rows)
        for (char& c : row)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
    std::string rights;
    // Walking the letters in the order KQkq keeps the result in that order. A right is written
    // when the other colour held it: "Kq" gives "Qk", because Q finds q and k finds K.
    for (const char c : std::string("KQkq")) {
        const char swapped = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                         : static_cast<char>(std::toupper(c));
        if (castling.find(swapped) != std::string::npos) rights += c;
    }
    // The en passant square keeps its file and changes rank with the side that made the double
    // step, so d6 becomes d3.
    if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
    return JoinRows(rows) + (side == "w" ? " b " : " w ") + (rights.empty() ? "-" : rights) + " " + ep;
}

// The position turned left to right; castling is gone.
std::string MirrorFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, side, castling, ep;
    in >> board >> side >> castling >> ep;
    std::vector<std::string> rows = ExpandRows(board);
    for (std::string& row : rows) std::reverse(row.begin(), row.end());
    // Subtracting from the sum of the outer files turns the file round: 'a' + 'h' - 'd' is 'e', so
    // d6 becomes e6. The rank stays, since the same side is still to move.
    if (ep != "-") ep[0] = static_cast<char>('a' + 'h' - ep[0]);
    return JoinRows(rows) + " " + side + " - " + ep;
}

// Gives LastPly() + 1 positions, the start included, so index p is the position after ply p. It
// moves the cursor of the game it reads and leaves it at the start, which is why the game is not
// const.
std::vector<std::string> PlyFens(TLine& g) {
    std::vector<std::string> fens;
    for (int p = 0; p <= g.LastPly(); ++p) {
        g.GoToPly(p, true);
        fens.push_back(g.GetFEN());
    }
    g.GoToStart();
    return fens;
}

struct TRefGame {
    std::vector<std::string> Moves;
};

// A line "game" opens a new game, and other lines that are not skipped give their first word as a
// move, so "game" has to come before the first move. If the file cannot be opened the result is
// empty, and the count of 40 asserted by the caller reports it.
std::vector<TRefGame> LoadRandomGames() {
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/chess/tests/data/random_games.txt");
    std::vector<TRefGame> games;
    for (std::string line; std::getline(in, line);) {
        if (line == "game")
            games.emplace_back();
        else if (!line.empty() && line[0] != '#' && line != "end" && line.rfind("start ", 0) != 0)
            games.back().Moves.push_back(line.substr(0, line.find(' ')));
    }
    return games;
}

// UciMove reads the coordinates against the current position of g, so the moves have to be added
// in playing order, one before the next is translated.
void Play(ObjPos& g, const std::vector<std::string>& moves) {
    for (const std::string& m : moves) g.AddMove(UciMove(g, m), true);
    g.GoToStart();
}

// Checks the transformations against SwapFen and MirrorFen, which work on the FEN text alone and
// share no board code with the class under test.
TEST(TLine, SwapAndMirrorFollowTheTurnedPositions) {
    const std::vector<TRefGame> games = LoadRandomGames();
    ASSERT_EQ(games.size(), 40u);
    int mirrored = 0;
    for (std::size_t n = 0; n < games.size(); ++n) {
        TLine full;
        Play(full, games[n].Moves);
        // The transformations refuse a game from the initial position, so a later part of the game
        // is taken as a set-up line. A game of 90 plies is cut after ply 30 and the line holds the
        // other 60.
        full.GoToPly(static_cast<int>(games[n].Moves.size() / 3), true);
        TLine line;
        line.TakeRestOfLine(full);
        ASSERT_TRUE(line.StartBlock().SetUp) << n;
        line.GoToStart();
        // Entries and start block are copied before anything changes, because the round trip below
        // is compared with them.
        const std::vector<std::uint32_t> entries(line.Entries().begin(), line.Entries().end());
        const TStartBlock start = line.StartBlock();
        const std::vector<std::string> fens = PlyFens(line);

        ASSERT_TRUE(line.SwapColours()) << n;
        // The start ply has to keep the parity of the side to move: even for White, odd for Black.
        // A white start goes up by one and a black one goes down by one, so 18 becomes 19 and a
        // second swap gives 18 again.
        EXPECT_EQ(line.StartPly(), start.StartPly() + (start.Side ? -1 : 1)) << n;
        const std::vector<std::string> swapped = PlyFens(line);
        ASSERT_EQ(swapped.size(), fens.size());
        for (std::size_t p = 0; p < fens.size(); ++p)
            ASSERT_EQ(swapped[p], SwapFen(fens[p])) << n << " ply " << p;
        ASSERT_TRUE(line.SwapColours());
        EXPECT_EQ(std::vector<std::uint32_t>(line.Entries().begin(), line.Entries().end()), entries) << n;
        EXPECT_TRUE(line.StartBlock() == start) << n;

        bool castles = false;
        // Decides beforehand whether MirrorFiles must refuse. One castling move is enough, because
        // a mirrored king would stand on the d-file and the move has no counterpart there.
        for (const std::uint32_t w : entries) castles |= MoveCastlingSide(TMoveCode(w)) != 0;
        ASSERT_EQ(line.MirrorFiles(), !castles) << n;
        if (castles) {
            EXPECT_EQ(PlyFens(line), fens) << n;  // refused: nothing changed
            continue;
        }
        ++mirrored;
        const std::vector<std::string> turned = PlyFens(line);
        for (std::size_t p = 0; p < fens.size(); ++p)
            ASSERT_EQ(turned[p], MirrorFen(fens[p])) << n << " ply " << p;
    }
    // Guards against an empty check: if nearly all lines held castling, the comparison with
    // MirrorFen would hardly run.
    EXPECT_GT(mirrored, 10);
}

TEST(TLine, SwapColoursOfASetUpGameAtMoveTen) {
    TLine g;
    ASSERT_EQ(Read(g, FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 10", "10. exd6 Kd7 11. Kd2 Kxd6")), 0);
    // The texts carry single bytes that have to change with the colours, while the letters round
    // them stay. The expectations below show 9D coming back as B0 and B0 as 9D, so a replacement
    // done in two passes over the same text would spoil one of them.
    g.AppendText(0, kKindComment, "start \x9D \xB1");
    g.AppendText(g.PlyEntryIndex(1), kKindMoveSigns, "\xB2");
    g.AppendText(g.LastIndex(), kKindComment, "\xB0 end");
    // White to move at move 10 means 2 * (10 - 1) = 18 plies before the start. After the swap
    // Black is to move at move 10, which is ply 19.
    ASSERT_EQ(g.StartPly(), 18);
    EXPECT_EQ(g.GetFEN(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6");

    ASSERT_TRUE(g.SwapColours());
    EXPECT_EQ(g.CurrentPly(), 0);
    EXPECT_EQ(g.StartPly(), 19);
    EXPECT_EQ(g.StartBlock().Side, 1);
    EXPECT_EQ(g.StartBlock().EnPassant, 0x23);  // d6 turned to d3, so the capture below stays legal
    EXPECT_EQ(g.GetFEN(), "4k3/8/8/8/3Pp3/8/8/4K3 b - d3");
    EXPECT_EQ(LineMovesToText(g), "ed3 Kd2 Kd7 Kd3");
    EXPECT_EQ(Texts(g, 0), (std::vector<std::string>{"start \xB0 \xB5"}));
    EXPECT_EQ(Texts(g, g.PlyEntryIndex(1)), (std::vector<std::string>{"\xB3"}));
    EXPECT_EQ(Texts(g, g.LastIndex()), (std::vector<std::string>{"\x9D end"}));
}

TEST(TLine, TransformsOnlySetUpGamesAndNoCastling) {
    TLine initial;
    ASSERT_EQ(Read(initial, "1. e4 e5 2. Nf3"), 0);
    const std::vector<std::uint32_t> entries(initial.Entries().begin(), initial.Entries().end());
    EXPECT_FALSE(initial.SwapColours());
    EXPECT_FALSE(initial.MirrorFiles());
    // A refusal must leave the entries as they were, not half transformed.
    EXPECT_EQ(std::vector<std::uint32_t>(initial.Entries().begin(), initial.Entries().end()), entries);
    EXPECT_EQ(initial.StartPly(), 0);

    TLine castling;
    ASSERT_EQ(Read(castling, FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. Kd1 ( 1. O-O ) O-O-O")), 0);
    EXPECT_FALSE(castling.MirrorFiles());  // a castling move in a variation is enough
    // The same game can change colours: castling stays castling when White and Black trade places,
    // as king and rook keep their files.
    EXPECT_TRUE(castling.SwapColours());

    TLine ep;
    ASSERT_EQ(Read(ep, FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 10", "10. exd6")), 0);
    ASSERT_TRUE(ep.MirrorFiles());
    // The kings go from the e-file to the d-file and the en passant square from d6 to e6. Side and
    // move number stay, so exd6 is now read as move 10, dxe6.
    EXPECT_EQ(ep.GetFEN(), "3k4/8/8/3Pp3/8/8/8/3K4 w - e6");
    EXPECT_EQ(ep.GetMovesText(), "10. de6");
}

TEST(TLine, IsDrawPosition) {
    struct Case {
        const char* Name;
        std::string Text;
        int Ply;
        bool Draw;
    };
    // The knights return home after every four plies, so the initial position stands at plies 0, 4
    // and 8: ply 4 is its second occurrence and ply 8 its third. The two-knight mate shows that
    // mate goes before the material rule, which calls the bare two knights a draw.
    const Case cases[] = {
        {"third occurrence", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8", 8, true},
        {"second occurrence", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8", 4, false},
        {"third inside a variation", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 ( 4. Nc3 ) Ng8", -1, false},
        {"two knights", FromFen("k7/8/8/8/8/8/8/K1NN4 w - - 0 1", ""), 0, true},
        {"bishop and knight", FromFen("k7/8/8/8/8/8/8/K1BN4 w - - 0 1", ""), 0, false},
        {"bishop each", FromFen("kb6/8/8/8/8/8/8/KB6 w - - 0 1", ""), 0, true},
        {"knight each", FromFen("kn6/8/8/8/8/8/8/KN6 w - - 0 1", ""), 0, true},
        {"rook", FromFen("k7/8/8/8/8/8/8/KR6 w - - 0 1", ""), 0, false},
        {"pawn", FromFen("k7/8/8/8/8/8/P7/K7 w - - 0 1", ""), 0, false},
        {"stalemate with a queen", FromFen("k7/8/8/1Q6/8/8/8/K7 w - - 0 1", "1. Qb6"), 1, true},
        {"mate with two knights", FromFen("k7/3N4/1K6/3N4/8/8/8/8 w - - 0 1", "1. Nc7"), 1, false},
    };
    for (const Case& c : cases) {
        TLine g;
        ASSERT_EQ(Read(g, c.Text), 0) << c.Name;
        if (c.Ply >= 0) {
            g.GoToPly(c.Ply, true);
        } else {  // ply 7 of the variation
            // The variation replaces ply 7, so the board must stand before that ply when it is
            // entered; the last call then plays its move. 4. Nc3 reaches a position that has not
            // occurred before, hence no draw.
            g.GoToPly(7, false);
            g.EnterVariation(1);
            g.GoToPly(7, true);
        }
        // The question must not move the game, even if answering it means going back through
        // earlier positions. Position and entry index are taken before and compared after.
        const std::string fen = g.GetFEN();
        const int index = g.CurrentIndex();
        EXPECT_EQ(g.IsDrawPosition(), c.Draw) << c.Name;
        EXPECT_EQ(g.GetFEN(), fen) << c.Name;
        EXPECT_EQ(g.CurrentIndex(), index) << c.Name;
    }
}

TEST(TLine, SiblingVariations) {
    TLine g;
    ASSERT_EQ(Read(g, "1. e4 ( 1. d4 ) ( 1. c4 c5 ) ( 1. Nf3 ) e5 2. Nf3 ( 2. Nc3 ) ( 2. Bc4 )"), 0);
    g.GoToPly(1, true);
    EXPECT_TRUE(g.HasNonEmptyVariation());  // 1. c4 c5 holds two moves
    EXPECT_EQ(g.CountSiblingVariations(), 0);
    EXPECT_EQ(g.GoToPreviousVariation(), -1);

    std::vector<std::string> visited;
    // The step answers the entry index of the sibling it reached, or -1 after the last one, where
    // it leaves the cursor in place. That is why the step back below goes from Nf3 to c4.
    for (int index; (index = g.GoToNextVariation()) >= 0;) {
        EXPECT_EQ(index, g.CurrentIndex());
        EXPECT_EQ(g.CountSiblingVariations(), 3);
        visited.push_back(MoveToPgnText(g.GetCurrentMove()));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"d4", "c4", "Nf3"}));
    const int back = g.GoToPreviousVariation();
    EXPECT_EQ(back, g.CurrentIndex());
    EXPECT_EQ(MoveToPgnText(g.GetCurrentMove()), "c4");
    EXPECT_EQ(g.BoardPly(), 1);
    g.GoToPreviousVariation();
    EXPECT_EQ(MoveToPgnText(g.GetCurrentMove()), "d4");
    EXPECT_EQ(g.GoToPreviousVariation(), -1);  // the first sibling
    g.GoToPly(1, false);
    EXPECT_EQ(g.GoToNextVariation(), -1);  // the board does not show the ply

    // The cursor is still inside 1. d4, which has a single ply, so the main line has to be reached
    // again before ply 3 can be.
    g.GoToStart();
    g.GoToPly(3, true);
    EXPECT_FALSE(g.HasNonEmptyVariation());  // two one-move variations
    g.GoToPly(2, true);
    EXPECT_FALSE(g.HasNonEmptyVariation());  // none

    // Number alone can be enough: four one-move variations answer yes, where the two at ply 3
    // above answer no. In the nested game the one-move variation counts because it holds a
    // variation itself.
    TLine four;
    ASSERT_EQ(Read(four, "1. e4 ( 1. d4 ) ( 1. c4 ) ( 1. Nf3 ) ( 1. b3 ) e5"), 0);
    four.GoToPly(1, true);
    EXPECT_TRUE(four.HasNonEmptyVariation());
    TLine nested;
    ASSERT_EQ(Read(nested, "1. e4 ( 1. d4 ( 1. c4 ) ) e5"), 0);
    nested.GoToPly(1, true);
    EXPECT_TRUE(nested.HasNonEmptyVariation());
}

TEST(TLine, SiblingVariationIndexLeavesUpwards) {
    TLine g;
    ASSERT_EQ(Read(g, "1. e4 ( 1. d4 ) ( 1. c4 c5 ) ( 1. Nf3 ) e5"), 0);
    const auto text = [&](int index) { return MoveToPgnText(TMoveCode(g.Entry(index))); };
    g.GoToPly(1, true);
    EXPECT_EQ(g.GetSiblingVariationIndex(), -1);  // the main line
    // Kept because the loop leaves the cursor in 1. Nf3; going to this index brings it back to the
    // main line.
    const int e4 = g.CurrentIndex();
    const char* expected[] = {"e4", "d4", "c4"};  // from d4, c4, Nf3
    for (const char* up : expected) {
        ASSERT_GE(g.GoToNextVariation(), 0);
        const int here = g.CurrentIndex();
        // The answer is the entry index of the move one step up: the sibling before, or the main
        // line's move from the first sibling. It is -1 on the main line and on later moves of a
        // variation.
        const int index = g.GetSiblingVariationIndex();
        ASSERT_GE(index, 0) << up;
        EXPECT_EQ(text(index), up);
        EXPECT_EQ(g.CurrentIndex(), here);  // the cursor stays
    }
    g.GoToIndex(e4, true);
    g.GoToNextVariation();
    g.GoToNextVariation();  // 1. c4
    g.GoToPly(2, true);     // c5: not the start of the variation
    EXPECT_EQ(text(g.CurrentIndex()), "c5");
    EXPECT_EQ(g.GetSiblingVariationIndex(), -1);
}

TEST(TLine, DeleteEntriesAtAnIndexGoesToTheStart) {
    TLine g;
    ASSERT_EQ(Read(g, "1. e4 ( 1. d4 {gone} ) e5 2. Nf3 {kept}"), 0);
    g.GoToPly(3, true);
    const int last = g.LastIndex();
    // A variation's block stands before the move it replaces: entry 1 opens it, 2 is d4, 3 closes
    // it and e4 follows. Indexes taken before the call no longer fit, so the cursor goes to the
    // start. The comment on Nf3 must stay with its move although that entry moves down by three.
    g.DeleteEntries(1, 3);  // the block of 1. d4
    EXPECT_EQ(g.LastIndex(), last - 3);
    EXPECT_EQ(g.CurrentPly(), 0);
    EXPECT_EQ(g.CurrentIndex(), 0);
    EXPECT_EQ(g.LineDepth(), 0);
    EXPECT_EQ(g.GetMovesText(), "1. e4 e5 2. Nf3 {kept}");
    g.GoToPly(3, true);
    EXPECT_EQ(MoveToPgnText(g.GetCurrentMove()), "Nf3");
}

TEST(TLine, Summaries) {
    struct Case {
        const char* Text;
        bool Variations, Outweigh, Annotated, Heavy;
    };
    // Three moves in a variation outweigh a main line of two, while one against three does not.
    // One long comment over two moves counts as heavy, but a lone sign over five moves does not,
    // though both count as annotated.
    const Case cases[] = {
        {"1. e4 e5 2. Nf3", false, false, false, false},
        {"1. e4 ( 1. d4 ) e5 2. Nf3", true, false, false, false},
        {"1. e4 ( 1. d4 d5 2. c4 ) e5", true, true, false, false},
        {"1. e4 {a long comment on the first move} e5", false, false, true, true},
        {"1. e4 {!} e5 2. Nf3 Nc6 3. Bb5", false, false, true, false},
    };
    for (const Case& c : cases) {
        TLine g;
        ASSERT_EQ(Read(g, c.Text), 0) << c.Text;
        EXPECT_EQ(g.HasVariations(), c.Variations) << c.Text;
        EXPECT_EQ(g.VariationsOutweighMainLine(), c.Outweigh) << c.Text;
        EXPECT_EQ(g.HasAnnotations(), c.Annotated) << c.Text;
        EXPECT_EQ(g.IsHeavilyAnnotated(), c.Heavy) << c.Text;
    }
}

TEST(TLine, MoveNumbers) {
    TLine initial;
    ASSERT_EQ(Read(initial, "1. e4 e5 2. Nf3 ( 2. Nc3 ) Nc6 3. Bb5"), 0);
    TLine setUp;
    ASSERT_EQ(Read(setUp, FromFen("4k3/8/8/8/8/8/8/4K3 b - - 0 7", "7... Kd7 8. Kd2 Kc7")), 0);
    struct Case {
        TLine* Game;
        TStartMarker Start;
        int Index;  // GoToMoveNumber
        int Ply;    // PlyForMoveNumber
    };
    // Plies are counted from the start of the game: 2. Nf3 is 2 * (2 - 1) + 1 = 3. The set-up game
    // starts at ply 13, Black's move 7, so 8. Kd2, absolute ply 15, is its ply 2. An entry number
    // is one above the index it names, so 5 leads to entry 4. The extreme numbers would overflow
    // an int if they were doubled or lowered without a range check.
    const Case cases[] = {
        {&initial, {0, 2, 0}, 6, 3},  // 2. Nf3, after the block of 2. Nc3
        {&initial, {0, 2, 1}, 7, 4},  // 2... Nc6
        {&initial, {0, 0, 0}, 0, 1},  // the start
        {&initial, {0, 9, 0}, 8, 5},  // past the end: the last ply
        {&initial, {0, -3, 0}, 0, 1},
        {&initial, {1, 1, 0}, 0, 1},  // entry index 1: the start
        {&initial, {1, 5, 0}, 4, 1},  // entry 4: 2. Nc3 in its variation
        {&setUp, {0, 7, 1}, 1, 0},    // the first ply of a set-up game counts as 0
        {&setUp, {0, 8, 0}, 2, 2},
        {&setUp, {0, 1, 0}, 0, 0},  // before the start
        {&setUp, {0, 2147483647, 1}, 3, 3},
        {&initial, {1, -2147483647 - 1, 0}, 0, 1},  // the lowest entry index: the start
        {&initial, {1, 2147483647, 0}, 0, 1},       // past the last entry: nothing moves
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.Start.IsEntryIndex) + "/" + std::to_string(c.Start.Number) +
                                 "/" + std::to_string(c.Start.Black);
        EXPECT_EQ(c.Game->GoToMoveNumber(c.Start), c.Index) << name;
        // A move number yields an index but leaves the game at ply 0. An entry index does move the
        // cursor, into a variation if need be, as the check after the loop shows.
        if (!c.Start.IsEntryIndex) {
            EXPECT_EQ(c.Game->CurrentPly(), 0) << name;
        }
        EXPECT_EQ(c.Game->PlyForMoveNumber(c.Start), c.Ply) << name;
    }
    initial.GoToMoveNumber({1, 5, 0});
    EXPECT_EQ(initial.LineDepth(), 1);
    EXPECT_EQ(MoveToPgnText(initial.GetCurrentMove()), "Nc3");
}

TEST(TLine, TakeRestOfLine) {
    TLine source;
    ASSERT_EQ(Read(source, "1. e4 e5 2. Nf3 ( 2. Bc4 Nf6 3. d3 ) Nc6 3. Bb5"), 0);
    source.GoToPly(2, true);
    TLine rest;
    // The target's former content, texts included, has to go when it takes over a line.
    rest.AppendText(0, kKindComment, "dropped");
    rest.TakeRestOfLine(source);
    EXPECT_TRUE(rest.StartBlock().SetUp);
    // Two plies are played before the new start, so numbering goes on with 2. Nf3. The variation
    // 2. Bc4 is left behind, and the cursor ends on the last of the three moves taken.
    EXPECT_EQ(rest.StartPly(), 2);
    EXPECT_EQ(rest.CurrentPly(), 3);
    EXPECT_EQ(rest.BoardPly(), 3);
    EXPECT_EQ(rest.GetMovesText(), "2. Nf3 Nc6 3. Bb5");
    EXPECT_EQ(source.BoardPly(), 2);

    // From inside a variation, with the board before the current move.
    source.GoToPly(3, false);
    source.EnterVariation(1);
    source.GoToPly(4, false);
    // The board stands after 2. Bc4 with Nf6 current but not yet played, so Nf6 is the first move
    // taken. Had the board shown it, the line would begin with 3. d3.
    rest.TakeRestOfLine(source);
    EXPECT_EQ(rest.GetMovesText(), "2... Nf6 3. d3");

    // Its own line.
    rest.GoToPly(1, true);
    // Source and target are one object here, so the moves must be read before the old line is
    // cleared. The start goes from ply 3 to ply 4, as Nf6 is now behind it.
    rest.TakeRestOfLine(rest);
    EXPECT_EQ(rest.GetMovesText(), "3. d3");
    EXPECT_EQ(rest.StartPly(), 4);

    // A line of the initial position.
    source.GoToStart();
    // From the start of a normal game the whole main line of five plies comes over, and the set-up
    // mark left by the earlier calls has to be cleared.
    rest.TakeRestOfLine(source);
    EXPECT_FALSE(rest.StartBlock().SetUp);
    EXPECT_EQ(rest.LastPly(), 5);
}

TEST(TLine, CountedLinesAndTheTreeLibrarysLine) {
    // Other lines may be alive in the process, so the test compares with this number and not with
    // zero. The inner block ends the lives of its lines before the last comparison.
    const int before = TLine::LiveCount();
    {
        TLine counted;
        EXPECT_TRUE(counted.Counted());
        EXPECT_EQ(TLine::LiveCount(), before + 1);
        // Lines made with a capacity, for the tree library or through CreateWithCapacity stay out
        // of the count, so it remains at one more than before.
        TLine sized(10);
        TLine tree(kTreeBuild);
        const std::unique_ptr<TNota> made = counted.CreateWithCapacity(5);
        EXPECT_NE(dynamic_cast<TLine*>(made.get()), nullptr);
        EXPECT_FALSE(sized.Counted() || tree.Counted() || static_cast<TLine*>(made.get())->Counted());
        EXPECT_EQ(TLine::LiveCount(), before + 1);
        EXPECT_EQ(counted.UserValue(), 0u);
    }
    EXPECT_EQ(TLine::LiveCount(), before);

    // Evaluation records: as evaluations in the program's line, as their
    // stored text in the tree library's.
    const std::string engine = "AB\x0C@Eng";  // score 16961, depth 12, flag, name
    TLine program;
    TLine tree(kTreeBuild);
    // Both lines get the same moves and the same record, so the difference in their texts comes
    // from the constructor argument.
    for (TLine* g : {&program, &tree}) {
        ASSERT_EQ(Read(*g, "1. e4"), 0);
        g->AppendText(g->PlyEntryIndex(1), kKindEngineEvaluation, engine);
    }
    EXPECT_EQ(program.GetMovesText(), "1. e4 {+169.61|d12 Eng}");
    EXPECT_EQ(tree.GetMovesText(), "1. e4 {%29AB\x0C@Eng}");
    EXPECT_TRUE(tree.PlainEvaluations());
    EXPECT_FALSE(program.PlainEvaluations());
}

}  // namespace
}  // namespace vqchess
