// The tree stream reader and its window.
#include "db/records/trees/TTreeStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/records/trees/TreeFiles.h"

namespace vqdb {
namespace {

[[noreturn]] void Damaged() {
    throw TBException();
}

constexpr std::int32_t kBoundOffset = 128;

// Extra bytes after a move code; -1 for a code that is no move.
int ExtraBytes(std::uint8_t code) {
    // These ranges decide how far the cursor moves after a move code. Callers must treat -1 as
    // damage, since the length of such an item is unknown and nothing behind it could be read in
    // step.
    if (code == kCodePromotion) return 2;
    if (code == kCodeEnPassant || (code >= kCodeSlotMove && code <= kCodeSlotMoveLast)) return 1;
    if (code <= kCodeShortCastling || code == kCodeNullMove) return 0;
    return -1;
}

}  // namespace

// At least four bytes, so that Read32 can hold a whole value after a reload.
TTreeReadWindow::TTreeReadWindow(std::int32_t windowBytes)
    : buffer_(static_cast<std::size_t>(std::max(windowBytes, 4))) {}

void TTreeReadWindow::Bind(TArrayFile& file) {
#ifdef VQ_DB_LEGACY
    RefillRange(file, 0, std::max(file.Count(), 0));
#else
    file_ = &file;
    offset_ = 0;
    total_ = std::max(file.Count(), 0);
    Reload();
#endif
}

#ifdef VQ_DB_LEGACY
// The given end becomes the total, so reading stops there even if the file goes on. With the
// offset at that end there is nothing to read ahead; the window then holds just the last byte, and
// a Seek to it needs no reload.
void TTreeReadWindow::RefillRange(TArrayFile& file, std::int64_t first, std::int64_t end) {
    file_ = &file;
    total_ = std::max<std::int64_t>(end, 0);
    offset_ = std::clamp<std::int64_t>(first, 0, total_);
    if (offset_ < total_) {
        Reload();
        return;
    }
    start_ = end_ = offset_;
    if (total_ == 0) return;
    file.ReadAt(static_cast<std::int32_t>(total_ - 1), buffer_.data(), 1);
    start_ = total_ - 1;
}
#endif

// The window begins at the cursor, not around it, so forward reading uses the whole buffer. It
// counts as empty until the read is done, and stays empty at the end of the data or without a
// file.
void TTreeReadWindow::Reload() {
    start_ = end_ = offset_;
    if (!file_ || offset_ >= total_) return;
    const std::int64_t n =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), total_ - offset_);
    file_->ReadAt(static_cast<std::int32_t>(offset_), buffer_.data(), static_cast<std::uint32_t>(n));
    end_ = offset_ + n;
}

// A target inside the window costs no file access. One at or past the total leaves the window
// empty, and the next read returns false.
void TTreeReadWindow::Seek(std::int64_t offset) {
    offset_ = offset;
    if (offset < start_ || offset >= end_) Reload();
}

bool TTreeReadWindow::ReadCode(std::uint8_t& code) {
    if (offset_ >= total_) return false;
    if (offset_ >= end_ || offset_ < start_) Reload();
    // Decoding takes the file offset as well as the byte, so the cursor must be exact; the place
    // in the buffer would not do.
    code = DecodeTreeByte(buffer_[static_cast<std::size_t>(offset_ - start_)],
                          static_cast<std::uint64_t>(offset_));
    ++offset_;
    return true;
}

// Branch fields are plain little-endian values and do not go through DecodeTreeByte. On false the
// cursor has not moved.
bool TTreeReadWindow::Read32(std::uint32_t& value) {
    if (offset_ + 4 > total_) return false;
    // A value across the window's edge is reloaded so that it starts the buffer. With end_ at 8,
    // offset 4 is served from the window, while offset 5 reloads because its last byte would be at
    // 8.
    if (offset_ < start_ || offset_ >= end_ - 3) Reload();
    value = vqbytes::LoadLE32(buffer_.data() + (offset_ - start_));
    offset_ += 4;
    return true;
}

