// Board, legality, move making, notation bits, FEN and position comparison.
#include "chess/TGenerator.h"

#include "chess/BoardKernels.h"
#include "chess/InvariantCheck.h"

#include <bit>
#include <cctype>

namespace vqchess {

namespace {

// Keeps a chess position as a list of 32 piece slots and a board of 16-wide rows, whose left half
// holds piece values and whose right half (square + 8) the slot numbers. The slots are the source
// and RebuildBoard derives the board from them, so code that edits slots must rebuild before it
// reads squares. Move generation first gathers a legality context with checks and pins, then walks
// the targets and tries doubtful moves on the board itself, restoring it each time. That context
// holds just as long as the position stays unchanged. FEN, castling rights, notation bits and
// position comparison read the same block.
constexpr int RookValue(int colour) {
    return ptRook | colour;
}
constexpr int KingValue(int colour) {
    return ptKing | colour;
}
constexpr int PawnValue(int colour) {
    return ptPawn | colour;
}

}  // namespace

TGenerator::TGenerator() : FBlock{} {}

// Wipes the board before refilling it, because a square a piece has left would otherwise keep its
// old value and slot number. If two slots name the same square, the higher slot wins.
void TGenerator::RebuildBoard() {
    for (std::uint8_t& byte : FBlock.Board) byte = 0;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int sq = FBlock.Squares[slot];
        const int value = BoardValueOfKind(FBlock.Kinds[slot]);
        if (value == 0 || !IsSquare(sq)) continue;
        FBlock.Board[sq] = static_cast<std::uint8_t>(value);
        // The right half of a row has no playing squares, so the slot number fits there: for e1
        // (0x04) it is stored at 0x0C.
        FBlock.Board[sq + 8] = static_cast<std::uint8_t>(slot);
    }
}

// Refreshes the board from the slots first, which is why it is not const. Piece values and side to
// move decide; slot kinds and the en passant square are not compared.
bool TGenerator::IsInitialPosition() {
    static constexpr TBoardBlock initial = InitialBoardBlock();
    if (FBlock.Side != 0) return false;
    RebuildBoard();
    for (int sq = 0; sq < 128; ++sq)
        if (IsSquare(sq) && FBlock.Board[sq] != initial.Board[sq]) return false;
    return true;
}

TMoveCode TGenerator::RebuildMoveRecord(TMoveCode m) const {
    // A null move has no squares to rebuild from and is handed back as it came.
    if (MoveIsNull(m)) return m;
    return BuildMove(MovePieceType(m), MoveFromSquare(m), MoveToSquare(m));
}

// ---- attacks and legality

// True when the piece of board value `value` on sq attacks target: the
// attack table allows its kind, and a slider finds the squares between empty.
inline bool TGenerator::Reaches(int sq, int value, int target) const {
    // Masking folds negative differences into the table: one row down, -16, becomes index 240.
    const TAttackEntry& e = AttackTable[(target - sq) & 255];
    // Kinds has one bit for each board value, colour included, so White and Black pawns can differ
    // in what they attack.
    if (!(e.Kinds & (1u << value))) return false;
    if (!IsSliding[value & 7]) return true;
    const std::uint8_t* b = FBlock.Board;
    // The walk has no edge test. It relies on the table's step leading from sq to target, so it
    // must not run before the Kinds test has passed.
    int p = sq + e.Step;
    while (p != target && b[p] == 0) p += e.Step;
    return p == target;
}

// Takes a snapshot of one colour's pieces: slots 0 to 15 for White, 16 to 31 for Black. SetAttacks
// can then be called many times without going through the slots again.
void TGenerator::CollectPieces(int colour, TPieceSet& set) const {
    set.Count = 0;
    const int base = colour ? 16 : 0;
    for (int slot = base; slot < base + 16; ++slot) {
        const int sq = FBlock.PlacedSquare(slot);
        if (sq == NoSquare) continue;
        const int value = FBlock.Board[sq];
        // A single unsigned comparison keeps types 1 to ptKing of this colour. An empty square or
        // a smaller value wraps round to a huge number and fails.
        if (static_cast<unsigned>(value - colour) - 1 < ptKing) {
            set.Squares[set.Count] = static_cast<std::uint8_t>(sq);
            set.Values[set.Count++] = static_cast<std::uint8_t>(value);
        }
    }
}

