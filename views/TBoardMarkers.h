// The marker layer of a board: square marks (frames, plus, minus, cross),
// characters, shaded block regions and lines with arrow heads, read from
// the markers text of course exercises, and the animated pictures that may
// stand for the square marks. The maps are 8 × 8, indexed file × 8 + rank.
//
// Markers text: tokens separated by blanks. A(e4) D/a1/b2 put the kinds A,
// D, I, +, -, X on a square or a rectangle (another first letter clears);
// Cx(e4) and Cx/a1/h1 put a character; LA(e2:e4), LD(..), LI(..) add a line
// (any other second letter keeps the kind of the token before); #B, #C and
// #S followed by a separator and a map text write the blocks, characters
// or squares map.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chess/CommonX.h"
#include "platform/Graphics.h"
#include "platform/TCanvas.h"
#include "platform/TImageList.h"
#include "platform/TTimer.h"

namespace vqviews {

class TBoardGrid;

// Square marker kinds and line kinds.
enum : std::uint8_t {
    kMarkNone = 0,
    kMarkA = 2,
    kMarkD = 3,
    kMarkI = 4,
    kMarkPlus = 5,
    kMarkMinus = 6,
    kMarkX = 7,
    kLineA = 8,
    kLineD = 9,
    kLineI = 10
};

struct TMarkerLine {
    std::uint8_t Kind = 0;
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
};

struct TAnimatedMarker {
    std::string Name;
    vqplatform::TImageList Frames;
    int CurrentFrame = 0;
    bool OverPiece = false;
};

class TBoardMarkers {
public:
    static constexpr int kSquares = 64;
    static constexpr int kTimerInterval = 200;

    explicit TBoardMarkers(TBoardGrid& board);
    TBoardMarkers(const TBoardMarkers&) = delete;
    TBoardMarkers& operator=(const TBoardMarkers&) = delete;
    ~TBoardMarkers();

    // Square marks, lines and characters from a markers text; blocks only
    // through #B. Only the # forms repaint.
    void SetMarkersText(std::string_view text);

    std::string Squares() const;
    void SetSquares(std::string_view text);
    std::string Blocks() const;
    void SetBlocks(std::string_view text);
    std::string Chars() const;
    void SetChars(std::string_view text);
    std::string Lines() const;
    void SetLines(std::string_view text);

    // Direct access for the board's marker editing; nothing is repainted.
    std::uint8_t SquareKind(int file, int rank) const;
    void SetSquareKind(int file, int rank, std::uint8_t kind);
    std::string Block(int file, int rank) const;
    std::string Char(int file, int rank) const;
    std::uint32_t LineMask(int file, int rank) const;
    const std::vector<TMarkerLine>& LineList() const { return lines_; }
    void AddLine(const TMarkerLine& line);
    // Removes the first line from (x1, y1) to (x2, y2); false when none.
    bool RemoveLine(int x1, int y1, int x2, int y2);
    void ClearSquares();
    void ClearLines();
    bool HasSquareMarkers() const;
    void UpdateLineMasks();

    int SquareSize() const { return squareSize_; }
    // Takes the board's square size: new block patterns, frames reloaded at frame 0.
    void SetSquareSize();

    vqplatform::TColor ColorA() const { return colors_[0]; }
    vqplatform::TColor ColorD() const { return colors_[1]; }
    vqplatform::TColor ColorI() const { return colors_[2]; }
    void SetColorA(vqplatform::TColor c) { SetColor(0, c); }
    void SetColorD(vqplatform::TColor c) { SetColor(1, c); }
    void SetColorI(vqplatform::TColor c) { SetColor(2, c); }
    vqplatform::TBrushStyle BlockStyleA() const { return styles_[0]; }
    vqplatform::TBrushStyle BlockStyleD() const { return styles_[1]; }
    vqplatform::TBrushStyle BlockStyleI() const { return styles_[2]; }
    void SetBlockStyleA(vqplatform::TBrushStyle s) { SetBlockStyle(0, s); }
    void SetBlockStyleD(vqplatform::TBrushStyle s) { SetBlockStyle(1, s); }
    void SetBlockStyleI(vqplatform::TBrushStyle s) { SetBlockStyle(2, s); }

    // "kind name order": kind A, D, I, +, - or X; frames from "MRK" + name +
    // square size, else "MRKUNDEF" + square size; order "+" over the piece.
    void AddAnimatedMarker(std::string_view command);
    // Slot 1-6 (kind - 1); null when empty.
    const TAnimatedMarker* AnimatedMarker(int slot) const;
    bool AnimationActive() const { return active_; }
    void SetAnimationActive(bool on);
    bool AnimationStopped() const { return stopped_; }
    void SetAnimationStopped(bool on);
    vqplatform::TTimer& Timer() { return timer_; }

    // The marker layer of one square on the square's canvas (origin at the
    // square's top-left): block, square mark, the piece again over a marker
    // drawn under it, character, lines.
    void PaintSquare(vqplatform::TCanvas& canvas, vqchess::TPoint square);

private:
    void SetColor(int i, vqplatform::TColor c);
    void SetBlockStyle(int i, vqplatform::TBrushStyle s);
    void BuildPatterns();
    void LoadFrames(TAnimatedMarker& marker) const;
    void Tick();
    void ReadToken(std::string_view text, std::size_t start, std::size_t end, std::uint8_t& kind);
    void PaintBlock(vqplatform::TCanvas& canvas, int file, int rank);
    void PaintMark(vqplatform::TCanvas& canvas, int file, int rank);
    void PaintLine(vqplatform::TCanvas& canvas, const TMarkerLine& line, int file, int rank);

    TBoardGrid& board_;
    int squareSize_ = 32;
    std::array<std::uint8_t, kSquares> squares_{};
    std::array<std::uint32_t, kSquares> masks_{};
    std::vector<TMarkerLine> lines_;
    std::array<std::string, kSquares> chars_;
    std::array<std::string, kSquares> blocks_;
    vqplatform::TImageList patterns_;
    std::array<vqplatform::TBrushStyle, 3> styles_;
    std::array<vqplatform::TColor, 3> colors_;
    bool stopped_ = false;
    bool active_ = false;
    std::array<std::unique_ptr<TAnimatedMarker>, 6> animated_;
    vqplatform::TTimer timer_;
};

}  // namespace vqviews
