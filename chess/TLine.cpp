// The game object: transformations of set-up games, draw detection, sibling
// variations, move numbers and game-list summaries.
#include "chess/TLine.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace vqchess {

namespace {

// Engine threads make and free lines of their own.
std::atomic<int> liveLines{0};

bool IsMarker(TMoveCode m) {
    return MoveIsVariationStart(m) || MoveIsVariationEnd(m);
}

}  // namespace

TLine::TLine() : TNota(), FCounted(1) {
    ++liveLines;
}

TLine::TLine(std::uint32_t n) : TNota(n) {}

TLine::TLine(TTreeBuild) : TNota() {
    SetPlainEvaluations(true);
}

TLine::~TLine() {
    if (FCounted) --liveLines;
}

std::unique_ptr<TNota> TLine::CreateWithCapacity(std::uint32_t n) const {
    return std::make_unique<TLine>(n);
}

int TLine::LiveCount() {
    return liveLines.load();
}

// ---- colour swapping and file mirroring

bool TLine::Transform(bool swapColours) {
    const auto turn = [swapColours](int sq) {
        return swapColours ? MakeSquare(SquareFile(sq), 7 - SquareRank(sq))
                           : MakeSquare(7 - SquareFile(sq), SquareRank(sq));
    };
    const TStartBlock& start = StartBlock();
    TStartBlock next = start;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int kind = start.Kinds[slot];
        // Slot and kind flip the same bit, so a piece lands in the matching slot of the other
        // colour. An empty slot keeps kind 0, which must not gain the bit.
        const int to = swapColours ? slot ^ BlackBit : slot;
        next.Kinds[to] = static_cast<std::uint8_t>(kind == 0 ? 0 : swapColours ? kind ^ BlackBit : kind);
        next.Squares[to] =
            static_cast<std::uint8_t>(kind == 0 ? start.Squares[slot] : turn(start.Squares[slot]));
    }
    if (start.EnPassant != 0) next.EnPassant = static_cast<std::uint8_t>(turn(start.EnPassant));
    if (swapColours) {
        next.Side = start.Side ? 0 : 1;
        // The parity of the ply follows the side to move while the move number stays: start ply 10
        // with White to move becomes 11 with Black, and 11 goes back to 10.
        next.SetStartPly(next.Side ? start.StartPly() + 1 : std::max(start.StartPly() - 1, 0));
    }

    // Every move turned and rebuilt for the board before it: a variation
    // starts from the board before the move its block stands in front of.
    TRules board;
    board.StartBlock() = next;
    board.RestoreStart();
    std::vector<TBoardBlock> saved;
    std::vector<std::uint32_t> moves(Entries().begin(), Entries().end());
    for (std::size_t i = 1; i + 1 < moves.size(); ++i) {
        const TMoveCode m(moves[i]);
        if (MoveIsVariationStart(m)) {
            // Each block's end puts this board back, for the next sibling and then for the move
            // itself. The stack lets blocks nest.
            saved.push_back(board.BoardBlock());
            continue;
        }
        if (MoveIsVariationEnd(m)) {
            // An end marker without a start stops the work while only local copies have changed.
            if (saved.empty()) return false;
            board.BoardBlock() = saved.back();
            saved.pop_back();
            continue;
        }
        TMoveCode rebuilt = m;
        if (!MoveIsNull(m)) {
            // The old record's slot and notation bits belong to the unturned board, so only the
            // piece type and the turned squares are passed on.
            rebuilt = board.BuildMove(MovePieceType(m), turn(MoveFromSquare(m)), turn(MoveToSquare(m)));
            board.SetDisambiguation(rebuilt);
        }
        board.MakeMove(rebuilt);
        moves[i] = rebuilt.Word;
    }

    TGameData data;
    GetGameData(data);
    // Both pointers lead to locals that outlive the load. The rest comes from the current game,
    // and since entries keep their indices the annotations still match their moves.
    data.Moves = moves.data();
    data.StartBlock = reinterpret_cast<const std::uint8_t*>(&next);
    data.FlagsValid = 0;  // check states follow from the new moves
    if (!IsSoundGameData(data)) return false;
    return LoadGameData(data);
}