// True when a piece of the set with a type in 1..maxType attacks target; a
// piece that the board no longer shows on its square (taken by a candidate
// move) does not count.
bool TGenerator::SetAttacks(int target, const TPieceSet& set, int maxType) const {
    for (int i = 0; i < set.Count; ++i) {
        const int sq = set.Squares[i];
        const int value = set.Values[i];
        // The cheap table test comes first, as it rules out pieces that cannot reach the target on
        // any board. The board comparison then drops a piece that a trial move has just captured.
        if ((AttackTable[(target - sq) & 255].Kinds & (1u << value)) && FBlock.Board[sq] == value &&
            (value & 7) <= maxType && Reaches(sq, value, target))
            return true;
    }
    return false;
}

bool TGenerator::AttackedBy(int target, int colour, int maxType) const {
    TPieceSet set;
    CollectPieces(colour, set);
    return SetAttacks(target, set, maxType);
}

// side is the attacker, not the owner of the square. count is the highest piece type considered,
// so passing ptQueen leaves the king out, and values above ptKing are cut to it.
bool TGenerator::IsAttacked(int sq, int side, int count) const {
    if (!IsSquare(sq) || count <= 0) return false;
    return AttackedBy(sq, ColourBit(side), count > ptKing ? ptKing : count);
}

// Gathers what is the same for all moves of one side, so that callers pay for it once. Without a
// king InCheck stays false and no pins are sought.
TGenerator::TLegalityContext TGenerator::LegalityContext(int side) const {
    TLegalityContext ctx;
    ctx.EnemyColour = side ? 0 : BlackBit;
    ctx.InCheck = false;
    ctx.EnPassant = NoSquare;
    ctx.PinnedCount = 0;
    CollectPieces(ctx.EnemyColour, ctx.Enemies);
    ctx.King = KingSquare(side);
    if (ctx.King != NoSquare) {
        ctx.InCheck = SetAttacks(ctx.King, ctx.Enemies, ptKing);
        // Pins matter only outside check, because in check WalkLegalTargets tests all candidates
        // anyway.
        if (!ctx.InCheck) FindPinnedPieces(ctx);
    }
    const int ep = FBlock.EnPassant;
    // Accepts the square just on the row this side captures into, 0x50 (rank 6) for White and 0x20
    // (rank 3) for Black. A square left by its own double step is thus ignored.
    if (ep != 0 && IsSquare(ep) && SquareRow(ep) == (side ? 0x20 : 0x50)) ctx.EnPassant = ep;
    return ctx;
}

// A non-king move can expose its king only when the king is already in
// check or the piece stands alone between the king and an enemy slider;
// every other candidate would pass the test, so only those are tested.
void TGenerator::FindPinnedPieces(TLegalityContext& ctx) const {
    const std::uint8_t* b = FBlock.Board;
    const int ownColour = ctx.EnemyColour ^ BlackBit;
    // The queen's range covers straight and diagonal lines. Along each the first piece p must be
    // an own one, and the next piece q decides whether p is pinned.
    for (int i = DirectionRange[ptQueen].First; i <= DirectionRange[ptQueen].Last; ++i) {
        const int d = Directions[i];
        int p = ctx.King + d;
        while (IsSquare(p) && b[p] == 0) p += d;
        if (!IsSquare(p) || !IsPieceValue(b[p]) || (b[p] & BlackBit) != ownColour) continue;
        int q = p + d;
        while (IsSquare(q) && b[q] == 0) q += d;
        if (!IsSquare(q)) continue;
        const int type = b[q] - ctx.EnemyColour;
        // Steps of 15 and 17 are diagonals, where a bishop pins; the others are straight, where a
        // rook does. A queen pins on both. One direction adds at most one piece.
        if (type == ptQueen || type == ((d == 15 || d == -15 || d == 17 || d == -17) ? ptBishop : ptRook))
            ctx.Pinned[ctx.PinnedCount++] = static_cast<std::uint8_t>(p);
    }
}

// Plays the candidate on the board (with the pawn taken en passant lifted),
// tests the own king against every enemy piece, and restores the board.
bool TGenerator::KingSafeAfter(int from, int to, int liftedSq, const TLegalityContext& ctx) {
    // Only the value half of the board is changed. Slot numbers and the slot list stay, which is
    // enough because SetAttacks compares the snapshot with board values alone.
    std::uint8_t* b = FBlock.Board;
    const std::uint8_t moved = b[from];
    const std::uint8_t taken = b[to];
    std::uint8_t lifted = 0;
    b[to] = moved;
    b[from] = 0;
    // In an en passant capture the pawn taken is not on the target: White's e5 (0x44) to d6 (0x53)
    // lifts the pawn on d5, 0x53 - 16 = 0x43. Leaving it there could hide a line opened towards
    // the king.
    if (liftedSq != NoSquare) {
        lifted = b[liftedSq];
        b[liftedSq] = 0;
    }
    // A moving king has to be tested on its new square, not on the one it left.
    const int king = from == ctx.King ? to : ctx.King;
    const bool safe = !SetAttacks(king, ctx.Enemies, ptKing);
    if (liftedSq != NoSquare) b[liftedSq] = lifted;
    b[from] = moved;
    b[to] = taken;
    return safe;
}

