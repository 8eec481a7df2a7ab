// Course board position: FEN reading and writing, compact text, glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "chess/TChessPosition.h"

namespace vqchess {
namespace {

constexpr const char* kStartPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// Copies the cells out, so a snapshot taken before a call keeps the old values, and EXPECT_EQ
// compares size and contents together.
std::vector<std::uint16_t> CellsOf(const TChessPosition& p) {
    return {p.Cells().begin(), p.Cells().end()};
}

// The side passed here does not matter, since everything from the first blank on is cut away. Sets
// of pieces and marks do not show in the result, so tests that care about them compare CellsOf
// instead.
std::string Placement(const TChessPosition& p) {
    const std::string fen = WritePlacementFEN(p, 'w');
    return fen.substr(0, fen.find(' '));
}

TEST(TChessPosition, SharedPositionsAndCreate) {
    const TChessPosition p;
    EXPECT_EQ(p.Width(), 8);
    EXPECT_EQ(p.Height(), 8);
    EXPECT_EQ(p.BytesPerGrid(), 128u);
    EXPECT_EQ(CellsOf(p), CellsOf(InitialPosition()));
    EXPECT_EQ(p.Text, "");
    for (auto m : p.Marks()) EXPECT_EQ(m, 0);
    // File comes first and both count from zero. The cell index is rank * width + file, so h8 is 7
    // * 8 + 7 = 63.
    EXPECT_EQ(p.GetPiece(4, 0), PieceCode::WhiteKing);   // e1
    EXPECT_EQ(p.GetPiece(3, 7), PieceCode::BlackQueen);  // d8
    EXPECT_EQ(p.GetCell(0), PieceCode::WhiteRook);       // a1
    EXPECT_EQ(p.GetCell(63), PieceCode::BlackRook);      // h8

    EXPECT_EQ(Placement(EmptyPosition()), "8/8/8/8/8/8/8/8");
    EXPECT_EQ(Placement(BlackPiecesPosition()), "rnbqkbnr/pppppppp/8/8/8/8/8/8");
    EXPECT_EQ(Placement(WhitePiecesPosition()), "8/8/8/8/8/8/PPPPPPPP/RNBQKBNR");
    for (auto c : AnyPiecePosition().Cells()) EXPECT_EQ(c, 0xBF3F);
    EXPECT_EQ(AnyPiecePosition().Cells().size(), 64u);
}

TEST(TChessPosition, WritePlacementFEN) {
    EXPECT_EQ(WritePlacementFEN(InitialPosition(), 'w'), std::string(kStartPlacement) + " w KQkq -");
    TChessPosition p = TChessPosition::CreateSized(8, 8);
    p.SetPiece(0, 0, PieceCode::WhiteKing);
    p.SetPiece(2, 0, PieceCode::AnyWhite);  // a set of pieces: skipped, not counted
    p.SetPiece(7, 7, PieceCode::BlackKing);
    p.SetPiece(3, 4, PieceCode::Mark);
    // Rank one is the king, one empty square, the skipped set and five more empty squares; the set
    // does not break the run, so 1 + 5 gives "K6". Rank five gives 3 + 4 = 7 in the same way.
    EXPECT_EQ(WritePlacementFEN(p, 'b'), "7k/8/8/7/8/8/8/K6 b KQkq -");
}

TEST(TChessPosition, ReadFenFields) {
    struct Case {
        const char* fen;
        bool ok;
        int side, castling, ep, half, full;
        const char* text;
    };
    const std::string s = kStartPlacement;
    // Each tail is added to the starting placement and belongs to the row of cases with the same
    // index, so both arrays must be extended together and in the same order.
    const std::string tails[] = {
        " b KQkq e3 0 1",     " w - - 0 12 Title", " w KQkq ",          " b Kq - 60 30 x",
        " w - - 5 12x Title", " w - - 3 0 T",      " w - - Title text", " w kq d6 7 40",
        " w K dx 7 40",       " b Qk a 7",         " w KQkq - 0 1",
    };
    // Castling is a sum of K = 1, Q = 2, k = 4 and q = 8. The en passant file counts from one,
    // with 0 for none: "e3" gives 5, a bare "a" gives 1 and "dx" gives 0. A clock of 60 is not
    // taken as a number and opens the text instead. In "5 12x Title" the 5 is consumed but the
    // clock ends at 0, and a move number of 0 becomes 1.
    const Case cases[] = {
        {nullptr, true, 1, 15, 5, 0, 1, ""},          {nullptr, true, 0, 0, 0, 0, 12, "Title"},
        {nullptr, true, 0, 15, 0, 0, 1, ""},          {nullptr, true, 1, 1 | 8, 0, 0, 1, "60 30 x"},
        {nullptr, true, 0, 0, 0, 0, 1, "12x Title"},  {nullptr, true, 0, 0, 0, 3, 1, "T"},
        {nullptr, true, 0, 0, 0, 0, 1, "Title text"}, {nullptr, true, 0, 4 | 8, 4, 7, 40, ""},
        {nullptr, true, 0, 1, 0, 7, 40, ""},          {nullptr, true, 1, 2 | 4, 1, 7, 1, ""},
        {nullptr, true, 0, 15, 0, 0, 1, ""},
    };
    static_assert(std::size(cases) == std::size(tails));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string fen = s + tails[i];
        TChessPosition p = TChessPosition::CreateSized(8, 8);
        // No row expects these values, so a row without counters shows that ReadFEN resets them to
        // move 1 and clock 0.
        p.FullMove = 77;
        p.HalfmoveClock = 9;
        ASSERT_EQ(p.ReadFEN(fen), c.ok) << fen;
        EXPECT_EQ(Placement(p), s) << fen;
        EXPECT_EQ(p.Side, c.side) << fen;
        EXPECT_EQ(p.Castling, c.castling) << fen;
        EXPECT_EQ(p.EnPassantFile, c.ep) << fen;
        EXPECT_EQ(p.HalfmoveClock, c.half) << fen;
        EXPECT_EQ(p.FullMove, c.full) << fen;
        EXPECT_EQ(p.Text, c.text) << fen;
    }
}

TEST(TChessPosition, ReadFenRefusesUnclosedCastlingAndKeepsPosition) {
    // The castling field counts as complete only when a blank follows it: "w KQkq" is refused
    // here, while ReadFenFields accepts the same tail with a blank after it.
    for (const char* fen : {"8/8/8/8/8/8/8/8 w KQkq", "4k3/8/8/8/8/8/8/4K3 b", "4k3/8/8/8/8/8/8/4K3",
                            "4k3/8/8/8/8/8/8/4K3 w", "4k3/8/8/8/8/8/8/4K3 w "}) {
        TChessPosition p;
        p.Text = "kept";
        EXPECT_FALSE(p.ReadFEN(fen)) << fen;
        // The placements in these texts differ from the initial board, so a reader that stored
        // them before checking the later fields would fail here.
        EXPECT_EQ(CellsOf(p), CellsOf(InitialPosition())) << fen;
        EXPECT_EQ(p.Text, "kept");
        EXPECT_EQ(p.Side, 0);
    }
    TChessPosition q;
    EXPECT_TRUE(q.ReadFEN(""));
    EXPECT_EQ(CellsOf(q), CellsOf(InitialPosition()));
}

TEST(TChessPosition, ReadFenRoundTripsRealPositions) {
    const char* const placements[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R",
    };
    for (const char* placement : placements) {
        TChessPosition p;
        // p starts with the full initial board, so ReadFEN must also clear the squares the text
        // leaves empty. q below starts empty and goes through the other reader, and both must
        // agree.
        ASSERT_TRUE(p.ReadFEN(std::string(placement) + " w KQkq - 0 1")) << placement;
        EXPECT_EQ(Placement(p), placement);
        TChessPosition q = TChessPosition::CreateSized(8, 8);
        ASSERT_TRUE(ReadPlacementFEN(placement, q)) << placement;
        EXPECT_EQ(CellsOf(q), CellsOf(p)) << placement;
    }
}

TEST(TChessPosition, ReadFenNeverWritesOutsideTheGrid) {
    // Neither dimension 8, or a grid too small: the empty 8×8 board first.
    for (auto [w, h] :
         {std::pair{3, 3}, std::pair{10, 10}, std::pair{8, 2}, std::pair{2, 8}, std::pair{0, 0}}) {
        // 10 × 10 has room but no side of 8, while 8 × 2 and 2 × 8 have a side of 8 but only 16
        // cells. In each case the grid must be replaced before 64 squares are written.
        TChessPosition p =
            TChessPosition::CreateSized(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        // The FEN writer neither writes nor counts AnyPiece, so a square left over from this fill
        // would shorten a run of empties in the Placement check.
        p.Fill(PieceCode::AnyPiece);
        ASSERT_TRUE(p.ReadFEN("4k3/8/8/8/8/8/8/4K3 w - -")) << w << "x" << h;
        EXPECT_EQ(p.Width(), 8);
        EXPECT_EQ(p.Height(), 8);
        EXPECT_EQ(Placement(p), "4k3/8/8/8/8/8/8/4K3");
    }
    // One dimension 8 and large enough: the grid is kept.
    TChessPosition tall = TChessPosition::CreateSized(8, 10);
    // This mark lies above the eight ranks a FEN describes, so its survival shows that only rank
    // indices 0 to 7 are written.
    tall.SetPiece(0, 9, PieceCode::Mark);
    ASSERT_TRUE(tall.ReadFEN(std::string(kStartPlacement) + " w - -"));
    EXPECT_EQ(tall.Height(), 10);
    EXPECT_EQ(tall.GetPiece(0, 9), PieceCode::Mark);
    EXPECT_EQ(tall.GetPiece(0, 7), PieceCode::BlackRook);

    // Overlong ranks and too many ranks stay inside the 8×8 board.
    TChessPosition p = TChessPosition::CreateSized(8, 8);
    // Pieces and digits past the eighth file are dropped and do not spill into the next rank. The
    // kings come after 41 slashes, far below the last rank, so none is placed.
    const std::string wild = "ppppppppppppppppppppp88888888/" + std::string(40, '/') + "KKKKKKKKKKK w - -";
    ASSERT_TRUE(p.ReadFEN(wild));
    EXPECT_EQ(Placement(p), "pppppppp/8/8/8/8/8/8/8");
    TChessPosition q = TChessPosition::CreateSized(8, 8);
    ASSERT_TRUE(q.ReadFEN("9/8x/8/8/8/8/8/8/8/pppppppp/PPPPPPPP w - -"));  // "9", "x" skipped
    EXPECT_EQ(Placement(q), "8/8/8/8/8/8/8/8");
}

// Unlike ReadFEN, this reader is strict: a rank too long or closed too early, a digit 0 or 9, or
// an unknown letter refuses the whole text and leaves the position unchanged. A text that simply
// ends early is accepted.
TEST(TChessPosition, ReadPlacementFEN) {
    struct Case {
        const char* text;
        bool ok;
        const char* placement;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, kStartPlacement},
        {"rnbqkbnr/pppp", true, "rnbqkbnr/ppppPPPP/8/8/8/8/8/8"},
        {"", true, nullptr},  // nothing changes
        {"rnbqkbnr/ppp/8/8/8/8/8/8", false, nullptr},
        {"rnbqkbnrr/8/8/8/8/8/8/8", false, nullptr},
        {"7pp/8/8/8/8/8/8/8", false, nullptr},
        {"9/8/8/8/8/8/8/8", false, nullptr},
        {"8/8/8/8/8/8/8/7x", false, nullptr},
        {"0/8/8/8/8/8/8/8", false, nullptr},
    };
    for (const auto& c : cases) {
        TChessPosition p = TChessPosition::CreateSized(8, 8);
        // White pawns on e7 to h7 show which squares were touched. "rnbqkbnr/pppp" ends after d7,
        // so these four stay and rank seven reads "ppppPPPP".
        p.SetPiece(4, 6, PieceCode::WhitePawn);
        p.SetPiece(5, 6, PieceCode::WhitePawn);
        p.SetPiece(6, 6, PieceCode::WhitePawn);
        p.SetPiece(7, 6, PieceCode::WhitePawn);
        const auto before = CellsOf(p);
        EXPECT_EQ(ReadPlacementFEN(c.text, p), c.ok) << c.text;
        if (c.placement != nullptr)
            EXPECT_EQ(Placement(p), c.placement) << c.text;
        else
            EXPECT_EQ(CellsOf(p), before) << c.text;
    }
    TChessPosition small = TChessPosition::CreateSized(4, 4);
    ASSERT_TRUE(ReadPlacementFEN(kStartPlacement, small));
    EXPECT_EQ(Placement(small), kStartPlacement);
}

TEST(TChessPosition, CompactTextRoundTrip) {
    const std::string text = EncodePositionText(InitialPosition());
    // 64 codes of two bytes are 128 bytes, and every four bytes take five characters: 128 / 4 * 5
    // = 160.
    ASSERT_EQ(text.size(), 160u);
    for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 32) << "printable";
    TChessPosition p = TChessPosition::CreateSized(8, 8);
    ASSERT_TRUE(p.DecodePositionText(text));
    EXPECT_EQ(CellsOf(p), CellsOf(InitialPosition()));