bool TLine::SwapColours() {
    if (!StartBlock().SetUp) return false;
    GoToStart();
    if (!Transform(true)) return false;
    for (int entry = 0; entry <= LastIndex(); ++entry) SwapEvaluationGlyphs(entry);
    return true;
}

bool TLine::MirrorFiles() {
    if (!StartBlock().SetUp) return false;
    for (const std::uint32_t word : Entries()) {
        const TMoveCode m(word);
        // Castling has no mirror image: e1-g1 would turn into a king move d1-b1.
        if (!IsMarker(m) && MoveCastlingSide(m) != 0) return false;
    }
    GoToStart();
    return Transform(false);
}

// ---- draws

bool TLine::IsDrawPosition() {
    const int shown = BoardPly();
    const TGenerator current(*this);
    int repeats = 0;
    for (int p = 0; p < shown; ++p) {
        ReplayTo(p);
        if (current.SamePosition(*this)) ++repeats;
    }
    // The board must be back at its ply before the material count reads it. Two earlier matches
    // plus the position itself make three occurrences.
    ReplayTo(shown);
    if (repeats >= 2) return true;

    const TMoveCode move = GetCurrentMove();
    if (!IsMarker(move)) {
        if (MoveIsStalemate(move)) return true;
        if (MoveIsMate(move)) return false;
    }

    int minors[2] = {};
    bool bishop = false;
    for (int sq = 0; sq < 128; ++sq) {
        const int value = PieceAt(sq);
        if (!IsPieceValue(value)) continue;
        switch (KindType(value)) {
            case ptPawn:
            case ptRook:
            case ptQueen:
            case ptCastlingRook:
                return false;
            case ptBishop:
                bishop = true;
                [[fallthrough]];
            case ptKnight:
                ++minors[KindColour(value) ? 1 : 0];
                break;
            default:
                break;
        }
    }
    // Without a bishop any number of knights counts as a draw. With one, bishop against knight is
    // a draw, but bishop and knight against a bare king is not.
    return !bishop || (minors[0] <= 1 && minors[1] <= 1);
}

// ---- variations

bool TLine::HasNonEmptyVariation() {
    const int count = GetVariationCount();
    if (count > 3) return true;
    int start = LineMarkIndex() - 1;
    for (int k = 0; k < count; ++k) {
        const int end = FindBlockEnd(start);
        if (end == 0) break;
        // Markers at 5 and 7 enclose one entry, a difference of 2; markers at 5 and 8 enclose two.
        if (end - start > 2) return true;  // more than one entry between the markers
        start = end + 1;
    }
    return false;
}

int TLine::CountSiblingVariations() const {
    std::vector<int> starts;
    int after = 0;
    ListSiblingBlocks(starts, after);
    return static_cast<int>(starts.size());
}

bool TLine::AtFirstPlyOfVariation() {
    return LineDepth() > 0 && CurrentPly() == FirstPly() && BoardPly() == CurrentPly() &&
           GetVariationCount() == 0;
}

void TLine::SwitchToSibling(int k) {
    // The ply is read first, because after EndVariation FirstPly belongs to the parent line. The
    // cursor then goes to the move the group stands for, where EnterVariation counts the blocks,
    // and the last step plays the sibling's first move.
    const int ply = FirstPly();
    EndVariation();
    GoToPly(ply, false);
    EnterVariation(k);
    GoToPly(ply, true);
}

int TLine::GoToPreviousVariation() {
    if (!AtFirstPlyOfVariation()) return -1;
    const int k = CurrentSiblingNumber();
    if (k <= 1) return -1;
    SwitchToSibling(k - 1);
    return CurrentIndex();
}

