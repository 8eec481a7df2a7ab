// The position a board view shows and a course exercise sets up: a grid of
// 16-bit piece codes (a sum of codes stands for a set of pieces), a grid of
// square marks and the FEN state fields; with the FEN placement reader and
// writer of the exercise scripts, the compact 160-character position text and
// the figurine glyphs of piece codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chess/CommonX.h"

namespace vqchess {

namespace PieceCode {
inline constexpr std::uint16_t Empty = 0;
inline constexpr std::uint16_t WhiteKing = 256;
inline constexpr std::uint16_t WhiteQueen = 512;
inline constexpr std::uint16_t WhiteRook = 1024;
inline constexpr std::uint16_t WhiteBishop = 2048;
inline constexpr std::uint16_t WhiteKnight = 4096;
inline constexpr std::uint16_t WhitePawn = 8192;
inline constexpr std::uint16_t BlackKing = 1;
inline constexpr std::uint16_t BlackQueen = 2;
inline constexpr std::uint16_t BlackRook = 4;
inline constexpr std::uint16_t BlackBishop = 8;
inline constexpr std::uint16_t BlackKnight = 16;
inline constexpr std::uint16_t BlackPawn = 32;
inline constexpr std::uint16_t AnyBlack = 63;
inline constexpr std::uint16_t AnyWhite = 0x3F00;
inline constexpr std::uint16_t Mark = 0x4000;
inline constexpr std::uint16_t Prohibited = Mark;
inline constexpr std::uint16_t AnyPiece = 0xBF3F;
inline constexpr std::uint16_t Pointer = 0x0080;
inline constexpr std::uint16_t HatchedBox = 0x8000;
}  // namespace PieceCode

// Castling flags.
inline constexpr std::uint8_t kCastleWhiteKing = 1;
inline constexpr std::uint8_t kCastleWhiteQueen = 2;
inline constexpr std::uint8_t kCastleBlackKing = 4;
inline constexpr std::uint8_t kCastleBlackQueen = 8;

class TChessPosition {
public:
    // 8×8 initial position, marks zero, text empty.
    TChessPosition();
    // w×h, all cells and marks 0. Throws std::invalid_argument when one grid
    // would exceed 65535 bytes.
    static TChessPosition CreateSized(std::uint16_t width, std::uint16_t height);
    // w×h from `cells` (row by row, row 0 = rank 1). Throws
    // std::invalid_argument when `cells` is shorter than w×h.
    static TChessPosition CreateFromCells(std::span<const std::uint16_t> cells, std::uint16_t height,
                                          std::uint16_t width);
    static TChessPosition CreateCopy(const TChessPosition& other) { return other; }

    // Size, both grids, text and state.
    void Assign(const TChessPosition& other);
    // Castling, en passant, side, move number and halfmove clock.
    void AssignState(const TChessPosition& other);

    std::uint16_t Width() const { return width_; }
    std::uint16_t Height() const { return height_; }
    std::size_t BytesPerGrid() const { return cells_.size() * 2; }
    std::span<const std::uint16_t> Cells() const { return cells_; }
    std::span<const std::uint16_t> Marks() const { return marks_; }

    // Reads outside the grid give 0; writes outside it are ignored.
    void Fill(std::uint16_t code);
    std::uint16_t GetCell(int index) const;
    void SetCell(int index, std::uint16_t code);
    std::uint16_t GetPiece(int file, int rank) const;
    void SetPiece(int file, int rank, std::uint16_t code);
    std::uint16_t GetSquareMark(int file, int rank) const;
    void SetSquareMark(int file, int rank, std::uint16_t mark);
    std::uint16_t GetPieceAtCoord(TPoint coord) const;

    // Grid coordinate (column, row from the top) of a square, on a normal or
    // turned board.
    TPoint FlipCoord(int file, int rank, bool turned) const;
    TPoint FlipPoint(TPoint point, bool turned) const;

    // Reads a FEN with an optional text after its fields. An empty text is
    // true and changes nothing; false (and nothing changed) when the text ends
    // before the castling field is closed by a blank.
    bool ReadFEN(std::string_view text);
    // Reads the 160-character compact text; false (nothing changed) when the
    // text is not one.
    bool DecodePositionText(std::string_view text);

    std::string Text;
    std::uint8_t Castling = 0;
    std::uint8_t EnPassantFile = 0;  // 1…8 for a…h, 0 none
    std::uint8_t Side = 0;           // 0 White, 1 Black
    std::uint16_t FullMove = 1;
    std::uint16_t HalfmoveClock = 0;

private:
    TChessPosition(std::uint16_t width, std::uint16_t height);
    int CellIndex(int file, int rank) const;
    // Makes sure an 8×8 placement fits: a smaller grid becomes the empty board.
    void EnsureEightByEight();

    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    std::vector<std::uint16_t> cells_;
    std::vector<std::uint16_t> marks_;
};

// Shared positions: the initial position, the empty board, the initial
// position's black pieces only, its white pieces only, and every cell 0xBF3F.
const TChessPosition& InitialPosition();
const TChessPosition& EmptyPosition();
const TChessPosition& BlackPiecesPosition();
const TChessPosition& WhitePiecesPosition();
const TChessPosition& AnyPiecePosition();

// The 64 cells in 160 printable characters (five per pair of cells).
std::string EncodePositionText(const TChessPosition& position);

// FEN placement of ranks 8…1, then " ", the side letter and " KQkq -".
std::string WritePlacementFEN(const TChessPosition& position, char sideLetter);
// Reads a FEN placement (ranks of exactly eight files) into the position;
// false, with the position unchanged, on any other character or rank length.
bool ReadPlacementFEN(std::string_view text, TChessPosition& position);

// Game-model piece kinds 1…6 (White pawn … king) and 17…22 (Black) to codes;
// other values 0.
std::uint16_t PieceTypeToCode(int kind);
// 0 or exactly one bit set.
constexpr bool IsValidPieceCode(std::uint16_t code) {
    return (code & (code - 1)) == 0;
}

// Figurine-font glyph of a piece code for a square size, and its companion
// glyph. For codes without a glyph of their own the glyph passed in is used.
void PieceCodeToGlyphs(std::uint16_t code, int size, bool fixed, std::uint8_t& companion,
                       std::uint8_t& glyph);

// The carrying cursors of a piece code: the glyphs above read as cursor
// indexes (glyph - 256), the pointer as the fixed glyph. Codes without a glyph
// of their own give the empty square's cursors.
struct TPieceCursors {
    int Main = 0;
    int Second = 0;
};
TPieceCursors PieceCodeToCursors(std::uint16_t code, int size, bool pointer);

}  // namespace vqchess
