// ObjPos: a game with variations. A start position plus one flat array of
// 4-byte entries: entry 0 a variation-start marker, the last entry the end
// marker that closes the main line, and in between the moves of the main
// line with the alternatives to a move stored as blocks (start marker,
// moves, end marker) right before that move's entry. A parallel array holds
// one annotation offset per entry. A cursor walks the game and the board
// follows it.
//
// The line table describes the current line, the path from the start
// through the entered variations: cell p + 1 holds the entry of ply p, and
// cell lastPly + 2 the end marker closing the line. Plies before the line's
// first ply belong to the enclosing lines. The table, the line stack, the
// board stack and the deletion logs grow as needed.
#pragma once

#include "chess/AnnotationStore.h"
#include "chess/GameData.h"
#include "chess/TRules.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vqchess {

class ObjPos : public TRules {
public:
    static constexpr std::uint32_t kVariationStart = 0xE000;
    static constexpr std::uint32_t kVariationEnd = 0xF000;

    // One deletion-log record: entries inserted (+) or deleted (-) at an index.
    struct TDeletionRecord {
        std::int32_t Index;
        std::int32_t Count;
    };

    // Room for 2001 entries and 2000 annotation bytes; computes notation and
    // check bits as moves are added.
    ObjPos();
    // Room for n + 1 entries and 100 annotation bytes; adds moves as given.
    explicit ObjPos(std::uint32_t n);
    ObjPos(const ObjPos&) = delete;
    ObjPos& operator=(const ObjPos&) = delete;
    ~ObjPos() override = default;

    // Construction and storage.
    void Clear();
    void EnsureCapacity(std::uint32_t k);
    void ReserveAtLeast(std::uint32_t entries, std::uint32_t bytes);
    void ReserveExactly(std::uint32_t entries, std::uint32_t bytes);
    std::vector<std::uint8_t> SaveToBlock() const { return SaveToNamedBlock(std::string()); }
    std::vector<std::uint8_t> SaveToNamedBlock(const std::string& name) const;
    // Mode 0: exactly the saved sizes, 1: at least them, 2: the saved
    // capacities. A block that does not pass its checks is refused (false)
    // and leaves the game empty.
    bool LoadFromBlock(std::span<const std::uint8_t> block, int mode);
    void GetGameData(TGameData& data) const;
    // Refuses (false, game left empty) a record that does not pass its checks.
    bool LoadGameData(const TGameData& data);
    void RecomputeMoveFlags();
    bool SetupFromPieceList(const std::uint8_t* pairs, int byteCount, int castlingFlags, int enPassant,
                            int startPly);
    void StartFromCurrentOf(ObjPos& other);
    void AssignGame(ObjPos& other);
    void SetStartFromLine(TGenerator& line);

    // Cursor and navigation.
    void GoToPly(int p, bool flag);
    void SelectPly(int p) { GoToPly(p, FCursorMode == 1); }
    void ReplayTo(int b);
    void SetCursorMode(int m);
    TMoveCode GetCurrentMove() const { return TMoveCode(FMoves[static_cast<std::size_t>(FCurIndex)]); }
    void GoToStart();
    void DeleteAllMoves();
    void GoToIndex(int i, bool flag);
    void LocateIndex(int i, bool flag);
    int GetVariationCount();
    void EnterVariation(int k);
    // The starts of the blocks before the current move, in order, and entering
    // one of them by its start: no recount for each.
    void ListVariations(std::vector<int>& starts);
    void EnterVariationAt(int start);
    void BeginVariation();
    void BeginVariationAtPreviousPly();
    // False (nothing changes) on the main line.
    bool EndVariation();
    bool LeaveVariation();
    bool StepOutOfVariation() { return LeaveVariation(); }
    void RebuildLineTable(int a, int i);
    int FindBlockEnd(int i) const;
    int FindBlockStart(int i) const;
    bool IsVariationStartAt(int i) const { return Low(i) == kVariationStart; }
    bool IsVariationEnd(int i) const { return Low(i) == kVariationEnd; }
    int SkipVariationsBackward(int i) const;
    int PlyEntryIndex(int p) const;
    void ListSiblingBlocks(std::vector<int>& starts, int& after) const;
    int CurrentSiblingNumber() const;

    // Editing.
    void AddMove(TMoveCode move, bool advance);
    // As AddMove without notation or check bits and without the board: the
    // caller keeps the board in step. The entry's annotation offset is cleared.
    void AddMoveRaw(TMoveCode move);
    void InsertEntry(std::uint32_t word);
    void InsertEntries(int k);
    void DeleteEntries(int k, bool notify);
    // Removes n entries at an index, with the annotations of the removed
    // moves, then goes to the start with the line tables rebuilt. A range
    // that takes a marker without its partner leaves the markers for a
    // second call to balance (cutting a line at both ends).
    void DeleteEntries(int index, int n);
    void DeleteMovesFromCurrent();
    void BeginDeletionLog();
    void EndDeletionLog(int& firstIndex, int& total);
    void SetDeletionLog2(bool active) { FLog2Active = active; }
    const std::vector<TDeletionRecord>& DeletionLog2() const { return FLog2; }
    void SaveBoardToStack() { FBoardStack.push_back(FBlock); }
    void RestoreBoardFromStack();
    // The board of ply p of the current line, kept by the caller: the next
    // replay from the start to that ply takes it instead of replaying the
    // moves (once; a null board or OfferBoard(-1, nullptr) withdraws it).
    // The board must stay where it is until the offer is used or withdrawn.
    void OfferBoard(int p, const TBoardBlock* board) {
        FOfferedPly = p;
        FOfferedBoard = board;
    }