// Offers each legal destination of the piece on from to emit, in the order
// pawn captures (a-file side first), push, double step; castling (queen side
// first); then the direction list. Stops when emit returns true.
template <class Emit>
bool TGenerator::WalkLegalTargets(int from, const TLegalityContext& ctx, Emit&& emit) {
    std::uint8_t* b = FBlock.Board;
    const int value = b[from];
    if (!IsPieceValue(value)) return false;
    const int colour = value & BlackBit;
    const int type = value & 7;
    const bool hasKing = ctx.King != NoSquare;
    // Most moves need no trial: outside check, a piece that is neither king nor pinned cannot
    // expose its king. En passant is the exception, since it removes two pawns from the board, so
    // offer tests it always.
    const bool testAll = hasKing && (ctx.InCheck || from == ctx.King || ctx.IsPinned(from));
    // False means "go on", both for an illegal target and for an emit that wants more. Just a true
    // from emit ends the walk.
    auto offer = [&](int to, int liftedSq) __attribute__((always_inline)) {
        if (hasKing && (testAll || liftedSq != NoSquare) && !KingSafeAfter(from, to, liftedSq, ctx))
            return false;
        return emit(to);
    };
    auto isEnemy = [&](int v) { return IsPieceValue(v) && (v & BlackBit) != colour; };

    if (type == ptPawn) {
        const int push = colour ? -16 : 16;
        // For White the offsets are 15 and 17, for Black -17 and -15, so the a-file side comes
        // first for both colours.
        for (const int d : {push - 1, push + 1}) {
            const int to = from + d;
            if (!IsSquare(to)) continue;
            if (isEnemy(b[to])) {
                if (offer(to, NoSquare)) return true;
            } else if (b[to] == 0 && to == ctx.EnPassant && b[to - push] == PawnValue(ctx.EnemyColour)) {
                if (offer(to, to - push)) return true;
            }
        }
        const int to = from + push;
        if (IsSquare(to) && b[to] == 0) {
            if (offer(to, NoSquare)) return true;
            // The double step is nested in the test for the single one, so the square jumped over
            // is known to be empty. The starting row is 0x10 for White and 0x60 for Black.
            if (SquareRow(from) == (colour ? 0x60 : 0x10) && b[to + push] == 0 && offer(to + push, NoSquare))
                return true;
        }
        // Pawns end here and must not reach the direction loop, which would let them capture
        // straight ahead.
        return false;
    }

    if (type == ptKing) {
        const int row = colour ? 0x70 : 0x00;
        const int castlingRook = ptCastlingRook | colour;
        // A rook's board value does not tell whether it may still castle. That is kept in the kind
        // of its slot, found through the right half of the board.
        auto rookReady = [&](int corner) {
            return b[corner] == RookValue(colour) && FBlock.Kinds[b[corner + 8] & 31] == castlingRook;
        };
        if (FBlock.Kinds[b[from + 8] & 31] == KingValue(colour) && from == row + 4) {
            // The squares the king crosses are tested without the enemy king;
            // a king not in check stands on a safe square.
            auto safe = [&](int sq) { return !SetAttacks(sq, ctx.Enemies, ptQueen); };
            // The b-file square has to be empty for the rook's path, but it is not tested for
            // attacks, as the king does not cross it.
            const bool queenSide = rookReady(row) && b[row + 1] == 0 && b[row + 2] == 0 && b[row + 3] == 0;
            const bool kingSide = rookReady(row + 7) && b[row + 5] == 0 && b[row + 6] == 0;
            // InCheck counts the enemy king as well, while safe leaves it out, so the king's own
            // square is asked again under the narrower rule when InCheck is set.
            if ((queenSide || kingSide) && (!ctx.InCheck || safe(row + 4))) {
                if (queenSide && safe(row + 3) && safe(row + 2) && offer(row + 2, NoSquare)) return true;
                if (kingSide && safe(row + 5) && safe(row + 6) && offer(row + 6, NoSquare)) return true;
            }
        }
    }

    const TDirectionRange range = DirectionRange[type];
    const bool slides = IsSliding[type];
    for (int i = range.First; i <= range.Last; ++i) {
        const int d = Directions[i];
        for (int to = from + d; IsSquare(to); to += d) {
            const int t = b[to];
            if (t == 0) {
                if (offer(to, NoSquare)) return true;
                // King and knight take a single step in a direction; sliders go on until something
                // blocks them.
                if (!slides) break;
                continue;
            }
            // A capture ends the line, and so does an own piece, which is never offered.
            if (isEnemy(t) && offer(to, NoSquare)) return true;
            break;
        }
    }
    return false;
}

