// The game-text reader offers the game the boards it kept by ply when a
// variation begins or ends (ParseMovesText); ParseMovesTextPlain lets the
// game replay them. Both must leave the same game, cursor, board, error,
// line count and written text, on random games with nested variations,
// comments across lines, NAGs, evaluations and set-up starts, on texts
// with castling, en passant, promotions and null moves, and on the same
// texts cut short or with junk put in.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chess/AnnotationStore.h"
#include "chess/TNota.h"

namespace {

using vqchess::TNota;

struct TTwinReadOutcome {
    int Code = 0;
    int Result = 0;
    int Line = 0;
    std::size_t LineStart = 0;
    std::size_t TokenStart = 0;
    int Breaks = 0;
    std::string Message;
    std::vector<std::uint8_t> Block;
    vqchess::TBoardBlock Board{};
    int Index = 0, Ply = 0, BoardPly = 0, LastPly = 0, FirstPly = 0, Depth = 0;
    std::string Text;
};

TTwinReadOutcome ReadTwinWith(std::string_view text, bool plain, bool cursorModeOne, bool pgn) {
    TNota g;
    g.Clear();
    if (cursorModeOne) g.SetCursorMode(1);
    g.SetPgnInput(pgn);
    TTwinReadOutcome o;
    o.Code = plain ? g.ParseMovesTextPlain(text) : g.ParseMovesText(text);
    o.Result = g.GameResult();
    o.Line = g.LineNumber();
    o.LineStart = g.LineStart();
    o.TokenStart = g.TokenStart();
    o.Breaks = g.CommentLineBreaks();
    o.Message = g.Message();
    o.Block = g.SaveToBlock();
    o.Board = g.BoardBlock();
    o.Index = g.CurrentIndex();
    o.Ply = g.CurrentPly();
    o.BoardPly = g.BoardPly();
    o.LastPly = g.LastPly();
    o.FirstPly = g.FirstPly();
    o.Depth = g.LineDepth();
    o.Text = std::string(g.WriteGameText());
    return o;
}

void ExpectReaderTwinsAgree(std::string_view text, bool cursorModeOne = false, bool pgn = false) {
    const TTwinReadOutcome fast = ReadTwinWith(text, false, cursorModeOne, pgn);
    const TTwinReadOutcome plain = ReadTwinWith(text, true, cursorModeOne, pgn);
    const auto shown = [&] { return "text: \"" + std::string(text.substr(0, 300)) + "\""; };
    EXPECT_EQ(fast.Code, plain.Code) << shown();
    EXPECT_EQ(fast.Result, plain.Result) << shown();
    EXPECT_EQ(fast.Line, plain.Line) << shown();
    EXPECT_EQ(fast.LineStart, plain.LineStart) << shown();
    EXPECT_EQ(fast.TokenStart, plain.TokenStart) << shown();
    EXPECT_EQ(fast.Breaks, plain.Breaks) << shown();
    EXPECT_EQ(fast.Message, plain.Message) << shown();
    EXPECT_EQ(fast.Block, plain.Block) << shown();
    EXPECT_EQ(std::memcmp(&fast.Board, &plain.Board, sizeof fast.Board), 0) << shown();
    EXPECT_EQ(fast.Index, plain.Index) << shown();
    EXPECT_EQ(fast.Ply, plain.Ply) << shown();
    EXPECT_EQ(fast.BoardPly, plain.BoardPly) << shown();
    EXPECT_EQ(fast.LastPly, plain.LastPly) << shown();
    EXPECT_EQ(fast.FirstPly, plain.FirstPly) << shown();
    EXPECT_EQ(fast.Depth, plain.Depth) << shown();
    EXPECT_EQ(fast.Text, plain.Text) << shown();
}

const char* const kTwinWords[] = {"pawn", "knight", "open", "file", "weak", "square", "after", "threat"};

std::string TwinWords(std::mt19937& random, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += kTwinWords[random() % std::size(kTwinWords)];
    }
    return s;
}

