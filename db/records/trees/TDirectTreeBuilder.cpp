// The direct tree builder: preparation, the walk's steps and the cut.
#include "db/records/trees/TDirectTreeBuilder.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "arbor.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TCodePosition.h"
#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeBuilder.h"

namespace vqdb {
namespace {

// Turns a base's own tree into a direct tree of positions in the tree library. Build runs Prepare,
// which readies the base tree, the optional node marks and game lines and the new output tree, and
// then the inherited walk, which calls back into the overrides. OnNode packs the key that
// AddPosition stores, and the statistics and lines added afterwards belong to that position.
// KeepsSkipping picks the nodes whose branches are not followed, and SkipBranch stores such a node
// in short form. Finish closes the tree, while Discard cleans up after a run that failed.
constexpr std::int32_t kIndexBudget = 250000;
// FillRecord reads bytes 1 to 3, so a game-end entry has piece 0 and 0xFF in both from and to.
constexpr std::uint8_t kGameEnd[4] = {1, 0, 0xFF, 0xFF};

}  // namespace

TDirectTreeBuilder::TDirectTreeBuilder() = default;

TDirectTreeBuilder::~TDirectTreeBuilder() {
    Discard();
}

// The tree is closed before its files are unlinked. They go only if this object created them and
// written_ is false, so a finished tree survives the destructor.
void TDirectTreeBuilder::Discard() {
    if (tree_) {
        ::CloseDirectTree(tree_);
        tree_ = nullptr;
    }
    if (created_ && !written_) {
        ::unlink((name_ + ".hsh").c_str());
        ::unlink((name_ + ".elm").c_str());
    }
    created_ = false;
}

// The memset leaves counters[0] at zero; move[0] and counts[0] are not used.
void TDirectTreeBuilder::FillRecord(ARBOR_MoveStat& stat, const std::uint8_t move[4],
                                    const TTopByteTally::TCounts& counts) {
    std::memset(&stat, 0, sizeof stat);
    stat.kind = 1;
    stat.piece = move[1];
    stat.from = move[2];
    stat.to = move[3];
    for (int c = 1; c < 4; ++c) stat.counters[c] = counts[static_cast<std::size_t>(c)];
}

// Fills marks_ from an index tree. The base's own path is tried before its other tree path, each
// first as a normal and then as a full tree; a new index is built only when none of them opens.
bool TDirectTreeBuilder::FindIndex(TBaseDriver& base, bool showProgress, std::int32_t budget) {
    const TArborEntries& arbor = ArborEntries();
    const TBaseInfo info = base.GetBaseInfo();
    const std::string own = info.path.ToStdString();
    const std::string other = info.treePath.ToStdString();
    const std::int32_t type = base.BaseType();
    ARBOR_Tree* index = arbor.OpenTree(own.c_str(), kIndexBudget, 1, type);
    // Remembers which call opened the index, because the two kinds are closed by different
    // functions.
    bool full = false;
    if (!index && (index = arbor.OpenFullTree(own.c_str(), kIndexBudget, 1, type))) full = true;
    if (!index && !other.empty()) {
        index = arbor.OpenTree(other.c_str(), kIndexBudget, 1, info.treeBaseType);
        if (!index && (index = arbor.OpenFullTree(other.c_str(), kIndexBudget, 1, info.treeBaseType)))
            full = true;
    }
    if (!index) {
        // n is the whole part of log2(budget / 2). A budget of 1000000 gives n = 18, so Build gets
        // 21 and 1000000 - 262144 = 737856. A budget below 2 would take the logarithm of zero or
        // less, which Build rules out beforehand.
        const int n = static_cast<int>(std::log2(static_cast<double>(budget / 2)));
        TTreeBuilder builder;
        if (builder.Build(base, showProgress, n + 3, budget - (std::int32_t{1} << n), false) != 1)
            return false;
        index = arbor.OpenTree(own.c_str(), kIndexBudget, 1, type);
        if (!index) return false;
    }
    marks_ = std::make_unique<TNodeMarks>();
    if (showProgress) ProgressStart(FormatMessage(2000, 1, passes_).c_str(), 10000);
    bool collected = false;
    try {
        collected = marks_->CollectFromTree(data_->Count(), index, showProgress);
    } catch (...) {
        if (showProgress) ProgressEnd();
        full ? arbor.CloseFullTree(index) : arbor.CloseTree(index);
        throw;
    }
    if (showProgress) ProgressEnd();
    full ? arbor.CloseFullTree(index) : arbor.CloseTree(index);
    return collected;
}

bool TDirectTreeBuilder::Prepare(TBaseDriver& base, bool showProgress, std::int32_t budget,
                                 std::int32_t plyLimit, bool cut, bool gameLines) {
    plyLimit_ = plyLimit;
    cut_ = cut;
    gameLines_ = gameLines;
    showProgress_ = showProgress;
    if (CheckBaseTree(base) != 1 && BuildBaseTree(base) != 1) return false;
    if (!Open(base)) return false;
    // Set before FindIndex and Fill, which both show it. With cut and game lines there are three
    // passes: marks are 1, lines are 2 and the walk is 3.
    passes_ = gameLines ? 2 : 1;
    if (cut) {
        ++passes_;
        if (!FindIndex(base, showProgress, budget)) return false;
    }
    name_ = base.GetBaseInfo().path.ToStdString();
    if (name_.empty()) return false;
    tree_ = ::CreateDirectTree(name_.c_str(), budget, gameLines ? 1 : 0);
    if (!tree_) return false;
    // Set only once the library has created the tree, so an earlier failure makes Discard leave
    // files of that name alone.
    created_ = true;
    packer_.Open(replayer_);
    message_ = GetMessageText(2000);
    tally_.Load(*list_);
    if (gameLines) {
        lines_ = std::make_unique<TGameLineStore>();
        if (!lines_->Fill(base, *list_, showProgress, passes_)) return false;
    }
    return true;
}

bool TDirectTreeBuilder::Build(TBaseDriver& base, bool showProgress, std::int32_t budget,
                               std::int32_t plyLimit, bool cut, bool gameLines) {
    // Checked outside the try block, while there is nothing yet to discard.
    if (budget < 2) FatalError(Err::RamArrayBoundsViolation, "budget");
    bool built = false;
    try {
        if (!Prepare(base, showProgress, budget, plyLimit, cut, gameLines)) {
            Discard();
            return false;
        }
        const std::int32_t total = 1 + (cut ? 1 : 0) + (gameLines ? 1 : 0);
        // A completed walk is not enough: Finish must also have closed the tree successfully.
        built = Run(1, total, total, showProgress) && written_;
    } catch (...) {
        // Cleared so that Discard also removes files that Finish had already closed as written.
        written_ = false;
        Discard();
        throw;
    }
    if (!built) {
        written_ = false;
        Discard();
    }
    return built;
}

bool TDirectTreeBuilder::BeginPass() {
    replayer_.SetMode(TTreeGamer::kModeKey);
    return TTreeProcessor::BeginPass();
}

// The key length is kept for AddPosition, which OnPosition or SkipBranch calls later for the same
// node.
void TDirectTreeBuilder::OnNode() {
    keyLength_ = packer_.Pack(replayer_.GetPackedBoard());
}

bool TDirectTreeBuilder::AddPosition() {
    if (keyLength_ <= 0 || !tree_) return false;
    const std::int32_t r = ::AddPositionGam(tree_, packer_.GetKey(), keyLength_, replayer_.GetBoard());
    return r == 0 || r == 1;
}

void TDirectTreeBuilder::AddEnded(const TTopByteTally::TCounts& counts) {
    ARBOR_MoveStat stat;
    FillRecord(stat, kGameEnd, counts);
    ::AddMoveStat(tree_, &stat);
}

void TDirectTreeBuilder::AddGameLine(std::int32_t index) {
    if (!lines_) return;
    // Copied, because the text is valid only until the next call on the store and GetGame follows
    // at once.
    const std::string text = lines_->GetLine(index);
    VQGM_Game* game = lines_->GetGame(index);
    if (game) ::AddGamer(tree_, game, text.c_str());
}

void TDirectTreeBuilder::AddLines(std::int32_t first, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) AddGameLine(first + i);
}