// emit returns false throughout, so the walk runs to its end. out must have room for all targets
// of the piece, up to 27 for a queen.
int TGenerator::CollectLegalTargets(int from, const TLegalityContext& ctx, std::uint8_t* out) {
    int n = 0;
    WalkLegalTargets(from, ctx, [&](int to) {
        out[n++] = static_cast<std::uint8_t>(to);
        return false;
    });
    return n;
}

int TGenerator::CollectLegalMoves(int from, const TLegalityContext& ctx, int target, TMoveCode* out) {
    const int type = FBlock.Board[from] & 7;
    int n = 0;
    WalkLegalTargets(from, ctx, [&](int to) {
        // One target can add more than one record, so n grows by the count returned. NoSquare as
        // target means no filter.
        if (target == NoSquare || to == target) n += GeneratedMoveRecords(type, from, to, out + n);
        return false;
    });
    return n;
}

void TGenerator::GenerateLegalTargets(int sq) {
    FTargetCount = 0;
    if (!IsSquare(sq) || !IsPieceValue(FBlock.Board[sq])) return;
    // The side comes from the piece itself, not from the side to move, so targets can be asked for
    // either colour.
    const TLegalityContext ctx = LegalityContext(FBlock.Board[sq] & BlackBit ? Black : White);
    // Targets are stored from index 1 of FTargets, and the count goes up to and including the last
    // index.
    FTargetCount = static_cast<std::uint8_t>(CollectLegalTargets(sq, ctx, &FTargets[1]));
}

bool TGenerator::IsLegalMoveByContext(int from, int to) {
    const TLegalityContext ctx = LegalityContext(FBlock.Board[from] & BlackBit ? Black : White);
    // Stops at the first match, so the rest of the piece's targets are not tried.
    return WalkLegalTargets(from, ctx, [to](int t) { return t == to; });
}

// The path of the move is tested directly; a move that keeps the own king
// (the piece in its king slot) safe is legal: a move that is neither a king
// move nor en passant can expose the king only when it is in check or the
// piece is pinned, and those are just the moves whose safety the generator
// tests. Castling goes the generator's way.
bool TGenerator::IsLegalMove(int from, int to) {
    // The square is checked before it is used as an index; an empty origin counts as no legal
    // move.
    if (!IsSquare(from) || !IsPieceValue(FBlock.Board[from])) return false;
    if (!IsSquare(to) || to == from) return false;
    std::uint8_t* b = FBlock.Board;
    const int value = b[from];
    const int colour = value & BlackBit;
    const int enemyColour = colour ^ BlackBit;
    const int type = value & 7;
    const int taken = b[to];
    // Own pieces are refused here for all types, so the code below knows that a non-empty target
    // holds an enemy.
    if (taken != 0 && (!IsPieceValue(taken) || (taken & BlackBit) == colour)) return false;
    int liftedSq = NoSquare;
    if (type == ptPawn) {
        const int push = colour ? -16 : 16;
        const int d = to - from;
        if (d == push - 1 || d == push + 1) {
            // A diagonal step to an empty square can only be en passant. Square, row and the enemy
            // pawn behind the target must all agree before that pawn is noted for lifting.
            if (taken == 0) {
                const int ep = FBlock.EnPassant;
                if (ep == 0 || to != ep || SquareRow(ep) != (colour ? 0x20 : 0x50) ||
                    b[to - push] != PawnValue(enemyColour))
                    return false;
                liftedSq = to - push;
            }
        } else if (d == push) {
            if (taken != 0) return false;
        } else if (d == 2 * push) {
            // Start row, middle square and target are all needed; the target's emptiness was not
            // tested above, since an enemy piece there is allowed for captures.
            if (taken != 0 || SquareRow(from) != (colour ? 0x60 : 0x10) || b[from + push] != 0) return false;
        } else {
            return false;
        }
    } else {
        // A king step of two files is no entry of the attack shapes, and castling depends on rook
        // kinds and attacked squares, so the generator decides.
        if (type == ptKing && (to - from == 2 || from - to == 2)) return IsLegalMoveByContext(from, to);
        const int shape = type == ptCastlingRook ? ptRook : type;
        const TAttackEntry& e = AttackEntry(from, to);
        // The type without its colour is enough for the table here, because pawns, the pieces
        // whose direction depends on colour, were handled above.
        if (!(e.Kinds & (1u << shape))) return false;
        if (IsSliding[shape]) {
            int p = from + e.Step;
            while (p != to && b[p] == 0) p += e.Step;
            if (p != to) return false;
        }
    }
    return KingSafeAfterOpenMove(from, to, liftedSq);
}

