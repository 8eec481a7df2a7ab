// The matching state.
#include "db/records/chess/TPosMatch.h"

#include <cstring>
#include <mutex>

#include "db/core/MessageTable.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TEventTracker.h"
#include "db/records/chess/TMatDiff.h"

namespace vqdb {
namespace {

// Copies 128 codes in pieces of 64 bytes: a copy of all 512 bytes at once
// compiles to a string move whose start-up costs more than the copy (a
// replay's Reset took a tenth of a first search's time that way).
void CopyCodes(std::array<std::int32_t, 128>& to, const std::array<std::int32_t, 128>& from) {
    constexpr std::size_t kPiece = 64;
    // The loop copies whole pieces only, so the size must divide evenly: 512 bytes make 8 pieces
    // of 64.
    static_assert(sizeof to % kPiece == 0);
    auto* target = reinterpret_cast<std::uint8_t*>(to.data());
    const auto* source = reinterpret_cast<const std::uint8_t*>(from.data());
    for (std::size_t at = 0; at < sizeof to; at += kPiece) std::memcpy(target + at, source + at, kPiece);
}

}  // namespace

// Sets only the start pawn signature; the codes stay zero and the hits 0 until Reset or SetBoard
// fills them.
TPosMatch::TPosMatch(const TDbChessFieldCrit& criterion) {
    Bind(criterion);
    PawnSigSetStart(state_.signature);
}

// Caches raw pointers into the criterion, so its masks, zone bits and target must stay in place
// while this state is used. With plain_ false, MovePiece takes MoveTracked, which tests each
// condition itself, until ResetSwitches decides anew.
void TPosMatch::Bind(const TDbChessFieldCrit& criterion) {
    crit_ = &criterion;
    masks_ = criterion.masks_.data();
    zoneBits_ = criterion.zoneBits_.data();
    target_ = &criterion.target_;
    normalOn_ = criterion.normalOn_ != 0;
    advancedOn_ = criterion.advancedOn_ != 0;
    alternativeZone_ = criterion.alternativeZone_ != 0;
    searchInVariations_ = criterion.searchInVariations_ != 0;
    plain_ = false;
}

// Takes the start position's counts from the criterion instead of counting them. Without the
// advanced conditions the material verdict must still become 1, because Matches tests it in either
// case.
void TPosMatch::Reset() {
    const TDbChessFieldCrit& c = *crit_;
    state_.side = 1;
    CopyCodes(state_.codes, InitialPositionCodes());
    state_.hitCount = c.startHits_;
    PawnSigSetStart(state_.signature);
    state_.unreachable = c.startUnreachable_;
    if (advancedOn_) {
        state_.zoneSatisfied = c.startZoneSatisfied_;
        state_.inRangeCounts = c.startInRangeCounts_;
        state_.zoneCounts = c.startZoneCounts_;
        state_.inRangeFlags = c.startInRangeFlags_;
        state_.materialVerdict = Verdict();
    } else {
        state_.materialVerdict = 1;
    }
    ResetSwitches();
}

// The tracker and the material difference lie outside TState, so a loaded state completes the
// matching only where StateIsWhole holds.
void TPosMatch::ResetForLoad() {
    ResetSwitches();
}

// Both helper objects belong to the criterion and are changed in place, so only one state at a
// time can replay with a given criterion. Each switch is on only when its object exists, which
// lets later code test the switch and use the pointer. The frames in saved_ are kept for reuse.
void TPosMatch::ResetSwitches() {
    const TDbChessFieldCrit& c = *crit_;
    matDiffOn_ = c.matDiffOn_ && c.matDiff_;
    matDiff_ = matDiffOn_ ? c.matDiff_.get() : nullptr;
    if (matDiff_) matDiff_->Reset();
    eventListOn_ = c.eventListOn_ && c.tracker_;
    tracker_ = eventListOn_ ? c.tracker_.get() : nullptr;
    tracking_ = 0;
    if (tracker_) {
        // When the events depend on the position, tracking stays off here and MatchesTracked turns
        // it on once the position has arisen.
        tracking_ = !c.eventsDepend_;
        tracker_->BindCodes(state_.codes.data());
        tracker_->Reset();
    }
    found_ = 0;
    eventsSatisfied_ = 0;
    depth_ = 0;
    // Decides the path of MovePiece, so it has to follow the choice of both helpers above.
    plain_ = !advancedOn_ && !matDiff_ && !tracker_;
}

// Rebuilds the state from a whole board instead of by differences. The found and events flags, the
// tracker and the saved frames keep their values, and hitCount is recounted only when normalOn_ is
// set.
void TPosMatch::SetBoard(const std::int8_t* board, std::uint32_t flags) {
    state_.side = flags & 1 ? 2 : 1;
    BoardToCodes(board, state_.codes.data());
    if (normalOn_) {
        state_.hitCount = 0;
        for (int square = 0; square < 128; ++square)
            state_.hitCount += Hit(square, state_.codes[static_cast<std::size_t>(square)]);
    }
    // Recomputed whatever the criterion asks: later pawn moves update it.
    PawnSigFromMasks(state_.signature, state_.codes.data());
    Retest();
    if (advancedOn_) {
        ZoneCounts(state_.codes.data(), state_.zoneCounts, zoneBits_);
        // AdjustZones later works by differences from these values, so counters, flags and the sum
        // of flags per zone must agree when this loop ends.
        for (std::size_t z = 0; z < kZones; ++z) {
            std::int32_t count = 0;
            for (std::size_t k = 0; k < kCounters; ++k) {
                const std::int32_t flag = InRange(state_.zoneCounts[z][k], crit_->ranges_[z][k]);
                state_.inRangeFlags[z][k] = flag;
                count += flag;
            }
            state_.inRangeCounts[z] = count;
            state_.zoneSatisfied[z] = count >= kCounters;
        }
        // Verdict accepts zone 2 or zone 3. Clearing zone 3 makes zone 2 compulsory when there is
        // no alternative zone.
        if (!alternativeZone_) state_.zoneSatisfied[3] = 0;
        state_.materialVerdict = Verdict();
    }
    if (matDiff_) {
        matDiff_->Recompute();
        for (int square = 0; square < 128; ++square)
            if (OnBoard(square) && state_.codes[static_cast<std::size_t>(square)] != kCodeEmpty)
                matDiff_->Update(state_.codes[static_cast<std::size_t>(square)], true);
    }
}

// Positive types 1 to 6 use counters 0 to 5 with their total in 6; negative ones use 7 to 12 with
// their total in 13. Type 5 thus changes counters 4 and 6, type -5 counters 11 and 13. Type 0
// changes no counter, and the verdict is merely worked out again.
int TPosMatch::AdjustZones(std::uint32_t zoneBits, std::int32_t signedType, std::int32_t delta) {
    if (signedType != 0) {
        const std::size_t a = signedType > 0 ? static_cast<std::size_t>(signedType - 1)
                                             : static_cast<std::size_t>(6 - signedType);
        const std::size_t b = signedType > 0 ? 6 : 13;
        for (std::size_t z = 0; z < kZones; ++z) {
            if (!(zoneBits & (1u << z))) continue;
            for (std::size_t k : {a, b}) {
                std::int32_t& counter = state_.zoneCounts[z][k];
                counter += delta;
                const std::int32_t flag = InRange(counter, crit_->ranges_[z][k]);
                // Only a change of the flag moves the sum: with a range of 1 to 2, a counter going
                // from 2 to 3 turns its flag from 1 to 0 and lowers the sum by 1.
                state_.inRangeCounts[z] += flag - state_.inRangeFlags[z][k];
                state_.inRangeFlags[z][k] = flag;
            }
            state_.zoneSatisfied[z] = state_.inRangeCounts[z] >= kCounters;
        }
        if (!alternativeZone_) state_.zoneSatisfied[3] = 0;
    }
    return state_.materialVerdict = Verdict();
}

// Leaves state_.unreachable stale on purpose of its return value: a caller that gets true must
// call Retest, and can do so once after several changes.
bool TPosMatch::PawnSig(std::int32_t code, int square, bool add) {
    if (code == kCodeWhitePawn) {
        add ? PawnSigAddWhite(state_.signature, square) : PawnSigRemoveWhite(state_.signature, square);
        return true;
    }
    if (code == kCodeBlackPawn) {
        add ? PawnSigAddBlack(state_.signature, square) : PawnSigRemoveBlack(state_.signature, square);
        return true;
    }
    return false;
}

void TPosMatch::PawnsMoved(std::int32_t old, std::int32_t victim, int from, int to) {
    // As PawnSig on the victim, then on the mover at both squares, without
    // a branch on the colours: each term is masked to nothing unless its
    // piece is a pawn of that colour.
    const auto mask = [](bool on) { return 0u - std::uint32_t{on}; };
    // A true condition gives 0u - 1 = 0xFFFFFFFF, which keeps the whole term; a false one gives 0,
    // which drops it.
    const std::uint32_t oldWhite = mask(old == kCodeWhitePawn), oldBlack = mask(old == kCodeBlackPawn);
    const std::uint32_t victimWhite = mask(victim == kCodeWhitePawn),
                        victimBlack = mask(victim == kCodeBlackPawn);
    // Copies: the words written below cannot alias them.
    const auto& white = WhitePawnCones();
    const auto& black = BlackPawnCones();
    const auto whiteFrom = white[static_cast<std::size_t>(from)];
    const auto whiteTo = white[static_cast<std::size_t>(to)];
    const auto blackFrom = black[static_cast<std::size_t>(from)];
    const auto blackTo = black[static_cast<std::size_t>(to)];
    std::uint32_t* words = state_.signature.words.data();
    // Words 0 to 3 hold White's part and 4 to 7 Black's. The arithmetic is unsigned and wraps, so
    // the order of additions and subtractions does not affect the sum. When a white pawn takes a
    // black one, the first four words exchange its cone at `from` for that at `to`, and the last
    // four lose the black cone at `to`.
    for (std::size_t w = 0; w < 4; ++w) {
        words[w] += (whiteTo[w] & oldWhite) - (whiteFrom[w] & oldWhite) - (whiteTo[w] & victimWhite);
        words[w + 4] += (blackTo[w] & oldBlack) - (blackFrom[w] & oldBlack) - (blackTo[w] & victimBlack);
    }
    Retest();
}

// Reads the mover and the victim first, brings each kept quantity up to date by its difference,
// and writes the final squares last. `code` differs from `old` when a pawn promotes.
void TPosMatch::MoveTracked(std::int32_t code, int from, int to) {
    from &= 0x7F;
    to &= 0x7F;
    std::int32_t* codes = state_.codes.data();
    const std::int32_t old = codes[from];
    const std::int32_t victim = codes[to];
    const bool capture = victim != kCodeEmpty;
    // Both squares lose their old content and gain the new. A quiet move from a square that wants
    // to be empty to one that wants just this piece gives 1 - 0 - 0 + 1, two more hits.
    if (normalOn_)
        state_.hitCount += Hit(to, code) - Hit(from, old) - Hit(to, victim) + Hit(from, kCodeEmpty);

    // The victim's pawn must leave the signature whatever the mover is, so this call stands apart;
    // one Retest then serves both pieces.
    bool pawns = PawnSig(victim, to, false);
    if (PawnSig(old, from, false)) {
        PawnSig(old, to, true);
        pawns = true;
    }
    if (pawns) Retest();

    if (advancedOn_) {
        // An unchanged piece moving between squares of the same zones would be subtracted and
        // added back, so the work is skipped. A promotion changes the type and has to be counted
        // even then.
        if (code != old || zoneBits_[from] != zoneBits_[to]) {
            ZoneChange(from, old, -1);
            ZoneChange(to, code, +1);
        }
        // Outside the test above, since a captured piece leaves its zones even when the mover's
        // zones stay the same.
        if (capture) ZoneChange(to, victim, -1);
    }
    if (matDiff_) {
        // The difference depends on which pieces are on the board and not on their squares, so
        // only a promotion or a capture touches it.
        if (code != old) {
            matDiff_->Update(old, false);
            matDiff_->Update(code, true);
        }
        if (capture) matDiff_->Update(victim, false);
    }
    if (tracking_) {
        tracker_->PieceLeaves(from, capture);
        if (capture) tracker_->PieceLeaves(to, true);
        // A promotion reaches the tracker as two steps: the pawn arrives, with the capture if
        // there was one, and is then replaced by the new piece. The pawn is written to `to` in
        // between because the tracker was bound to these codes.
        if (code != old) {
            tracker_->PieceArrives(to, old, capture);
            codes[to] = old;
            tracker_->PieceLeaves(to, false);
            tracker_->PieceArrives(to, code, false);
        } else {
            tracker_->PieceArrives(to, code, capture);
        }
    }
    codes[from] = kCodeEmpty;
    codes[to] = code;
}

// Replaces whatever stands on the square; kCodeEmpty as the code just clears it. The side to move
// does not change.
void TPosMatch::PutPiece(int square, std::int32_t code) {
    square &= 0x7F;
    std::int32_t* codes = state_.codes.data();
    const std::int32_t old = codes[square];
    if (normalOn_) state_.hitCount += Hit(square, code) - Hit(square, old);
    // Two separate calls, since joining them with || would skip the second whenever the first
    // found a pawn.
    const bool a = PawnSig(old, square, false);
    const bool b = PawnSig(code, square, true);
    if (a || b) Retest();
    // ZoneChange passes over empty squares itself, so no test is needed here, unlike for the two
    // helpers below.
    if (advancedOn_) {
        ZoneChange(square, old, -1);
        ZoneChange(square, code, +1);
    }
    if (matDiff_) {
        if (old != kCodeEmpty) matDiff_->Update(old, false);
        if (code != kCodeEmpty) matDiff_->Update(code, true);
    }
    if (tracking_) {
        if (old != kCodeEmpty) tracker_->PieceLeaves(square, true);
        if (code != kCodeEmpty) tracker_->PieceArrives(square, code, true);
    }
    codes[square] = code;
}

void TPosMatch::RemovePiece(int square) {
    PutPiece(square, kCodeEmpty);
}

// Needs no null test: FlipSide calls it only while tracking_ is set, and that happens only with a
// tracker present.
void TPosMatch::PlyPassed() {
    tracker_->PlyPassed();
}

namespace {

// The part of a matching state saved at a variation when the advanced
// conditions are off.
template <class State>
void CopyPositionState(State& to, const State& from) {
    // A member added to TState that changes while the advanced conditions are off must be copied
    // here too, or leaving a variation would keep the variation's value.
    to.side = from.side;
    CopyCodes(to.codes, from.codes);
    to.hitCount = from.hitCount;
    to.signature = from.signature;
    to.unreachable = from.unreachable;
    to.materialVerdict = from.materialVerdict;
}

}  // namespace

// With the advanced conditions off, the zone members of `to` keep their former content, so
// comparing whole states after such a save also compares those leftovers.
void TPosMatch::SaveState(TState& to) const {
    if (advancedOn_)
        to = state_;
    else
        CopyPositionState(to, state_);
}

// The state must have been saved with the same advanced setting; otherwise its zone counts need
// not belong to its board.
void TPosMatch::LoadState(const TState& from) {
    if (advancedOn_)
        state_ = from;
    else
        CopyPositionState(state_, from);
}

// Frames are reused: after a push and a pop, the next push overwrites saved_[0] without
// allocating. The vector has to grow before the reference is taken, because growth may move the
// frames.
void TPosMatch::PushState() {
    if (depth_ == saved_.size()) saved_.emplace_back();
    TState& s = saved_[depth_++];
    if (advancedOn_) {
        s = state_;
    } else {
        CopyPositionState(s, state_);
    }
    // The helpers have stacks of their own, which must go up and down in step with depth_.
    if (matDiff_) matDiff_->Push();
    if (eventListOn_) tracker_->Push();
}

// The depth is tested before the decrement, which would wrap around at 0. found_ and
// eventsSatisfied_ are not in the frame, so what was met inside a variation still counts after it
// closes.
void TPosMatch::PopState() {
    if (depth_ == 0) FatalError(Err::RecordMoreClosingThanOpening);
    const TState& s = saved_[--depth_];
    if (advancedOn_) {
        state_ = s;
    } else {
        CopyPositionState(state_, s);
    }
    if (matDiff_) matDiff_->Pop();
    if (eventListOn_) tracker_->Pop();
}

namespace {

// The initial position's codes in 16 bits (every code fits).
struct TShortCodes {
    // 256 bytes instead of 512, in the same type as the board of DeadBeginning, which can then
    // take it by plain assignment.
    std::array<std::uint16_t, 128> codes{};
    TShortCodes() {
        const auto& initial = InitialPositionCodes();
        for (std::size_t s = 0; s < codes.size(); ++s) codes[s] = static_cast<std::uint16_t>(initial[s]);
    }
};

// The main line of table moves replayed for a criterion without zones, a
// material difference or an event list, on a board of its own (codes of
// type Code): PlayMove with the steps of MoveOnSquares and of emptying a
// square, the hits, the pawn signature and its verdict kept as TPosMatch
// keeps them.
template <class Code>
class TLeanLine {
public:
    TLeanLine(const std::int32_t* masks, bool normal, const PawnConeSignature& target)
        : masks_(masks),
          normal_(normal),
          target_(target),
          tables_{MoveTable(0).data(), MoveTable(1).data()} {}