// Up to n random moves on the current line with records now and then, then
// variations at random plies of it, nested down to depth 3.
void GrowTwinLine(TNota& g, std::mt19937& random, int depth, int n) {
    for (int i = 0; i < n; ++i) {
        g.GoToPly(g.LastPly(), true);
        g.GenerateMoves();
        if (g.MoveCount() == 0) break;
        g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
        const int entry = g.CurrentIndex();
        switch (random() % 10) {
            case 0:
                g.AppendText(entry, vqchess::kKindComment,
                             TwinWords(random, 4 + static_cast<int>(random() % 30)));
                break;
            case 1: {
                static const char* const signs[] = {"!", "?", "!!", "??", "!?", "?!"};
                g.AppendText(entry, vqchess::kKindMoveSigns, signs[random() % 6]);
                break;
            }
            case 2: {
                const std::uint8_t eval[] = {static_cast<std::uint8_t>(random() % 200), 0, 14};
                g.AppendTextData(entry, vqchess::kKindEngineEvaluation, 3, eval);
                break;
            }
            default:
                break;
        }
    }
    if (depth >= 3) return;
    const int branches = static_cast<int>(random() % 4);
    for (int b = 0; b < branches && g.LastPly() >= g.FirstPly(); ++b) {
        const int span = g.LastPly() - g.FirstPly() + 1;
        const int ply = g.FirstPly() + static_cast<int>(random() % static_cast<unsigned>(span));
        g.GoToPly(ply - 1, true);
        g.BeginVariation();
        GrowTwinLine(g, random, depth + 1, static_cast<int>(random() % 10));
        g.EndVariation();
    }
}

const char* const kTwinStarts[] = {
    "",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/1P6/8/2pP4/8/8/6p1/4K3 w - c6 0 30",
};

// The game's text as the writer gives it, with one of its settings.
std::string RandomTwinGameText(std::mt19937& random, int n) {
    TNota g;
    g.Clear();
    if (const char* fen = kTwinStarts[n % std::size(kTwinStarts)]; *fen) g.SetFEN(fen);
    if (random() % 3 == 0) g.AppendText(0, vqchess::kKindComment, TwinWords(random, 12));
    GrowTwinLine(g, random, 0, 20 + static_cast<int>(random() % 60));
    g.GoToStart();
    g.SetKindMarkers(n % 2 == 0);
    g.SetNagSigns(n % 3 == 0);
    return std::string(g.WriteGameText());
}

TEST(GameTextReadTwin, RandomGamesWithVariations) {
    std::mt19937 random(108);
    for (int n = 0; n < 200; ++n) {
        const std::string text = RandomTwinGameText(random, n);
        ExpectReaderTwinsAgree(text);
        if (n % 5 == 0) ExpectReaderTwinsAgree(text, true);
        // CR and LF line ends alone.
        std::string lf, cr;
        for (const char c : text) {
            if (c != '\r') lf += c;
            if (c != '\n') cr += c;
        }
        ExpectReaderTwinsAgree(lf);
        ExpectReaderTwinsAgree(cr);
        // Cut short, and with junk put in.
        ExpectReaderTwinsAgree(std::string_view(text).substr(0, random() % (text.size() + 1)));
        for (int k = 0; k < 3; ++k) {
            std::string junk = text;
            static const char* const bits[] = {")", "(",  "(", ";", "Qx",  "Z0", "}",
                                               "{", "e9", "$", "*", "1-0", "\r", "5."};
            junk.insert(random() % (junk.size() + 1), bits[random() % std::size(bits)]);
            ExpectReaderTwinsAgree(junk);
        }
        if (HasFailure()) break;
    }
}