bool TGenerator::HasLegalMoveFrom(int sq) {
    if (!IsSquare(sq) || !IsPieceValue(FBlock.Board[sq])) return false;
    const TLegalityContext ctx = LegalityContext(FBlock.Board[sq] & BlackBit ? Black : White);
    // The callback accepts the first legal target, so the answer comes without listing the others.
    return WalkLegalTargets(sq, ctx, [](int) { return true; });
}

bool TGenerator::HasLegalMove(int side) {
    // One context serves all sixteen slots, since each trial move is undone before the next. side
    // need not be the side to move.
    const TLegalityContext ctx = LegalityContext(side);
    const int base = SideSlotBase(side);
    for (int slot = base; slot < base + 16; ++slot)
        if (const int sq = FBlock.PlacedSquare(slot);
            sq != NoSquare && WalkLegalTargets(sq, ctx, [](int) { return true; }))
            return true;
    return false;
}

bool TGenerator::AttackedByColour(int target, int colour) const {
    return KingAttackedByList(target, colour);
}

bool TGenerator::IsInCheck(int side) const {
    const int sq = KingSquare(side);
    // A missing king counts as not in check.
    return sq != NoSquare && KingAttackedByList(sq, ColourBit(side) ^ BlackBit);
}

bool TGenerator::GivesCheck() const {
    // Asks whether the side that is not to move stands in check. This fits the moment after
    // ApplyMove, before MakeMove's switch of Side.
    return IsInCheck(SideToMove() == White ? Black : White);
}

// ---- making moves

void TGenerator::MoveCastlingRook(int rookFrom, int rookTo, int colour) {
    std::uint8_t* b = FBlock.Board;
    // Does nothing unless the expected rook stands in its corner and the target is empty, so a
    // king step of two without a rook leaves the board alone.
    if (b[rookFrom] != RookValue(colour) || b[rookTo] != 0) return;
    // The slot number has to be read before the corner's right half is cleared, as it is the link
    // to the slot list.
    const int slot = b[rookFrom + 8] & 31;
    b[rookTo] = b[rookFrom];
    b[rookTo + 8] = static_cast<std::uint8_t>(slot);
    b[rookFrom] = 0;
    b[rookFrom + 8] = 0;
    FBlock.Squares[slot] = static_cast<std::uint8_t>(rookTo);
    // From now on the rook is a plain one, without a castling right.
    FBlock.Kinds[slot] = static_cast<std::uint8_t>(RookValue(colour));
}

// ApplyMove's rest for a king that moved on its first row: the rook of
// castling, and no castling rook of the colour left (kept apart, so that
// the usual move takes no more than it needs).
void TGenerator::ApplyKingMoveOnItsRow(int from, int to, int colour) {
    // The king has already been placed. e1 to g1 is 0x06 - 0x04 = 2 and brings the rook from 0x07
    // to 0x05; the queen side gives -2 and 0x00 to 0x03.
    std::uint8_t* b = FBlock.Board;
    const int row = colour ? 0x70 : 0x00;
    if (to - from == 2)
        MoveCastlingRook(row + 7, row + 5, colour);
    else if (to - from == -2)
        MoveCastlingRook(row, row + 3, colour);
    // The corner rook that did not take part loses its castling kind too. CastlingRights looks at
    // where the king stands, not at whether it has moved, so a king returning to e1 would
    // otherwise regain the right.
    for (const int corner : {row, row + 7})
        if (b[corner] == RookValue(colour) && FBlock.Kinds[b[corner + 8] & 31] == (ptCastlingRook | colour))
            FBlock.Kinds[b[corner + 8] & 31] = static_cast<std::uint8_t>(RookValue(colour));
}

void TGenerator::MakeMove(TMoveCode m) {
    // Legality is not tested here. The side switches afterwards, and the check of the block runs
    // last, when board and side agree again.
    ApplyMove(m);
    FBlock.Side = FBlock.Side ? 0 : 1;
    VQ_ASSERT_SOUND(CheckBoardBlock(FBlock));
}

