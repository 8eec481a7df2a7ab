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
        // Squares whose content fits the wanted position.
        std::int32_t hitCount = 0;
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

    // Takes another criterion (or the same one again, its switches read
    // anew), so that one state serves game after game; Reset follows.
    void Bind(const TDbChessFieldCrit& criterion);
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
    std::int32_t Hit(int square, std::int32_t code) const { return (code & masks_[square]) != 0; }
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

    const TDbChessFieldCrit* crit_ = nullptr;
    const std::int32_t* masks_ = nullptr;
    const std::uint32_t* zoneBits_ = nullptr;
    const PawnConeSignature* target_ = nullptr;
    bool normalOn_ = false, advancedOn_ = false, alternativeZone_ = false, searchInVariations_ = false;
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

// Beginnings of native bodies (move codes only) after which a criterion's
// position can no longer arise, each with the count of elements it holds:
// a body that opens with one needs no replay. A tree of bytes, bounded in
// depth and size.
class TDeadStarts {
public:
    static constexpr std::size_t kLongest = 12;

    TDeadStarts() { Clear(); }
    // The elements of the dead beginning that the body opens with, or -1.
    std::int32_t Find(const std::uint8_t* body, std::size_t n) const {
        if (keys_.empty()) return -1;
        std::uint32_t node = 0;
        for (std::size_t i = 0; i < n && i < kLongest; ++i) {
            const std::int32_t next = Child(node, body[i]);
            if (next < 0) return -1;
            node = static_cast<std::uint32_t>(next);
            if (elements_[node] >= 0) return elements_[node];
        }
        return -1;
    }
    // Notes the first `n` bytes (at most kLongest) as a dead beginning.
    void Add(const std::uint8_t* body, std::size_t n, std::int32_t elements);
    void Clear();

private:
    static constexpr std::size_t kMostNodes = std::size_t{1} << 14;
    static constexpr std::size_t kSlots = kMostNodes * 2;
    static std::uint32_t Key(std::uint32_t node, std::uint8_t byte) { return (node + 1) << 8 | byte; }
    static std::size_t Home(std::uint32_t key) { return (key * 0x9E3779B1u) >> 17; }
    std::int32_t Child(std::uint32_t node, std::uint8_t byte) const {
        const std::uint32_t key = Key(node, byte);
        for (std::size_t s = Home(key);; s = (s + 1) & (kSlots - 1)) {
            if (keys_[s] == key) return children_[s];
            if (keys_[s] == 0) return -1;
        }
    }

    // Open addressing over (node, byte); key 0 is a free place. Empty
    // until the first beginning is noted.
    std::vector<std::uint32_t> keys_;
    std::vector<std::int32_t> children_;
    // Per node: the elements of a dead beginning ending there, or -1.
    std::vector<std::int32_t> elements_;
};

// Plays a move of the side to move (type after the move; from 255: a null
// move): an en-passant capture removes the taken pawn first, castling moves
// the king, then the rook; the side flips. Error 812 for a type or square
// out of range.
void PlayMove(TPosMatch& pm, int type, int from, int to);

}  // namespace vqdb
