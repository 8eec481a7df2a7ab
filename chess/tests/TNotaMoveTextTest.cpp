// Move text recognition on positions set up from FEN.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chess/TNotaMoveText.h"
#include "testing/RandomMoves.h"

namespace vqchess {
namespace {

const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const kCastling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
const char* const kPromotion = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
// The knight on d2 is pinned by the bishop on a5.
const char* const kPinned = "4k3/8/8/b7/8/8/3N4/4K1N1 w - - 0 1";

// "e2e4", "e7e8q", "e1g1"; "-" for no move.
std::string Uci(TMoveCode m) {
    std::string s = SquareName(MoveFromSquare(m)) + SquareName(MoveToSquare(m));
    if (MoveIsPromotion(m)) s += static_cast<char>(" pnbrqk"[MovePieceType(m)]);
    return s;
}

TRules Position(const char* fen) {
    TRules p;
    p.SetFEN(fen);
    return p;
}

TEST(FindMoveByText, WrittenNotation) {
    struct Case {
        const char* fen;
        const char* text;
        int result;
        const char* move;
    };
    const Case cases[] = {
        {kStart, "e4", 0, "e2e4"},
        {kStart, "e3", 0, "e2e3"},
        {kStart, "Nf3", 0, "g1f3"},
        {kStart, "Ng1f3", 0, "g1f3"},
        {kStart, "Nf3+", 0, "g1f3"},
        {kStart, "e5", -2, ""},
        {kStart, "0-0", -2, ""},
        {kStart, "", -2, ""},
        {kStart, "1. e4", -3, ""},
        {kStart, "Ng1xf3ab", -3, ""},
        {kStart, "Zz", -2, ""},
        {kCastling, "0-0", 0, "e1g1"},
        {kCastling, "O-O", 0, "e1g1"},
        {kCastling, "o-o", 0, "e1g1"},
        {kCastling, "0-0-0", 0, "e1c1"},
        {kCastling, "O-O-O+", 0, "e1c1"},
        {kCastling, "0", -2, ""},
        {kCastling, "0-0-0-0", -2, ""},
        // The f-square is attacked: no castling on that side.
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "0-0", -2, ""},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "ed5", 0, "e4d5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", 0, "e4d5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "ed", 0, "e4d5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "ec", -2, ""},
        {"4k3/3p4/4P3/3p4/4P3/8/8/4K3 w - - 0 1", "ed", 2, ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "ed6", 0, "e5d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6 e.p.", 0, "e5d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "ed", 0, "e5d6"},
        {kPromotion, "e8Q", 0, "e7e8q"},
        {kPromotion, "e8=Q", 0, "e7e8q"},
        {kPromotion, "e8=n", 0, "e7e8n"},
        {kPromotion, "e8", -2, ""},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "ed8R", 0, "e7d8r"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=Q+", 0, "e7d8q"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "ed", -2, ""},  // the new piece is not written
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Ne4", 2, ""},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Nce4", 0, "c3e4"},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Ng3e4", 0, "g3e4"},
        {"4k3/8/8/8/8/N7/8/N3K3 w - - 0 1", "N1b3", 0, "a1b3"},
        // A pinned rival is no rival, and a pinned piece does not move.
        {kPinned, "Nf3", 0, "g1f3"},
        {kPinned, "Ndf3", -2, ""},
        {kPinned, "Nb3", -2, ""},
        // The king does not walk into check, and "Kg1" is no castling.
        {"4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "Ke2", -2, ""},
        {"4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "Kc2", 0, "d1c2"},
        {kCastling, "Kg1", -2, ""},
        // "b…" is a pawn first; an upper-case "B" prefers the bishop.
        {"4k3/8/8/2p5/1P1B4/8/8/4K3 w - - 0 1", "bc5", 0, "b4c5"},
        {"4k3/8/8/2p5/1P1B4/8/8/4K3 w - - 0 1", "Bc5", 0, "d4c5"},
        {"4k3/8/8/2p5/1P1B4/8/8/4K3 w - - 0 1", "Bxc5", 0, "d4c5"},
        // A rook with castling rights and one without are both rooks; a
        // second queen takes a pawn slot and is a queen.
        {"4k3/8/8/8/R7/8/8/R3K3 w Q - 0 1", "Ra2", 2, ""},
        {"4k3/8/8/8/R7/8/8/R3K3 w Q - 0 1", "R1a2", 0, "a1a2"},
        {"4k3/8/8/8/R7/8/8/R3K3 w Q - 0 1", "R4a2", 0, "a4a2"},
        {"4k3/8/8/8/R7/8/8/R3K3 w Q - 0 1", "Rd1", 0, "a1d1"},
        {"4k3/8/8/8/8/8/8/Q3K2Q w - - 0 1", "Qa8", 2, ""},
        {"4k3/8/8/8/8/8/8/Q3K2Q w - - 0 1", "Qha8", 0, "h1a8"},
        {"4k3/8/8/8/8/8/8/Q3K2Q w - - 0 1", "Qe4", 0, "h1e4"},
        {"4k3/8/8/8/8/8/8/Q3K2Q w - - 0 1", "Qd4", 0, "a1d4"},
        {"r3k3/8/8/r7/8/8/8/4K3 b q - 0 1", "Ra7", 2, ""},
        {"r3k3/8/8/r7/8/8/8/4K3 b q - 0 1", "R8a7", 0, "a8a7"},
        // Black to move.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e5", 0, "e7e5"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "Nc6", 0, "b8c6"},
        // A slider's path is walked; pinned sliders move along their pin only.
        {"4k3/8/8/8/8/8/8/RN2K3 w - - 0 1", "Rc1", -2, ""},
        {"4k3/8/8/8/8/8/8/RN2K3 w - - 0 1", "Ra8", 0, "a1a8"},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Re5", 0, "e2e5"},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Rxe7", 0, "e2e7"},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Rd2", -2, ""},
        {"4k3/8/8/8/7b/8/5B2/4K3 w - - 0 1", "Bg3", 0, "f2g3"},
        {"4k3/8/8/8/7b/8/5B2/4K3 w - - 0 1", "Bh4", 0, "f2h4"},
        {"4k3/8/8/8/7b/8/5B2/4K3 w - - 0 1", "Be3", -2, ""},
        // In check by a knight: only the king moves, and castling is out.
        {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", "Ra2", -2, ""},
        {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", "Kf1", 0, "e1f1"},
        {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", "00", -2, ""},
        // A pawn push that would open the king's file or diagonal.
        {"k3r3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e4", 0, "e2e4"},
        {"4k3/8/8/8/7b/8/5P2/4K3 w - - 0 1", "f3", -2, ""},
        {"4k3/8/8/8/7b/8/5P2/4K3 w - - 0 1", "f4", -2, ""},
        {"4k3/8/8/8/8/8/4P3/4K2r w - - 0 1", "e3", -2, ""},
        // En passant that would open the king's rank.
        {"7k/8/8/K2pP2q/8/8/8/8 w - d6 0 1", "ed6", -2, ""},
        {"7k/8/8/K2pP2q/8/8/8/8 w - d6 0 1", "exd6", -2, ""},
        {"7k/8/8/K2pP2q/8/8/8/8 w - d6 0 1", "e6", 0, "e5e6"},
        // Three queens on one square: by file, by rank, by both.
        {"4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "Qd4", 2, ""},
        {"4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "Qad4", 2, ""},
        {"4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "Q4d4", 2, ""},
        {"4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "Qa4d4", 0, "a4d4"},
        {"4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "Qhd4", 0, "h4d4"},
        {"4k3/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "Q1d4", 0, "a1d4"},
    };
    for (const Case& c : cases) {
        TRules p = Position(c.fen);
        const TBoardBlock before = p.BoardBlock();
        TMoveCode m;
        EXPECT_EQ(FindMoveByText(p, c.text, m), c.result) << c.fen << " | " << c.text;
        if (c.result == 0) {
            EXPECT_EQ(Uci(m), c.move) << c.fen << " | " << c.text;
        }
        TMoveCode plain;
        EXPECT_EQ(FindMoveByTextPlain(p, c.text, plain), c.result) << c.fen << " | " << c.text;
        if (!std::ranges::any_of(std::string_view(c.text), NormalizingAlters)) {
            TMoveCode direct;
            EXPECT_EQ(FindMoveByNormalText(p, c.text, direct), c.result) << c.fen << " | " << c.text;
            if (c.result == 0) {
                EXPECT_EQ(Uci(direct), c.move) << c.fen << " | " << c.text;
            }
        }
        EXPECT_TRUE(p.BoardBlock() == before) << c.text;
    }
}

int ChooseQueen(int) {
    return 4;
}
int ChooseKnight(int) {
    return 1;
}
int ChooseNothing(int) {
    return 9;
}

// Tokens for a move from `from` to `to`: the written forms with every
// choice of the from square's file and rank, with and without "x", a
// promotion letter of either case, the lower-case and wrong-letter forms,
// and castling written with zeros and with letters.
std::vector<std::string> TokensFor(const TRules& p, int from, int to) {
    static const char kLetters[] = " PNBRQKR";
    const int type = KindType(p.PieceAt(from));
    const std::string target = SquareName(to);
    const std::string file(1, SquareName(from)[0]), rank(1, SquareName(from)[1]);
    std::vector<std::string> out;
    for (const char letter : {kLetters[type], 'N', 'B', 'R', 'Q', 'K', 'b', 'n'}) {
        const std::string head = type == ptPawn && letter == 'P' ? "" : std::string(1, letter);
        for (const std::string& middle : {std::string(), file, rank, file + rank})
            for (const char* x : {"", "x"}) out.push_back(head + middle + x + target);
    }
    out.push_back(file + target);
    out.push_back(file + "x" + target);
    out.push_back(file + SquareName(to).substr(0, 1));  // captures by files: "ed"
    for (const char* promo : {"=Q", "=N", "b", "r", "=K", "Q+", "=q"}) {
        out.push_back(target + promo);
        out.push_back(file + "x" + target + promo);
    }
    out.push_back(target + "ep");
    out.push_back(file + "x" + target + " e.p.");
    for (const char* castle : {"O-O", "O-O-O", "0-0", "0-0-0", "o-o", "O-O-O-O", "00+"})
        out.push_back(castle);
    return out;
}

TEST(FindMoveByText, DirectLookupMatchesTheLegalMoveList) {
    // Castling both ways, en passant, promotions with captures, pins, two
    // knights and two rooks on one target, and random games from each.
    const char* const starts[] = {
        kStart,
        kCastling,
        kPromotion,
        kPinned,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "1n2k3/P1P5/8/8/8/8/1p4p1/R3K2N b Q - 0 1",
        "4k3/8/8/2N1N3/8/2N1N3/8/R3K2R w KQ - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    std::mt19937 random(108);
    const std::string alphabet = "abcdefgh12345678NBRQKPOo0x=+#-. ep";
    int compared = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 4; ++game) {
            TRules p = Position(fen);
            for (int ply = 0; ply < 30; ++ply) {
                std::vector<std::string> tokens;
                for (const auto& [from, to] : vqtesting::LegalSquarePairs(p))
                    for (std::string& t : TokensFor(p, from, to)) tokens.push_back(std::move(t));
                for (int i = 0; i < 30; ++i) {
                    std::string junk;
                    for (std::size_t n = 1 + random() % 7; n > 0; --n)
                        junk += alphabet[random() % alphabet.size()];
                    tokens.push_back(junk);
                }
                const std::string before = p.GetFEN();
                for (const std::string& token : tokens) {
                    TMoveCode fast, plain;
                    const int a = FindMoveByText(p, token, fast);
                    const int b = FindMoveByTextPlain(p, token, plain);
                    ASSERT_EQ(a, b) << p.GetFEN() << " | " << token;
                    if (a == mtFound) {
                        ASSERT_EQ(fast.Word, plain.Word) << p.GetFEN() << " | " << token;
                    }
                    // Without the normalising pass: the token when no
                    // character of it is altered, and its normal form.
                    const std::string normal = NormalizeMoveText(token);
                    for (const std::string& text : {token, normal}) {
                        if (std::ranges::any_of(text, NormalizingAlters)) continue;
                        TMoveCode direct, whole;
                        const int c = FindMoveByNormalText(p, text, direct);
                        ASSERT_EQ(c, FindMoveByText(p, text, whole)) << p.GetFEN() << " | " << text;
                        if (c == mtFound) {
                            ASSERT_EQ(direct.Word, whole.Word) << p.GetFEN() << " | " << text;
                        }
                    }
                    ++compared;
                }
                ASSERT_EQ(p.GetFEN(), before);
                vqtesting::TPlayedMove played;
                if (!vqtesting::PlayRandomMove(p, random, played, vqtesting::Promotion::Drawn)) break;
            }
        }
    }
    EXPECT_GT(compared, 100000);
}

TEST(MatchMoveInput, TypedText) {
    struct Case {
        const char* fen;
        const char* text;
        int result;
        const char* move;
    };
    const Case cases[] = {
        {kStart, "N", 2, ""},
        {kStart, "N ", -2, ""},
        {kStart, "Nf", 2, ""},
        {kStart, "Nf3", 0, "g1f3"},
        {kStart, "Nf3 ", 0, "g1f3"},
        {kStart, "ng1f3", 0, "g1f3"},
        {kStart, "Ng1", 2, ""},   // a from-square being typed
        {kStart, "Ke2", -2, ""},  // own pawn on the target
        {kStart, "e2", 2, ""},
        {kStart, "e4", 0, "e2e4"},
        {kStart, "e2e4", 0, "e2e4"},
        {kStart, "E2E4", 0, "e2e4"},
        {kStart, "e2e5", -2, ""},
        {kStart, "z", -3, ""},
        {kStart, "e4!", 0, "e2e4"},
        {kStart, "Ng1f3e5g", -3, ""},
        {kStart, "4", -3, ""},
        {kStart, "NQ", -3, ""},
        {kStart, "0", 2, ""},  // one character: nothing to tell yet
        {kStart, "00", -2, ""},
        {kCastling, "0", 2, ""},
        {kCastling, "00", 2, ""},
        {kCastling, "00 ", 0, "e1g1"},
        {kCastling, "000", 0, "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", "00", 2, ""},  // king side missing: typing goes on
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", "000", 0, "e1c1"},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "N", 2, ""},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Ne4", 2, ""},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Ne4 ", -2, ""},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Nce4", 0, "c3e4"},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Nc3e4", 0, "c3e4"},
        {kPinned, "Nf3", 0, "g1f3"},
        {kPromotion, "e7e8", 1, ""},
        {kPromotion, "e8", 1, ""},
        {kPromotion, "e8Q", 0, "e7e8q"},
        {kPromotion, "eQ", 0, "e7e8q"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "edN", 0, "e7d8n"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "ed", 1, ""},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "ed", 0, "e4d5"},
        {"4k3/8/8/2p5/1P1B4/8/8/4K3 w - - 0 1", "bc5", 0, "b4c5"},
        {"4k3/8/8/2p5/1P1B4/8/8/4K3 w - - 0 1", "Bc5", 0, "d4c5"},
        {"4k3/8/8/2p5/1P1B4/8/8/4K3 w - - 0 1", "Bc", 2, ""},
        // Capturing a king (only in a broken position) is reported.
        {"4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1", "Qe8", 3, "e2e8"},
    };
    SetPromotionCallback(nullptr);
    const TPieceLetters letters;
    for (const Case& c : cases) {
        TRules p = Position(c.fen);
        const TBoardBlock before = p.BoardBlock();
        TMoveCode m;
        EXPECT_EQ(MatchMoveInput(p, letters, c.text, m), c.result) << c.fen << " | " << c.text;
        if (c.result == 0 || c.result == 3) {
            EXPECT_EQ(Uci(m), c.move) << c.fen << " | " << c.text;
        }
        EXPECT_TRUE(p.BoardBlock() == before) << c.text;
    }
}

TEST(MatchMoveInput, PromotionCallbackAndLetters) {
    TRules p = Position(kPromotion);
    TMoveCode m;
    const TPieceLetters letters;
    SetPromotionCallback(ChooseQueen);
    EXPECT_EQ(MatchMoveInput(p, letters, "e7e8", m), 0);
    EXPECT_EQ(Uci(m), "e7e8q");
    SetPromotionCallback(ChooseKnight);
    EXPECT_EQ(MatchMoveInput(p, letters, "e8", m), 0);
    EXPECT_EQ(Uci(m), "e7e8n");
    SetPromotionCallback(ChooseNothing);
    EXPECT_EQ(MatchMoveInput(p, letters, "e8", m), 1);
    SetPromotionCallback(nullptr);

    // Letters of another language: "S" knight, "L" bishop, "T" rook, "D" queen.
    TPieceLetters german;
    const std::string_view de[6] = {"B", "S", "L", "T", "D", "K"};
    german.Set(std::span<const std::string_view, 6>(de));
    TRules start = Position(kStart);
    EXPECT_EQ(MatchMoveInput(start, german, "Sf3", m), 0);
    EXPECT_EQ(Uci(m), "g1f3");
    EXPECT_EQ(MatchMoveInput(start, german, "Nf3", m), -3);
    EXPECT_EQ(MatchMoveInput(p, german, "e8D", m), 0);
    EXPECT_EQ(Uci(m), "e7e8q");

    std::string_view rest;
    int type = 0;
    EXPECT_TRUE(MatchPieceLetterPrefix(german, "sf3", rest, type));
    EXPECT_EQ(type, ptKnight);
    EXPECT_EQ(rest, "f3");
    EXPECT_TRUE(MatchPromotionSuffix(german, "e8t", rest, type));
    EXPECT_EQ(type, ptRook);
    EXPECT_EQ(rest, "e8");
    EXPECT_FALSE(MatchPromotionSuffix(german, "e8K", rest, type));
}

TEST(MoveText, SquarePairsAndCompletion) {
    struct Case {
        const char* fen;
        const char* text;
        bool ok;
        const char* move;
    };
    const Case cases[] = {
        {kStart, "e2e4", true, "e2e4"},      {kStart, "G1F3", true, "g1f3"},
        {kStart, "g1F3", false, ""},         {kStart, "e2e5", false, ""},
        {kStart, "e7e5", false, ""},  // not the side to move
        {kStart, "e2e4 ", false, ""},        {kPinned, "d2f3", false, ""},
        {kPromotion, "e7e8", true, "e7e8p"},  // promotion bit with the pawn type
    };
    for (const Case& c : cases) {
        TRules p = Position(c.fen);
        TMoveCode m;
        EXPECT_EQ(ParseSquarePair(p, c.text, m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(Uci(m), c.move) << c.text;
        }
    }

    TRules knights = Position("4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1");
    EXPECT_TRUE(CanComplete(knights, ptKnight, 'c'));
    EXPECT_TRUE(CanComplete(knights, ptKnight, 'e'));
    EXPECT_FALSE(CanComplete(knights, ptKnight, 'z'));
    TRules rooks = Position("4k3/8/8/R7/8/8/8/R3K3 w - - 0 1");
    EXPECT_TRUE(CanComplete(rooks, ptRook, '1'));  // Ra1-a3 and Ra5-a3
    EXPECT_FALSE(CanComplete(rooks, ptRook, '3'));
    EXPECT_EQ(PieceTypeAt(rooks, 0x00), ptRook);
    EXPECT_TRUE(IsOwnPiece(rooks, 0x00));
    EXPECT_FALSE(IsOwnPiece(rooks, 0x74));

    EXPECT_EQ(NormalizeMoveText("O-O-O"), "000");
    EXPECT_EQ(NormalizeMoveText("exd6 e.p."), "ed6");
    EXPECT_EQ(NormalizeMoveText("Qh4xe1+!?"), "Qh4e1");
    EXPECT_EQ(NormalizeMoveText(std::string(40, 'N')), std::string(15, 'N'));
}

// Long algebraic names its squares: the move of the pair or none, never a
// move that written notation would read in the same letters ("b1-a3" as a
// bishop's move from the first rank).
TEST(MoveText, LongAlgebraicSquarePairs) {
    // After 1. b3 a6: the knight and the bishop of the first rank reach a3.
    const char* const kBothToA3 = "rnbqkbnr/1ppppppp/p7/8/8/1P6/P1PPPPPP/RNBQKBNR w KQkq - 0 2";
    // The b1-square empty, the bishop on c1 reaching a3.
    const char* const kBishopToA3 = "4k3/8/8/8/8/1PN5/8/2B1K3 w - - 0 1";
    const char* const kEnPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    struct Case {
        const char* fen;
        const char* text;
        int result;
        const char* move;
    };
    const Case cases[] = {
        {kBothToA3, "b1a3", 0, "b1a3"},
        {kBothToA3, "b1-a3", 0, "b1a3"},
        {kBothToA3, "b1xa3", 0, "b1a3"},
        {kBothToA3, "Nb1-a3", 0, "b1a3"},
        {kBothToA3, "c1-a3", 0, "c1a3"},
        {kBothToA3, "Bc1xa3", 0, "c1a3"},
        {kBothToA3, "Bb1-a3", -2, ""},  // the letter is not the mover's
        {kBishopToA3, "b1a3", -2, ""},
        {kBishopToA3, "b1-a3", -2, ""},
        {kBishopToA3, "b1xa3", -2, ""},
        {kBishopToA3, "Bb1-a3", -2, ""},
        {kStart, "e2-e4", 0, "e2e4"},
        {kStart, "Pe2-e4", 0, "e2e4"},
        {kStart, "Ng1-f3", 0, "g1f3"},
        {kStart, "g1:f3", 0, "g1f3"},
        {kStart, "e2-e5", -2, ""},
        {kStart, "e7-e5", -2, ""},  // not the side to move
        {kStart, "Ke1-e2", -2, ""},
        {kStart, "e2-e4Q", -2, ""},  // no promotion
        {kEnPassant, "e5xd6", 0, "e5d6"},
        {kEnPassant, "e5d6ep", 0, "e5d6"},
        {kEnPassant, "e5xd6e.p.", 0, "e5d6"},
        {kCastling, "e1-g1", 0, "e1g1"},
        {kCastling, "Ke1-c1", 0, "e1c1"},
        {kCastling, "e1g1", 0, "e1g1"},
        {kPromotion, "e7-e8Q", 0, "e7e8q"},
        {kPromotion, "e7e8q", 0, "e7e8q"},
        {kPromotion, "e7e8=N", 0, "e7e8n"},
        {kPromotion, "e7-e8=b", 0, "e7e8b"},
        {kPromotion, "e7e8/R", 0, "e7e8r"},
        {kPromotion, "e7e8", -2, ""},   // game text names the piece
        {kPromotion, "e7-e8", -2, ""},  // names no promotion
        {kPromotion, "e7e8ep", -2, ""},
        {kPromotion, "Pe7xe8Q", 0, "e7e8q"},
        // Other forms are left to written notation.
        {kPromotion, "e7e8K", -3, ""},
        {kPromotion, "e7-e8K", -3, ""},
        {kPromotion, "e7-e8=", -3, ""},
        {kPromotion, "e7-e8QQ", -3, ""},
        {kStart, "Ng1f3", -3, ""},
        {kStart, "Nf3", -3, ""},
        {kStart, "e4", -3, ""},
        {kStart, "e2-e", -3, ""},
        {kStart, "e2--e4", -3, ""},
        {kStart, "E2-E4", -3, ""},
        {kStart, "O-O", -3, ""},
        {kStart, "", -3, ""},
        {kBothToA3, "bxa3", -3, ""},
        {kBothToA3, "Bxa3", -3, ""},
        {kBothToA3, "bb1-a3", -3, ""},
        {kPromotion, "e8=Q", -3, ""},
    };
    for (const Case& c : cases) {
        TRules p = Position(c.fen);
        TMoveCode m = NullMove;
        EXPECT_EQ(ReadSquarePairText(p, c.text, m), c.result) << c.fen << " " << c.text;
        if (c.result == 0) {
            EXPECT_EQ(Uci(m), c.move) << c.fen << " " << c.text;
        }
    }
}

}  // namespace
}  // namespace vqchess