// ---- position state

int TGenerator::GetEnPassantSquare() const {
    // Returns the stored square only if a pawn of the side to move stands beside the pawn that
    // stepped. With White to move and e6 (0x54), that pawn is on 0x44 and the neighbours are 0x43
    // and 0x45. Whether the capture would expose the king is not looked at.
    const std::uint8_t* b = FBlock.Board;
    const int ep = FBlock.EnPassant;
    const bool black = FBlock.Side != 0;
    // 0 can mean "none" because square 0 is a1, which is on neither en passant row.
    if (ep == 0 || !IsSquare(ep) || SquareRow(ep) != (black ? 0x20 : 0x50) || b[ep] != 0) return 0;
    const int stepped = black ? ep + 16 : ep - 16;  // the pawn that made the double step
    const int mover = black ? BlackBit : 0;
    if (b[stepped] != PawnValue(mover ^ BlackBit)) return 0;
    for (const int beside : {stepped - 1, stepped + 1})
        if (IsSquare(beside) && b[beside] == PawnValue(mover)) return ep;
    return 0;
}

namespace {

// Adds 2 for the queen side and 1 for the king side, so 3 means both. Attacked or occupied squares
// between king and rook play no part, as they forbid castling just for the moment.
int CastlingRights(const TBoardBlock& block, int colour) {
    const int row = colour ? 0x70 : 0x00;
    if (block.Board[row + 4] != KingValue(colour)) return 0;
    auto unmovedRook = [&](int corner) {
        return block.Board[corner] == RookValue(colour) &&
               block.ListKindAt(corner) == (ptCastlingRook | colour);
    };
    return (unmovedRook(row) ? 2 : 0) + (unmovedRook(row + 7) ? 1 : 0);
}

}  // namespace

int TGenerator::WhiteCastlingRights() const {
    return CastlingRights(FBlock, 0);
}
int TGenerator::BlackCastlingRights() const {
    return CastlingRights(FBlock, BlackBit);
}

// Call between ApplyMove and the switch of Side: the opponent of the side still to move is the one
// tested. Check with a reply is csCheck, without one csMate; no check is csNone or csStalemate in
// the same way.
bool TGenerator::SetCheckStateAfterApply(TMoveCode& m) {
    const bool check = GivesCheck();
    const bool canMove = HasLegalMove(SideToMove() == White ? Black : White);
    SetMoveCheckState(m, check ? (canMove ? csCheck : csMate) : (canMove ? csNone : csStalemate));
    return check;
}

// The same decision for a position whose side has already switched, so here the side to move
// itself is tested.
void TGenerator::SetCheckState(TMoveCode& m) {
    const bool check = IsInCheck(SideToMove());
    const bool canMove = HasLegalMove(SideToMove());
    SetMoveCheckState(m, check ? (canMove ? csCheck : csMate) : (canMove ? csNone : csStalemate));
}

// Must run before the move is made, since the piece is read from its origin square.
void TGenerator::SetDisambiguation(TMoveCode& m) const {
    if (!MoveIsNull(m)) {
        const std::uint8_t* b = FBlock.Board;
        const int from = MoveFromSquare(m);
        const int to = MoveToSquare(m);
        const int value = b[from];
        // Old origin bits are cleared first, so a second call does not pile up flags from an
        // earlier position.
        int b2 = m.Byte(2) & ~(mbFromFile | mbFromRank);
        if (IsPieceValue(value) && (value & 7) == ptPawn) {
            // Another pawn of the file that could capture with the same offset.
            if (SquareFile(from) != SquareFile(to)) {
                const int colour = value & BlackBit;
                const int push = colour ? -16 : 16;
                const int offset = to - from;
                // Starts on the pawn's home row and goes six rows forward, ranks 2 to 7 for White
                // and 7 to 2 for Black, which covers the rows a pawn can stand on.
                int sq = (colour ? 0x60 : 0x10) | SquareFile(from);
                for (int n = 0; n < 6; ++n, sq += push) {
                    const int target = sq + offset;
                    if (sq == from || b[sq] != value || !IsSquare(target)) continue;
                    const int t = b[target];
                    // The other pawn's target is its own, not the move's: with White pawns on e4
                    // and e5, exd5 gets the rank bit if e5 could take on d6.
                    if ((FBlock.EnPassant != 0 && target == FBlock.EnPassant) ||
                        (IsPieceValue(t) && (t & BlackBit) != colour))
                        b2 |= mbFromRank;
                }
            }
        } else if (IsPieceValue(value)) {
            // Rivals of the same board value that reach the target geometrically.
            const int base = value & BlackBit ? 16 : 0;
            // Legality of the rivals is not tested, so a pinned rival still counts.
            for (int slot = base; slot < base + 16; ++slot) {
                const int sq = FBlock.PlacedSquare(slot);
                if (sq == NoSquare || sq == from || b[sq] != value) continue;
                const TAttackEntry& e = AttackEntry(sq, to);
                if (!(e.Kinds & (1u << value))) continue;
                if (IsSliding[value & 7]) {
                    int p = sq + e.Step;
                    while (p != to && b[p] == 0) p += e.Step;
                    if (p != to) continue;
                }
                // Knights on b1 and f1 going to d2 are told apart by file, knights on g1 and g5
                // going to f3 by rank. With several rivals both bits may be set.
                b2 |= SquareFile(sq) == SquareFile(from) ? mbFromRank : mbFromFile;
            }
        }
        m.SetByte(2, b2);
    }
    // Set for a null move as well, so the record is marked as handled in either case.
    m.SetByte(3, m.Byte(3) | mbNotation);
}

