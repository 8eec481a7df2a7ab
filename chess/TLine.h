// TLine: the game object the rest of the system uses. A game with its text
// form (TNota) plus colour swapping and file mirroring of set-up games, draw
// detection, moves between sibling variations, lookup of a move by its
// number, and the summary tests of game lists. TakeRestOfLine starts a game
// from another game's position with the rest of that game's line.
//
// Lines made by the default constructor are counted while they live. The
// tree library's lines (TTreeBuild) are not counted and write evaluation
// records as plain text.
#pragma once

#include <cstdint>
#include <memory>

#include "chess/TNota.h"

namespace vqchess {

// Where a game list starts showing moves: an entry index (IsEntryIndex), or
// a move number with the side to move (Black set: Black's move).
struct TStartMarker {
    std::uint8_t IsEntryIndex = 0;
    std::int32_t Number = 0;
    std::uint8_t Black = 0;
};

// Tag of the tree library's line.
struct TTreeBuild {};
inline constexpr TTreeBuild kTreeBuild{};

class TLine : public TNota {
public:
    // Default capacity, counted.
    TLine();
    // Room for n moves, not counted.
    explicit TLine(std::uint32_t n);
    // Default capacity, not counted, evaluation records written as plain text.
    explicit TLine(TTreeBuild);
    ~TLine() override;

    std::unique_ptr<TNota> CreateWithCapacity(std::uint32_t n) const override;

    // Counted lines alive now.
    static int LiveCount();
    bool Counted() const { return FCounted != 0; }
    std::uint32_t UserValue() const { return FUserValue; }
    void SetUserValue(std::uint32_t value) { FUserValue = value; }

    // Set-up games only (false, nothing changed, otherwise): the colours
    // change and the board turns top to bottom, with every move and the
    // evaluation glyphs of the annotations; the cursor ends at the start.
    bool SwapColours();
    // Set-up games without castling moves only: the board turns left to right.
    bool MirrorFiles();

    // The board's position occurred twice before in the current line, the
    // current move stalemates, or no side has mating material (kings with
    // knights, or at most one minor piece a side with a bishop on the board).
    bool IsDrawPosition();

    // More than three variations branch at the current ply, or one of them
    // holds more than its first move.
    bool HasNonEmptyVariation();
    // 0 on the main line, else the number of blocks in the current
    // variation's group of siblings.
    int CountSiblingVariations() const;
    // At the first ply of a variation, with the board after it and no
    // variation branching there: to the previous sibling. The current index,
    // or -1 when nothing moved.
    int GoToPreviousVariation();
    // Into the first variation branching at the current ply; else, at the
    // first ply of a variation as above, to the next sibling. The current
    // index, or -1 when nothing moved.
    int GoToNextVariation();
    // At the first ply of a variation: the entry to select when leaving it
    // upwards, the previous sibling's first move or, from the first sibling,
    // the move the variations stand for. -1 elsewhere. The cursor stays.
    int GetSiblingVariationIndex() const;

    bool HasVariations() const;
    bool VariationsOutweighMainLine() const;
    bool HasAnnotations() const { return Annotations().Length() > 1; }
    bool IsHeavilyAnnotated() const;

    // From the start: the entry index of the marked move. An entry index
    // marker puts the cursor on that entry; a move number leaves it at the
    // start and gives the main line's entry of that ply.
    int GoToMoveNumber(const TStartMarker& start);
    // The ply of the current line where a list starting at the marker begins.
    int PlyForMoveNumber(const TStartMarker& start) const;

    // This game starts from the other game's board and takes the moves of
    // its current line after the board's ply; the cursor ends on the last.
    void TakeRestOfLine(ObjPos& other);

private:
    int MainLinePlies() const;
    // Absolute ply of a move-number marker; number 0 gives the start ply.
    long long MarkedPly(const TStartMarker& start) const;
    bool AtFirstPlyOfVariation();
    // From the current variation to sibling k of its group.
    void SwitchToSibling(int k);
    // Turns the board top to bottom with the colours swapped (swapColours)
    // or left to right: the start position, its en-passant square and every
    // move, each rebuilt for the board before it. False, nothing changed,
    // when the result would not be a sound game.
    bool Transform(bool swapColours);

    std::uint8_t FCounted = 0;
    std::uint32_t FUserValue = 0;
};

}  // namespace vqchess