    // Every bit of every code survives, sets and marks included.
    TChessPosition any = TChessPosition::CreateSized(8, 8);
    // The cast cuts each sum to 16 bits, which gives mixed patterns: cell 0 holds 0x0101 and cell
    // 1 holds 1031 + 65535 - 65536 = 1030.
    for (int i = 0; i < 64; ++i)
        any.SetCell(i,
                    static_cast<std::uint16_t>(i * 1031 + (i % 2 ? 0xFFFF : 0x0101) + (i == 5 ? 0xBF3F : 0)));
    any.SetCell(63, 0xFFFF);
    const std::string anyText = EncodePositionText(any);
    ASSERT_EQ(anyText.size(), 160u);
    TChessPosition back = TChessPosition::CreateSized(2, 2);
    ASSERT_TRUE(back.DecodePositionText(anyText));
    EXPECT_EQ(CellsOf(back), CellsOf(any));

    // Not a compact text: refused, nothing changed.
    std::string bad = text;
    // The length stays 160, so only a check of the characters themselves can refuse this text.
    bad[4] = static_cast<char>(bad[4] + 1);  // low nibble of a fifth character
    std::string low = text;
    low[0] = 31;
    for (const std::string& t : {text.substr(0, 159), text + "x", bad, low, std::string()}) {
        TChessPosition q;
        // Cell 10 is c2, where the valid text has a white pawn, so a decoder that wrote cells
        // before finding the error would erase this mark.
        q.SetCell(10, PieceCode::Mark);
        EXPECT_FALSE(q.DecodePositionText(t)) << t.size();
        EXPECT_EQ(q.GetCell(10), PieceCode::Mark);
    }
}