    // Called with the entries index … index + count - 1 before their
    // annotation offsets are dropped.
    virtual void EntriesDeleted(int index, int count);

    // State.
    int LastIndex() const { return static_cast<int>(FLastIndex); }
    std::uint32_t Entry(int i) const { return FMoves[static_cast<std::size_t>(i)]; }
    std::uint32_t AnnotationOffset(int i) const { return FOffsets[static_cast<std::size_t>(i)]; }
    std::span<const std::uint32_t> Entries() const { return {FMoves.data(), FLastIndex + 1u}; }
    std::span<const std::uint32_t> AnnotationOffsets() const { return LiveOffsets(); }
    std::uint32_t EntryCapacity() const { return static_cast<std::uint32_t>(FMoves.size()); }
    const AnnotationStore& Annotations() const { return FAnn; }
    int CurrentPly() const { return FCurPly; }
    int CurrentIndex() const { return FCurIndex; }
    int LastPly() const { return FLastPly; }
    int FirstPly() const { return FFirstPly; }
    int BoardPly() const { return FBoardPly; }
    int OverwritePly() const { return FOverwritePly; }
    int LineDepth() const { return static_cast<int>(FLineStack.size()); }
    // The cursor and the board stand on the last move of a line with moves:
    // GoToPly(LastPly(), true) would change nothing.
    bool AtLineEnd() const {
        // LineEntry(FLastPly), read directly: the ply is positive.
        return FLastPly > 0 && FBoardPly == FLastPly && FCurPly == FLastPly && FCurIndex == LastPlyEntry();
    }
    int LineMarkIndex() const { return FLineMark; }
    int LastDeletionIndex() const { return FLastDeletionIndex; }
    int CursorMode() const { return FCursorMode; }
    bool FlagsValid() const { return FFlagsValid != 0; }
    // The notation and check bits are recomputed before the game is next written as text.
    void InvalidateMoveFlags() { FFlagsValid = 0; }
    bool AnnotationsModified() const { return FAnnotationsModified != 0; }
    void SetAnnotationsModified(bool on) { FAnnotationsModified = on ? 1 : 0; }
    int DeepestNesting() const { return FDeepest; }
    bool DeletionLogActive() const { return FLog1Active; }
    const std::vector<TDeletionRecord>& DeletionLog() const { return FLog1; }
    int StartPly() const { return FStart.StartPly(); }

    // The first broken invariant of the game array and the line table, in
    // words; empty when they hold:
    // - the move and offset arrays are as long as each other and hold the
    //   last index; entry 0 is a start marker, the last entry the end marker
    //   that closes it, markers balance in between, and every other entry is
    //   a move record (byte 1 a slot below 32);
    // - every nonzero annotation offset starts a sound list inside the used
    //   annotation bytes;
    // - the line table holds, from the current line's first ply, the moves
    //   the line's entries give at its own level, then its end marker; the
    //   plies before it are moves of the enclosing lines, in order, before
    //   the line's start marker;
    // - the cursor is on a ply of the line (or the line's start marker), and
    //   the board ply is within the line.
    // Checked after each change in builds with assertions; InsertEntries,
    // InsertEntry and both DeleteEntries leave it to their caller.
    std::string CheckEntries() const;

protected:
    // For readers that add moves without their notation and check bits.
    void SetFlagsValid(bool valid) { FFlagsValid = valid ? 1 : 0; }
    AnnotationStore::Offsets LiveOffsets() { return {FOffsets.data(), FLastIndex + 1u}; }
    std::span<const std::uint32_t> LiveOffsets() const { return {FOffsets.data(), FLastIndex + 1u}; }

    AnnotationStore FAnn;
    std::uint8_t FAnnotationsModified = 0;

private:
    struct TLineState {
        int FirstPly;
        int CurPly;
        int CurIndex;
        int Resume = -1;          // entry the enclosing line goes on at
        std::uint32_t Edits = 0;  // FEdits when it was taken
    };