TTreeStream::TTreeStream(std::int32_t windowBytes) : window_(windowBytes) {}

TTreeStream::~TTreeStream() {
    FreeFrames();
}

void TTreeStream::FreeFrames() {
    frames_.clear();
    frames_.shrink_to_fit();
}

// A file that is too short or has another banner gives false; one with the banner but an
// impossible header throws. In both cases rootOffset_ stays -1, which turns the reading calls into
// no-ops. After success end_ is still 1, so Rewind or StartAtNode must come before the first move.
bool TTreeStream::Open(TArrayFile& file, std::int32_t gameCount) {
    FreeFrames();
    rootOffset_ = -1;
    frameStackSize_ = -1;
    end_ = 1;
    if (file.Count() < 0) FatalError(Err::ArrayBoundsViolation);
    file.SetPosition(0);
    if (file.Count() < kBoundOffset) return false;
    std::array<char, kBoundOffset> header{};
    file.ReadAt(0, header.data(), kBoundOffset);
    if (std::string_view(header.data() + 64, strnlen(header.data() + 64, 64)) != kTreeBanner) return false;
    if (file.Count() < kHeaderBytes || gameCount < 0) Damaged();
    std::uint8_t bound[4];
    file.ReadAt(kBoundOffset, bound, 4);
    const auto size = static_cast<std::int32_t>(vqbytes::LoadLE32(bound));
    // The frames are bounded by what the file can hold.
    if (size < 0 || size > file.Count()) Damaged();
    window_.Bind(file);
    frameStackSize_ = size;
    // One slot more than PushFrame may fill, kept for the frame that GoToNode adds. A bound of 3
    // gives four slots: the root, two open branches and that extra one.
    frames_.assign(static_cast<std::size_t>(std::max(size, 1)) + 1, TFrame{});
    rootOffset_ = kHeaderBytes;
    totalGameCount_ = gameCount;
    frames_[0] = TFrame{window_.Total(), 0, gameCount};
    return true;
}

// depth_ counts the root as 1, so the innermost frame is at depth_ - 1. The root frame is written
// anew because StartAtNode and EndGoToNode may have narrowed its games.
void TTreeStream::Rewind() {
    if (rootOffset_ < 0) return;
    window_.Seek(rootOffset_);
    depth_ = 1;
    listPosition_ = 0;
    end_ = 0;
    stepFlags_ = 0;
    pops_ = pushes_ = 0;
    ended_ = firstEnded_ = 0;
    nodeMode_ = childrenMode_ = peekMode_ = 0;
    peekOffset_ = -1;
    frames_[0] = TFrame{window_.Total(), 0, totalGameCount_};
}

// Games from the list position to the end of the innermost frame: start 10, count 5 and position
// 12 give 3.
std::int32_t TTreeStream::GetGameCount() const {
    if (depth_ < 1) return 0;
    const TFrame& f = frames_[static_cast<std::size_t>(depth_ - 1)];
    return f.listStart + f.gameCount - listPosition_;
}

std::uint8_t TTreeStream::NeedCode() {
    std::uint8_t code = 0;
    if (!window_.ReadCode(code)) Damaged();
    return code;
}

// Reads the two fields behind a 231 and checks them against the enclosing frame. listPosition_
// must already be the branch's first game, since the room left is measured from it: an enclosing
// range of 10 to 14 at position 12 allows at most 3 games.
void TTreeStream::ReadBranch(std::int64_t& endOffset, std::int32_t& count, const TFrame& enclosing) {
    std::uint32_t e = 0, n = 0;
    if (!window_.Read32(e) || !window_.Read32(n)) Damaged();
    // At least a move and the 232 lie inside the branch.
    if (e < window_.Offset() + 2 || e > enclosing.endOffset || e > window_.Total()) Damaged();
    const std::int64_t left = std::int64_t{enclosing.listStart} + enclosing.gameCount - listPosition_;
    if (n > static_cast<std::uint32_t>(INT32_MAX) || n > left ||
        std::int64_t{listPosition_} + n > totalGameCount_)
        Damaged();
    endOffset = e;
    count = static_cast<std::int32_t>(n);
}

