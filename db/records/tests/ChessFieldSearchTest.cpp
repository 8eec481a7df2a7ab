// The chess field's tests of chess criteria: continuation results, hit
// indices, the early stop, the direct replays against Find over random games
// and criteria of every part, and the outside reference: the opening file of
// the PGN tool, with counts of matching games found by outside tools.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "base/ByteOrder.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/chess/TCritMirrors.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/tests/ChessSearchTestUtil.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"

namespace vqdb {
namespace {

using test::Board;
using test::Bytes;
using test::ChessCrit;
using test::ChessGameField;
using test::ErrorOf;
using test::Pack;
using test::Unpack;

// Goes through the PGN reader of the field itself, so a test can give its game as plain movetext.
std::unique_ptr<TDbChessField> FromPgn(const std::string& text) {
    auto f = ChessGameField();
    Unpack(*f, kPgnBase, Bytes(text.begin(), text.end()));
    return f;
}

// A criterion on the exact position of the FEN, for the sides given.
std::unique_ptr<TDbChessFieldCrit> ExactCrit(const std::string& fen, int sides, int variations = 0) {
    auto c = ChessCrit();
    // The masks come first because SetRestInfo is the call that makes them count. Its fifth
    // argument selects the side to move: 1 White, 2 Black, 3 either.
    test::SetExactMasks(*c, test::BoardOfFen(fen));
    c->SetRestInfo(1, 0, 0, 0, sides, variations);
    return c;
}

const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
const char* kAfterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Covers what a test leaves behind besides its verdict: where the continuation ends, whether there
// is one, and the index of the hit.
TEST(ChessFieldSearch, ContinuationsHitsAndTheStartFlag) {
    auto f = ChessGameField();
    auto afterE4 = ExactCrit(kAfterE4, 2);
    f->BindCriterion(afterE4.get());
    // The position arises after the first byte, and the continuation is the one move after it, so
    // its end is offset 2. With the body cut to one byte the position still matches, but the end
    // stays at 1 and NoContinuation is set.
    const Bytes body = {0x13, 0x13, 0x2B};
    f->UnpackAndTestNative(body.data(), 3);
    EXPECT_TRUE(f->Verdict1());
    EXPECT_EQ(f->ContinuationEnd(), 2);
    EXPECT_FALSE(f->NoContinuation());
    const Bytes one = {0x13};
    f->UnpackAndTestNative(one.data(), 1);
    EXPECT_TRUE(f->Verdict1());
    EXPECT_TRUE(f->NoContinuation());
    EXPECT_EQ(f->ContinuationEnd(), 1);

    // Both bound criteria are tested.
    auto never = ExactCrit(kAfterE4, 1);
    f->BindCriterion2(never.get());
    f->UnpackAndTestNative(body.data(), 3);
    EXPECT_TRUE(f->Verdict1());
    EXPECT_FALSE(f->Verdict2());

    auto g = FromPgn("1. e4 e5 2. Nf3");
    auto start = ExactCrit(kStart, 1);
    EXPECT_EQ(g->Find(*start), 1);
    // Hit indices count the starting position as 1, while HitMoves counts the moves played, so
    // after 1.e4 e5 they are 3 and 2.
    EXPECT_EQ(g->FirstHit(), 1);
    EXPECT_EQ(g->HitMoves(), 0);
    auto e5 = ExactCrit(kAfterE4E5, 3);
    EXPECT_EQ(g->Find(*e5), 1);
    EXPECT_EQ(g->FirstHit(), 3);
    EXPECT_EQ(g->HitMoves(), 2);

    // The set-up start flag fails a standard start before any move.
    start->SetStartPos(true);
    // The element counter shows that the verdict falls before a single move is read, in Find and
    // in TestBody alike.
    const std::int64_t read = g->ElementsRead();
    EXPECT_EQ(g->Find(*start), 0);
    EXPECT_EQ(g->ElementsRead(), read);
    EXPECT_FALSE(g->TestBody(*start, kNativeBase, body.data(), 3));
    EXPECT_EQ(g->ElementsRead(), read);
}

// Two separate matters: which occurrence Find reports when the position arises in a variation and
// in the main line, and how few elements a search reads once the outcome is settled.
TEST(ChessFieldSearch, MainLineFirstAndTheEarlyStop) {
    // 1.e3 (1.e4 e5) 1...e5 2.e4: the board after 1.e4 e5 in the variation
    // and in the main line.
    const std::string pgn = "1. e3 (1. e4 e5) 1... e5 2. e4";
    auto f = FromPgn(pgn);
    auto c = ExactCrit(kAfterE4E5, 3, 1);
    EXPECT_EQ(f->Find(*c), 1);
    const std::int32_t inVariation = f->FirstHit();
    // The game module gives the variation before the move it replaces:
    // start 2, 1.e4 3, 1...e5 4.
    EXPECT_EQ(inVariation, 4);
    c->SetSearchInVariations(false);
    EXPECT_EQ(f->Find(*c), 1);
    // Indices run on through a skipped variation: the variation starts at 2, its moves are 3 and
    // 4, it ends at 5, then come 1.e3 at 6, 1...e5 at 7 and 2.e4 at 8.
    EXPECT_EQ(f->FirstHit(), 8);
    // Without 2.e4 the position exists in the variation alone, so the verdict hangs on the
    // variation switch.
    auto g = FromPgn("1. e3 (1. e4 e5) 1... e5");
    EXPECT_EQ(g->Find(*c), 0);
    c->SetSearchInVariations(true);
    EXPECT_EQ(g->Find(*c), 1);
    EXPECT_EQ(g->FirstHit(), inVariation);

    // The pawn on a2 moves: the structure can no longer arise.
    auto a2 = ChessCrit();
    for (int sq = 0; sq < 128; ++sq) a2->NormalPos()[sq] = kCodeAny;
    // The only condition is a white pawn on a2, with Black to move. After 1.a4 the pawn has left,
    // and no pawn can return to its second rank, so one element settles the game.
    a2->NormalPos()[0x10] = kCodeWhitePawn;
    a2->SetRestInfo(1, 0, 0, 0, 2, 0);
    auto game = FromPgn("1. a4 e5 2. h4 d5 3. Nf3 Nc6 4. Nc3 Nf6 5. e3 Be7");
    const Bytes body = Pack(*game, kNativeBase);
    std::int64_t read = game->ElementsRead();
    EXPECT_EQ(game->Find(*a2), 0);
    EXPECT_EQ(game->ElementsRead() - read, 1);
    read = game->ElementsRead();
    EXPECT_FALSE(game->TestBody(*a2, kNativeBase, body.data(), static_cast<std::int32_t>(body.size())));
    EXPECT_EQ(game->ElementsRead() - read, 1);
    // White to move matches at the start; a length range keeps the walk
    // going to count the moves.
    a2->SetRestInfo(1, 0, 0, 0, 1, 0);
    read = game->ElementsRead();
    EXPECT_EQ(game->Find(*a2), 1);
    EXPECT_EQ(game->ElementsRead() - read, 1);
    // The range asks for exactly 5 moves, and the game has 10 half-moves. Find now has to read all
    // 10 to know the length, although the position was found at the start.
    a2->Lengths().SetLength(1);
    a2->Lengths().SetPair(0, 5, 5);
    a2->Prepare();
    read = game->ElementsRead();
    EXPECT_EQ(game->Find(*a2), 1);
    EXPECT_EQ(game->ElementsRead() - read, 10);
    read = game->ElementsRead();
    EXPECT_TRUE(game->TestBody(*a2, kNativeBase, body.data(), static_cast<std::int32_t>(body.size())));
    EXPECT_EQ(game->ElementsRead() - read, 1) << "the rest is scanned, not replayed";
    // The game has 5 moves, so a range of exactly 4 refuses it although the position matches. The
    // new pair takes effect without another Prepare.
    a2->Lengths().SetPair(0, 4, 4);
    EXPECT_EQ(game->Find(*a2), 0);
    EXPECT_FALSE(game->TestBody(*a2, kNativeBase, body.data(), static_cast<std::int32_t>(body.size())));
}

// The only comment of this game sits inside a variation and the criteria do not search variations,
// yet the condition on comments must still hold. It is checked with and without a position part,
// through Find and both tests on packed bodies.
TEST(ChessFieldSearch, AnnotationsInSkippedVariationsCount) {
    auto f = ChessGameField();
    std::mt19937 random(1);
    // 1.e4 ({comment} 1.d4) 1...e5
    GameClear(f->GetGame());
    auto move = [](int piece, int from, int to) {
        return test::MoveElement(test::Move{static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(from),
                                            static_cast<std::uint8_t>(to)});
    };
    const std::string text = "\x02note";
    VQGM_Element note{};
    note.kind = VQGM_ANNOTATION;
    // The element only points at the bytes of the string, which therefore has to live until the
    // element has been appended.
    note.data = reinterpret_cast<const std::uint8_t*>(text.data());
    note.length = static_cast<std::uint32_t>(text.size());
    // A variation is stored ahead of the move it replaces, so the start, 1.d4, the note and the
    // end all precede 1.e4.
    ASSERT_TRUE(test::Append(f->GetGame(), test::KindElement(VQGM_VARIATION_START)));
    ASSERT_TRUE(test::Append(f->GetGame(), move(1, 0x13, 0x33)));
    ASSERT_TRUE(test::Append(f->GetGame(), note));
    ASSERT_TRUE(test::Append(f->GetGame(), test::KindElement(VQGM_VARIATION_END)));
    ASSERT_TRUE(test::Append(f->GetGame(), move(1, 0x14, 0x34)));
    ASSERT_TRUE(test::Append(f->GetGame(), move(1, 0x64, 0x44)));
    ASSERT_TRUE(GameFinish(f->GetGame()));
    const Bytes body = Pack(*f, kNativeBase);
    for (bool position : {false, true}) {
        auto c = ChessCrit();
        for (int sq = 0; sq < 128; ++sq) c->NormalPos()[sq] = kCodeAny;
        c->SetComments(true);
        // The last argument, 0, keeps variations out of the position search; the comment has to be
        // noticed while the variation is skipped.
        c->SetRestInfo(position, 0, 0, 0, 3, 0);
        EXPECT_EQ(f->Find(*c), 1) << position;
        EXPECT_TRUE(f->TestBody(*c, kNativeBase, body.data(), static_cast<std::int32_t>(body.size())))
            << position;
        EXPECT_TRUE(f->QuickTestBody(*c, kNativeBase, body.data(), static_cast<std::int32_t>(body.size())))
            << position;
    }
}

// A DOS body of the main line in the 16-bit word form (queen promotions
// only, no null moves).
bool DosBody(VQGM_Game* game, Bytes& body) {
    body.assign(sizeof(void*), 0);
    body.push_back(250);
    GameRewind(game);
    VQGM_Element e{};
    // Only moves at depth 0 are written. The main line stays intact because the replaced move
    // follows its variation and is still met at depth 0.
    int depth = 0;
    while (GameNextElement(game, &e)) {
        depth += e.kind == VQGM_VARIATION_START;
        depth -= e.kind == VQGM_VARIATION_END;
        if (depth > 0 || e.kind != VQGM_MOVE) continue;
        // A null move has no word in this form, so the whole game is refused and the caller goes
        // without a DOS body.
        if (e.from == 255) return false;
        const int from = e.from, to = e.to;
        std::uint8_t type = e.piece;
        // The element of a promotion names the new piece, so a knight, bishop or rook landing on
        // an edge rank could be an underpromotion. Such games are given up, including those where
        // the piece merely moved there.
        if (type >= 2 && type <= 4 && ((to >> 4) == 7 || (to >> 4) == 0)) return false;
        // From the low end: 3 bits to rank, 3 bits to file, one bit left 0, 3 bits from rank, 3
        // bits from file, 3 bits piece. For e2-e4 that is 1 << 13 | 4 << 10 | 1 << 7 | 4 << 3 | 3
        // = 0x30A3, stored as A3 30.
        const std::uint16_t w =
            static_cast<std::uint16_t>((type == 5 && false ? 1 : type) << 13 | (from & 7) << 10 |
                                       (from >> 4) << 7 | (to & 7) << 3 | (to >> 4));
        body.push_back(static_cast<std::uint8_t>(w));
        body.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // A zero word ends the moves. No real move gives one, since its piece bits are at least 1.
    body.push_back(0);
    body.push_back(0);
    return true;
}

// A random criterion: every part, tuned so that matches happen.
std::unique_ptr<TDbChessFieldCrit> RandomCrit(std::mt19937& random, const std::vector<Board>& seen) {
    auto c = ChessCrit();
    // The position part starts from a board that really occurred; masks drawn at random would
    // hardly ever match.
    const Board& b = seen[random() % seen.size()];
    const bool normal = random() % 2;
    const bool advanced = random() % 3 == 0;
    if (normal) {
        // 0 keeps every square exact, 1 frees about one square in three, 2 about one in eight.
        const int loose = static_cast<int>(random() % 3);
        for (int sq = 0; sq < 128; ++sq) {
            std::int32_t exact = PieceCode(b[static_cast<std::size_t>(sq)]);
            c->NormalPos()[sq] = loose == 0 || random() % (loose == 1 ? 3 : 8) ? exact : kCodeAny;
        }
    }
    if (advanced) {
        // Four random bits, one for each zone, so a square can belong to several zones or to none.
        for (int sq = 0; sq < 128; ++sq) c->AdvancedPos()[sq] = static_cast<std::uint32_t>(random() % 16);
        // Half the ranges are 0 to 100, which no count can miss. The others have a maximum of 0 to
        // 8 and a minimum of 0 to 2; a draw such as maximum 0, minimum 2 can never be met, and
        // both search paths must agree on that as well.
        for (int z = 0; z < kZones; ++z)
            for (int k = 0; k < kCounters; ++k)
                c->Material(z)[k] = random() % 2 ? TMaterialRange{100, 0}
                                                 : TMaterialRange{static_cast<std::int32_t>(random() % 9),
                                                                  static_cast<std::int32_t>(random() % 3)};
    }
    if (random() % 3 == 0) {
        std::int32_t r[10];
        // A minimum is INT_MIN, -1 or 0 and a maximum 0 or 1, so a range is never empty.
        for (int k = 0; k < 5; ++k) {
            r[k] = random() % 2 ? INT_MIN : -static_cast<std::int32_t>(random() % 2);
            r[5 + k] = static_cast<std::int32_t>(random() % 2);
        }
        c->SetMatDiff(r, r + 5);
    }
    if (random() % 3 == 0) {
        std::vector<std::uint32_t> words;
        // File in the low three bits and rank in bits 4 to 6, so the square is on the board. The
        // XORs with 0x11 and 0x22 below change only such bits and cannot leave it.
        const int square = static_cast<int>(random() % 8) | static_cast<int>(random() % 8) << 4;
        const std::uint32_t capture =
            random() % 3 == 0 ? (random() % 2 ? test::kMustCapture : test::kMustNotCapture) : 0;
        const std::uint32_t limit = random() % 3 == 0 ? test::PlyLimit(static_cast<int>(random() % 20)) : 0;
        const std::uint32_t step =
            (random() % 2 ? test::Leave(square) : test::Arrive(square)) | capture | limit;
        if (random() % 2) {
            const auto block = test::EventBlock({1, 1, step, static_cast<std::uint32_t>(random() & 0xBF3F)});
            c->SetEventList(block.data(), random() % 2);
        } else {
            // Two events, the first of two steps and the second of one. The last word is drawn as
            // 0 or 1, so it cannot name an event the block does not have, which would raise an
            // error.
            const auto block = test::EventBlock({2, 2, step, 0x3F3F, test::Arrive(square ^ 0x11), 1,
                                                 test::Leave(square ^ 0x22), 0xBF3F, 1, 0,
                                                 static_cast<std::uint32_t>(random() % 2)});
            c->SetEventList(block.data(), random() % 2);
        }
    }
    if (random() % 3 == 0) c->SetMirrorMode(static_cast<std::uint32_t>(random() % 4));
    if (random() % 4 == 0) {
        c->Lengths().SetLength(1 + static_cast<std::int32_t>(random() % 2));
        for (int i = 0; i < c->Lengths().GetLength(); ++i) {
            // The upper end is the lower one plus 0 to 5, for instance 3 to 8, so a range always
            // holds at least one length.
            const auto lo = static_cast<std::int32_t>(random() % 8);
            c->Lengths().SetPair(i, lo + static_cast<std::int32_t>(random() % 6), lo);
        }
    }
    if (random() % 5 == 0) c->SetNVariations(static_cast<std::int32_t>(random() % 3));
    if (random() % 6 == 0) c->SetAnyCom(true);
    if (random() % 6 == 0) c->SetComments(true);
    if (random() % 8 == 0) c->SetStartPos(true);
    // This has to stay the last setting: masks and ranges written above count only once a
    // preparing call has run. The sides value is 1 to 3, since 0 would leave no side to match.
    c->SetRestInfo(normal, advanced, static_cast<std::int32_t>(random() % 2), 0,
                   1 + static_cast<std::int32_t>(random() % 3), static_cast<std::int32_t>(random() % 2));
    return c;
}

// Boards of the main line and the variations of a game.
std::vector<Board> Boards(VQGM_Game* game) {
    // Replays the game on the chess model, independently of the code under test, and collects the
    // board of the start and of every position and move, variations included.
    std::vector<Board> out;
    vqchess::TGenerator g = test::InitialModel();
    std::vector<vqchess::TGenerator> stack;
    out.push_back(test::BoardOf(g));
    GameRewind(game);
    VQGM_Element e{};
    while (GameNextElement(game, &e)) {
        if (e.kind == VQGM_POSITION) {
            Board b{};
            std::copy(e.board, e.board + 128, b.begin());
            out.push_back(b);
            // A model position for the moves that follow.
            std::string fen;
            // Writes the 128-entry board as FEN, rank 8 first. Runs of empty squares become a
            // digit, codes index into the letter string, and subtracting 32 turns White's letters
            // into capitals.
            for (int r = 7; r >= 0; --r) {
                int empty = 0;
                for (int f = 0; f < 8; ++f) {
                    const int v = b[static_cast<std::size_t>(16 * r + f)];
                    if (!v) {
                        ++empty;
                        continue;
                    }
                    if (empty) fen += static_cast<char>('0' + empty);
                    empty = 0;
                    const char letter = " pnbrqk"[v < 0 ? -v : v];
                    fen += v > 0 ? static_cast<char>(letter - 32) : letter;
                }
                if (empty) fen += static_cast<char>('0' + empty);
                if (r) fen += '/';
            }
            // The castling and en passant fields are left empty.
            fen += (e.side & 1) ? " b - - 0 1" : " w - - 0 1";
            g.SetFEN(fen);
        } else if (e.kind == VQGM_VARIATION_START) {
            // The model saved here is the position before the replaced move, because the variation
            // is stored ahead of that move. Restoring it at the variation's end is therefore
            // enough to go on.
            stack.push_back(g);
        } else if (e.kind == VQGM_VARIATION_END) {
            g = stack.back();
            stack.pop_back();
        } else if (e.kind == VQGM_MOVE) {
            if (e.from == 255) {
                g.MakeMove(vqchess::NullMove);
            } else {
                // The piece is read from the model, which has a kind of its own for a rook that
                // may still castle; that kind is folded into the plain rook before the comparison.
                int type = vqchess::KindType(g.PieceAt(e.from));
                if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
                // Only a pawn whose element names another piece is promoting, and then the new
                // piece is passed on. In other cases the piece found on the from square is used.
                g.MakeMove(
                    g.BuildMove(e.piece != type && type == vqchess::ptPawn ? e.piece : type, e.from, e.to));
            }
            out.push_back(test::BoardOf(g));
        }
    }
    return out;
}

// Four results are compared for each game and criterion: Find and TestBody, each with and without
// the early stop. Where the criterion or the game allows it, QuickTestBody and a DOS body of the
// same main line join in.
TEST(ChessFieldSearch, DirectReplaysGiveFindsVerdicts) {
    std::mt19937 random(11);
    const char* starts[] = {nullptr, nullptr, "r3k2r/pPp2ppp/8/3pP3/8/8/P1PP1PpP/R3K2R w KQkq d6 0 1",
                            "4k3/PPP5/8/8/8/8/6pp/4K3 b - - 0 1", "4k3/pp6/8/8/PPPP4/PPPP4/8/4K3 w - - 0 1"};
    test::RandomGameBuilder builder(random);
    int games = 0, verdicts = 0, matches = 0, dosGames = 0, quick = 0;
    for (int round = 0; round < 250; ++round) {
        auto f = ChessGameField();
        const char* fen = starts[round % 5];
        if (!builder.Build(f->GetGame(), fen, 6 + static_cast<int>(random() % 40))) continue;
        ++games;
        const Bytes body = Pack(*f, kNativeBase);
        const auto size = static_cast<std::int32_t>(body.size());
        Bytes dos;
        // Only games from the usual start qualify, because the DOS body carries moves and no
        // set-up position.
        const bool hasDos = !fen && DosBody(f->GetGame(), dos);
        std::unique_ptr<TDbChessField> dosField;
        if (hasDos) {
            ++dosGames;
            // The DOS body lacks the variations and comments, so its verdict is compared with a
            // Find on a field unpacked from it and not with the verdict of the full game.
            dosField = ChessGameField();
            Unpack(*dosField, kDosBase, dos);
        }
        const std::vector<Board> seen = Boards(f->GetGame());
        for (int k = 0; k < 12; ++k) {
            auto c = RandomCrit(random, seen);
            TDbChessField::SetEarlyStop(true);
            const std::int32_t found = f->Find(*c);
            const bool direct = f->TestBody(*c, kNativeBase, body.data(), size);
            // The switch is static and so holds for every field. It is turned back on before the
            // next criterion, and again after the loops.
            TDbChessField::SetEarlyStop(false);
            const std::int32_t foundLate = f->Find(*c);
            const bool directLate = f->TestBody(*c, kNativeBase, body.data(), size);
            TDbChessField::SetEarlyStop(true);
            ASSERT_EQ(found, foundLate) << round << " " << k;
            ASSERT_EQ(direct, found != 0) << round << " " << k;
            ASSERT_EQ(directLate, found != 0) << round << " " << k;
            // A criterion without a position part can be settled from the game conditions alone,
            // which is the case QuickTestBody is checked for.
            if (!c->HasPositionPart()) {
                ++quick;
                ASSERT_EQ(f->QuickTestBody(*c, kNativeBase, body.data(), size),
                          f->TestGameConditions(*c) != 0);
            }
            if (hasDos) {
                const std::int32_t dosFound = dosField->Find(*c);
                ASSERT_EQ(dosField->TestBody(*c, kDosBase, dos.data(), static_cast<std::int32_t>(dos.size())),
                          dosFound != 0)
                    << round << " " << k;
            }
            ++verdicts;
            matches += found != 0;
        }
    }
    TDbChessField::SetEarlyStop(true);
    // The bounds keep the comparisons from passing emptily: enough games, DOS bodies and quick
    // tests, and matches between a tenth and four fifths of all verdicts.
    EXPECT_GT(games, 200);
    EXPECT_GT(dosGames, 15);
    EXPECT_GT(quick, 100);
    EXPECT_GT(matches, verdicts / 10) << verdicts;
    EXPECT_LT(matches, verdicts * 4 / 5) << verdicts;
}

// One field tests criterion after criterion over a set of stored games, as
// a search does (its matching state and what it learnt about beginnings of
// games kept from game to game, two criteria at once): every verdict equals
// that of the full replay, for exact positions seen early and late in the
// games, set-up starts and promotions, random criteria, and a criterion
// changed between two passes.
TEST(ChessFieldSearch, TheStoppingPassGivesTheFullReplaysVerdicts) {
    std::mt19937 random(23);
    const char* starts[] = {nullptr, nullptr, nullptr, "4k3/PPP5/8/8/8/8/6pp/4K3 b - - 0 1",
                            "r3k2r/pPp2ppp/8/3pP3/8/8/P1PP1PpP/R3K2R w KQkq d6 0 1"};
    test::RandomGameBuilder builder(random);
    std::vector<Bytes> bodies;
    std::vector<Board> early, late;
    // Rounds in which the builder fails are passed over, hence the cap of 400 rounds for 160
    // games.
    for (int round = 0; bodies.size() < 160 && round < 400; ++round) {
        auto f = ChessGameField();
        if (!builder.Build(f->GetGame(), starts[round % 5], 4 + static_cast<int>(random() % 60))) continue;
        bodies.push_back(Pack(*f, kNativeBase));
        const std::vector<Board> seen = Boards(f->GetGame());
        // The first six boards of a game count as early. Many games share them, which is where
        // knowledge carried over between games comes into play.
        for (std::size_t i = 0; i < seen.size(); ++i) (i < 6 ? early : late).push_back(seen[i]);
    }
    ASSERT_EQ(bodies.size(), 160U);
    auto exact = [&](const Board& b) {
        auto c = ChessCrit();
        test::SetExactMasks(*c, b);
        c->SetRestInfo(1, 0, 0, 0, 1 + static_cast<std::int32_t>(random() % 3), 0);
        return c;
    };
    // One field keeps its state through all criteria and games. The other runs with the early stop
    // off and supplies the reference.
    auto fast = ChessGameField();
    auto full = ChessGameField();
    std::int64_t fastElements = 0, fullElements = 0;
    int verdicts = 0, matches = 0;
    for (int k = 0; k < 32; ++k) {
        // Pairs: exact positions (early, late) and random criteria.
        std::unique_ptr<TDbChessFieldCrit> pair[2];
        for (auto& c : pair) {
            const int kind = static_cast<int>(random() % 3);
            c = kind == 0   ? exact(early[random() % early.size()])
                : kind == 1 ? exact(late[random() % late.size()])
                            : RandomCrit(random, random() % 2 ? early : late);
        }
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                // Beginnings noted for the old position must not count.
                test::SetExactMasks(*pair[0],
                                    k % 2 ? test::BoardOfFen(kStart) : late[random() % late.size()]);
                // The same criterion object now stands for another position. Preparing it again
                // must make the field drop what it had noted, although the address has not
                // changed.
                pair[0]->SetRestInfo(1, 0, 0, 0, 3, 0);
            }
            for (std::size_t g = 0; g < bodies.size(); ++g) {
                const Bytes& body = bodies[g];
                const auto size = static_cast<std::int32_t>(body.size());
                // The two criteria alternate on every game, so knowledge gained for one must not
                // leak into the verdict of the other.
                for (auto& c : pair) {
                    const std::int64_t before = fast->ElementsRead();
                    const bool stopping = fast->TestBody(*c, kNativeBase, body.data(), size);
                    fastElements += fast->ElementsRead() - before;
                    // The switch covers both fields, so it is off only around the reference test.
                    TDbChessField::SetEarlyStop(false);
                    const std::int64_t fullBefore = full->ElementsRead();
                    const bool replayed = full->TestBody(*c, kNativeBase, body.data(), size);
                    fullElements += full->ElementsRead() - fullBefore;
                    TDbChessField::SetEarlyStop(true);
                    ASSERT_EQ(stopping, replayed) << k << " " << pass << " " << g;
                    ++verdicts;
                    matches += replayed;
                }
            }
        }
    }
    EXPECT_GT(matches, verdicts / 50) << verdicts;
    EXPECT_LT(matches, verdicts / 2) << verdicts;
    // Equal verdicts would not show that anything was saved, so the stopping field must also read
    // less than half the elements.
    EXPECT_LT(fastElements, fullElements / 2);
}

// Games that share their beginnings, tested one after the other by one field
// (which keeps what each beginning decided, found or dead, and where a
// replay found the position, to resume there) and each by a fresh field:
// the verdicts and what the test leaves behind (continuation, annotations,
// elements read) agree, for bodies that stop inside a kept beginning, end
// before it or at the place found, carry comments and variations behind it,
// reach the position by other moves, or meet it twice.
TEST(ChessFieldSearch, KeptBeginningsGiveWhatTheReplayGives) {
    // Six half-moves that most of the games share. The tails differ in length, comments,
    // variations and moves, so what was kept for the beginning meets each kind of ending.
    const char* ruy = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 ";
    const std::string games[] = {
        std::string(ruy) + "4. Ba4 Nf6 5. O-O Be7",
        std::string(ruy) + "4. Ba4 Nf6 5. O-O Be7 6. Re1 b5",
        std::string(ruy) + "4. Bxc6 dxc6 5. O-O f6",
        std::string(ruy) + "4. O-O Nf6 5. Re1",
        std::string(ruy) + "4. Ba4 {a comment} Nf6 5. O-O",
        std::string(ruy) + "4. Ba4 (4. Bxc6 dxc6) 4... Nf6 5. d3",
        std::string(ruy) + "4. Nc3 Nf6 5. O-O Bc5 6. d3",
        std::string(ruy),
        "1. e4 e5 2. Nf3 Nc6 3. Bb5",
        "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5",
        "1. d4 d5 2. c4 e6",
        "1. d4 Nf6 2. c4 e6",
        "1. Nf3 d5 2. g3",
        "1. e4 c5 2. Nf3 d6",
        std::string(ruy) + "4. Ba4 Nf6 5. O-O Be7",
        // The same positions by other moves, and positions met twice.
        "1. e4 e5 2. Bb5 Nc6 3. Nf3 a6 4. Ba4 Nf6 5. d3",
        "1. e4 e5 2. Bb5 Nc6 3. Nf3 a6 4. Bxc6",
        "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Nc3 Nc6 5. e4",
        "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. d4",
        "1. Nc3 Nc6 2. Nb1 Nb8 3. e4 e5 4. Nf3 Nc6 5. Bb5 a6 6. Ba4 Nf6 7. Nc3",
        std::string(ruy) + "4. Bc4 Bc5 5. Bb5 Bf8 6. Ba4 Nf6 7. Bb5 Ng8 8. O-O",
    };
    std::vector<Bytes> bodies;
    for (const std::string& text : games) bodies.push_back(Pack(*FromPgn(text), kNativeBase));
    struct Case {
        const char* name;
        const char* fen;
        int sides;
        // Game lengths in moves (none when 0).
        int shortest = 0, longest = 0;
    };
    // The sides and length limits vary as well as the place: a position may be found inside the
    // shared beginning, behind it, at the very start, or in a game whose length then refuses it.
    const Case cases[] = {
        {"after 3...a6", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3},
        {"after 3...a6, games of 5 moves",
         "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3, 5, 5},
        {"after 2...Nc6, White to move", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3",
         1},
        {"after 4.Ba4 Nf6", "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 5", 3},
        {"after 1.d4 d5", "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", 3},
        {"after 1.Nf3 Nf6", "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2", 3},
        {"after 1.Nf3 Nf6, games of 4 to 5 moves",
         "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2", 3, 4, 5},
        {"the initial position", kStart, 3},
    };
    for (const Case& c : cases) {
        const auto crit = ExactCrit(c.fen, c.sides);
        if (c.longest > 0) {
            crit->Lengths().SetLength(1);
            // The longest length goes first, as in every pair.
            crit->Lengths().SetPair(0, c.longest, c.shortest);
        }
        // One field per criterion sees all the games three times. The first round does the
        // learning, and the later ones meet beginnings that are already known.
        auto kept = ChessGameField();
        int found = 0;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t g = 0; g < bodies.size(); ++g) {
                const Bytes& body = bodies[g];
                const auto size = static_cast<std::int32_t>(body.size());
                // A field that has seen nothing cannot use a kept beginning, so it gives the plain
                // answer for this one body.
                auto fresh = ChessGameField();
                const std::int64_t keptBefore = kept->ElementsRead();
                const bool keptVerdict = kept->TestBody(*crit, kNativeBase, body.data(), size);
                const bool freshVerdict = fresh->TestBody(*crit, kNativeBase, body.data(), size);
                const std::string where = std::string(c.name) + ", game " + std::to_string(g);
                ASSERT_EQ(keptVerdict, freshVerdict) << where;
                EXPECT_EQ(kept->ContinuationEnd(), fresh->ContinuationEnd()) << where;
                EXPECT_EQ(kept->NoContinuation(), fresh->NoContinuation()) << where;
                EXPECT_EQ(kept->HasVariationsOrAnnotations(), fresh->HasVariationsOrAnnotations()) << where;
                // Resuming from a kept place must still count the elements it did not replay, or
                // the counter would depend on the order of the games.
                EXPECT_EQ(kept->ElementsRead() - keptBefore, fresh->ElementsRead()) << where;
                found += freshVerdict;
            }
        }
        EXPECT_GT(found, 0) << c.name;
    }
}

