// The tree scan over a base's own tree data.
#include "db/records/trees/TTreeScan.h"

#include <algorithm>

#include "base/ByteOrder.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TPosMatch.h"

namespace vqdb {

// Scans a stored tree once, front to back, and hands out runs of games whose lines meet the
// criterion. The constructor reads the line bound and sizes the buffers; each FindNext call then
// resumes where the last one stopped. Bytes come through a sliding window, moves are played on
// both the matcher and the board image, and a frame per open branch restores line, depth and match
// on leaving it. gameCounter_ only moves forward, and stored offsets and counts are checked
// against it and the window position, with Damaged throwing on a mismatch.
TTreeScan::TTreeScan(const TDbChessFieldCrit& criterion, TArray& treeData, std::int32_t totalGames,
                     std::int32_t progressMode, std::int32_t windowBytes)
    : crit_(criterion),
      data_(treeData),
      windowBytes_(std::max(windowBytes, 1)),
      totalGames_(totalGames),
      progressMode_(progressMode),
      match_(std::make_unique<TPosMatch>(criterion)) {
    match_->Reset();
    image_.Reset();
    fileLength_ = data_.Count();
    const std::int64_t start = data_.File().Position();
    if (totalGames_ < 0 || start < 0 || start + 4 > fileLength_) Damaged();
    std::uint8_t bytes[4];
    data_.Read(static_cast<std::int32_t>(start), bytes, 4);
    bound_ = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes));
    // A line is at most the stream's length (its result byte is not in the
    // stream), so the arrays never outgrow the file.
    const std::int64_t stream = fileLength_ - start - 4;
    if (bound_ < 1 || bound_ > stream + 1) Damaged();
    line_.assign(static_cast<std::size_t>(bound_), 0);
    // One entry more than the bound, because PlayElement also stores the offset behind the last
    // move.
    moveOffsets_.assign(static_cast<std::size_t>(bound_) + 1, 0);
    frames_.reserve(static_cast<std::size_t>(std::min<std::int32_t>(bound_, 1024)));
    window_.assign(static_cast<std::size_t>(windowBytes_), 0);
    Refill(start + 4);
}

TTreeScan::~TTreeScan() = default;

void TTreeScan::Damaged() {
    throw TBException();
}

// An offset at or past the end of the file leaves an empty window and sets end_, which NextStored
// reports as false.
void TTreeScan::Refill(std::int64_t offset) {
    windowStart_ = offset;
    cursor_ = 0;
    const std::int64_t left = std::max<std::int64_t>(fileLength_ - offset, 0);
    fill_ = static_cast<std::int32_t>(std::min<std::int64_t>(left, windowBytes_));
    if (fill_ > 0) {
        data_.Seek(static_cast<std::int32_t>(offset));
        data_.Read(static_cast<std::int32_t>(offset), window_.data(), static_cast<std::uint32_t>(fill_));
    }
    end_ = fill_ == 0;
}

// A target inside the loaded window only moves the cursor, so skipping a short branch costs no
// file read.
void TTreeScan::ReadWindowAt(std::int64_t offset) {
    if (offset < 0 || offset > fileLength_) Damaged();
    const std::int64_t cursor = offset - windowStart_;
    if (cursor >= 0 && cursor < fill_) {
        cursor_ = static_cast<std::int32_t>(cursor);
        return;
    }
    Refill(offset);
}

bool TTreeScan::NextStored(std::uint8_t& stored, std::int64_t& offset) {
    if (cursor_ >= fill_) {
        Refill(windowStart_ + fill_);
        if (end_) return false;
    }
    offset = windowStart_ + cursor_;
    stored = window_[static_cast<std::size_t>(cursor_++)];
    return true;
}

