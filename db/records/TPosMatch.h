// The matching state of one chess criterion while a game or a tree line is
// replayed: the position as square codes and, kept incrementally, every
// quantity the verdict depends on (squares that fit the wanted position, the
// pawn structure still reachable, the piece counts per material zone, the
// material difference and the event list's progress), with one saved frame
// per open variation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "db/records/SquareCodes.h"

namespace vqdb {

class TDbChessFieldCrit;
class TEventTracker;
class TMatDiff;

class TPosMatch {
public:
    // What a frame saves (the zone members only with the advanced position
    // on); also what a test compares with a fresh SetBoard.
    struct TState {
        std::int32_t side = 1;
        std::array<std::int32_t, 128> codes{};
        std::int32_t hitCount = 0;
        std::array<std::int32_t, 128> hitFlags{};
        PawnConeSignature signature;
        std::int32_t unreachable = 0;
        std::array<TZoneCounts, kZones> zoneCounts{};
        std::array<TZoneCounts, kZones> inRangeFlags{};
        std::array<std::int32_t, kZones> inRangeCounts{};
        std::array<std::int32_t, kZones> zoneSatisfied{};
        std::int32_t materialVerdict = 1;
        bool operator==(const TState&) const = default;
    };

    // The criterion must be prepared and outlive the state.
    explicit TPosMatch(const TDbChessFieldCrit& criterion);

    // The initial position, White to move.
    void Reset();
    // 128 signed piece types on 0x88 squares; flags bit 0: Black to move.
    void SetBoard(const std::int8_t* board, std::uint32_t flags);
    void PutPiece(int square, std::int32_t code);
    void RemovePiece(int square);
    // `code` is what stands on `to` after the move (a promotion's new piece).
    void MovePiece(std::int32_t code, int from, int to);
    void FlipSide();
    void PushState();
    // Error 808 with nothing saved.
    void PopState();
    void ClearStates() { depth_ = 0; }

    static bool IsEnPassant(std::int32_t code, int delta, int to, const std::int32_t* codes) {
        return (code == kCodeWhitePawn || code == kCodeBlackPawn) && codes[to & 0x7F] == kCodeEmpty &&
               (delta == 17 || delta == 23 || delta == 113 || delta == 119);
    }
    bool IsEnPassant(std::int32_t code, int delta, int to) const {
        return IsEnPassant(code, delta, to, state_.codes.data());
    }

    bool Matches();
    // 0 inside a variation unless the criterion searches in variations.
    bool MatchesInGame() { return depth_ > 0 && !searchInVariations_ ? false : Matches(); }
    // Nonzero when the criterion can no longer be met further down the line.
    int MaterialMatches();
    // Material verdict after adding `delta` pieces of the signed type in the
    // zones of `zoneBits`.
    int AdjustZones(std::uint32_t zoneBits, std::int32_t signedType, std::int32_t delta);

    const TState& State() const { return state_; }
    std::int32_t Side() const { return state_.side; }
    std::int32_t CodeAt(int square) const { return state_.codes[static_cast<std::size_t>(square & 0x7F)]; }
    bool Found() const { return found_ != 0; }
    bool EventsSatisfied() const { return eventsSatisfied_ != 0; }
    bool Tracking() const { return tracking_ != 0; }
    std::size_t Depth() const { return depth_; }

private:
    void Retest() { state_.unreachable = PawnSigUnreachable(state_.signature, *target_) != 0; }
    void UpdateHit(int square) {
        const auto s = static_cast<std::size_t>(square);
        const std::int32_t hit = (state_.codes[s] & masks_[s]) != 0;
        state_.hitCount += hit - state_.hitFlags[s];
        state_.hitFlags[s] = hit;
    }
    // Adds or removes a pawn of the code at the square; true for a pawn.
    bool PawnSig(std::int32_t code, int square, bool add);
    void ZoneChange(int square, std::int32_t code, std::int32_t delta) {
        if (advancedOn_ && code != kCodeEmpty)
            AdjustZones(zoneBits_[square & 0x7F], SignedPieceType(code), delta);
    }
    std::int32_t Verdict() const {
        const auto& z = state_.zoneSatisfied;
        return z[0] && z[1] && (z[2] || z[3]);
    }

    const TDbChessFieldCrit& crit_;
    const std::int32_t* masks_;
    const std::uint32_t* zoneBits_;
    const PawnConeSignature* target_;
    bool normalOn_, advancedOn_, alternativeZone_, searchInVariations_;
    TState state_;
    std::uint8_t matDiffOn_ = 0;
    TMatDiff* matDiff_ = nullptr;
    std::uint8_t eventListOn_ = 0;
    std::uint8_t tracking_ = 0;
    TEventTracker* tracker_ = nullptr;
    std::uint8_t found_ = 0;
    std::uint8_t eventsSatisfied_ = 0;
    // Saved frames; the first `depth_` are in use, the rest kept for reuse.
    std::vector<TState> saved_;
    std::size_t depth_ = 0;
};

// Plays a move of the side to move (type after the move; from 255: a null
// move): an en-passant capture removes the taken pawn first, castling moves
// the king, then the rook; the side flips. Error 812 for a type or square
// out of range.
void PlayMove(TPosMatch& pm, int type, int from, int to);

}  // namespace vqdb