TEST(TChessPosition, PieceCodesAndGlyphs) {
    struct TypeCase {
        int kind;
        std::uint16_t code;
    };
    // White kinds 1 to 6 give 8192 shifted right by kind - 1. Black kinds are 16 higher and shift
    // 32 the same way, so 19 gives 32 >> 2 = 8. Numbers outside both ranges give 0.
    const TypeCase types[] = {{1, 8192}, {2, 4096}, {3, 2048}, {4, 1024}, {5, 512}, {6, 256},
                              {17, 32},  {18, 16},  {19, 8},   {20, 4},   {21, 2},  {22, 1},
                              {0, 0},    {7, 0},    {16, 0},   {23, 0},   {-1, 0},  {255, 0}};
    for (const auto& t : types) EXPECT_EQ(PieceTypeToCode(t.kind), t.code) << t.kind;

    EXPECT_TRUE(IsValidPieceCode(0));
    EXPECT_TRUE(IsValidPieceCode(4096));
    EXPECT_TRUE(IsValidPieceCode(0x4000));
    EXPECT_FALSE(IsValidPieceCode(63));
    EXPECT_FALSE(IsValidPieceCode(0xBF3F));

    struct GlyphCase {
        std::uint16_t code;
        int size;
        bool fixed;
        std::uint8_t in, glyph, companion;
    };
    // Sizes 20 and 30 give numbers 100 lower than sizes from 40 up: 4096 is 135 at 30 and 235 at
    // 40. The companion is 10 below the glyph, but 0x4000 and 0xBF3F use one number for both. Code
    // 3 has no glyph of its own, so the incoming number is kept, less 100 at size 30.
    const GlyphCase glyphs[] = {
        {4096, 30, false, 0, 135, 125},   {4096, 40, false, 0, 235, 225}, {0, 30, false, 0, 96, 86},
        {0, 60, false, 0, 196, 186},      {1, 50, false, 0, 211, 201},    {63, 20, false, 0, 110, 100},
        {0x3F00, 50, false, 0, 230, 220}, {0x4000, 30, false, 0, 93, 93}, {0xBF3F, 50, false, 0, 195, 195},
        {3, 50, false, 200, 200, 190},    {3, 30, false, 200, 100, 90},   {3, 50, false, 150, 150, 140},
        {8192, 30, true, 7, 254, 194},
    };
    for (const auto& g : glyphs) {
        std::uint8_t glyph = g.in, companion = 0;
        PieceCodeToGlyphs(g.code, g.size, g.fixed, companion, glyph);
        EXPECT_EQ(glyph, g.glyph) << g.code << " size " << g.size;
        EXPECT_EQ(companion, g.companion) << g.code << " size " << g.size;
    }
}

