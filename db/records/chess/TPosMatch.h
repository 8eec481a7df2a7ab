// The matching state of one chess criterion while a game or a tree line is
// replayed: the position as square codes and, kept incrementally, every
// quantity the verdict depends on (squares that fit the wanted position, the
// pawn structure still reachable, the piece counts per material zone, the
// material difference and the event list's progress), with one saved frame
// per open variation.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/core/MoveCode.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessFieldCrit.h"

namespace vqdb {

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
    // Reset but for the state, which a LoadState sets next.
    void ResetForLoad();
    // 128 signed piece types on 0x88 squares; flags bit 0: Black to move.
    void SetBoard(const std::int8_t* board, std::uint32_t flags);
    void PutPiece(int square, std::int32_t code);
    void RemovePiece(int square);
    // `code` is what stands on `to` after the move (a promotion's new piece).
    void MovePiece(std::int32_t code, int from, int to) {
        if (plain_)
            MoveOnSquares(code, from, to);
        else
            MoveTracked(code, from, to);
    }
    void FlipSide() {
        state_.side ^= 3;
        if (tracking_) PlyPassed();
    }
    // Whether the state is all that a replay leaves in the matching (no
    // material difference or event list of its own); good after Reset.
    bool StateIsWhole() const { return !matDiff_ && !tracker_; }
    // The state into `to` and back, as a frame saves and restores it.
    void SaveState(TState& to) const;
    void LoadState(const TState& from);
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

    bool Matches() {
        const bool position = state_.hitCount >= crit_->wantedHits_ &&
                              (state_.side & crit_->sideMask_) != 0 && state_.materialVerdict != 0;
        if (!matDiffOn_ && !eventListOn_) return position;
        return MatchesTracked(position);
    }
    // 0 inside a variation unless the criterion searches in variations.
    bool MatchesInGame() { return depth_ > 0 && !searchInVariations_ ? false : Matches(); }
    // Nonzero when the criterion can no longer be met further down the line.
    int MaterialMatches() { return eventListOn_ ? MaterialMatchesTracked() : state_.unreachable; }

    // A replay's verdict on the main line of a body, for the common case of
    // learning decided beginnings, on a board of its own (no state is
    // reset or bound): the body's table moves played from the initial
    // position as PlayMove plays them into a state of the criterion after
    // Reset. The count of bytes after which the wanted position can no
    // longer arise, with the criterion not met before; 0 when the replay
    // must tell (a criterion with zones, a material difference or an event
    // list, the criterion met, a byte other than a table move, an empty
    // slot, or the body's end first).
    static std::size_t DeadBeginning(const TDbChessFieldCrit& criterion, const std::uint8_t* body,
                                     std::size_t length);
    // The same after a point where a replay found the position on the main
    // line (its state, its board list and that list's side, and its offset
    // `from`): the count of bytes after which the position can no longer
    // arise, and the continuation's end and whether the last move read was
    // a hit as the replay leaves them there; 0 when the replay must tell.
    static std::size_t DeadAfterFound(const TDbChessFieldCrit& criterion, const std::uint8_t* body,
                                      std::size_t length, const TState& state, const TPieceList& list,
                                      int listSide, std::size_t from, std::size_t& continuationEnd,
                                      bool& noContinuation);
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
    // MovePiece with only the squares, the hits and the pawn structure to
    // keep (no zones, material difference or event list).
    void MoveOnSquares(std::int32_t code, int from, int to) {
        from &= 0x7F;
        to &= 0x7F;
        std::int32_t* codes = state_.codes.data();
        const std::int32_t old = codes[from];
        const std::int32_t victim = codes[to];
        if (normalOn_)
            state_.hitCount += Hit(to, code) - Hit(from, old) - Hit(to, victim) + Hit(from, kCodeEmpty);
        // Codes are single bits: a pawn on either square shows in the union.
        if ((old | victim) & (kCodeWhitePawn | kCodeBlackPawn)) PawnsMoved(old, victim, from, to);
        codes[from] = kCodeEmpty;
        codes[to] = code;
    }
    void MoveTracked(std::int32_t code, int from, int to);
    void PlyPassed();
    // The pawn structure after a move from `from` to `to` of `old` taking
    // `victim`.
    void PawnsMoved(std::int32_t old, std::int32_t victim, int from, int to);
    bool MatchesTracked(bool position);
    int MaterialMatchesTracked();
    void Retest() { state_.unreachable = PawnSigUnreachable(state_.signature, *target_) != 0; }
    // What Reset sets outside the state.
    void ResetSwitches();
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
    // Set by Reset: no zones, material difference or event list to keep.
    bool plain_ = false;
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

// Where a TDecidedStarts::Find that missed left the deeper table: the node
// of the body's first `depth` bytes, which has no child for the next byte
// (node -1: the look-up ended elsewhere). Every Find that misses sets it, one
// that hits leaves it.
struct TDecidedMiss {
    std::int32_t node;
    std::size_t depth;
};

// Beginnings of native bodies (move codes only) that decide a criterion's
// verdict on the main line: after a dead one the position can no longer
// arise (the verdict is the mirrored variants'), after a found one it was
// found and the replay ended there. Each is kept with what the replay of
// it counted, so that a body that opens with one needs no replay. A tree of
// bytes, bounded in depth and size: the first two bytes index tables of
// their own, the deeper ones are found by (node, byte) in an open-addressed
// table of one word per child that also holds what ends at the child, so
// that each step of a look-up reads one word. The table is made once at its
// full size (at most half of it is used), so it never grows; a destroyed
// one leaves its memory to the next one made (a search makes its fields
// anew, and fresh memory costs a page fault per page).
class TDecidedStarts {
public:
    static constexpr std::size_t kLongest = 16;