    // The constructor does not fill the codes: the caller sets codes, list and signature before
    // the first Play.
    std::array<Code, 128> codes;
    TPieceList list;
    // The list's side (0 White) and the matching's (1 White, 2 Black).
    int listSide = 0;
    // Kept beside listSide because each serves other code: listSide picks the move table and the
    // slots, `side` the piece colour and the side mask. Play flips both, so they must agree at the
    // start.
    std::uint32_t side = 1;
    std::int32_t hits = 0;
    PawnConeSignature signature;
    std::int32_t unreachable = 0;

    // Leaves out the material verdict that TPosMatch::Matches tests, so it gives the same answer
    // only where that verdict is nonzero.
    bool Matches(std::int32_t wanted, std::uint32_t sideMask) const {
        return hits >= wanted && (side & sideMask) != 0;
    }
    // Plays the table move of the byte as ReplayNative decodes it; false
    // when the byte is none or the replay would fail on it.
    bool Play(std::uint8_t byte) {
        // This refusal and the one for the piece type come before anything is changed.
        if (byte >= kTableCodes) return false;
        const TMoveTableEntry e = tables_[listSide][byte];
        const int slot = listSide * kSlotsPerSide + e.slot;
        const std::uint8_t type = list.Type(slot);
        if (type == 0 || type > 6) return false;
        const int from = list.Square(slot) & 0x77;
        const int to = ApplyDelta(from, e.delta);
        list.SetSquare(slot, static_cast<std::uint8_t>(to));
        listSide ^= 1;
        // PlayMove.
        const bool white = side == 1;
        const std::int32_t code = white ? WhiteCode(type) : BlackCode(type);
        // Setting bit 3 stops a borrow from the low digit reaching the high one. From 0x14 to
        // 0x25: 0x2D - 0x14 = 0x19, masked 0x11 = 17; to 0x23 it gives 23. The two diagonals the
        // other way give 113 and 119.
        const int delta = ((to | 8) - from) & 0x77;
        const bool pawn = (code & (kCodeWhitePawn | kCodeBlackPawn)) != 0;
        const bool diagonal = (delta == 17) | (delta == 23) | (delta == 113) | (delta == 119);
        // A pawn going diagonally to an empty square takes en passant, and the victim shares the
        // high digit of `from` and the low digit of `to`: from 0x44 to 0x55 it stands on 0x45.
        // This must precede Move, after which `to` is occupied.
        if (pawn & diagonal & (At(to) == kCodeEmpty)) Empty((from & 0x70) | (to & 7));
        Move(code, from, to);
        const bool king = (code & (kCodeWhiteKing | kCodeBlackKing)) != 0;
        // A king step of two files is castling. From 0x04 to 0x06 the delta is 2 and the rook goes
        // from 0x07 to 0x05; to 0x02 the delta is 6 and it goes from 0x00 to 0x03. Without an own
        // rook in the corner only the king moves.
        if (king & ((delta == 2) | (delta == 6))) {
            constexpr int kRookType = 4;
            const std::int32_t rook = white ? WhiteCode(kRookType) : BlackCode(kRookType);
            const int corner = (from & 0x70) | (delta == 6 ? 0 : 7);
            if (At(corner) == rook) Move(rook, corner, delta == 6 ? to + 1 : to - 1);
        }
        // Exchanges 1 and 2.
        side ^= 3;
        return true;
    }

private:
    std::int32_t At(int square) const { return codes[static_cast<std::size_t>(square)]; }
    void Set(int square, std::int32_t code) {
        codes[static_cast<std::size_t>(square)] = static_cast<Code>(code);
    }
    std::int32_t Hit(int square, std::int32_t code) const { return (code & masks_[square]) != 0; }
    // The square emptied as TPosMatch empties it (an en-passant capture).
    void Empty(int square) {
        square &= 0x7F;
        const std::int32_t old = At(square);
        if (normal_) hits += Hit(square, kCodeEmpty) - Hit(square, old);
        if (old == kCodeWhitePawn || old == kCodeBlackPawn) {
            const auto& cone = (old == kCodeWhitePawn ? WhitePawnCones()
                                                      : BlackPawnCones())[static_cast<std::size_t>(square)];
            std::uint32_t* words = signature.words.data() + (old == kCodeWhitePawn ? 0 : 4);
            for (std::size_t w = 0; w < 4; ++w) words[w] -= cone[w];
            unreachable = PawnSigUnreachable(signature, target_) != 0;
        }
        Set(square, kCodeEmpty);
    }
    // MoveOnSquares, with PawnsMoved.
    void Move(std::int32_t code, int from, int to) {
        // As MoveOnSquares: a rook's square of a king's move from a corner
        // of a damaged body may lie off the codes.
        from &= 0x7F;
        to &= 0x7F;
        const std::int32_t old = At(from);
        const std::int32_t victim = At(to);
        if (normal_) hits += Hit(to, code) - Hit(from, old) - Hit(to, victim) + Hit(from, kCodeEmpty);
        if ((old | victim) & (kCodeWhitePawn | kCodeBlackPawn)) PawnsMoved(old, victim, from, to);
        Set(from, kCodeEmpty);
        Set(to, code);
    }
    // Has to give the same words as TPosMatch::PawnsMoved, since the result stands in for a
    // replay; a change to one belongs in both.
    void PawnsMoved(std::int32_t old, std::int32_t victim, int from, int to) {
        const auto mask = [](bool on) { return 0u - std::uint32_t{on}; };
        const std::uint32_t oldWhite = mask(old == kCodeWhitePawn), oldBlack = mask(old == kCodeBlackPawn);
        const std::uint32_t victimWhite = mask(victim == kCodeWhitePawn),
                            victimBlack = mask(victim == kCodeBlackPawn);
        const auto whiteFrom = WhitePawnCones()[static_cast<std::size_t>(from)];
        const auto whiteTo = WhitePawnCones()[static_cast<std::size_t>(to)];
        const auto blackFrom = BlackPawnCones()[static_cast<std::size_t>(from)];
        const auto blackTo = BlackPawnCones()[static_cast<std::size_t>(to)];
        std::uint32_t* words = signature.words.data();
        for (std::size_t w = 0; w < 4; ++w) {
            words[w] += (whiteTo[w] & oldWhite) - (whiteFrom[w] & oldWhite) - (whiteTo[w] & victimWhite);
            words[w + 4] += (blackTo[w] & oldBlack) - (blackFrom[w] & oldBlack) - (blackTo[w] & victimBlack);
        }
        unreachable = PawnSigUnreachable(signature, target_) != 0;
    }