// ---- FEN

std::string TGenerator::GetFEN() const {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int v = FBlock.Board[MakeSquare(file, rank)];
            if (!IsPieceValue(v)) {
                ++empty;
                continue;
            }
            // The count of empty squares is written before the piece that ends the run. The test
            // keeps a "0" from appearing between neighbouring pieces.
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            const char letter = PieceLetters[v & 7];
            fen +=
                v & BlackBit ? static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) : letter;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    fen += FBlock.Side ? " b " : " w ";
    const int white = WhiteCastlingRights();
    const int black = BlackCastlingRights();
    if (white & 1) fen += 'K';
    if (white & 2) fen += 'Q';
    if (black & 1) fen += 'k';
    if (black & 2) fen += 'q';
    if (!white && !black) fen += '-';
    // The stored square is filtered, so one that no pawn stands ready to use is written as "-".
    // The text ends with this field; no counters follow.
    const int ep = GetEnPassantSquare();
    fen += ' ';
    fen += ep ? SquareName(ep) : "-";
    return fen;
}

int TGenerator::SetFEN(std::string_view text) {
    // Parsing works directly on FBlock, so the copy is what brings the old position back when the
    // placement fails.
    const TBoardBlock saved = FBlock;
    for (int slot = 0; slot < SlotCount; ++slot) {
        FBlock.Kinds[slot] = 0;
        FBlock.Squares[slot] = NoSquare;
    }
    FBlock.Side = 0;
    FBlock.EnPassant = 0;

    // A castling letter counts only if king and rook stand on their home squares and the rook is
    // still a plain one. It reads the board, so the slots must have been turned into a board
    // before field 3.
    auto grantCastling = [this](int kingSq, int rookSq, int colour) {
        if (FBlock.Board[kingSq] == KingValue(colour) && FBlock.Board[rookSq] == RookValue(colour) &&
            FBlock.ListKindAt(rookSq) == RookValue(colour))
            FBlock.Kinds[FBlock.SlotAt(rookSq) & 31] = static_cast<std::uint8_t>(ptCastlingRook | colour);
    };

    int field = 1;
    int file = 0;
    int rank = 7;
    char prev = ' ';
    bool ok = true;
    for (const char c : text) {
        if (c == ' ') {
            // The placement has filled slots only; the board is built when its field closes.
            if (field == 1) RebuildBoard();
            ++field;
            prev = c;
            continue;
        }
        switch (field) {
            case 1:
                if (c == '/') {
                    file = 0;
                    // A ninth rank takes rank to -1 and makes the text invalid before a square is
                    // computed from it.
                    ok = --rank >= 0;
                } else if (c >= '1' && c <= '8') {
                    file += c - '0';
                } else if (const int type = PieceTypeOfLetter(c); type != ptNone) {
                    if (file > 7) {
                        ok = false;
                        break;
                    }
                    const int kind = type | (std::islower(static_cast<unsigned char>(c)) ? BlackBit : 0);
                    const int sq = MakeSquare(file, rank);
                    // A piece without a free slot is left out, yet its file is still counted
                    // below, so the pieces after it keep their places.
                    if (const int slot = FindFreeSlot(kind, sq); slot >= 0) {
                        FBlock.Kinds[slot] = static_cast<std::uint8_t>(kind);
                        FBlock.Squares[slot] = static_cast<std::uint8_t>(sq);
                    }
                    ++file;
                } else {
                    ++file;
                }
                // Catches ranks that are too long, such as a digit running past the h-file.
                // Shorter ranks are accepted and leave the remaining squares empty.
                ok = ok && file <= 8;
                break;
            case 2:
                RebuildBoard();
                FBlock.Side = (c == 'w' || c == 'W') ? 0 : 1;
                break;
            case 3:
                if (c == 'K')
                    grantCastling(0x04, 0x07, 0);
                else if (c == 'Q')
                    grantCastling(0x04, 0x00, 0);
                else if (c == 'k')
                    grantCastling(0x74, 0x77, BlackBit);
                else if (c == 'q')
                    grantCastling(0x74, 0x70, BlackBit);
                break;
            case 4:
                // Needs the file letter just before the digit and the side from field 2. Black to
                // move accepts rank 3 and White rank 6, so "e3" with Black to move gives 0x24.
                if (IsFileChar(prev) && ((c == '3' && FBlock.Side) || (c == '6' && !FBlock.Side)))
                    FBlock.EnPassant = static_cast<std::uint8_t>(RankRowOf(c) + FileIndexOf(prev));
                break;
            default:
                break;
        }
        if (!ok) break;
        prev = c;
    }
    if (!ok) {
        FBlock = saved;
        return 0;
    }
    // Needed for a text without a blank, where no field was closed and the board still shows the
    // old position.
    RebuildBoard();
    // Drops an en passant square that no pawn could use. It has to follow the rebuild, because the
    // test reads pawns from the board.
    FBlock.EnPassant = static_cast<std::uint8_t>(GetEnPassantSquare());
    VQ_ASSERT_SOUND(CheckBoardBlock(FBlock));
    return 1;
}