    // What a decided beginning holds.
    struct TOutcome {
        // Elements in the beginning.
        std::int32_t elements = 0;
        // Found: the position arose; the continuation's end and whether the
        // last element read was a hit.
        bool found = false;
        std::int32_t continuationEnd = 0;
        bool noContinuation = false;
    };

    TDecidedStarts() { Clear(); }
    ~TDecidedStarts();
    TDecidedStarts(const TDecidedStarts&) = delete;
    TDecidedStarts& operator=(const TDecidedStarts&) = delete;
    // Whether the body opens with a decided beginning; its outcome into
    // `out`.
    bool Find(const std::uint8_t* body, std::size_t n, TOutcome& out) const {
        TDecidedMiss miss;
        return Find(body, n, out, miss);
    }
    // Find, noting where it missed in LastMiss (for an Add of a longer
    // beginning of the same body that follows before any other Find or Add).
    bool FindNoting(const std::uint8_t* body, std::size_t n, TOutcome& out) {
        return Find(body, n, out, lastMiss_);
    }
    const TDecidedMiss& LastMiss() const { return lastMiss_; }
    bool Find(const std::uint8_t* body, std::size_t n, TOutcome& out, TDecidedMiss& miss) const {
        if (n == 0 || entries_.empty()) return Missed(miss);
        const TSlot& first = root_[body[0]];
        if (first.outcome >= 0) return Unpack(first.outcome, out);
        if (first.child < 0 || n < 2) return Missed(miss);
        const TSlot& second = second_[static_cast<std::size_t>(first.child)][body[1]];
        if (second.outcome >= 0) return Unpack(second.outcome, out);
        std::int32_t node = second.child;
        for (std::size_t i = 2; node >= 0 && i < n && i < kLongest; ++i) {
            const std::size_t place = Place(Key(static_cast<std::uint32_t>(node), body[i]));
            const TEntry e = entries_[place];
            if (e == 0) {
                miss.node = node;
                miss.depth = i;
                return false;
            }
            const std::int32_t outcome = OutcomeOf(e);
            if (outcome >= 0) return Unpack(outcome, out);
            // The next step's place follows from this one's alone, not from
            // the word read: the reads of a walk need not wait for each other.
            node = static_cast<std::int32_t>(place);
        }
        return Missed(miss);
    }
    // Notes the first `n` bytes (at most kLongest) as a decided beginning;
    // with the miss of a Find of the same body, from the place it missed.
    void Add(const std::uint8_t* body, std::size_t n, const TOutcome& outcome,
             const TDecidedMiss* miss = nullptr);
    void Clear();