    const std::int32_t* masks_;
    bool normal_;
    const PawnConeSignature& target_;
    const TMoveTableEntry* tables_[2];
};

}  // namespace

// Excludes just the conditions that would make plain_ false, then plays byte by byte. If the
// structure first becomes unreachable after the seventh move, with no match before, the result is
// 7.
std::size_t TPosMatch::DeadBeginning(const TDbChessFieldCrit& c, const std::uint8_t* body, std::size_t n) {
    if (c.advancedOn_ || (c.matDiffOn_ && c.matDiff_) || (c.eventListOn_ && c.tracker_)) return 0;
    static const TShortCodes initial;
    // As Reset leaves the state (the material verdict stays 1).
    TLeanLine<std::uint16_t> line(c.masks_.data(), c.normalOn_ != 0, c.target_);
    line.hits = c.startHits_;
    // Needs only the hits and the side, so a criterion met by the initial position is answered
    // before the board is copied.
    if (line.Matches(c.wantedHits_, c.sideMask_)) return 0;
    line.unreachable = c.startUnreachable_;
    PawnSigSetStart(line.signature);
    line.codes = initial.codes;
    line.list = InitialPieceList();
    for (std::size_t position = 0; position < n;) {
        if (!line.Play(body[position])) return 0;
        ++position;
        if (line.Matches(c.wantedHits_, c.sideMask_)) return 0;
        // Tested after a move and not before the loop, even if the start is unreachable already: a
        // result of 0 would mean that the replay must tell.
        if (line.unreachable) return position;
    }
    return 0;
}

std::size_t TPosMatch::DeadAfterFound(const TDbChessFieldCrit& c, const std::uint8_t* body, std::size_t n,
                                      const TState& state, const TPieceList& list, int listSide,
                                      std::size_t from, std::size_t& continuationEnd, bool& noContinuation) {
    if (c.advancedOn_ || (c.matDiffOn_ && c.matDiff_) || (c.eventListOn_ && c.tracker_)) return 0;
    // TLeanLine ignores this verdict, so with 0 it could report matches that TPosMatch would
    // refuse.
    if (state.materialVerdict == 0) return 0;
    TLeanLine<std::int32_t> line(c.masks_.data(), c.normalOn_ != 0, c.target_);
    CopyCodes(line.codes, state.codes);
    line.list = list;
    line.listSide = listSide & 1;
    line.side = static_cast<std::uint32_t>(state.side);
    line.hits = state.hitCount;
    line.signature = state.signature;
    line.unreachable = state.unreachable;
    // As the replay goes on after the point.
    std::size_t end = from;
    // `none` means that the last move read was a hit, or that none has been read yet; the next
    // move then sets `end` behind itself. From offset 10, the first move gives 11. A hit ending at
    // 14 sets 14, and the move after it 15, where `end` stays until another hit.
    bool none = true;
    for (std::size_t position = from; position < n;) {
        if (!line.Play(body[position])) return 0;
        ++position;
        if (none) {
            none = false;
            end = position;
        }
        if (line.Matches(c.wantedHits_, c.sideMask_)) {
            end = position;
            none = true;
        } else if (line.unreachable) {
            // The outputs are written only on this path; with a result of 0 the caller's variables
            // are unchanged.
            continuationEnd = end;
            noContinuation = none;
            return position;
        }
    }
    return 0;
}

// The position and the material difference must hold at the same moment, while the events may be
// satisfied at another. Both results stay set until ResetSwitches, so once both are met the answer
// remains true. Without an event list the events count as satisfied at once.
bool TPosMatch::MatchesTracked(bool position) {
    const bool differenceOk = !matDiff_ || matDiff_->Verdict();
    const bool eventsOk = !eventListOn_ || tracker_->Evaluate() == 1;
    if (position) {
        if (differenceOk) found_ = 1;
        // Follows the Evaluate above, so that call still sees the tracker as it was before
        // tracking began. The material difference need not hold for tracking to start.
        if (eventListOn_ && !tracking_) tracking_ = 1;
    }
    if (eventsOk) eventsSatisfied_ = 1;
    return found_ && eventsSatisfied_;
}

// An unreachable structure alone does not end the line: the position may have been found already
// with its events still to come.
int TPosMatch::MaterialMatchesTracked() {
    return state_.unreachable && tracker_->Evaluate() == -1;
}

namespace {

// The table memory of the last few destroyed TDecidedStarts, for the next
// ones (a search on several threads makes one per thread). Never destroyed:
// fields may go after the static objects.
struct TSpareEntries {
    // At 8192 slots of 8 bytes, eight tables keep 512 KB at most.
    static constexpr std::size_t kMost = 8;
    std::mutex lock;
    std::vector<std::vector<std::uint64_t>> tables;
};

TSpareEntries& Spare() {
    static auto* spare = new TSpareEntries;
    return *spare;
}

}  // namespace

// A smaller capacity means that no table was ever made here. Once kMost tables are kept, the
// memory is freed as usual.
TDecidedStarts::~TDecidedStarts() {
    if (entries_.capacity() < kSlots) return;
    TSpareEntries& spare = Spare();
    const std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.tables.size() < TSpareEntries::kMost) spare.tables.push_back(std::move(entries_));
}

