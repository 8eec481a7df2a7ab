// Game with variations: storage, cursor and board, navigation, editing.
#include "chess/ObjPos.h"

#include "chess/GameBlock.h"
#include "chess/InvariantCheck.h"

#include <algorithm>
#include <cstring>

namespace vqchess {

namespace {

// Keeps a game with variations as one flat array of entries, where a block between a start and an
// end marker stands before the move it is an alternative to. The line table gives the entry of
// each ply on the way into the current line, and the line stack keeps what is needed to return to
// the enclosing lines. Navigation finds the line, sets the cursor and replays moves through the
// table to get the board. InsertEntriesAt and DeleteEntriesAt leave the table alone, so their
// callers must bring it in step before a replay.
constexpr std::uint32_t kDefaultEntries = 2001;
constexpr std::uint32_t kDefaultAnnotationBytes = 2000;

}  // namespace

ObjPos::ObjPos() {
    Allocate(kDefaultEntries, kDefaultAnnotationBytes);
    // With this set, AddMove computes the notation and check bits of the moves it stores.
    FComputeFlags = 1;
    Clear();
}

ObjPos::ObjPos(std::uint32_t n) {
    // Last index n needs n + 1 entries.
    Allocate(n + 1, 100);
    Clear();
}

void ObjPos::Allocate(std::uint32_t entries, std::uint32_t bytes) {
    // Clear writes entries 0 and 1, so two is the least size.
    entries = std::max<std::uint32_t>(entries, 2);
    FMoves.assign(entries, 0);
    FOffsets.assign(entries, 0);
    FAnn.Allocate(bytes);
}

// ---- storage

void ObjPos::Clear() {
    // The smallest sound game is a start marker and the end marker that closes it. The arrays keep
    // their size, and old words beyond FLastIndex are simply no longer part of the game.
    FMoves[0] = kVariationStart;
    FMoves[1] = kVariationEnd;
    FOffsets[0] = FOffsets[1] = 0;
    FLastIndex = 1;
    ++FEdits;
    FAnn.Clear();
    ResetStart();
    FEntriesStatus = 0;
    FOverwritePly = 1000;
    FCursorMode = 0;
    FLog1Active = false;
    FFlagsValid = 1;
    FExtraGameByte = 0;
    FLastDeletionIndex = -1;
    FTargetIndex = 0;
    FLineMark = 0;
    // This comes last because it rebuilds the line table from the markers written above and then
    // runs the invariant check.
    GoToStart();
}

void ObjPos::EnsureCapacity(std::uint32_t k) {
    const std::uint64_t need = static_cast<std::uint64_t>(FLastIndex) + k;
    // Index FLastIndex + k must exist afterwards. With 2001 entries and last index 1990, k = 20
    // needs index 2010 and doubles the arrays to 4002; k = 5000 needs index 6990, which doubling
    // does not reach, so they get 13990.
    if (need < FMoves.size()) return;
    std::uint64_t capacity = 2 * static_cast<std::uint64_t>(FMoves.size());
    if (capacity <= need) capacity = 2 * need + 10;
    FMoves.resize(capacity, 0);
    FOffsets.resize(capacity, 0);
}

void ObjPos::ReserveAtLeast(std::uint32_t entries, std::uint32_t bytes) {
    if (entries + 1u > FMoves.size()) {
        // The old entries are dropped, not kept, which is right only because Clear follows.
        FMoves.assign(entries + 1u, 0);
        FOffsets.assign(entries + 1u, 0);
    }
    if (bytes + 1u > FAnn.Capacity()) FAnn.Allocate(bytes + 1u);
    Clear();
}

void ObjPos::ReserveExactly(std::uint32_t entries, std::uint32_t bytes) {
    // Unlike ReserveAtLeast this also makes larger arrays smaller, though never below the two
    // entries that Clear writes.
    if (entries + 1u != FMoves.size()) {
        FMoves.assign(std::max(entries + 1u, 2u), 0);
        FOffsets.assign(std::max(entries + 1u, 2u), 0);
    }
    if (bytes + 1u != FAnn.Capacity()) FAnn.Allocate(bytes + 1u);
    Clear();
}

std::vector<std::uint8_t> ObjPos::SaveToNamedBlock(const std::string& name) const {
    // Only the entries in use are written; the array sizes travel as plain numbers, which
    // LoadFromBlock can use in mode 2. FFlagsValid is not saved, so a loaded block has the 1 that
    // Clear sets.
    return WriteGameBlock(name, FAnn.Capacity(), static_cast<std::uint32_t>(FMoves.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(&FStart), FExtraGameByte, Entries(),
                          LiveOffsets(), {FAnn.Data(), FAnn.Length() + 1u});
}

// The parts must have passed the soundness checks. Cursor, line table and board still belong to
// the old game when this returns, so the caller has to go on with GoToStart.
void ObjPos::LoadParts(std::span<const std::uint32_t> moves, std::span<const std::uint32_t> offsets,
                       const std::uint8_t* annotations, std::uint32_t annotationLength,
                       const std::uint8_t* startBlock, std::uint32_t entryCapacity,
                       std::uint32_t annotationCapacity) {
    // Built aside first: the parts may point into this game.
    std::vector<std::uint32_t> newMoves(std::max<std::size_t>(entryCapacity, moves.size()), 0);
    std::vector<std::uint32_t> newOffsets(newMoves.size(), 0);
    std::copy(moves.begin(), moves.end(), newMoves.begin());
    std::copy(offsets.begin(), offsets.end(), newOffsets.begin());
    AnnotationStore store(2);
    store.Assign(annotations, annotationLength, std::max(annotationCapacity, annotationLength + 1));
    TStartBlock start;
    std::memcpy(&start, startBlock, sizeof start);
    // IsSoundStartBlock does not look at the squares of free slots, so they may hold anything
    // until they are set here.
    for (int slot = 0; slot < SlotCount; ++slot)
        if (start.Kinds[slot] == 0) start.Squares[slot] = NoSquare;

    FMoves = std::move(newMoves);
    FOffsets = std::move(newOffsets);
    FAnn = std::move(store);
    FLastIndex = static_cast<std::uint32_t>(moves.size() - 1);
    ++FEdits;
    FStart = start;
    FLineStack.clear();
    FEntriesStatus = 0;
    FLastDeletionIndex = -1;
}

bool ObjPos::LoadFromBlock(std::span<const std::uint8_t> block, int mode) {
    // A block that is refused leaves an empty game, not the previous one.
    Clear();
    TGameBlockContent c;
    if (!ReadGameBlock(block, c)) return false;
    const std::uint32_t entries = static_cast<std::uint32_t>(c.Moves.size());
    const std::uint32_t bytes = static_cast<std::uint32_t>(c.Annotations.size());
    std::uint32_t entryCapacity = entries, annotationCapacity = bytes;
    // Mode 1 never makes the storage smaller than it is, mode 2 follows the saved sizes within a
    // limit, and other modes take just what the block needs.
    if (mode == 1) {
        entryCapacity = std::max<std::uint32_t>(entries, static_cast<std::uint32_t>(FMoves.size()));
        annotationCapacity = std::max(bytes, FAnn.Capacity());
    } else if (mode == 2) {
        // The saved capacities, never far beyond what the block holds.
        auto near = [](std::uint32_t saved, std::uint32_t needed) {
            // For 100 entries needed the limit is 4 * 100 + 10000 = 10400: a saved 2001 is taken
            // as it is, 1000000 becomes 10400 and 50 becomes 100. The inner maximum keeps the
            // upper bound from falling below needed, which std::clamp requires.
            const std::uint64_t most = std::min<std::uint64_t>(4ull * needed + 10000, kMaxAnnotationLength);
            return static_cast<std::uint32_t>(
                std::clamp<std::uint64_t>(saved, needed, std::max<std::uint64_t>(most, needed)));
        };
        entryCapacity = near(c.MoveArrayBytes / 4, entries);
        annotationCapacity = near(c.AnnotationCapacity, bytes);
    }
    LoadParts(c.Moves, c.Offsets, c.Annotations.data(), bytes - 1, c.StartBlock.data(), entryCapacity,
              annotationCapacity);
    FExtraGameByte = c.ExtraByte;
    GoToStart();
    return true;
}

void ObjPos::GetGameData(TGameData& data) const {
    data.LastIndex = static_cast<std::int32_t>(FLastIndex);
    data.AnnotationLength = static_cast<std::int32_t>(FAnn.Length());
    // The pointers lead into this game's own storage, so they hold only until it is changed, grown
    // or destroyed.
    data.Moves = FMoves.data();
    data.Offsets = FOffsets.data();
    data.Annotations = FAnn.Data();
    data.StartBlock = reinterpret_cast<const std::uint8_t*>(&FStart);
    data.ExtraByte = FExtraGameByte;
    data.FlagsValid = FFlagsValid;
}

bool ObjPos::LoadGameData(const TGameData& data) {
    if (!IsSoundGameData(data)) {
        Clear();
        return false;
    }
    const std::size_t entries = static_cast<std::size_t>(data.LastIndex) + 1;
    const auto length = static_cast<std::uint32_t>(data.AnnotationLength);
    const std::uint8_t extra = data.ExtraByte, flagsValid = data.FlagsValid;
    LoadParts({data.Moves, entries}, {data.Offsets, entries}, data.Annotations, length, data.StartBlock,
              static_cast<std::uint32_t>(std::max(entries, FMoves.size())),
              std::max(length + 1, FAnn.Capacity()));
    FExtraGameByte = extra;
    FFlagsValid = flagsValid;
    GoToStart();
    // The computation walks the current line through the line table, so the cursor had to be put
    // at the start first.
    if (!FFlagsValid) {
        RecomputeMoveFlags();
        GoToStart();
    }
    return true;
}

// Notation bits of every move of the current line and its variations, with
// the board before the move; the full check state for a line's last move,
// the check bit for the others.
void ObjPos::RecomputeMoveFlags() {
    const TBoardBlock savedBoard = FBlock;
    const int savedBoardPly = FBoardPly;
    int lineStart = 0;
    if (!FLineStack.empty()) lineStart = FindBlockStart(LineEntry(FFirstPly));
    // The walk begins with the board before the first move of the current line.
    ReplayTo(FFirstPly - 1);
    std::vector<TBoardBlock> saved;  // boards at the start of the open variations
    for (int j = lineStart + 1; j <= LastIndex(); ++j) {
        if (IsVariationStartAt(j)) {
            // A block stands before the move it replaces, so the board here is also the one its
            // first move is played on. It is kept and put back at the block's end, where the
            // replaced move then finds it unchanged.
            saved.push_back(FBlock);
            continue;
        }
        if (IsVariationEnd(j)) {
            // An end marker with no board kept closes the line the walk began in.
            if (saved.empty()) break;
            FBlock = saved.back();
            saved.pop_back();
            continue;
        }
        TMoveCode m(FMoves[static_cast<std::size_t>(j)]);
        SetDisambiguation(m);
        ApplyMove(m);
        // Blocks after this move belong to the next one and are skipped; an end marker behind them
        // means that this is the line's last move.
        if (IsVariationEnd(EntryAfterBlocks(j + 1)))
            SetCheckStateAfterApply(m);
        else
            SetMoveCheckState(m, GivesCheck() ? csCheck : csNone);
        FMoves[static_cast<std::size_t>(j)] = m.Word;
        // FBoardPly does not follow this walk, so the side to move is switched by hand.
        FBlock.Side ^= 1;
    }
    FBlock = savedBoard;
    FBoardPly = savedBoardPly;
    FFlagsValid = 1;
    CheckAfterChange();
}

bool ObjPos::SetupFromPieceList(const std::uint8_t* pairs, int byteCount, int castlingFlags, int enPassant,
                                int startPly) {
    // A failed call ends in ResetStart and does not bring the previous start position back.
    auto fail = [this] {
        ResetStart();
        RestoreStart();
        return false;
    };
    if (byteCount < 0 || (byteCount > 0 && !pairs) || startPly < 0 || startPly > 0xFFFF) return fail();
    for (int slot = 0; slot < SlotCount; ++slot) {
        FBlock.Kinds[slot] = 0;
        FBlock.Squares[slot] = NoSquare;
    }
    bool occupied[128] = {};
    // Bytes are read as pairs of kind and square; an odd last byte is ignored.
    for (int k = 0; k + 1 < byteCount; k += 2) {
        const int kind = pairs[k], square = pairs[k + 1];
        if ((kind & ~0x17) != 0 || KindType(kind) == 0 || !IsSquare(square) || occupied[square])
            return fail();
        occupied[square] = true;
        const int slot = FindFreeSlot(kind, square);
        if (slot < 0) return fail();
        FBlock.Kinds[slot] = static_cast<std::uint8_t>(kind);
        FBlock.Squares[slot] = static_cast<std::uint8_t>(square);
    }
    const bool whiteKingHome = FBlock.Kinds[15] == ptKing && FBlock.Squares[15] == 0x04;
    const bool blackKingHome = FBlock.Kinds[31] == (ptKing | BlackBit) && FBlock.Squares[31] == 0x74;
    int kings[2] = {}, pawns[2] = {};
    for (int slot = 0; slot < SlotCount; ++slot) {
        // Castling rights are kept in the rook's kind. Flag 1 with a white rook on 0x07 makes it a
        // castling rook, and the lines below turn it back into a plain one unless the white king
        // is on 0x04. Flags 2, 4 and 8 stand for the rooks on 0x00, 0x77 and 0x70.
        std::uint8_t& kind = FBlock.Kinds[slot];
        const int square = FBlock.Squares[slot];
        if (kind == ptRook &&
            ((square == 0x07 && (castlingFlags & 1)) || (square == 0x00 && (castlingFlags & 2))))
            kind = ptCastlingRook;
        if (kind == (ptRook | BlackBit) &&
            ((square == 0x77 && (castlingFlags & 4)) || (square == 0x70 && (castlingFlags & 8))))
            kind = ptCastlingRook | BlackBit;
        if (kind == ptCastlingRook && !whiteKingHome) kind = ptRook;
        if (kind == (ptCastlingRook | BlackBit) && !blackKingHome) kind = ptRook | BlackBit;
        const int colour = KindColour(kind) ? 1 : 0;
        if (KindType(kind) == ptKing) ++kings[colour];
        if (KindType(kind) == ptPawn) ++pawns[colour];
    }
    if (kings[0] != 1 || kings[1] != 1 || pawns[0] > 8 || pawns[1] > 8) return fail();
    // The en-passant tests read the board squares, which must first be filled from the piece list.
    TGenerator::RebuildBoard();
    if (enPassant != 0) {
        // The pawn that has just moved two squares stands one row beyond the en-passant square:
        // 0x24 needs a white pawn on 0x34, and 0x54 a black one on 0x44.
        const bool white =
            IsSquare(enPassant) && SquareRow(enPassant) == 0x20 && FBlock.Board[enPassant + 16] == ptPawn;
        const bool black = IsSquare(enPassant) && SquareRow(enPassant) == 0x50 &&
                           FBlock.Board[enPassant - 16] == (ptPawn | BlackBit);
        if (!white && !black) return fail();
    }
    FStart = TStartBlock{};
    std::memcpy(FStart.Kinds, FBlock.Kinds, SlotCount);
    std::memcpy(FStart.Squares, FBlock.Squares, SlotCount);
    FStart.Side = static_cast<std::uint8_t>(startPly & 1);
    FStart.SetUp = 1;
    FStart.SetStartPly(startPly);
    FStart.EnPassant = static_cast<std::uint8_t>(enPassant);
    RestoreStart();
    return true;
}

// The generator's position becomes the start position.
void ObjPos::StartFrom(TGenerator& position, int startPly) {
    const TBoardBlock board = position.BoardBlock();
    const int enPassant = position.GetEnPassantSquare();
    const bool initial = position.IsInitialPosition();
    position.BoardBlock() = board;  // the test above rebuilds the board
    FStart = TStartBlock{};
    std::memcpy(FStart.Kinds, board.Kinds, SlotCount);
    std::memcpy(FStart.Squares, board.Squares, SlotCount);
    FStart.Side = board.Side ? 1 : 0;
    FStart.SetUp = initial ? 0 : 1;
    // The parity of startPly must agree with the side to move, because SetSideFromBoardPly later
    // derives the side from it.
    FStart.SetStartPly(startPly);
    FStart.EnPassant = static_cast<std::uint8_t>(enPassant);
    GoToStart();
}

void ObjPos::StartFromCurrentOf(ObjPos& other) {
    // With a start ply of 10 and a board after 3 plies, the new game starts at ply 13.
    StartFrom(other, other.StartPly() + other.BoardPly());
}

void ObjPos::AssignGame(ObjPos& other) {
    // Only the other game's current position is taken over; its moves are not, and this game's own
    // are dropped.
    Clear();
    StartFromCurrentOf(other);
}

void ObjPos::SetStartFromLine(TGenerator& line) {
    StartFrom(line, line.SideToMove());
}

// ---- line table and blocks

void ObjPos::RebuildLineTable(int a, int i) {
    // Lists the moves of one line from entry i on, the first of them at ply a, and skips nested
    // blocks. Cells before ply a keep the enclosing lines' moves. For the entries 0 start, 1 move,
    // 2 start, 3 move, 4 end, 5 move, 6 end, a call with (0, 0) sets ply 1 to entry 1, ply 2 to
    // entry 5 and the cell after the last ply to end marker 6.
    if (i == 0) {
        a += 1;
        i = 1;
        LineCell(0) = 0;
    }
    FLastPly = a - 1;
    // Room for a cell per entry from i and the end cell, made once; the
    // cells are then written directly.
    const bool sized = FLastPly >= -1 && i >= 0 && i <= LastIndex();
    if (sized) {
        // The same walk over locals: the cells written cannot be taken for
        // the fields read.
        LineCell(FLastPly + 1 + (LastIndex() - i));
        // The first cell of FLine belongs to ply -1, hence the 1. The pointer stays valid because
        // the table has its full size already and does not grow in the loops.
        int* const line = FLine.data() + 1;  // line[p]: the cell of ply p
        const std::uint32_t* const moves = FMoves.data();
        const int end = LastIndex();
        int ply = FLastPly;
        int depth = 0;
        int j = i;
        // The run of moves up to the first marker, without the depth test
        // (a move record's low half lies below both markers: its slot byte
        // is under 32; the loop below takes whatever stops this one).
        static_assert(kVariationStart < kVariationEnd);
        for (; j < end && (moves[j] & 0xFFFF) < kVariationStart; ++j) line[++ply] = j;
        for (; j < end; ++j) {
            const std::uint32_t low = moves[j] & 0xFFFF;
            if (low == kVariationStart) {
                ++depth;
            } else if (low == kVariationEnd) {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0) {
                line[++ply] = j;
            }
        }
        line[ply + 1] = j;
        FLastPly = ply;
        return;
    }
    int depth = 0;
    int j = i;
    for (; j < LastIndex(); ++j) {
        if (IsVariationStartAt(j)) {
            ++depth;
        } else if (IsVariationEnd(j)) {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0) {
            LineCell(++FLastPly) = j;
        }
    }
    LineCell(FLastPly + 1) = j;
}

int ObjPos::FindBlockEnd(int i) const {
    // 0 can mean "none" because entry 0 is a start marker and never ends a block.
    if (i < 0 || i > LastIndex() || !IsVariationStartAt(i)) return 0;
    int depth = 0, deepest = 0;
    for (int j = i; j <= LastIndex(); ++j) {
        if (IsVariationStartAt(j)) {
            deepest = std::max(deepest, ++depth);
        } else if (IsVariationEnd(j) && --depth == 0) {
            // The deepest nesting met inside the block is noted as a by-product, capped to fit a
            // byte.
            FDeepest = static_cast<std::uint8_t>(std::min(deepest, 255));
            return j;
        }
    }
    return 0;
}

int ObjPos::FindBlockStart(int i) const {
    int depth = 0;
    // Entry i itself is not counted. In the seven-entry example of RebuildLineTable, end marker 4
    // gives its own start 2, while start marker 2 gives 0, the line around it.
    for (int j = std::min(i, LastIndex() + 1) - 1; j >= 0; --j) {
        if (IsVariationEnd(j)) {
            ++depth;
        } else if (IsVariationStartAt(j)) {
            if (depth == 0) return j;
            --depth;
        }
    }
    return 0;
}

int ObjPos::SkipVariationsBackward(int i) const {
    // Steps back over neighbouring blocks, from end marker to end marker, and returns where the
    // first of them starts; from any other entry the result is i + 1.
    int j = i;
    while (j > 0 && j <= LastIndex() && IsVariationEnd(j)) j = FindBlockStart(j) - 1;
    return j + 1;
}

// First of the blocks that stand right before entry i (i itself when none).
int ObjPos::FirstOfBlocksBefore(int i) const {
    int j = i;
    while (j > 1 && IsVariationEnd(j - 1)) j = FindBlockStart(j - 1);
    return j;
}

// The entry after the blocks that start at i (i itself when none).
int ObjPos::EntryAfterBlocks(int i) const {
    int j = i;
    while (j > 0 && j < LastIndex() && IsVariationStartAt(j)) {
        const int end = FindBlockEnd(j);
        // An unclosed block has no end to go on from; without this test the walk would jump back
        // to entry 1.
        if (end == 0) break;
        j = end + 1;
    }
    return j;
}

int ObjPos::PlyOfIndexInLine(int index) const {
    for (int p = std::max(FFirstPly - 1, 0); p <= FLastPly + 1; ++p)
        if (LineEntry(p) == index) return p;
    // An index that is not in the line gets the same answer as the line's end marker.
    return FLastPly + 1;
}

int ObjPos::PlyEntryIndex(int p) const {
    if (p >= FFirstPly) return LineEntry(p);
    // The ply before a variation's first move is its start marker here, not the enclosing line's
    // move that the table has in that cell.
    if (p == FFirstPly - 1) return FirstOfBlocksBefore(LineEntry(FFirstPly)) - 1;
    return 0;
}

void ObjPos::ListSiblingBlocks(std::vector<int>& starts, int& after) const {
    starts.clear();
    after = -1;
    if (FLineStack.empty()) return;
    // Blocks side by side before one move are alternatives to it. The walk starts at the first of
    // them and ends on that move, which becomes after.
    int j = FirstOfBlocksBefore(FindBlockStart(LineEntry(FFirstPly)));
    while (j > 0 && j < LastIndex() && IsVariationStartAt(j)) {
        starts.push_back(j);
        j = FindBlockEnd(j) + 1;
        if (j == 1) break;
    }
    after = j;
}

int ObjPos::CurrentSiblingNumber() const {
    std::vector<int> starts;
    int after;
    ListSiblingBlocks(starts, after);
    for (std::size_t k = 0; k < starts.size(); ++k)
        if (FCurIndex >= starts[k] && FCurIndex <= FindBlockEnd(starts[k])) return static_cast<int>(k) + 1;
    return -1;
}

// ---- cursor and board

void ObjPos::SetSideFromBoardPly() {
    // With start ply 1 Black moves first, so after one ply the sum is 2 and White is to move.
    SetSideToMove((FBoardPly + StartPly()) & 1);
}

void ObjPos::ReplayTo(int b) {
    b = std::clamp(b, 0, std::max(FLastPly, 0));
    // Ply 0 is not skipped, so a call for it restores the start position even when FBoardPly is 0
    // already.
    if (b == FBoardPly && b != 0) return;
    if (FOfferedBoard != nullptr && b == FOfferedPly && b > 0) {
        // The caller's board of that ply: what the replay below would build.
        const TBoardBlock& offered = *FOfferedBoard;
        // An offered board is used once; the reference still leads to the caller's board after the
        // pointer is cleared.
        FOfferedBoard = nullptr;
        FOfferedPly = -1;
        // This has to be read before the replay of the checking build, which sets FBoardPly to b.
        const bool fromStart = b <= FBoardPly;
#ifndef NDEBUG
        ReplayMoves(b);
        VQ_ASSERT_SOUND(std::string(std::memcmp(&FBlock, &offered, sizeof offered) == 0
                                        ? ""
                                        : "the offered board differs from the replayed one"));
#endif
        if (fromStart) FBoardStatus = 0;  // as RestoreStart leaves it
        FBlock = offered;
        FBoardPly = b;
        SetSideFromBoardPly();
        CheckAfterChange();
        return;
    }
    ReplayMoves(b);
    CheckAfterChange();
}

void ObjPos::ReplayMoves(int b) {
    // Moves are only ever applied forwards. From ply 5 to ply 8 three are played, but from 5 to 4
    // the board is restored to the start and four are played. Going forwards relies on the table
    // still naming the moves that the board shows.
    if (b <= FBoardPly) {
        RestoreStart();
        FBoardPly = 0;
    }
    for (int k = FBoardPly + 1; k <= b; ++k)
        ApplyMove(TMoveCode(FMoves[static_cast<std::size_t>(LineEntry(k))]));
    FBoardPly = b;
    SetSideFromBoardPly();
}

void ObjPos::ShowBoardAt(int b) {
    b = std::max(b, 0);
    // A single step forwards needs one move and no search; all other cases go through ReplayTo,
    // which also limits the ply.
    if (b == FBoardPly + 1 && b <= FLastPly) {
        ApplyMove(TMoveCode(FMoves[static_cast<std::size_t>(LineEntry(b))]));
        FBoardPly = b;
        SetSideFromBoardPly();
    } else {
        ReplayTo(b);
    }
}

void ObjPos::GoToPly(int p, bool flag) {
    if (flag && p > 0 && p == FBoardPly && p <= FLastPly) {  // the board shows the ply already
        FCurPly = p;
        FCurIndex = LineEntry(p);
        CheckAfterChange();
        return;
    }
    if (p < 0) return;
    // The cursor may stand on the end marker, one ply past the last move, and the board then shows
    // the position after the last move. With two plies, ply 9 is taken as 3 and the board stands
    // after ply 2. Otherwise flag chooses the board after the cursor's move (true) or before it
    // (false).
    const int c = std::min(p, FLastPly + 1);
    FCurPly = c;
    FCurIndex = LineEntry(c);
    ShowBoardAt(flag && p <= FLastPly ? c : c - 1);
    CheckAfterChange();
}

void ObjPos::SetCursorMode(int m) {
    FCursorMode = static_cast<std::uint8_t>(m);
    // Other modes are only stored. Mode 1 is also the one for which BeginVariation and
    // EndVariation place cursor or board differently.
    if (m != 1) return;
    if (FBoardPly < FCurPly && FCurPly <= FLastPly) {
        ReplayTo(FCurPly);
    } else if (FCurPly > 0) {
        RestoreStart();
        FBoardPly = 0;
        ReplayTo(FCurPly - 1);
    }
    CheckAfterChange();
}

void ObjPos::GoToStart() {
    ResetToStart();
    CheckAfterChange();
}

void ObjPos::ResetToStart() {
    // The stack and first ply must describe the main line before the table is rebuilt for it. This
    // part runs no invariant check itself; GoToStart adds one.
    FLineStack.clear();
    FFirstPly = 1;
    RebuildLineTable(0, 0);
    FCurPly = 0;
    FCurIndex = 0;
    FBoardPly = 0;
    RestoreStart();
}

void ObjPos::DeleteAllMoves() {
    FCurIndex = 0;
    FCurPly = 0;
    // No entry is removed here. The state goes on the line stack with cursor ply and index already
    // 0, and the table then lists the main line again from entry 1.
    FLineStack.push_back({FFirstPly, FCurPly, FCurIndex});
    FFirstPly = 1;
    LineCell(0) = 0;
    RebuildLineTable(1, 1);
    CheckAfterChange();
}

void ObjPos::GoToIndex(int i, bool flag) {
    if (i > LastIndex()) return;
    i = std::max(i, 0);
    // An end marker is no move, so there is no board after it.
    if (IsVariationEnd(i)) flag = false;
    if (i == FCurIndex && FBoardPly == std::max(flag ? FCurPly : FCurPly - 1, 0)) return;
    // The next move of the same line needs only a step of the ply. In the example of
    // RebuildLineTable this takes the cursor from entry 1 to entry 5; other targets have their
    // line looked up afresh.
    if (FCurPly + 1 <= FLastPly && i == LineEntry(FCurPly + 1) && IsMoveAt(i) && !IsVariationEnd(FCurIndex))
        ++FCurPly;
    else
        LocateIndex(i, flag);
    FCurIndex = i;
    ShowBoardAt(flag ? FCurPly : FCurPly - 1);
    CheckAfterChange();
}

void ObjPos::LocateIndex(int i, bool /*flag*/) {
    i = std::clamp(i, 0, LastIndex());
    FTargetIndex = i;
    // The blocks that contain entry i, innermost first; a start marker counts
    // as part of the block it opens.
    std::vector<int> chain;
    for (int s = (i > 0 && IsVariationStartAt(i)) ? i : FindBlockStart(i); s > 0; s = FindBlockStart(s))
        chain.push_back(s);
    // The board stays valid only when the new path shares the plies it shows.
    std::vector<int> shown;
    // These entries have to be noted before the table is rebuilt, since it is the only record of
    // the moves that led to the board.
    for (int p = 1; p <= FBoardPly; ++p) shown.push_back(LineEntry(p));
    FLineStack.clear();
    FFirstPly = 1;
    RebuildLineTable(0, 0);
    // From the outermost block inwards, each line takes over at the ply of the move its block
    // stands before. For entry 3 in the example of RebuildLineTable, block 2 stands before entry
    // 5, which is ply 2, so ply 2 becomes entry 3 and the end cell entry 4.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int p = PlyOfIndexInLine(EntryAfterBlocks(*it));
        FLineStack.push_back({FFirstPly, p - 1, LineEntry(p - 1)});
        FFirstPly = p;
        RebuildLineTable(p, *it + 1);
    }
    // A start marker has no ply of its own and counts as the one before its line's first move.
    FCurPly = !chain.empty() && chain.front() == i ? FFirstPly - 1 : PlyOfIndexInLine(i);
    FCurIndex = i;
    for (int p = 1; p <= static_cast<int>(shown.size()); ++p) {
        // One differing ply is enough to make the board belong to another path, and it goes back
        // to the start position.
        if (p > FLastPly || LineEntry(p) != shown[static_cast<std::size_t>(p) - 1]) {
            RestoreStart();
            FBoardPly = 0;
            SetSideFromBoardPly();
            break;
        }
    }
    CheckAfterChange();
}

// Blocks right before the current move; none unless the cursor is on a move
// of the current line.
int ObjPos::GetVariationCount() {
    if (!OnMoveOfLine()) return 0;
    int count = 0, first = -1;
    for (int j = FCurIndex - 1; j > 0 && IsVariationEnd(j);) {
        first = FindBlockStart(j);
        ++count;
        j = first - 1;
    }
    // FLineMark is the entry after the first block's start marker. EnterVariation and
    // ListVariations find that block from it, so they call this method first.
    if (count) FLineMark = first + 1;
    return count;
}

void ObjPos::EnterVariation(int k) {
    const int count = GetVariationCount();
    if (k < 1 || k > count) return;
    int s = FLineMark - 1;
    // The blocks stand back to back, so the next one starts right after an end marker.
    for (int n = 1; n < k; ++n) s = FindBlockEnd(s) + 1;
    EnterBlock(s);
}

void ObjPos::ListVariations(std::vector<int>& starts) {
    starts.clear();
    const int count = GetVariationCount();
    for (int s = FLineMark - 1; static_cast<int>(starts.size()) < count; s = FindBlockEnd(s) + 1)
        starts.push_back(s);
}

void ObjPos::EnterVariationAt(int start) {
    // start has to be an entry that ListVariations gave for the same cursor; tested here is only
    // that it opens a closed block somewhere before the cursor.
    if (!OnMoveOfLine() || start <= 0 || start >= FCurIndex || !IsVariationStartAt(start)) return;
    const int end = FindBlockEnd(start);
    if (end == 0 || end >= FCurIndex) return;
    EnterBlock(start);
}

bool ObjPos::OnMoveOfLine() const {
    return FCurPly >= std::max(1, FFirstPly) && FCurIndex > 0 && FCurIndex < LastIndex() &&
           IsMoveAt(FCurIndex);
}

void ObjPos::EnterBlock(int s) {
    const int p = FCurPly;
    // Besides the ply before the branch, the state holds the entry to resume at and the edit
    // count, which tells EndVariation whether that entry is still right.
    FLineStack.push_back({FFirstPly, p - 1, LineEntry(p - 1), FCurIndex, FEdits});
    FFirstPly = p;
    // The block's first move takes the place of the current move in the table, at the same ply.
    RebuildLineTable(p, s + 1);
    GoToPly(p, false);
}

void ObjPos::BeginVariation() {
    // A cursor on the line's start marker stands at ply FFirstPly - 1 of this
    // line: the new block goes inside it, before its first move.
    const int cur = std::max(std::min(FCurPly, FLastPly), FFirstPly - 1);
    FLineStack.push_back({FFirstPly, std::max(FCurPly, FFirstPly - 1), FCurIndex});
    const int at = LineEntry(cur + 1);  // the next ply's move, after the blocks already there
    // With entries start, move, move, end and the cursor at ply 1, at is 2: the new markers become
    // entries 2 and 3 and the second move goes to entry 4. The variation is thus an alternative to
    // the move after the cursor.
    InsertEntriesAt(at, 2);
    FMoves[static_cast<std::size_t>(at)] = kVariationStart;
    FMoves[static_cast<std::size_t>(at) + 1] = kVariationEnd;
    FFirstPly = cur + 1;
    // The new line is still empty: its last ply lies before its first, and the only cell it needs
    // names its end marker.
    FLastPly = cur;
    LineCell(cur + 1) = at + 1;
    if (FCursorMode == 1) {
        FCurPly = cur;
        FCurIndex = at;
    } else {
        FCurPly = cur + 1;
        FCurIndex = at + 1;
    }
    ReplayTo(FLastPly);
}

// Opens an alternative to the move at the cursor, where BeginVariation alone would branch at the
// move after it.
void ObjPos::BeginVariationAtPreviousPly() {
    // Never before the current line's first ply: the block stays in this line.
    GoToPly(std::max({FCurPly - 1, FFirstPly - 1, 0}), true);
    BeginVariation();
}

bool ObjPos::EndVariation() {
    if (FLineStack.empty()) return false;
    // Both values are read before the table and first ply are given back to the enclosing line.
    const int end = LineEntry(FLastPly + 1);
    const int variationFirst = FFirstPly;
    const TLineState state = FLineStack.back();
    FLineStack.pop_back();
    FFirstPly = state.FirstPly;
    // Unedited since it was entered: the enclosing line goes on at the move
    // the variation was entered from, past the blocks that follow this one.
    RebuildLineTable(variationFirst, state.Edits == FEdits && state.Resume > end ? state.Resume : end + 1);
    // The enclosing line may have become shorter, so the saved ply is limited to its end marker.
    FCurPly = std::min(state.CurPly, FLastPly + 1);
    FCurIndex = LineEntry(FCurPly);
    ReplayTo(FCursorMode == 1 ? FCurPly : FCurPly - 1);
    return true;
}

bool ObjPos::LeaveVariation() {
    if (!EndVariation()) return false;
    // After EnterBlock the saved ply is the one before the branch, so the next one is the move the
    // variation was an alternative to.
    SelectPly(FCurPly + 1);
    return true;
}

// ---- editing

void ObjPos::Log(int index, int count) {
    // Insertions are logged with a positive count and deletions with a negative one.
    if (FLog1Active) FLog1.push_back({index, count});
    if (FLog2Active) {
        if (FLog2.size() == FLog2.capacity()) FLog2.reserve(FLog2.size() + 1000);
        FLog2.push_back({index, count});
    }
}

void ObjPos::InsertEntriesAt(int index, int k) {
    if (k <= 0) return;
    index = std::clamp(index, 1, LastIndex());  // entry 0 and the final end marker stay where they are
    if (FLog1Active || FLog2Active) Log(index, k);
    // Only the arrays change from here on. The k new entries have offset 0 but still hold old
    // words, so the caller must write them and put cursor and line table in step before the next
    // check.
    ++FEdits;
    if (FLastIndex + static_cast<std::uint64_t>(k) >= FMoves.size())
        EnsureCapacity(static_cast<std::uint32_t>(k));
    // tail counts the entries from index to the final end marker: with last index 3 and index 2 it
    // is 2.
    const std::size_t at = static_cast<std::size_t>(index), tail = FLastIndex + 1u - at;
    if (tail == 1 && k == 1) {  // a move appended before the final end marker
        FMoves[at + 1] = FMoves[at];
        FOffsets[at + 1] = FOffsets[at];
        FOffsets[at] = 0;
    } else {
        // Source and target overlap, which memmove allows and memcpy does not.
        std::memmove(&FMoves[at + k], &FMoves[at], tail * 4);
        std::memmove(&FOffsets[at + k], &FOffsets[at], tail * 4);
        std::fill_n(&FOffsets[at], k, 0u);
    }
    FLastIndex += static_cast<std::uint32_t>(k);
    FEntriesStatus = 0;
    FAnn.ResetCache();
}

void ObjPos::InsertEntries(int k) {
    if (k <= 0) return;
    InsertEntriesAt(FCurIndex, k);
    // The cells behind the cursor, the end cell included, move along with their entries. The
    // cursor's own cell is left alone and now names the first new entry.
    for (int p = FCurPly + 1; p <= FLastPly + 1; ++p) LineCell(p) += k;
}

void ObjPos::InsertEntry(std::uint32_t word) {
    InsertEntries(1);
    FMoves[static_cast<std::size_t>(FCurIndex)] = word;
}

void ObjPos::DeleteEntriesAt(int index, int k, bool notify) {
    // The limit keeps the final end marker, and the next line keeps entry 0. Whether the markers
    // in between still balance depends on the range the caller chose.
    k = std::min(k, LastIndex() - index);
    if (k <= 0 || index <= 0) return;
    Log(index, -k);
    ++FEdits;
    // With last index 6, index 2 and k = 3, tail is 2: entries 5 and 6 move to 2 and 3, and the
    // last index becomes 3.
    const std::size_t at = static_cast<std::size_t>(index), tail = FLastIndex + 1u - at - k;
    std::memmove(&FMoves[at], &FMoves[at + k], tail * 4);
    // The call comes between the two moves, while the offsets of the deleted entries can still be
    // read.
    if (notify) EntriesDeleted(index, k);
    std::memmove(&FOffsets[at], &FOffsets[at + k], tail * 4);
    FLastIndex -= static_cast<std::uint32_t>(k);
    FAnn.ResetCache();
}

void ObjPos::DeleteEntries(int k, bool notify) {
    DeleteEntriesAt(FCurIndex, k, notify);
}

void ObjPos::DeleteEntries(int index, int n) {
    DeleteEntriesAt(index, n, true);
    // The line table may name entries that are gone or have moved, so the cursor goes back to the
    // main line's start.
    ResetToStart();
}

void ObjPos::EntriesDeleted(int, int) {}

// EntryForPly's general way for a new ply (kept apart, so that the usual
// append at the main line's end takes no more than it needs).
int ObjPos::InsertEntryForNewPly(int at) {
    InsertEntriesAt(at, 1);
    // The new entry takes the place of the old end cell, and the end marker is now one entry
    // further on.
    LineCell(++FLastPly) = at;
    LineCell(FLastPly + 1) = at + 1;
    return at;
}

void ObjPos::AddMove(TMoveCode move, bool advance) {
    if (FBoardPly == FCurPly) ++FCurPly;
    const int ply = FBoardPly + 1;
    FCurPly = ply;
    // The notation bits depend on the board before the move, the check state below on the board
    // after it.
    if (FComputeFlags) SetDisambiguation(move);
    FCurIndex = EntryForPly(ply);
    if (advance) {
        ApplyMove(move);
        if (FComputeFlags) SetCheckStateAfterApply(move);
        FBoardPly = ply;
    } else if (FComputeFlags) {
        // The check state needs the move played, so it is tried out and taken back, and the board
        // stays before the new move.
        SaveBoardToStack();
        ApplyMove(move);
        SetCheckStateAfterApply(move);
        RestoreBoardFromStack();
    }
    // The word is stored last, because the calls above add bits to it.
    FMoves[static_cast<std::size_t>(FCurIndex)] = move.Word;
    SetSideFromBoardPly();
    CheckAfterChange();
}

void ObjPos::DeleteMovesFromCurrent() {
    if (FCurPly > FLastPly) return;
    FLastDeletionIndex = FCurPly == FFirstPly ? -1 : FCurIndex;
    if (FLineStack.empty() || FCurPly > FFirstPly) {
        // Blocks before the current move are alternatives to it and go with it. With the cursor on
        // entry 5 in the example of RebuildLineTable, entries 2 to 5 are deleted and the end
        // marker comes to entry 2.
        const int from = FirstOfBlocksBefore(FCurPly == 0 ? 1 : FCurIndex);
        const int end = LineEntry(FLastPly + 1);
        DeleteEntriesAt(from, end - from, true);
        FLastPly = std::max(FCurPly - 1, 0);
        LineCell(FLastPly + 1) = from;
        if (FCurPly > 0) {
            GoToPly(FCurPly - 1, true);
        } else {
            FCurIndex = 0;
            ReplayTo(0);
        }
        return;
    }
    // At the first move of a variation: the whole block goes, and the cursor
    // moves to the move the variation stood before, in its enclosing line.
    const int start = FindBlockStart(LineEntry(FFirstPly));
    const int end = FindBlockEnd(start);
    if (start <= 0 || end <= start) return;
    DeleteEntriesAt(start, end - start + 1, true);
    // After the deletion, start names what followed the block; other alternatives there are
    // skipped to reach the move itself.
    const int next = EntryAfterBlocks(start);
    const bool flag = FCursorMode == 1 && !IsVariationEnd(next);
    // The table still describes the deleted variation and has to be built anew before a board can
    // be shown.
    LocateIndex(next, flag);
    ShowBoardAt(flag ? FCurPly : FCurPly - 1);
    CheckAfterChange();
}

void ObjPos::BeginDeletionLog() {
    FLog1.clear();
    FLog1Active = true;
}

void ObjPos::EndDeletionLog(int& firstIndex, int& total) {
    // The index is that of the first change, not the lowest. Insertions count too: four entries
    // deleted and one inserted give a total of -3, and an empty log gives -1 and 0.
    firstIndex = FLog1.empty() ? -1 : FLog1.front().Index;
    total = 0;
    for (const TDeletionRecord& r : FLog1) total += r.Count;
    FLog1.clear();
    FLog1Active = false;
}

void ObjPos::RestoreBoardFromStack() {
    if (FBoardStack.empty()) return;
    // Boards come back in the reverse order of saving; an empty stack leaves the board as it is.
    FBlock = FBoardStack.back();
    FBoardStack.pop_back();
    VQ_ASSERT_SOUND(CheckBoardBlock(FBlock));
}

// ---- invariants

std::string ObjPos::CheckEntries() const {
    // The result names the first broken rule and is empty for a sound game. The order matters:
    // sizes are tested first, and markers before the line table, because later tests index and
    // search by them.
    auto text = [](auto n) { return std::to_string(n); };
    if (FOffsets.size() != FMoves.size())
        return text(FOffsets.size()) + " annotation offsets for " + text(FMoves.size()) + " entries";
    if (FLastIndex < 1 || FLastIndex >= FMoves.size())
        return "last index " + text(FLastIndex) + " outside the " + text(FMoves.size()) + " entries";
    const int last = LastIndex();

    // Markers and move records.
    if (!IsVariationStartAt(0)) return "entry 0 is no start marker";
    int depth = 1;
    for (int i = 1; i <= last; ++i) {
        if (IsVariationStartAt(i)) {
            ++depth;
        } else if (IsVariationEnd(i)) {
            if (--depth == 0 && i != last)
                return "the main line closes at entry " + text(i) + " before the last entry " + text(last);
        } else if (const int slot = TMoveCode(Entry(i)).Byte(1); slot >= SlotCount) {
            return "entry " + text(i) + " is no marker and no move (slot " + text(slot) + ")";
        }
    }
    if (depth != 0) return text(depth) + " start markers left open at the last entry " + text(last);

    // Annotation lists: each closed within the used bytes. Lists may share
    // bytes: a game record's offsets are taken when each starts a sound list.
    for (int i = 0; i <= last; ++i) {
        const std::uint32_t offset = FOffsets[static_cast<std::size_t>(i)];
        if (offset != 0 && !AnnotationStore::ListsAreSound(FAnn.Data(), FAnn.Length(), {&offset, 1}))
            return "the annotation list of entry " + text(i) + " at offset " + text(offset) +
                   " is not closed within the " + text(FAnn.Length()) + " bytes used";
    }

    // The line table: the current line from its start marker, then the
    // enclosing lines' plies before it.
    if (FFirstPly < 1 || FLastPly < FFirstPly - 1)
        return "first ply " + text(FFirstPly) + ", last ply " + text(FLastPly);
    if (FLine.size() < static_cast<std::size_t>(FLastPly) + 3)
        return "the line table ends before the cell of ply " + text(FLastPly + 1);
    auto cell = [this](int ply) { return FLine[static_cast<std::size_t>(ply) + 1]; };
    // For a line without moves, the cell of the first ply names its end marker, from which the
    // start marker is found just as well.
    const int lineStart = FindBlockStart(cell(FFirstPly)) + 1;
    int ply = FFirstPly - 1;
    int j = lineStart;
    for (depth = 0; j <= last; ++j) {
        if (IsVariationStartAt(j)) {
            ++depth;
        } else if (IsVariationEnd(j)) {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0) {
            if (++ply > FLastPly)
                return "the line goes on at entry " + text(j) + " after its last ply " + text(FLastPly);
            if (cell(ply) != j)
                return "ply " + text(ply) + " names entry " + text(cell(ply)) +
                       ", the line has it at entry " + text(j);
        }
    }
    if (j > last) return "the line from entry " + text(lineStart) + " is not closed";
    if (ply != FLastPly)
        return "the line ends after ply " + text(ply) + ", the table after ply " + text(FLastPly);
    if (cell(FLastPly + 1) != j)
        return "the line's end marker is entry " + text(j) + ", the table names entry " +
               text(cell(FLastPly + 1));
    // Moves of enclosing lines must follow one another in the array and lie before the start
    // marker of the current line.
    for (int p = 1, previous = 0; p < FFirstPly; previous = cell(p), ++p)
        if (cell(p) <= previous || cell(p) >= lineStart - 1 || !IsMoveAt(cell(p)))
            return "ply " + text(p) + " of an enclosing line names entry " + text(cell(p));

    // Cursor and board.
    if (FCurPly < FFirstPly - 1 || FCurPly > FLastPly + 1)
        return "cursor at ply " + text(FCurPly) + ", the line holds plies " + text(FFirstPly) + " to " +
               text(FLastPly);
    // The one exception is a cursor on the line's start marker, as LocateIndex sets it: the cell
    // of that ply names the enclosing line's move.
    if (FCurIndex != cell(FCurPly) && !(FCurPly == FFirstPly - 1 && FCurIndex == lineStart - 1))
        return "cursor at entry " + text(FCurIndex) + ", its ply " + text(FCurPly) + " names entry " +
               text(cell(FCurPly));
    if (FBoardPly < 0 || FBoardPly > std::max(FLastPly, 0))
        return "board after ply " + text(FBoardPly) + ", the line ends at ply " + text(FLastPly);
    return {};
}

void ObjPos::CheckAfterChange() const {
#ifndef NDEBUG
    VQ_ASSERT_SOUND(CheckBoardBlock(FBlock));
    // The entries are walked after every change of a game up to
    // kWholeCheckEntries entries; a longer game's after every
    // (entries / kWholeCheckEntries)th change, so a game built or walked
    // change by change is checked in time linear in its length.
    constexpr std::uint32_t kWholeCheckEntries = 512;
    // With last index 5000 the division gives 9, so the entries are walked at every tenth call;
    // below 512 they are walked at each one.
    if (++FChangesUnchecked >= FLastIndex / kWholeCheckEntries + 1) {
        FChangesUnchecked = 0;
        VQ_ASSERT_SOUND(CheckEntries());
    }
#endif
}

}  // namespace vqchess