// A game of moves only from the initial position, drawn from the seed:
// games of one seed share their beginnings.
Bytes MovesOnlyBody(unsigned seed, int plies) {
    // The random choices depend only on the seed, so the body for 8 half-moves starts with the
    // same moves as the one for 20.
    std::mt19937 random(seed);
    auto f = ChessGameField();
    VQGM_Game* game = f->GetGame();
    GameClear(game);
    vqchess::TGenerator g = test::InitialModel();
    // A game may end early, when no random move can be made or the game refuses another element.
    for (test::Move m; plies-- > 0 && test::RandomMove(g, random, m);)
        if (!test::Append(game, test::MoveElement(m))) break;
    GameFinish(game);
    return Pack(*f, kNativeBase);
}

// The first search of a base learns most dead beginnings without the
// replay (TPosMatch::DeadBeginning, and DeadAfterFound past a kept point
// where the position was found). Each body tested by a field that
// learns so and by one whose beginnings the replay learns, pass after pass:
// the verdicts and what the test leaves behind agree, for games of moves
// only that share beginnings (short ones end before they are decided),
// games with comments, variations and null moves, set-up starts, exact
// positions met early, late or never, and random criteria of every kind.
TEST(ChessFieldSearch, LeanLearningGivesWhatTheReplayLearns) {
    std::mt19937 random(41);
    std::vector<Bytes> bodies;
    std::vector<Board> early, late;
    for (unsigned seed = 0; seed < 50; ++seed)
        for (const int plies : {3, 8, 20, 60}) bodies.push_back(MovesOnlyBody(seed, plies));
    test::RandomGameBuilder builder(random);
    const char* starts[] = {nullptr, nullptr, "r3k2r/pPp2ppp/8/3pP3/8/8/P1PP1PpP/R3K2R w KQkq d6 0 1"};
    for (int round = 0; round < 60; ++round) {
        auto f = ChessGameField();
        if (!builder.Build(f->GetGame(), starts[round % 3], 2 + static_cast<int>(random() % 40))) continue;
        bodies.push_back(Pack(*f, kNativeBase));
        const std::vector<Board> seen = Boards(f->GetGame());
        for (std::size_t i = 0; i < seen.size(); ++i) (i < 5 ? early : late).push_back(seen[i]);
    }
    ASSERT_GT(bodies.size(), 250U);
    std::vector<std::unique_ptr<TDbChessFieldCrit>> crits;
    // A position six half-moves in, the start itself and the board after the first move, so that a
    // find, a dead beginning and an immediate hit all occur whatever the random criteria do.
    crits.push_back(ExactCrit("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3));
    crits.push_back(ExactCrit(kStart, 3));
    crits.push_back(ExactCrit(kAfterE4, 2));
    for (int k = 0; k < 24; ++k) {
        const int kind = static_cast<int>(random() % 3);
        if (kind == 2) {
            crits.push_back(RandomCrit(random, random() % 2 ? early : late));
            continue;
        }
        const std::vector<Board>& from = kind == 0 ? early : late;
        auto c = ChessCrit();
        test::SetExactMasks(*c, from[random() % from.size()]);
        c->SetRestInfo(1, 0, 0, 0, 1 + static_cast<std::int32_t>(random() % 3), 0);
        crits.push_back(std::move(c));
    }
    int lean = 0, found = 0, verdicts = 0;
    for (const auto& crit : crits) {
        // Both fields keep their beginnings from game to game; they differ only in how these are
        // learnt. The second pass then uses what the first one noted.
        auto learning = ChessGameField();
        auto replaying = ChessGameField();
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t g = 0; g < bodies.size(); ++g) {
                const Bytes& body = bodies[g];
                const auto size = static_cast<std::int32_t>(body.size());
                // Counts on the side how often the short way reaches a decision. The static call
                // works on the criterion and the body only, and leaves both fields alone.
                lean += pass == 0 && TPosMatch::DeadBeginning(*crit, body.data(), body.size()) > 0;
                const std::int64_t learningBefore = learning->ElementsRead();
                const bool learnt = learning->TestBody(*crit, kNativeBase, body.data(), size);
                TDbChessField::SetLeanLearning(false);
                const std::int64_t replayingBefore = replaying->ElementsRead();
                const bool replayed = replaying->TestBody(*crit, kNativeBase, body.data(), size);
                TDbChessField::SetLeanLearning(true);
                const std::string where = "criterion " + std::to_string(&crit - crits.data()) + ", pass " +
                                          std::to_string(pass) + ", game " + std::to_string(g);
                ASSERT_EQ(learnt, replayed) << where;
                EXPECT_EQ(learning->ContinuationEnd(), replaying->ContinuationEnd()) << where;
                EXPECT_EQ(learning->NoContinuation(), replaying->NoContinuation()) << where;
                EXPECT_EQ(learning->HasVariationsOrAnnotations(), replaying->HasVariationsOrAnnotations())
                    << where;
                // Elements are compared as growth since before the test, because both fields run
                // on through all the games.
                EXPECT_EQ(learning->ElementsRead() - learningBefore,
                          replaying->ElementsRead() - replayingBefore)
                    << where;
                found += replayed;
                ++verdicts;
            }
        }
    }
    // Only the first pass counts towards lean while verdicts covers both, so a sixth of all
    // verdicts means more than a third of the first-pass tests.
    EXPECT_GT(lean, verdicts / 6) << verdicts;
    EXPECT_GT(found, verdicts / 50) << verdicts;
}