// Clearing entries_ keeps its capacity for the next Add, and its emptiness tells Find that nothing
// is noted. The root and second_ must be emptied together because the root's children index
// second_. The last miss names a node of the old table, so it goes too.
void TDecidedStarts::Clear() {
    entries_.clear();
    root_.fill(TSlot());
    second_.clear();
    nodes_ = 0;
    resumes_.clear();
    lastMiss_ = {-1, 0};
}

// The bytes and length are set here, so ResumeFor can already return the new point: the caller
// must fill in the rest before the next look-up.
TDecidedStarts::TResume* TDecidedStarts::NewResume(const std::uint8_t* body, std::size_t n) {
    if (n == 0 || n > kLongestResume || resumes_.size() == kMostResumes) return nullptr;
    // Reserving the full number at once keeps pointers to kept points valid while more are added,
    // until Clear.
    if (resumes_.capacity() < kMostResumes) resumes_.reserve(kMostResumes);
    TResume& r = resumes_.emplace_back();
    std::memcpy(r.bytes.data(), body, n);
    r.length = n;
    return &r;
}

// `first` lies in root_ and survives the growth of second_; the reference into second_ is taken
// only after that growth.
std::int32_t TDecidedStarts::AddFirstTwo(const std::uint8_t* body, std::size_t n, std::int32_t packed) {
    TSlot& first = root_[body[0]];
    if (n == 1) {
        first.outcome = packed;
        return -1;
    }
    if (first.child < 0) {
        first.child = static_cast<std::int32_t>(second_.size());
        second_.emplace_back();
        second_.back().fill(TSlot());
    }
    TSlot& second = second_[static_cast<std::size_t>(first.child)][body[1]];
    if (n == 2) {
        second.outcome = packed;
        return -1;
    }
    // Numbers from kSlots on cannot collide with deeper nodes, which are places below kSlots. The
    // first one made is 8192.
    if (second.child < 0) second.child = static_cast<std::int32_t>(kSlots + nodes_++);
    return second.child;
}