void TTreeStream::PushFrame() {
    // Checked before the fields are read, because the new frame goes to index depth_.
    if (depth_ < 1 || depth_ >= std::max(frameStackSize_, 1)) Damaged();
    TFrame f;
    ReadBranch(f.endOffset, f.gameCount, frames_[static_cast<std::size_t>(depth_ - 1)]);
    f.listStart = listPosition_;
    frames_[static_cast<std::size_t>(depth_)] = f;
    ++depth_;
    ++pushes_;
    stepFlags_ |= kOpened;
}

void TTreeStream::EndedGame() {
    const TFrame& f = frames_[static_cast<std::size_t>(depth_ - 1)];
    if (listPosition_ >= f.listStart + f.gameCount || listPosition_ >= totalGameCount_) Damaged();
    // Only the first line end of a step sets this; NextMove puts ended_ back to 0 for each step.
    if (ended_ == 0) firstEnded_ = listPosition_;
    ++listPosition_;
    ++ended_;
}

// Only the bytes the move has are written, so the rest of the array keeps its old content;
// stepBytes_ tells how many count.
void TTreeStream::ReadMove(std::uint8_t code, std::uint8_t move[3]) {
    const int extra = ExtraBytes(code);
    if (extra < 0) Damaged();
    move[0] = code;
    ++stepBytes_;
    for (int i = 1; i <= extra; ++i) {
        move[i] = NeedCode();
        ++stepBytes_;
    }
}

// Serves two callers: ReadPlain, where the cursor is already at the branch's end, and
// ReadChildren, where the seek jumps over the unread rest of the child. The popped frame is still
// intact at index depth_. At the root there is nothing to pop, so the reading ends.
void TTreeStream::Back() {
    ++pops_;
    stepFlags_ |= kClosed;
    if (depth_ > 1) {
        --depth_;
        const TFrame& f = frames_[static_cast<std::size_t>(depth_)];
        window_.Seek(f.endOffset);
        listPosition_ = f.listStart + f.gameCount;
    } else {
        end_ = 1;
    }
}

// The counters describe a single step and are cleared here for every mode. The 255 stays in
// move[0] when a step brings no move, except where ReadPlain stores the last code it read. Node
// mode goes before children mode, and that before peeking.
std::int32_t TTreeStream::NextMove(std::uint8_t move[3]) {
    stepBytes_ = 0;
    ended_ = 0;
    pops_ = pushes_ = 0;
    move[0] = 255;
    if (rootOffset_ < 0) return kEnd;
    if (nodeMode_) return ReadToNode(move);
    if (childrenMode_) return ReadChildren(move);
    if (peekMode_) return ReadPeek(move);
    return ReadPlain(move);
}

// Runs through openings, closings and line ends until a move comes, gathering what it passed. A
// line end, a 232 and then a move return that move with ended_ 1, pops_ 1 and kClosed.
std::int32_t TTreeStream::ReadPlain(std::uint8_t move[3]) {
    stepFlags_ = 0;
    if (end_ || window_.Offset() >= window_.Total() || depth_ < 1) return stepFlags_ = kEnd;
    for (;;) {
        const std::uint8_t code = NeedCode();
        switch (code) {
            case kCodeVariationStart:
                PushFrame();
                break;
            case kCodeVariationEnd: {
                // A branch closes exactly where its 231 said it would.
                if (depth_ > 1) {
                    const TFrame& f = frames_[static_cast<std::size_t>(depth_ - 1)];
                    if (window_.Offset() != f.endOffset || listPosition_ != f.listStart + f.gameCount)
                        Damaged();
                }
                Back();
                break;
            }
            case kCodeEnd:
                EndedGame();
                break;
            default:
                ReadMove(code, move);
                return stepFlags_;
        }
        if (end_ || window_.Offset() >= window_.Total()) {
            // The data ended on a code that is no move; the flags gathered so far give way to
            // kEnd.
            end_ = 1;
            move[0] = code;
            return stepFlags_ = kEnd;
        }
    }
}