// Damaged bodies (bytes of games changed, bodies of random table codes, cut
// short) learnt without the replay and by it: the same error, or the same
// verdict and what the test leaves behind, pass after pass.
TEST(ChessFieldSearch, DamagedBodiesLearnAsTheReplayLearns) {
    std::mt19937 random(43);
    std::vector<Bytes> bodies;
    for (unsigned seed = 0; seed < 40; ++seed) {
        Bytes body = MovesOnlyBody(seed, 30);
        // One to three bytes are overwritten with random values, which may give another valid
        // game, a game that ends early or an illegal code.
        for (int k = 1 + static_cast<int>(random() % 3); k > 0 && !body.empty(); --k)
            body[random() % body.size()] = static_cast<std::uint8_t>(random() % 256);
        bodies.push_back(body);
        // The damaged body cut at a random point, possibly down to nothing, but never its full
        // length.
        bodies.emplace_back(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(random() % body.size()));
        Bytes codes(1 + random() % 40);
        // Codes stay below kTableCodes, so each byte has an entry in the table and any error has
        // to come from the position and not from the byte value.
        for (auto& b : codes) b = static_cast<std::uint8_t>(random() % kTableCodes);
        bodies.push_back(codes);
    }
    std::vector<std::unique_ptr<TDbChessFieldCrit>> crits;
    crits.push_back(ExactCrit("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3));
    crits.push_back(ExactCrit(kAfterE4, 3));
    crits.push_back(ExactCrit(kStart, 3));
    int errors = 0;
    for (const auto& crit : crits) {
        auto learning = ChessGameField();
        auto replaying = ChessGameField();
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t g = 0; g < bodies.size(); ++g) {
                const Bytes& body = bodies[g];
                const auto size = static_cast<std::int32_t>(body.size());
                bool learnt = false, replayed = false;
                const std::int64_t learningBefore = learning->ElementsRead();
                const std::uint32_t learningError =
                    ErrorOf([&] { learnt = learning->TestBody(*crit, kNativeBase, body.data(), size); });
                TDbChessField::SetLeanLearning(false);
                const std::int64_t replayingBefore = replaying->ElementsRead();
                const std::uint32_t replayingError =
                    ErrorOf([&] { replayed = replaying->TestBody(*crit, kNativeBase, body.data(), size); });
                // ErrorOf catches the error, so this runs for a failing body too and the switch
                // cannot stay off.
                TDbChessField::SetLeanLearning(true);
                const std::string where = "criterion " + std::to_string(&crit - crits.data()) + ", pass " +
                                          std::to_string(pass) + ", body " + std::to_string(g);
                ASSERT_EQ(learningError, replayingError) << where;
                errors += learningError != 0;
                // After an error only the error number is compared. The fields go on to the next
                // body all the same, so a failure that spoilt the kept beginnings would show
                // there.
                if (learningError) continue;
                ASSERT_EQ(learnt, replayed) << where;
                EXPECT_EQ(learning->ContinuationEnd(), replaying->ContinuationEnd()) << where;
                EXPECT_EQ(learning->NoContinuation(), replaying->NoContinuation()) << where;
                EXPECT_EQ(learning->ElementsRead() - learningBefore,
                          replaying->ElementsRead() - replayingBefore)
                    << where;
            }
        }
    }
    // At least one body must really be refused, or the comparison of errors would prove nothing.
    EXPECT_GT(errors, 0);
}