TEST(GameTextReadTwin, HandWrittenVariations) {
    for (const std::string_view text : {
             "1. e4 (1. d4 (1. c4) d5) (1. Nf3 ;) e5 2. Nf3 ((2. f4)) Nc6 3. Bb5 ; a6",
             "( 1. d4 ) 1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) d6 ) 2. Nf3",
             "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 (4... d6 5. c3 (5. d4 exd4) Bg4) 5. d3 0-0",
             "1. e4 d5 2. e5 f5 3. exf6 (3. d4 c5 4. dxc5 (4. d5)) e6 4. fxg7 Qe7 5. gxh8=Q (5. gxh8N) 5... "
             "Qb4",
             "1. e4 [1. d4 [1. c4] d5] e5 2. Z0 Nc6 (2... Z0 3. Z0) 3. Nf3",
             "1. e4 e5 2. Nf3 Nc6 ) 3. Bb5",
             "1. e4 e5 (((((((((((((((((((((((((((((((((((((((((( 2. Nf3",
             "1. e4 e5 2. Nf3 (2. Nc3 Nf6 (2... Nc6 3. Bc4 (3. f4 exf4 4. Nf3 g5 5. h4 g4 6. Ng5) 3... Bc5) "
             "3. f4) 2... Nc6",
             "1. e4 {a comment\r\nacross\rthree\nlines} (1. d4 {and\n\n one}) e5 $1 $14 {+0.35|d12} 2. Nf3",
             "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 (7... O-O 8. c3 (8. a4 "
             "b4) d5 "
             "9. exd5 Nxd5 10. Nxe5 Nxe5 11. Rxe5 c6 (11... Bb7) 12. d4) 8. c3 O-O 9. h3 1-0",
             "[FEN \"4k3/1P6/8/2pP4/8/8/6p1/4K3 w - c6 0 30\"] 30. dxc6 (30. b8=Q+ (30. b8N) Kd7 31. Qb5+) "
             "g1=Q+ "
             "(30... g1N (30... Kd8)) 31. Ke2",
             "[FEN \"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\"] 1. O-O-O (1. "
             "O-O "
             "O-O-O (1... O-O 2. a3) 2. Kh1) 1... O-O (1... b3 2. axb3 (2. cxb3)) 2. Kb1",
             "1. d4 e5 2. dxe5 f5 3. exf6 (3. e6 (3. Nf3)) Nxf6 4. e4 (4. Nc3 d5 5. Bg5 c5 6. e4 dxe4)",
             "1. e4 (",
             "1. e4 ( 1. d4",
             "1. e4 ; ; ; e5 ;",
             "1. a4 e5 2. Ra3 Bxa3 (2... e4 3. Rh3 (3. Rb3) e3) 3. bxa3 *",
         }) {
        ExpectReaderTwinsAgree(text);
        ExpectReaderTwinsAgree(text, true);
    }
}