// ---- comparison and slots

bool TGenerator::SamePosition(const TGenerator& other) const {
    const TBoardBlock& a = FBlock;
    const TBoardBlock& o = other.FBlock;
    if ((a.Side != 0) != (o.Side != 0)) return false;
    for (int sq = 0; sq < 128; ++sq)
        if (IsSquare(sq) && a.Board[sq] != o.Board[sq]) return false;
    // Different stored squares still count as equal if neither can be used: after a double step
    // with no enemy pawn beside it, the position matches one with no en passant square.
    if (a.EnPassant != o.EnPassant && GetEnPassantSquare() != other.GetEnPassantSquare()) return false;
    for (const int colour : {0, BlackBit}) {
        const int row = colour ? 0x70 : 0x00;
        // The boards are known to be equal here, so checking this side's king and rooks covers
        // both. Rook kinds matter only while the king is at home, as there is no castling
        // otherwise.
        if (a.Board[row + 4] != KingValue(colour)) continue;
        for (const int corner : {row, row + 7})
            if (a.Board[corner] == RookValue(colour) && a.ListKindAt(corner) != o.ListKindAt(corner))
                return false;
    }
    return true;
}

// Slots of a colour are laid out as 0-7 pawns, 8-9 knights, 10-11 bishops, 12-13 rooks, 14 queen
// and 15 king, with 16 added for Black. Returns -1 if nothing fits.
int TGenerator::FindFreeSlot(int kind, int sq) const {
    const int type = kind & 7;
    if (!IsSquare(sq) || type == ptNone) return -1;
    // Pawns cannot stand on the first or last rank, so such a one gets no slot.
    if (type == ptPawn && (SquareRank(sq) == 0 || SquareRank(sq) == 7)) return -1;
    const int black = kind & BlackBit ? 1 : 0;
    const int base = black * 16;
    int first = 0;
    int last = 7;
    switch (type) {
        case ptKnight:
            first = 8, last = 9;
            break;
        case ptBishop:
            // The square's colour picks the bishop slot: c1 gives (2 + 0) & 1 = 0 and slot 10, f1
            // slot 11. The exclusive or turns this round for Black, so c8 also gets the first
            // bishop slot, 16 + 10 = 26.
            first = last = 10 + (((SquareFile(sq) + SquareRank(sq)) & 1) ^ black);
            break;
        case ptRook:
        case ptCastlingRook:
            first = 12, last = 13;
            break;
        case ptQueen:
            first = last = 14;
            break;
        case ptKing:
            first = last = 15;
            break;
        default:
            break;
    }
    for (int slot = base + first; slot <= base + last; ++slot)
        if (FBlock.Kinds[slot] == 0) return slot;
    // A piece beyond the usual number, such as a second queen, takes a free pawn slot, as a
    // promoted pawn would. With all eight in use there is no place left.
    for (int slot = base; slot < base + 8; ++slot)
        if (FBlock.Kinds[slot] == 0) return slot;
    return -1;
}

}  // namespace vqchess