TEST(TChessPosition, PieceCodeToCursors) {
    struct Case {
        std::uint16_t code;
        int size;
        bool pointer;
        int main, second;
    };
    // A size below 40 moves the numbers down by 100: the knight is -21 at 40 and -121 at 32.
    // Second is 10 below Main, but AnyPiece and Prohibited use one cursor twice. With pointer set
    // the pair is -2 and -62 at size 18 as well as 80. Code 3 gets the pair of Empty.
    const Case cases[] = {
        {PieceCode::WhiteKnight, 40, false, -21, -31},
        {PieceCode::WhiteKnight, 32, false, -121, -131},
        {PieceCode::Empty, 40, false, -60, -70},
        {PieceCode::AnyPiece, 40, false, -61, -61},
        {PieceCode::Prohibited, 14, false, -163, -163},
        {PieceCode::WhitePawn, 80, true, -2, -62},
        {PieceCode::WhiteKing, 48, false, -25, -35},
        {PieceCode::AnyWhite, 40, false, -26, -36},
        {PieceCode::BlackPawn, 40, false, -40, -50},
        {PieceCode::BlackKing, 39, false, -145, -155},
        {PieceCode::AnyBlack, 40, false, -46, -56},
        {PieceCode::Pointer, 18, true, -2, -62},
        {3, 40, false, -60, -70},
    };
    for (const Case& c : cases) {
        const TPieceCursors got = PieceCodeToCursors(c.code, c.size, c.pointer);
        EXPECT_EQ(got.Main, c.main) << c.code << " size " << c.size << " pointer " << c.pointer;
        EXPECT_EQ(got.Second, c.second) << c.code << " size " << c.size << " pointer " << c.pointer;
    }
    EXPECT_EQ(PieceCode::Pointer, 0x0080);
    EXPECT_EQ(PieceCode::HatchedBox, 0x8000);
    EXPECT_EQ(PieceCode::Prohibited, 0x4000);
}