// PGN text as other programs write it: move numbers with blanks and dots
// around them, written moves without "x" and "+", results of every form,
// and the same tokens cut, joined and spoiled.
TEST(GameTextReadTwin, PgnTexts) {
    const std::string_view texts[] = {
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Rg1 Na5 5. Ng5 h6 6. Nf3 Bd6 *",
        "1. b3 Nc6 2. Nf3 e6 3. c4 Be7 19. Na8 Qc5 22. Kc1 bc4 25. gf5+ Kd6 26. bc4 Nb6 0-1",
        "1.e4 e5 2 . Nf3 Nc6 3 .. Bc4 3... Bc5 4.\tO-O 4 . . . Nf6 5.x. d3 1/2-1/2",
        "1. e4 d5 2. ed5 Qd5 3. Nc3 Qa5 4. d4 c6 5. Nf3 Bg4 6. h3 Bh5 7. g4 Bg6 8. Ne5 e6 9. h4 Bb4 "
        "10. Bd2 Nd7 11. Nc4 Qc7 12. h5 Be4 13. Ne4 Bd2+ 14. Qd2 O-O-O 1-0",
        "1. e4 Nf6 2. e5 d5 3. ed6 e.p. cd6 4. d4 g6 5. c4 Bg7 6. Nc3 O-O 7. Be2 Nc6 8. d5 Ne5 "
        "9. f4 Ned7 10. Nf3 Nc5 11. O-O a5 12. Be3 b6 13. Bd4 Bb7 14. Bf6 ef6 0-1",
        "1. e4 e5 2. f4 ef4 3. Bc4 Qh4+ 4. Kf1 b5 5. Bb5 Nf6 6. Nf3 Qh6 7. d3 Nh5 8. Nh4 Qg5 9. Nf5 c6 "
        "10. g4 Nf6 11. Rg1 cb5 12. h4 Qg6 13. h5 Qg5 14. Qf3 Ng8 15. Bf4 Qf6 16. Nc3 Bc5 17. Nd5 Qb2 "
        "18. Bd6 Bg1 19. e5 Qa1+ 20. Ke2 Na6 21. Ng7+ Kd8 22. Qf6+ Nf6 23. Be7# 1-0",
        "[FEN \"4k3/1P6/8/2pP4/8/8/6p1/4K3 w - c6 0 30\"] 30. dc6 g1Q+ 31. Ke2 Qg2+ 32. Ke3 Qg5+ 33. Kd4 "
        "Kd8 34. b8N *",
        "[FEN \"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\"] 1. O-O-O O-O "
        "2. Kb1 b3 3. ab3 *",
        "1. e4 e5 2. Nf3 Nc6 1-0 2. Bb5",
        "1. e4 e5 2. Nf3 Nc6 \xC2\xBD-\xC2\xBD",
        "1. e4 e5 2. Nf3 Nc6 1\xE2\x80\x93"
        "0",
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 9",
        "1. e4 e5 2. Nf3 -- 3. d4 inf 3... ed4 4. Nd4 = 4... Nf6 +/- 5. Nc3 Bb4 6. Nc6 bc6 7. Bd3 d5 8. ed5 "
        "cd5 9. O-O O-O 10. Bg5 c6 11. Qf3 Be7 12. Rae1 Rb8 13. Nd1 Rb2 14. c3 Ne4 15. Be7 Qe7 ; line\r\n"
        "16. Be4 de4 17. Qe4 Qe4 18. Re4 Rb8 *",
        "1. e4e5 2.Nf3Nc6 3.Bb5 a6 4.Bxc6 dxc6 5.O-O f6 6.d4 exd4 7.Nxd4 c5 8.Nb3 Qxd1 9.Rxd1 Bg4 *",
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 b5 5. Bb3 Na5 6. Nc3 Nb3 7. ab3 Bb7 8. d4 ed4 9. Nd4 c5 "
        "10. Nf5 g6 11. Ne3 Bh6 12. O-O Ne7 13. Ncd5 O-O 14. Ne7+ Qe7 15. Nd5 Bd5 16. ed5 Qe2 17. Qe2 *",
        "1. d4 d5 2. c4 dc4 3. e4 b5 4. a4 c6 5. ab5 cb5 6. b3 cb3 7. Qb3 a6 8. Bb5+ ab5 9. Ra8 Bd7 "
        "10. Qb5 Qc7 11. Ra5 e6 12. Bf4 Qc1+ 13. Ke2 Qh1 14. Qb8 Ke7 15. Ra7 Qg2 16. Bg5+ f6 *",
        "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qf7#",
        "1.e4 e5 2.Nf3 Nc6 3.  Bb5 a6 4.x.Ba4 Nf6 5. .O-O Be7 6.\t.Re1 b5 7.. Bb3 d6 8 c3 O-O 9. h3 10.",
        "1. e4 e5 2.N",
        "1. e4 e5 2. ",
        "1. e4 e5 2.\t",
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bc6 dc6 5. O-O f6 6. d4 ed4 7. Nd4 c5 8. Nb3 Qd1 9. Rd1 Bg4 "
        "10. f3 Be6 11. Nc3 Bd6 12. Be3 b6 13. a4 O-O-O 14. a5 Kb7 15. e5 Be5 16. Rd8 Rd8 17. Bf4 Bf4 "
        "18. ab6 cb6 19. Nd2 Rd2 20. Ra2 Rc2 21. Rc2 Bc4 22. Rc4 Bh2+ 23. Kh2 Kc7 24. Kg3 Kd6 25. Kf4 "
        "g5+ 26. Kg4 h6 27. Rc3 f5+ 28. Kf5 Ne7+ 29. Ke4 Nc6 30. Rd3+ Ke6 31. Rd8 b5 32. Re8+ Kd6 "
        "33. Rh8 h5 34. Rh6+ Kc7 35. Rh7+ Kb6 36. Rh6 Ne5 37. Rh5 Nc4 38. b3 Nd6+ 39. Kd5 b4 40. Rh6 "
        "Kb5 41. Rd6 c4 42. bc4+ Ka5 43. c5 b3 44. c6 b2 45. c7 b1Q 46. c8=Q b2 1/2-1/2",
    };
    for (const std::string_view text : texts) {
        ExpectReaderTwinsAgree(text, false, true);
        ExpectReaderTwinsAgree(text, true, true);
        // Cut at every place, so that a number, a move or a result ends the text.
        for (std::size_t n = 0; n < text.size(); n += 3)
            ExpectReaderTwinsAgree(text.substr(0, n), false, true);
        if (HasFailure()) break;
    }
    std::mt19937 random(1933);
    for (int n = 0; n < 150; ++n) {
        const std::string text = RandomTwinGameText(random, n);
        ExpectReaderTwinsAgree(text, false, true);
        // The same moves without capture and check signs, as some programs write them.
        std::string bare;
        for (const char c : text)
            if (c != 'x' && c != '+' && c != '#') bare += c;
        ExpectReaderTwinsAgree(bare, n % 4 == 0, true);
        for (int k = 0; k < 3; ++k) {
            std::string junk = bare;
            static const char* const bits[] = {"2",  "3.", "1.x.", " . ", "..", "9",    "e", "Q",    "O-",
                                               "ep", "=",  "1/2",  "0-",  "\t", "\r\n", "%", "e.p.", "1"};
            junk.insert(random() % (junk.size() + 1), bits[random() % std::size(bits)]);
            ExpectReaderTwinsAgree(junk, false, true);
        }
        if (HasFailure()) break;
    }
}