// Beginnings over a few byte values (so that they share their starts), each
// looked up and, when not decided yet, noted: once after the look-up's miss
// and once from the root. Every beginning and each of its starts is then
// found alike in both tables, also after the tables are full.
TEST(DecidedStarts, AnAddAfterAMissNotesWhatAPlainAddNotes) {
    std::mt19937 random(17);
    std::vector<Bytes> keys;
    for (int k = 0; k < 1500; ++k) {
        Bytes key(1 + random() % TDecidedStarts::kLongest);
        // Three values make the first 700 keys share long starts. The other 800 draw from 40
        // values and branch widely, which fills the tables.
        const unsigned values = k < 700 ? 3 : 40;
        for (auto& b : key) b = static_cast<std::uint8_t>(random() % values);
        keys.push_back(key);
    }
    TDecidedStarts hinted, plain;
    int misses = 0;
    for (const Bytes& key : keys) {
        TDecidedStarts::TOutcome a, b;
        TDecidedMiss miss;
        // On a miss the look-up reports how far it got, and the Add below continues from there. No
        // other entry is made in this table in between, so the place still holds.
        const bool inHinted = hinted.Find(key.data(), key.size(), a, miss);
        ASSERT_EQ(inHinted, plain.Find(key.data(), key.size(), b));
        if (inHinted) continue;
        // A negative node means there is no place to continue from; the count makes sure that the
        // short way is really taken.
        misses += miss.node >= 0;
        TDecidedStarts::TOutcome outcome;
        outcome.elements = static_cast<std::int32_t>(random() % 256);
        outcome.found = random() % 2;
        outcome.continuationEnd = static_cast<std::int32_t>(random() % 0x8000);
        outcome.noContinuation = random() % 2;
        hinted.Add(key.data(), key.size(), outcome, &miss);
        plain.Add(key.data(), key.size(), outcome);
    }
    EXPECT_GT(misses, 50);
    int decided = 0;
    for (const Bytes& key : keys) {
        // Starts of a key are looked up as well as the whole key, so a note attached to the wrong
        // length shows up.
        for (std::size_t n = 1; n <= key.size(); ++n) {
            TDecidedStarts::TOutcome a, b;
            const bool inHinted = hinted.Find(key.data(), n, a);
            ASSERT_EQ(inHinted, plain.Find(key.data(), n, b)) << n;
            decided += inHinted;
            // The outcomes are compared after a miss too: both were freshly made, so they must
            // still be equal, and a look-up may not leave half an answer behind.
            EXPECT_EQ(a.elements, b.elements);
            EXPECT_EQ(a.found, b.found);
            EXPECT_EQ(a.continuationEnd, b.continuationEnd);
            EXPECT_EQ(a.noContinuation, b.noContinuation);
        }
    }
    EXPECT_GT(decided, 1000);
}