bool TTreeScan::NextCode(std::uint8_t& code) {
    std::uint8_t stored;
    std::int64_t offset;
    if (!NextStored(stored, offset)) return false;
    // Decoding depends on the byte's absolute file offset, not its place in the window, so
    // windowStart_ must stay exact across refills and jumps.
    code = DecodeTreeByte(stored, static_cast<std::uint64_t>(offset));
    return true;
}

// Takes the stored bytes as they are, without DecodeTreeByte; running out of data inside the
// number is damage.
std::uint32_t TTreeScan::NextRaw32() {
    std::uint8_t bytes[4];
    std::int64_t offset;
    for (std::uint8_t& b : bytes)
        if (!NextStored(b, offset)) Damaged();
    return vqbytes::LoadLE32(bytes);
}

void TTreeScan::PlayElement(const std::uint8_t* element, std::size_t size) {
    if (lineLength_ + static_cast<std::int32_t>(size) > bound_ || depth_ >= bound_) Damaged();
    TDecodedMove m;
    if (!DecodeMoveElement(image_.list, image_.side, element, size, m) || m.size != size) Damaged();
    // The matcher gets the move decoded from the image before the image itself advances; both must
    // play every move to stay on the same position.
    PlayMove(*match_, m.type, m.from, m.to);
    ApplyDecodedMove(image_.list, image_.side, m);
    // Moves of 1 and 2 bytes from the root give the offsets 0, 1, 3, so entry n is the line's
    // length after n moves.
    moveOffsets_[static_cast<std::size_t>(depth_)] = lineLength_;
    std::copy(element, element + size, line_.begin() + lineLength_);
    lineLength_ += static_cast<std::int32_t>(size);
    ++depth_;
    moveOffsets_[static_cast<std::size_t>(depth_)] = lineLength_;
}

// Bytes of the left branch stay in line_ and are overwritten by the next move. The game counter is
// not restored, since games number on across branches.
void TTreeScan::RestoreFrame(const TFrame& frame) {
    lineLength_ = frame.lineLength;
    depth_ = frame.depth;
    matchDepth_ = frame.matchDepth;
}

// The continuation runs through the first move after the match. With a match at depth 2 in a line
// of 5 moves it ends at moveOffsets_[3]; with a match at depth 4 or 5 it is the whole line.
void TTreeScan::NoteEnd() {
    endsAtMatch_ = matchDepth_ >= depth_;
    continuationLength_ =
        matchDepth_ + 1 < depth_ ? moveOffsets_[static_cast<std::size_t>(matchDepth_ + 1)] : lineLength_;
}