// The position must be added first: AddMoveStat and AddGamer are given no position, so their
// entries go to the one added last. If it is refused, nothing else is added for the node.
void TDirectTreeBuilder::OnPosition() {
    if (!AddPosition()) return;
    TCodePosition code;
    code.Attach(&replayer_.GetPieceList(), replayer_.SideToMove());
    std::int8_t board[128];
    std::memcpy(board, replayer_.GetBoard(), sizeof board);
    TBoardMoveDecoder decoder;
    decoder.Attach(board, replayer_.SideToMove());
    stream_.BeginChildren();
    try {
        std::uint8_t m[3];
        for (;;) {
            const std::int32_t flags = stream_.NextMove(m);
            // Ended games are handled before the kEnd test, since the last step can still carry
            // games although it brings no move.
            if (stream_.Ended() > 0) {
                AddEnded(tally_.CountFresh(stream_.FirstEnded(), stream_.Ended()));
                AddLines(stream_.FirstEnded(), stream_.Ended());
            }
            if (flags & TTreeStream::kEnd) break;
            const std::int32_t games = stream_.GetGameCount();
            // A null move gets no statistics entry.
            if (games > 0 && m[0] != kCodeNullMove) {
                TTwoByteMove two;
                code.DecodeMove(m, 3, two);
                std::uint8_t record[4];
                decoder.DecodeMove(two, record);
                ARBOR_MoveStat stat;
                FillRecord(stat, record, tally_.CountFresh(stream_.GetListStart(), games));
                ::AddMoveStat(tree_, &stat);
            }
            // Tested after the move is stored, because the last child is itself a valid move.
            if (flags & TTreeStream::kLastChild) break;
        }
    } catch (...) {
        stream_.EndChildren();
        throw;
    }
    stream_.EndChildren();
}