// The outside reference: every game of the opening file, tested with Find,
// sides 3, against counts of matching games found by outside tools.
TEST(ChessFieldOutside, EcoGamesMatchTheOutsideCounts) {
    // Without the reference file the test ends here, and no counts are compared.
    if (!vqtesting::RequireEcoReference()) return;
    const std::vector<std::string> texts =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n");
    // The expected numbers hold for exactly this set of games, so another size stops the test
    // before it can give misleading counts.
    ASSERT_EQ(texts.size(), 2014u);

    struct Case {
        const char* name;
        std::unique_ptr<TDbChessFieldCrit> crit;
        int expected;
    };
    std::vector<Case> cases;
    auto exact = [&](const char* name, const char* fen, int expected) {
        cases.push_back({name, ExactCrit(fen, 3), expected});
    };
    exact("Ruy Lopez 3...a6", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 131);
    exact("Nimzo-Indian", "rnbqk2r/pppp1ppp/4pn2/8/1bPP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4", 67);
    exact("Najdorf", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6", 20);
    exact("French 2...d5", "rnbqkbnr/ppp2ppp/4p3/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3", 99);
    // Patterns: the listed squares exact, the rest any content.
    auto pattern = [&](const char* name, std::map<int, std::int32_t> squares, std::uint32_t mirrors,
                       int expected) {
        auto c = ChessCrit();
        // Every square is freed first and the listed ones are narrowed afterwards. SetRestInfo
        // then clears the entries off the board.
        for (int sq = 0; sq < 128; ++sq) c->NormalPos()[sq] = kCodeAny;
        for (const auto& [sq, code] : squares) c->NormalPos()[sq] = code;
        c->SetMirrorMode(mirrors);
        c->SetRestInfo(1, 0, 0, 0, 3, 0);
        cases.push_back({name, std::move(c), expected});
    };
    pattern("*/*/*/*/*/*/*/?????RK?", {{0x05, WhiteCode(4)}, {0x06, WhiteCode(6)}}, 0, 368);
    pattern("??????k?/*/*/*/*/*/*/??K?????", {{0x76, BlackCode(6)}, {0x02, WhiteCode(6)}}, 0, 12);
    std::map<int, std::int32_t> rank4;
    // The rank is given in full: white pawns on files 2 and 4, and the other six squares must be
    // empty, which is stricter than leaving them free.
    for (int f = 0; f < 8; ++f) rank4[0x30 + f] = f == 2 || f == 4 ? kCodeWhitePawn : kCodeEmpty;
    pattern("*/*/*/*/2P1P3/*/*/*", rank4, 0, 37);
    pattern("knight on f3", {{0x25, WhiteCode(2)}}, 0, 1294);
    // With the flanks mirrored a knight on c3 counts as well, so the number can only rise, from
    // 1294 to 1669.
    pattern("knight on f3, flanks mirrored", {{0x25, WhiteCode(2)}}, 1, 1669);
    // Material of zone 0 (the whole board).
    auto material = [&](const char* name, std::uint32_t mirrors, int expected) {
        auto c = ChessCrit();
        // Bit 0 puts a square into zone 0; the other zones get no squares and unlimited ranges.
        for (int sq = 0; sq < 128; ++sq) c->AdvancedPos()[sq] = OnBoard(sq) ? 1 : 0;
        for (int z = 0; z < kZones; ++z)
            for (int k = 0; k < kCounters; ++k) c->Material(z)[k] = TMaterialRange{INT_MAX, INT_MIN};
        // Pawns, knights, bishops, rooks and queens in this order. White's counts sit at entries 0
        // to 4 and Black's at 7 to 11, and equal ends demand the exact number: White has lost one
        // pawn and Black nothing.
        const std::int32_t white[5] = {7, 2, 2, 2, 1}, black[5] = {8, 2, 2, 2, 1};
        for (int k = 0; k < 5; ++k) {
            c->Material(0)[k] = TMaterialRange{white[k], white[k]};
            c->Material(0)[7 + k] = TMaterialRange{black[k], black[k]};
        }
        c->SetMirrorMode(mirrors);
        c->SetRestInfo(0, 1, 0, 0, 3, 0);
        cases.push_back({name, std::move(c), expected});
    };
    material("zone material", 0, 662);
    material("zone material, colours mirrored", 2, 914);
    auto difference = [&](const char* name, std::int32_t pawns, std::uint32_t mirrors, int expected) {
        auto c = ChessCrit();
        // Equal minimum and maximum ask for exactly this pawn difference. INT_MIN frees the other
        // four, whose maxima of 0 then play no part.
        const std::int32_t r[10] = {pawns, INT_MIN, INT_MIN, INT_MIN, INT_MIN, pawns, 0, 0, 0, 0};
        c->SetMatDiff(r, r + 5);
        c->SetMirrorMode(mirrors);
        c->SetRestInfo(0, 0, 0, 0, 3, 0);
        cases.push_back({name, std::move(c), expected});
    };
    difference("a pawn up", 1, 0, 275);
    difference("a pawn down", -1, 0, 679);
    // A game matching either way counts once: 275 games a pawn up and 679 a pawn down make 954, so
    // 932 means that 22 games contain both.
    difference("a pawn up, colours mirrored", 1, 2, 932);

    std::vector<int> counts(cases.size(), 0);
    std::vector<int> direct(cases.size(), 0);
    // Each game is searched unpacked and packed, and both tallies have to meet the outside number,
    // so an error common to the two paths is caught as well.
    for (const std::string& text : texts) {
        auto f = FromPgn(text);
        const Bytes body = Pack(*f, kNativeBase);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            counts[i] += f->Find(*cases[i].crit) != 0;
            direct[i] +=
                f->TestBody(*cases[i].crit, kNativeBase, body.data(), static_cast<std::int32_t>(body.size()));
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(counts[i], cases[i].expected) << cases[i].name;
        EXPECT_EQ(direct[i], cases[i].expected) << cases[i].name;
    }
}

}  // namespace
}  // namespace vqdb