// A move of the side to move, other than a king's, that reaches its target
// by the piece's rules but leaves the own king attacked, as "Nbd2" (letter,
// from-file, target) or a pawn's capture as "ed5" or "ed"; empty when there
// is none.
std::string IllegalPieceMoveText(TNota& g, std::mt19937& random) {
    const int colour = vqchess::ColourBit(g.SideToMove());
    std::vector<std::string> texts;
    for (int from = 0; from < 128; ++from) {
        const int value = g.PieceAt(from);
        const int type = value & 7;
        if (!vqchess::IsSquare(from) || !vqchess::IsPieceValue(value) ||
            (value & vqchess::BlackBit) != colour || type > vqchess::ptQueen)
            continue;
        if (type == vqchess::ptPawn) {
            // Captures of a piece, short of the last rank, as "ed5" and "ed".
            for (const int side : {-1, 1}) {
                const int to = from + (colour ? -16 : 16) + side;
                const int taken = g.PieceAt(to);
                if (!vqchess::IsSquare(to) || (to >> 4) == 0 || (to >> 4) == 7 ||
                    !vqchess::IsPieceValue(taken) || (taken & vqchess::BlackBit) == colour ||
                    g.IsLegalMove(from, to))
                    continue;
                const std::string files = {static_cast<char>('a' + (from & 7)),
                                           static_cast<char>('a' + (to & 7))};
                texts.push_back(random() % 2 ? files : files + static_cast<char>('1' + (to >> 4)));
            }
            continue;
        }
        for (int to = 0; to < 128; ++to) {
            const int taken = g.PieceAt(to);
            if (!vqchess::IsSquare(to) || to == from ||
                (taken != 0 && (taken & vqchess::BlackBit) == colour) ||
                !(vqchess::AttackEntry(from, to).Kinds & (1u << type)))
                continue;
            if (vqchess::IsSliding[type]) {
                const int step = vqchess::AttackEntry(from, to).Step;
                int p = from + step;
                while (p != to && g.PieceAt(p) == 0) p += step;
                if (p != to) continue;
            }
            if (g.IsLegalMove(from, to)) continue;
            texts.push_back(std::string(1, "  NBRQ"[type]) + static_cast<char>('a' + (from & 7)) +
                            vqchess::SquareName(to));
        }
    }
    return texts.empty() ? std::string() : texts[random() % texts.size()];
}