int TLine::GoToNextVariation() {
    if (CurrentPly() <= LastPly() && GetVariationCount() > 0) {
        const int ply = CurrentPly();
        EnterVariation(1);
        GoToPly(ply, true);
        return CurrentIndex();
    }
    if (!AtFirstPlyOfVariation()) return -1;
    const int k = CurrentSiblingNumber();
    if (k < 1 || k >= CountSiblingVariations()) return -1;
    SwitchToSibling(k + 1);
    return CurrentIndex();
}

int TLine::GetSiblingVariationIndex() const {
    if (LineDepth() == 0 || CurrentPly() != FirstPly()) return -1;
    std::vector<int> starts;
    int after;
    ListSiblingBlocks(starts, after);
    const int k = CurrentSiblingNumber();
    if (k < 1) return -1;
    // Siblings count from 1 and the vector from 0: for k = 3, starts[1] is the second block's
    // start marker, and the entry after it is that block's first move.
    return k == 1 ? after : starts[static_cast<std::size_t>(k) - 2] + 1;
}

// ---- summaries

int TLine::MainLinePlies() const {
    int depth = 0;
    int plies = 0;
    for (int i = 1; i < LastIndex(); ++i) {
        const TMoveCode m(Entry(i));
        if (MoveIsVariationStart(m))
            ++depth;
        else if (MoveIsVariationEnd(m))
            --depth;
        else if (depth == 0)
            ++plies;
    }
    return plies;
}

bool TLine::HasVariations() const {
    return LastIndex() - 1 > MainLinePlies();
}

bool TLine::VariationsOutweighMainLine() const {
    // Markers count as entries: "( d4 ) e4 e5" has five entries and two main-line plies, so 4 < 5
    // and the variations outweigh.
    return 2 * MainLinePlies() < LastIndex() - 1;
}

bool TLine::IsHeavilyAnnotated() const {
    return Annotations().Length() > 3ull * static_cast<unsigned>(LastIndex() - 1);
}

// ---- move numbers

long long TLine::MarkedPly(const TStartMarker& start) const {
    if (start.Number == 0) return StartPly();
    // Odd plies are White's: move 12 gives 23 for White and 24 for Black.
    return 2ll * start.Number - 1 + (start.Black ? 1 : 0);
}

int TLine::GoToMoveNumber(const TStartMarker& start) {
    GoToStart();
    if (start.IsEntryIndex) {
        if (start.Number == 1) return 0;
        GoToIndex(std::max(start.Number, 1) - 1, true);
        return CurrentIndex();
    }
    // With a start ply of 20, Black's move 12 is ply 24 and gives 4, while a move before the start
    // gives 0.
    const long long relative = std::clamp<long long>(MarkedPly(start) - StartPly(), 0, LastPly());
    return PlyEntryIndex(static_cast<int>(relative));
}

int TLine::PlyForMoveNumber(const TStartMarker& start) const {
    if (start.IsEntryIndex) return 1;
    const long long ply = start.Number == 0 ? StartPly() + 1 : MarkedPly(start);
    // The upper bound is applied last, so LastPly wins over 1 when the line has no moves.
    const int relative =
        static_cast<int>(std::min<long long>(std::max<long long>(ply - StartPly(), 1), LastPly()));
    return relative == 1 && StartBlock().SetUp ? 0 : relative;
}

// ---- the rest of another line

void TLine::TakeRestOfLine(ObjPos& other) {
    if (&other == this) {
        TNota copy;
        CopyGameWithCursor(*this, copy);
        // AssignGame would overwrite the moves still to be read, so a copy becomes the source. Its
        // address differs, so this branch is taken only once.
        TakeRestOfLine(copy);
        return;
    }
    AssignGame(other);
    // With the board at ply 10 of 30, plies 11 to 30 are added. Going by ply keeps to the current
    // line, so variations beside it are left out.
    for (int p = other.BoardPly() + 1; p <= other.LastPly(); ++p)
        AddRebuiltMove(TMoveCode(other.Entry(other.PlyEntryIndex(p))));
}

}  // namespace vqchess