void TDecidedStarts::Add(const std::uint8_t* body, std::size_t n, const TOutcome& outcome,
                         const TDecidedMiss* miss) {
    // A beginning adds fewer than n nodes, so testing the sum beforehand keeps the table at most
    // half full. Place relies on this: its search ends only at the key or at a free entry.
    if (n == 0 || n > kLongest || nodes_ + n > kMostNodes) return;
    // An outcome too large for its bits is not noted at all, so such a body is simply replayed.
    if (outcome.elements < 0 || outcome.elements > 0xFF || outcome.continuationEnd < 0 ||
        outcome.continuationEnd > 0x7FFF)
        return;
    // For example, 12 elements, found, continuation end 20: 12 + 256 + 20 * 1024 = 20748.
    const std::int32_t packed = outcome.elements | std::int32_t{outcome.found} << 8 |
                                std::int32_t{outcome.noContinuation} << 9 | outcome.continuationEnd << 10;
    if (entries_.empty()) {
        if (entries_.capacity() < kSlots) {
            TSpareEntries& spare = Spare();
            const std::lock_guard<std::mutex> hold(spare.lock);
            if (!spare.tables.empty()) {
                entries_.swap(spare.tables.back());
                spare.tables.pop_back();
            }
        }
        // Reused memory still holds another table's entries; 0 marks a free place, so the whole
        // table is zeroed.
        entries_.assign(kSlots, 0);
    }
    std::size_t i = 2;
    std::uint32_t node = 0;
    if (miss && miss->node >= 0 && miss->depth >= 2 && miss->depth < n) {
        // The bytes before the miss are nodes already.
        i = miss->depth;
        node = static_cast<std::uint32_t>(miss->node);
    } else {
        const std::int32_t second = AddFirstTwo(body, n, packed);
        if (second < 0) return;
        node = static_cast<std::uint32_t>(second);
    }
    for (; i < n; ++i) {
        const std::uint32_t key = Key(node, body[i]);
        const std::size_t place = Place(key);
        TEntry& e = entries_[place];
        if (e == 0) {
            e = key;
            ++nodes_;
        }
        if (i + 1 == n) {
            // The outcome is stored plus 1 so that 0 can mean none. A beginning noted twice takes
            // the newer outcome, and deeper entries may remain below it, but Find stops at the
            // first outcome it meets.
            e = (e & kKeyMask) | static_cast<TEntry>(packed + 1) << kOutcomeShift;
            return;
        }
        // A place can serve as the node's number because entries do not move: the table keeps its
        // size until Clear.
        node = static_cast<std::uint32_t>(place);
    }
}

// Declared noreturn, which holds only as long as FatalError does not come back.
void BadPlayedMove() {
    FatalError(Err::RecordIllegalChessElementType);
}

}  // namespace vqdb