// Adds a frame covering the whole tree, which ReadToNode narrows in place while NextMove hands out
// the moves on the way. EndGoToNode must follow to take the frame off again.
void TTreeStream::GoToNode(std::int32_t nodeOffset) {
    if (rootOffset_ < 0 || nodeOffset > window_.Total() || nodeMode_ || depth_ < 1) return;
    if (depth_ >= static_cast<std::int32_t>(frames_.size())) Damaged();
    targetOffset_ = nodeOffset;
    nodeMode_ = 1;
    frames_[static_cast<std::size_t>(depth_)] = TFrame{window_.Total(), 0, totalGameCount_};
    ++depth_;
}

std::int32_t TTreeStream::ReadToNode(std::uint8_t move[3]) {
    stepFlags_ = 0;
    if (end_ || window_.Offset() >= targetOffset_) return stepFlags_ = kEnd;
    TFrame& inner = frames_[static_cast<std::size_t>(depth_ - 1)];
    while (window_.Offset() < targetOffset_) {
        const std::uint8_t code = NeedCode();
        if (code == kCodeVariationStart) {
            std::int64_t e = 0;
            std::int32_t n = 0;
            ReadBranch(e, n, inner);
            // A branch ending at or before the target cannot hold it and is passed in one seek.
            // For target 300, a branch of 4 games ending at 250 moves the list position on by 4,
            // while one ending at 400 is entered. Entering replaces the frame instead of pushing
            // one, so the depth stays the same.
            if (e > targetOffset_) {
                inner = TFrame{e, listPosition_, n};
            } else {
                window_.Seek(e);
                listPosition_ += n;
            }
        } else if (code == kCodeVariationEnd) {
        } else if (code == kCodeEnd) {
            EndedGame();
        } else {
            ReadMove(code, move);
            return stepFlags_;
        }
    }
    end_ = 1;
    return stepFlags_ = kEnd;
}

void TTreeStream::EndGoToNode() {
    if (!nodeMode_) return;
    nodeMode_ = 0;
    --depth_;
    // Hands the narrowed game range down to the frame that remains, so that GetGameCount answers
    // for the branch holding the node.
    frames_[static_cast<std::size_t>(depth_ - 1)].listStart =
        frames_[static_cast<std::size_t>(depth_)].listStart;
    frames_[static_cast<std::size_t>(depth_ - 1)].gameCount =
        frames_[static_cast<std::size_t>(depth_)].gameCount;
}

// There is one set of saved values, so a second call before EndChildren would lose the first
// place.
void TTreeStream::BeginChildren() {
    savedDepth_ = depth_;
    savedOffset_ = window_.Offset();
    savedListPosition_ = listPosition_;
    childrenMode_ = 1;
    childrenDone_ = 0;
    firstChild_ = 1;
}

// Each call gives the first move of one child. For 231 A 232 231 B 232 C the calls return A with
// kOpened, B with kClosed and kOpened, and C with kClosed and kLastChild; the next gives kEnd.
std::int32_t TTreeStream::ReadChildren(std::uint8_t move[3]) {
    stepFlags_ = 0;
    if (end_ || childrenDone_) return stepFlags_ = kEnd;
    // Leaves the previous child's branch unread; firstChild_ is cleared only after a branch was
    // opened, so there is a frame to pop.
    if (!firstChild_) Back();
    bool opened = false;
    for (;;) {
        std::uint8_t code = 0;
        // Running out of data here ends the list of children and is not damage, hence no NeedCode.
        if (!window_.ReadCode(code)) {
            childrenDone_ = 1;
            return stepFlags_ = kEnd;
        }
        switch (code) {
            case kCodeVariationStart:
                PushFrame();
                opened = true;
                break;
            case kCodeEnd:
                EndedGame();
                break;
            case kCodeVariationEnd:
                childrenDone_ = 1;
                return stepFlags_ |= kEnd | kLastChild;
            default:
                ReadMove(code, move);
                if (opened) {
                    firstChild_ = 0;
                } else {
                    // A move outside a branch continues the node's own line, so no sibling can
                    // follow it.
                    stepFlags_ |= kLastChild;
                    childrenDone_ = 1;
                }
                return stepFlags_;
        }
    }
}