    std::uint32_t Low(int i) const { return FMoves[static_cast<std::size_t>(i)] & 0xFFFF; }
    bool IsMoveAt(int i) const { return !IsVariationStartAt(i) && !IsVariationEnd(i); }
    int& LineCell(int ply);
    int LineEntry(int ply) const;
    // LineEntry(FLastPly) for a positive FLastPly.
    int LastPlyEntry() const {
        const std::size_t cell = static_cast<std::size_t>(FLastPly) + 1;
        return cell < FLine.size() ? FLine[cell] : 0;
    }
    // The cursor is on a move of the current line: the only place with
    // variations to enter.
    bool OnMoveOfLine() const;
    void EnterBlock(int start);
    int PlyOfIndexInLine(int index) const;
    int FirstOfBlocksBefore(int i) const;
    int EntryAfterBlocks(int i) const;
    void SetSideFromBoardPly();
    // Board after ply b: one move forward when it is the next ply, else a replay.
    void ShowBoardAt(int b);
    // ReplayTo's moves: from the start, or on from the board's ply.
    void ReplayMoves(int b);
    void Log(int index, int count);
    void DeleteEntriesAt(int index, int k, bool notify);
    void InsertEntriesAt(int index, int k);
    void Allocate(std::uint32_t entries, std::uint32_t bytes);
    void LoadParts(std::span<const std::uint32_t> moves, std::span<const std::uint32_t> offsets,
                   const std::uint8_t* annotations, std::uint32_t annotationLength,
                   const std::uint8_t* startBlock, std::uint32_t entryCapacity,
                   std::uint32_t annotationCapacity);
    void StartFrom(TGenerator& position, int startPly);
    int EntryForPly(int ply);
    [[gnu::noinline]] int InsertEntryForNewPly(int at);
    // GoToStart without the checks.
    void ResetToStart();
    // The board block and the entries checked, in builds with assertions.
    void CheckAfterChange() const;

    std::vector<std::uint32_t> FMoves;
    std::vector<std::uint32_t> FOffsets;
    std::uint32_t FLastIndex = 1;
    std::vector<TBoardBlock> FBoardStack;
    std::vector<int> FLine;    // cell p + 1: entry of ply p
    int FNoCell = 0;           // LineCell of a ply below -1
    std::uint32_t FEdits = 0;  // counts changes to where the entries stand
    int FTargetIndex = 0;
    int FCurPly = 0;
    int FCurIndex = 0;
    int FLastPly = 0;
    int FOverwritePly = 1000;
    int FFirstPly = 1;
    int FBoardPly = 0;
    std::vector<TLineState> FLineStack;
    mutable std::uint8_t FDeepest = 0;  // recorded by FindBlockEnd
    std::uint8_t FFlagsValid = 1;
    std::uint8_t FCursorMode = 0;
    std::uint8_t FComputeFlags = 0;
    bool FLog1Active = false;
    std::vector<TDeletionRecord> FLog1;
    int FLineMark = 0;
    bool FLog2Active = false;
    std::vector<TDeletionRecord> FLog2;
    int FLastDeletionIndex = -1;
    mutable std::uint32_t FChangesUnchecked = 0;  // changes since the entries were last checked
    const TBoardBlock* FOfferedBoard = nullptr;   // see OfferBoard
    int FOfferedPly = -1;
};

// The line table is read and written once or twice per move of a game: its
// cells are inline.
inline int& ObjPos::LineCell(int ply) {
    if (ply < -1) {  // no such cell: writes go nowhere
        FNoCell = 0;
        return FNoCell;
    }
    const std::size_t cell = static_cast<std::size_t>(ply + 1);
    if (cell >= FLine.size()) FLine.resize(std::max<std::size_t>(cell + 1, 2 * FLine.size()), 0);
    return FLine[cell];
}

inline int ObjPos::LineEntry(int ply) const {
    if (ply < -1) return 0;
    const std::size_t cell = static_cast<std::size_t>(std::clamp(ply, -1, FLastPly + 1) + 1);
    return cell < FLine.size() ? FLine[cell] : 0;
}

// The entry that takes the move of the ply: the one there when the ply is
// within the line (remembered as overwritten), else a new one at its end.
// Inline with AddMoveRaw: the game-text reader adds every move it reads.
inline int ObjPos::EntryForPly(int ply) {
    if (ply <= FLastPly) {
        FOverwritePly = ply;
        return LineEntry(ply);
    }
    const int at = LineEntry(FLastPly + 1);
    const std::size_t cell = static_cast<std::size_t>(FLastPly) + 3;  // the cell of the line's new end
    if (at == LastIndex() && FLastPly >= 0 && FLastIndex + 1u < FMoves.size() && cell < FLine.size() &&
        !FLog1Active && !FLog2Active) {
        // A move appended to the main line's end, as InsertEntriesAt would.
        ++FEdits;
        FMoves[FLastIndex + 1u] = FMoves[FLastIndex];
        FOffsets[FLastIndex + 1u] = FOffsets[FLastIndex];
        FOffsets[FLastIndex] = 0;
        ++FLastIndex;
        FEntriesStatus = 0;
        FAnn.ResetCache();
        FLine[cell - 1] = at;
        FLine[cell] = at + 1;
        ++FLastPly;
        return at;
    }
    return InsertEntryForNewPly(at);
}

inline void ObjPos::AddMoveRaw(TMoveCode move) {
    const int ply = FCurPly + 1;
    FCurIndex = EntryForPly(ply);
    FCurPly = ply;
    FBoardPly = ply;
    FMoves[static_cast<std::size_t>(FCurIndex)] = move.Word;
    FOffsets[static_cast<std::size_t>(FCurIndex)] = 0;
    CheckAfterChange();
}

}  // namespace vqchess