// A negative limit switches the first test off. With a limit of 20, a node at depth 20 is skipped
// whatever its games.
bool TDirectTreeBuilder::KeepsSkipping() {
    return (plyLimit_ >= 0 && Depth() >= plyLimit_) || (cut_ && marks_ && IsSingleLine());
}

// Looks ahead along the only game of the node. A marked offset on the way means the line must not
// be cut; reaching the end or the ply limit first means it can be.
bool TDirectTreeBuilder::IsSingleLine() {
    std::int32_t plies = Depth();
    if (stream_.GetGameCount() > 1) return false;
    stream_.BeginPeek();
    std::uint8_t m[3];
    for (;;) {
        if (marks_->IsMarked(static_cast<std::uint32_t>(stream_.GetOffset()))) {
            stream_.EndPeek();
            return false;
        }
        if (stream_.NextMove(m) & TTreeStream::kEnd) return true;
        // From depth 18 with limit 20 the offsets at plies 18, 19 and 20 are tested; then the
        // search stops, as deeper nodes would not be stored anyway.
        if (plyLimit_ >= 0 && plies >= plyLimit_) {
            stream_.EndPeek();
            return true;
        }
        ++plies;
    }
}

bool TDirectTreeBuilder::SkipBranch() {
    if (WantsPosition() && AddPosition()) {
        // Read before BeginChildren, because NextMove moves the stream on to the children's own
        // lists.
        const std::int32_t first = stream_.GetListStart();
        const std::int32_t games = stream_.GetGameCount();
        stream_.BeginChildren();
        try {
            std::uint8_t m[3];
            bool any = false;
            // Ended games may be spread over several steps; they are summed into a single game-end
            // entry. The moves themselves get no statistics here.
            TTopByteTally::TCounts sum{};
            for (;;) {
                const std::int32_t flags = stream_.NextMove(m);
                if (stream_.Ended() > 0) {
                    any = true;
                    const TTopByteTally::TCounts& c =
                        tally_.CountFresh(stream_.FirstEnded(), stream_.Ended());
                    for (std::size_t k = 0; k < 4; ++k) sum[k] += c[k];
                }
                if (flags & (TTreeStream::kEnd | TTreeStream::kLastChild)) break;
            }
            if (any) AddEnded(sum);
        } catch (...) {
            stream_.EndChildren();
            throw;
        }
        stream_.EndChildren();
        AddLines(first, games);
    }
    return TTreeProcessor::SkipBranch();
}

void TDirectTreeBuilder::Finish() {
    if (!tree_) return;
    ARBOR_Tree* tree = tree_;
    // Cleared before closing, so that Discard cannot close the same tree again.
    tree_ = nullptr;
    written_ = ::CloseDirectTree(tree) == 1;
}

}  // namespace vqdb