// Returns 1 with a run of games in first and count, or 0 when the scan is over. The position is
// tested again on every turn of the loop, so each node is judged before its next code is read.
int TTreeScan::FindNext(std::int32_t& first, std::int32_t& count) {
    for (;;) {
        if (match_->Matches()) {
            // A later match on the same line replaces an earlier one, so this holds the deepest
            // match so far.
            matchDepth_ = depth_;
        } else if (match_->MaterialMatches() && (matchDepth_ < 0 || depth_ > matchDepth_)) {
            const std::int32_t oldMatch = matchDepth_;
            // Must come before the frame is restored, as it needs the depth and line length of the
            // node being left.
            if (oldMatch >= 0) NoteEnd();
            const std::int32_t g = gameCounter_;
            if (!frames_.empty()) {
                match_->PopState();
                image_.LeaveVariation();
                const TFrame frame = frames_.back();
                frames_.pop_back();
                RestoreFrame(frame);
                // The rest of the branch is jumped over unread, and the counter moves to the
                // branch's end to match.
                ReadWindowAt(frame.branchEnd);
                gameCounter_ = frame.gamesAfter;
            } else {
                depth_ = 0;
                lineLength_ = 0;
                // Equal to depth_, so the skip condition cannot hold again at the root; the next
                // read then finds the end of the data and the scan finishes.
                matchDepth_ = 0;
                ReadWindowAt(fileLength_);
                gameCounter_ = totalGames_;
            }
            // An empty run (the last games already passed) is not handed out.
            if (oldMatch >= 0 && gameCounter_ > g) {
                // All games left in the branch share the line that already matched, so they go out
                // as one run. With the counter at 10 and the branch ending before game 25, first
                // is 10 and count 15.
                first = g;
                count = gameCounter_ - g;
                hits_ += count;
                return 1;
            }
            continue;
        }
        std::uint8_t code;
        if (!NextCode(code)) {
            // The data ended; inside a branch the tree is cut short.
            if (!frames_.empty()) Damaged();
            return 0;
        }
        if (code <= kCodeSlotMoveLast) {
            // Promotions take three bytes, en passant and slot moves two, and other moves one.
            std::uint8_t element[3] = {code, 0, 0};
            std::size_t size = 1;
            if (code == kCodePromotion)
                size = 3;
            else if (code == kCodeEnPassant || code >= kCodeSlotMove)
                size = 2;
            for (std::size_t i = 1; i < size; ++i)
                if (!NextCode(element[i])) Damaged();
            PlayElement(element, size);
            continue;
        }
        switch (code) {
            case kCodeVariationStart: {
                // The branch header holds the absolute file offset just behind the branch and the
                // number of games in it. Both must stay within the enclosing branch, or within the
                // file and totalGames_ at the top level.
                const std::int64_t branchEnd = NextRaw32();
                const std::uint32_t games = NextRaw32();
                const std::int64_t here = windowStart_ + cursor_;
                const std::int64_t limit = frames_.empty() ? fileLength_ : frames_.back().branchEnd;
                const std::int32_t gameLimit = frames_.empty() ? totalGames_ : frames_.back().gamesAfter;
                // The branch holds at least a move, its 232 and a game.
                if (branchEnd < here + 2 || branchEnd > limit || games == 0 ||
                    games > static_cast<std::uint32_t>(gameLimit) ||
                    static_cast<std::int64_t>(gameCounter_) + games > gameLimit ||
                    static_cast<std::int32_t>(frames_.size()) >= bound_)
                    Damaged();
                match_->PushState();
                image_.EnterVariation();
                // matchDepth_ is saved too, so a match found inside the branch does not count for
                // its siblings.
                frames_.push_back(TFrame{lineLength_, depth_, matchDepth_, branchEnd,
                                         gameCounter_ + static_cast<std::int32_t>(games)});
                break;
            }
            case kCodeVariationEnd: {
                if (frames_.empty()) FatalError(Err::RecordMoreClosingThanOpening);
                const TFrame frame = frames_.back();
                // The closing code must fall exactly on the offset and game number announced by
                // the header; with the counter at 10 and 5 games, it must now be 15.
                if (windowStart_ + cursor_ != frame.branchEnd || gameCounter_ != frame.gamesAfter) Damaged();
                match_->PopState();
                image_.LeaveVariation();
                frames_.pop_back();
                RestoreFrame(frame);
                break;
            }
            case kCodeEnd: {
                const std::int32_t gameLimit = frames_.empty() ? totalGames_ : frames_.back().gamesAfter;
                if (gameCounter_ >= gameLimit) Damaged();
                NoteEnd();
                // Several games may end at one node; each has its own code and goes out as a run
                // of one.
                first = gameCounter_;
                count = 1;
                ++gameCounter_;
                if (matchDepth_ >= 0) ++hits_;
                if (progressMode_) {
                    TreeProgressStep(gameCounter_, hits_);
                } else if (ProgressStepValue(gameCounter_, totalGames_, hits_)) {
                    ReadWindowAt(fileLength_);
                    // Without open frames, running out of data is not taken for a tree cut short
                    // inside a branch.
                    frames_.clear();
                    return 0;
                }
                if (matchDepth_ >= 0) return 1;
                break;
            }
            default:
                FatalError(Err::RecordIllegalChessElementType);
        }
    }
}

}  // namespace vqdb