// Goes back to the node even when the children were not read to the last; the frames below the
// saved depth were not touched meanwhile.
void TTreeStream::EndChildren() {
    if (!childrenMode_) return;
    childrenMode_ = 0;
    listPosition_ = savedListPosition_;
    depth_ = savedDepth_;
    window_.Seek(savedOffset_);
}

void TTreeStream::BeginPeek() {
    peekOffset_ = window_.Offset();
    peekMode_ = 1;
}

// Looks ahead along one line only: the first branch code, line end or end of data stops it and
// returns the cursor. Depth and list position do not change meanwhile, so the offset is all there
// is to restore.
std::int32_t TTreeStream::ReadPeek(std::uint8_t move[3]) {
    stepFlags_ = 0;
    if (peekOffset_ == -1) {
        peekMode_ = 0;
        return stepFlags_ = kEnd;
    }
    std::uint8_t code = 0;
    if (!window_.ReadCode(code) || code == kCodeVariationStart || code == kCodeVariationEnd ||
        code == kCodeEnd) {
        EndPeek();
        return stepFlags_ = kEnd | kPeekFailed;
    }
    ReadMove(code, move);
    return stepFlags_;
}

void TTreeStream::EndPeek() {
    peekMode_ = 0;
    if (peekOffset_ > 0) window_.Seek(peekOffset_);
    // With -1 stored, a second call does not move the cursor.
    peekOffset_ = -1;
}

// Finds the run of games at a node by walking from the root. Of 20 games, a passed branch of 5
// leaves start 5 and count 15; entering a branch of 6 makes the count 6, and a line end in it
// gives start 6 and count 5. The cursor stays where the walk ended, which StartAtNode relies on.
void TTreeStream::CountToNode(std::int32_t nodeOffset, std::int32_t& listStart, std::int32_t& gameCount) {
    listStart = 0;
    gameCount = 0;
    if (rootOffset_ < 0) return;
    gameCount = totalGameCount_;
    window_.Seek(rootOffset_);
    // The branch that holds the node, as the reader narrows it down.
    TFrame inner{window_.Total(), 0, totalGameCount_};
    const std::int32_t saved = listPosition_;
    while (window_.Offset() < nodeOffset) {
        const std::uint8_t code = NeedCode();
        if (code == kCodeVariationStart) {
            // ReadBranch measures from listPosition_, so it follows the walk here and gets its old
            // value back at the end.
            listPosition_ = listStart;
            std::int64_t e = 0;
            std::int32_t n = 0;
            ReadBranch(e, n, inner);
            if (e > nodeOffset) {
                gameCount = n;
                inner = TFrame{e, listStart, n};
            } else {
                window_.Seek(e);
                listStart += n;
                gameCount -= n;
            }
        } else if (code == kCodeEnd) {
            if (gameCount <= 0) Damaged();
            ++listStart;
            --gameCount;
        } else if (code != kCodeVariationEnd) {
            // A move: its extra bytes are no codes of their own.
            const int extra = ExtraBytes(code);
            if (extra < 0) Damaged();
            for (int i = 0; i < extra; ++i) NeedCode();
        }
    }
    listPosition_ = saved;
}

// Needs a successful Open, since frames_[0] must exist. The node becomes the root at depth 1, so
// in plain reading the 232 closing its branch makes Back end the reading instead of going on to
// the siblings behind it.
void TTreeStream::StartAtNode(std::int32_t nodeOffset) {
    std::int32_t start = 0, count = 0;
    CountToNode(nodeOffset, start, count);
    frames_[0] = TFrame{window_.Total(), start, count};
    depth_ = 1;
    listPosition_ = start;
    end_ = 0;
    nodeMode_ = childrenMode_ = peekMode_ = 0;
}

}  // namespace vqdb