// The text without the result the writer puts at its end, after which the
// reader reads nothing.
std::string WithoutResult(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    for (const std::string_view result : {"*", "1-0", "0-1", "1/2-1/2"})
        if (text.ends_with(result)) text.remove_suffix(result.size());
    return std::string(text);
}

// The text without capture and check signs, as some programs write moves.
std::string WithoutSigns(std::string_view text) {
    std::string bare;
    for (const char c : text)
        if (c != 'x' && c != '+' && c != '#') bare += c;
    return bare;
}

// Long lines without variations or comments: random games from positions
// with pins, discovered and double checks, en passant past the king and
// promotions, half of the moves chosen among those that give check, written
// with and without capture and check signs, and cut after a ply and followed
// by a move that would leave the king attacked; and hand-written lines where
// a pinned piece would make a move ambiguous, an en passant capture gives a
// discovered check, or a check stands after a variation, a comment or a
// null move.
TEST(GameTextReadTwin, LongLinesThroughChecksAndPins) {
    static const char* const starts[] = {
        "",
        "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k3/1P4P1/8/8/8/8/1p4p1/R3K2N w Q - 0 1",
        "4k3/3p1n2/2B3Q1/8/8/8/8/4K3 b - - 0 1",
        "2r1r1k1/pp1bqppp/2n5/3p4/3P4/2PB1N2/P1Q2PPP/R3R1K1 w - - 0 1",
    };
    std::mt19937 random(3107);
    int illegalTexts = 0;
    for (int n = 0; n < 240; ++n) {
        TNota g;
        g.Clear();
        const char* const fen = starts[n % std::size(starts)];
        if (*fen) g.SetFEN(fen);
        const int plies = 30 + static_cast<int>(random() % 120);
        std::vector<vqchess::TMoveCode> played;
        // Plies after which a piece move of the side to move, written by its
        // letter, from-file and target, would leave its king attacked.
        std::vector<std::pair<std::size_t, std::string>> illegal;
        for (int ply = 0; ply < plies; ++ply) {
            if (const std::string token = IllegalPieceMoveText(g, random); !token.empty())
                illegal.emplace_back(played.size(), token);
            g.GenerateMoves();
            if (g.MoveCount() == 0) break;
            std::vector<vqchess::TMoveCode> checks;
            for (int i = 0; i < g.MoveCount(); ++i) {
                vqchess::TGenerator probe;
                probe.AssignPosition(g);
                probe.MakeMove(g.Move(i));
                if (probe.IsInCheck(probe.SideToMove())) checks.push_back(g.Move(i));
            }
            const vqchess::TMoveCode move =
                !checks.empty() && random() % 2
                    ? checks[random() % checks.size()]
                    : g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount())));
            g.AddMove(move, true);
            played.push_back(move);
        }
        g.GoToStart();
        g.SetNagSigns(n % 3 == 0);
        const std::string text(g.WriteGameText());
        ExpectReaderTwinsAgree(text, false, true);
        ExpectReaderTwinsAgree(text, n % 4 == 0, false);
        ExpectReaderTwinsAgree(WithoutSigns(text), false, true);
        // The same line cut after a ply and followed by a move that is not legal there.
        for (std::size_t k = 0; k < illegal.size(); k += 1 + random() % 4) {
            TNota cut;
            cut.Clear();
            if (*fen) cut.SetFEN(fen);
            for (std::size_t i = 0; i < illegal[k].first; ++i) cut.AddMove(played[i], true);
            cut.GoToStart();
            const std::string cutText = WithoutResult(cut.WriteGameText()) + " " + illegal[k].second;
            ExpectReaderTwinsAgree(cutText, false, true);
            // And without signs, as other programs write moves.
            ExpectReaderTwinsAgree(WithoutSigns(cutText), false, true);
            ++illegalTexts;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(illegalTexts, 1000);
    for (const std::string_view text : {
             "[FEN \"4k3/8/8/8/2N5/8/8/rN2K3 w - - 0 1\"] 1. Kf2 Ke7 2. Ke1 Ke8 3. Nd2 Kd8 4. Nb3 Ke8 5. Nc1 "
             "*",
             "[FEN \"4k3/8/8/8/2N5/8/8/rN2K3 w - - 0 1\"] 1. Kf2 Ke7 2. Ke1 Ke8 3. Nbd2 *",
             "[FEN \"7k/3p4/8/4P3/8/8/1B6/K7 b - - 0 1\"] 1... Kg8 2. Ka2 Kh8 3. Ka1 d5 4. exd6 Kg8 5. d7 "
             "Kf7 "
             "6. d8=Q Ke6 7. Qd5+ Kf6 *",
             "[FEN \"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1\"] 1. Kh2 Kd8 2. Kg1 Ke8 3. Nd6+ Kd7 4. Nf5 Kc6 5. "
             "Re6+ "
             "Kd5 6. Re5+ Kc4 7. Ne3+ Kd3 *",
             "[FEN \"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1\"] 1. Kh2 Kd8 2. Kg1 Ke8 3. Nd6 Kf8 *",
             "[FEN \"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1\"] 1. Kd1 Kd8 2. Ke1 Ke8 3. bxa8=Q+ Ke7 4. Qa7+ Kf6 *",
             "[FEN \"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\"] 1. Kf1 Kf8 2. Kg1 Kg8 3. Ra8# 1-0",
             "[FEN \"k7/8/2Q5/8/8/8/8/7K w - - 0 1\"] 1. Kg1 Ka7 2. Kh1 Ka8 3. Qb6 1/2-1/2",
             "[FEN \"8/8/8/8/k2Pp2Q/8/8/7K b - d3 0 1\"] 1... Ka5 2. Kg1 Ka4 3. Kh1 Ka5 4. d4 exd3 *",
             // After a variation the board is the main line's again: a check there stands.
             "1. e4 e5 2. Nf3 Nc6 3. Bb5 d6 4. Bc6 (4. Nc3 Bd7) 4... Nf6 *",
             "1. e4 e5 2. Nf3 Nc6 3. Bb5 d6 4. Bc6 (4. Nc3 Bd7 5. d3) 4... Nf6 *",
             "1. e4 e5 2. Nf3 Nc6 3. Bb5 d6 4. Nc3 (4. Bc6 Bd7) 4... Bd7 5. Bc6 (5. d3 Nf6) 5... Nf6 *",
             "1. e4 e5 2. Nf3 Nc6 3. Bb5 d6 4. Bc6 {check} 4... Nf6 *",
             "1. e4 e5 2. Nf3 Nc6 3. Bb5 d6 4. Bc6 -- 5. Nc3 Nf6 *",
         }) {
        ExpectReaderTwinsAgree(text, false, true);
        ExpectReaderTwinsAgree(text, true, true);
    }
}

}  // namespace