    // Where a replay found the position on the main line of a beginning of
    // moves: the replay's state after it, so that a replay of a body that
    // opens with the same bytes resumes there (bodies that reach the
    // position by the same moves then replay the way there once).
    static constexpr std::size_t kLongestResume = 64;
    struct TResume {
        std::array<std::uint8_t, kLongestResume> bytes{};
        std::size_t length = 0;
        TPosMatch::TState state;
        TPieceList list;
        int side = 0;
        // Main-line plies and elements read up to it.
        std::int32_t plies = 0;
        std::int32_t elements = 0;
    };
    // The kept point that the body opens with, or null.
    const TResume* ResumeFor(const std::uint8_t* body, std::size_t n) const {
        for (const TResume& r : resumes_)
            if (r.length <= n && r.bytes[0] == body[0] && std::memcmp(r.bytes.data(), body, r.length) == 0)
                return &r;
        return nullptr;
    }
    // Room for another point after the first `n` bytes, or null (too long,
    // or kMostResumes kept: the first ones stay); the caller fills it in.
    TResume* NewResume(const std::uint8_t* body, std::size_t n);

private:
    static constexpr std::size_t kMostResumes = 4;
    // 64 KB of slots: few fresh pages for the table of each thread of a
    // pass, and no slower than larger tables.
    static constexpr std::size_t kMostNodes = std::size_t{1} << 12;
    static constexpr std::size_t kSlots = 2 * kMostNodes;
    static constexpr int kShift = 32 - std::countr_zero(kSlots);
    static bool Missed(TDecidedMiss& miss) {
        miss.node = -1;
        return false;
    }
    // Outcomes packed in 25 bits (-1: none): elements in bits 0-7, found in
    // bit 8, no continuation in bit 9, the continuation's end from bit 10.
    static bool Unpack(std::int32_t packed, TOutcome& out) {
        out.elements = packed & 0xFF;
        out.found = (packed >> 8) & 1;
        out.noContinuation = (packed >> 9) & 1;
        out.continuationEnd = (packed >> 10) & 0x7FFF;
        return true;
    }
    // By the first byte: `child` indexes second_; by the second byte: the
    // node of the deeper table (from kSlots on). A deeper node is the place
    // of its entry.
    struct TSlot {
        std::int32_t child = -1;
        std::int32_t outcome = -1;
    };
    using TLevel = std::array<TSlot, 256>;
    // Bits 0-31: the key, (node + 1) << 8 | byte (0: a free place, and what
    // a missed look-up ends on); bits 32-63: the outcome + 1 (0: none).
    using TEntry = std::uint64_t;
    static constexpr int kOutcomeShift = 32;
    static constexpr TEntry kKeyMask = (TEntry{1} << kOutcomeShift) - 1;
    static_assert((kSlots + kMostNodes) << 8 <= kKeyMask, "every node's keys fit");
    static std::uint32_t Key(std::uint32_t node, std::uint8_t byte) { return (node + 1) << 8 | byte; }
    static std::int32_t OutcomeOf(TEntry e) { return static_cast<std::int32_t>(e >> kOutcomeShift) - 1; }
    // The place of the key's entry, or the free place where it would go.
    std::size_t Place(std::uint32_t key) const {
        for (std::size_t s = (key * 0x9E3779B1u) >> kShift;; s = (s + 1) & (kSlots - 1))
            if ((entries_[s] & kKeyMask) == key || entries_[s] == 0) return s;
    }

    // Add's steps by the first two bytes: the outcome noted for a
    // beginning of one or two bytes (then -1), else the deeper node of
    // the second byte, made when new.
    std::int32_t AddFirstTwo(const std::uint8_t* body, std::size_t n, std::int32_t packed);

    // Empty until the first beginning is noted.
    std::vector<TEntry> entries_;
    TLevel root_;
    std::vector<TLevel> second_;
    // Nodes made so far (the root's children among them).
    std::size_t nodes_ = 0;
    std::vector<TResume> resumes_;
    TDecidedMiss lastMiss_{-1, 0};
};

// Error 812: a move's type or square out of range.
[[noreturn]] void BadPlayedMove();

// Plays a move of the side to move (type after the move; from 255: a null
// move): an en-passant capture removes the taken pawn first, castling moves
// the king, then the rook; the side flips. Error 812 for a type or square
// out of range.
inline void PlayMove(TPosMatch& pm, int type, int from, int to) {
    if (from != 255) {
        if (type < 1 || type > 6 || !OnBoard(from) || !OnBoard(to)) BadPlayedMove();
        const bool white = pm.Side() == 1;
        const std::int32_t code = white ? WhiteCode(type) : BlackCode(type);
        const int delta = ((to | 8) - from) & 0x77;
        // Tested without short cuts: pawn or not is a coin toss per move.
        const bool pawn = (code & (kCodeWhitePawn | kCodeBlackPawn)) != 0;
        const bool diagonal = (delta == 17) | (delta == 23) | (delta == 113) | (delta == 119);
        if (pawn & diagonal & (pm.CodeAt(to) == kCodeEmpty)) pm.RemovePiece((from & 0x70) | (to & 7));
        pm.MovePiece(code, from, to);
        const bool king = (code & (kCodeWhiteKing | kCodeBlackKing)) != 0;
        if (king & ((delta == 2) | (delta == 6))) {
            constexpr int kRookType = 4;
            const std::int32_t rook = white ? WhiteCode(kRookType) : BlackCode(kRookType);
            const int corner = (from & 0x70) | (delta == 6 ? 0 : 7);
            if (pm.CodeAt(corner) == rook) pm.MovePiece(rook, corner, delta == 6 ? to + 1 : to - 1);
        }
    }
    pm.FlipSide();
}

}  // namespace vqdb