TEST(TChessPosition, GridAccessAndCopies) {
    TChessPosition p = TChessPosition::CreateSized(3, 2);
    EXPECT_EQ(p.BytesPerGrid(), 12u);
    p.SetPiece(2, 1, PieceCode::BlackPawn);
    p.SetSquareMark(1, 0, 7);
    EXPECT_EQ(p.GetCell(5), PieceCode::BlackPawn);
    EXPECT_EQ(p.GetSquareMark(1, 0), 7);
    // Outside the grid: reads 0, writes ignored.
    p.SetPiece(3, 0, 1);
    p.SetPiece(0, 2, 1);
    p.SetPiece(-1, 0, 1);
    p.SetCell(6, 1);
    p.SetSquareMark(5, 5, 1);
    EXPECT_EQ(p.GetPiece(3, 0), 0);
    EXPECT_EQ(p.GetCell(-1), 0);
    EXPECT_EQ(p.GetSquareMark(0, 9), 0);
    // Six cells less the pawn leave five zeros. A check of the flat index alone would not do: (3,
    // 0) would become cell 3, a real square of the next rank.
    EXPECT_EQ(std::count(p.Cells().begin(), p.Cells().end(), 0), 5);

    // Normal board: column = file, row = height - 1 - rank; turned: mirrored files.
    EXPECT_EQ(p.FlipCoord(0, 0, false), MakePoint(0, 1));
    EXPECT_EQ(p.FlipCoord(0, 0, true), MakePoint(2, 0));
    EXPECT_EQ(p.FlipPoint(MakePoint(2, 1), false), MakePoint(2, 0));
    // The point is read as file and rank. As column 2, row 1 of the normal board it would mean
    // rank 0, where the square is empty.
    EXPECT_EQ(p.GetPieceAtCoord(MakePoint(2, 1)), PieceCode::BlackPawn);

    const std::uint16_t cells[] = {1, 2, 3, 4, 5, 6};
    // Height comes before width here, the reverse of CreateSized, so (1, 2) below is cell 2 * 2 +
    // 1 = 5, which holds 6.
    TChessPosition q = TChessPosition::CreateFromCells(cells, 3, 2);
    EXPECT_EQ(q.Width(), 2);
    EXPECT_EQ(q.Height(), 3);
    EXPECT_EQ(q.GetPiece(1, 2), 6);
    q.Text = "title";
    q.Castling = 5;
    q.FullMove = 30;
    p.Assign(q);
    EXPECT_EQ(CellsOf(p), CellsOf(q));
    EXPECT_EQ(p.Width(), 2);
    EXPECT_EQ(p.Text, "title");
    EXPECT_EQ(p.FullMove, 30);
    TChessPosition r;
    // AssignState takes over castling rights but leaves the cells and text of the target alone,
    // while Assign above replaces the grid and text as well.
    r.AssignState(q);
    EXPECT_EQ(r.Castling, 5);
    EXPECT_EQ(r.Text, "");
    EXPECT_EQ(CellsOf(r), CellsOf(InitialPosition()));
    EXPECT_EQ(TChessPosition::CreateCopy(q).GetCell(0), 1);

    EXPECT_THROW(TChessPosition::CreateFromCells(cells, 3, 3), std::invalid_argument);
    // Each side fits its 16-bit parameter, but the product of 65536 cells is refused.
    EXPECT_THROW(TChessPosition::CreateSized(256, 256), std::invalid_argument);
}

}  // namespace
}  // namespace vqchess
