// The array handle and its range operations.
#include "db/core/TArray.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// CopyRange grows the destination if needed, then copies piece by piece, and passes copies inside
// one storage to CopyWithin, which picks the direction that keeps overlapping source records
// intact. ReplaceRange and ResizeRange build on these two: when growing they move the tail out of
// the way first, when shrinking they cut the file last. MoveRange turns every shift into a Rotate
// of two neighbouring runs. Each piece takes its own lock and ends it before the next, because a
// lock's window may cover less than the piece.
std::int32_t PieceRecords(std::uint16_t recordSize) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(kMaxPieceBytes / recordSize));
}

// A transfer buffer of one piece, made on first use.
class TPieceBuffer {
public:
    explicit TPieceBuffer(std::uint16_t recordSize) : recordSize_(recordSize) {}
    std::uint8_t* Get() {
        if (bytes_.empty()) bytes_.resize(std::size_t(PieceRecords(recordSize_)) * recordSize_);
        return bytes_.data();
    }

private:
    std::uint16_t recordSize_;
    std::vector<std::uint8_t> bytes_;
};

// Auto-extend switched on for a scope, restored afterwards.
class TExtending {
public:
    // Mode 3 only reads the setting, so was_ holds the old state before the body switches it on.
    explicit TExtending(TArrayFile& file) : file_(file), was_(file.AutoExtend(3)) { file_.AutoExtend(1); }
    ~TExtending() { file_.AutoExtend(was_); }
    TExtending(const TExtending&) = delete;
    TExtending& operator=(const TExtending&) = delete;

private:
    TArrayFile& file_;
    bool was_;
};

}  // namespace

TArrayView& TArrayView::operator=(TArrayView&& other) noexcept {
    if (this != &other) {
        // The lock held so far must end before its file pointer is overwritten. When the move
        // constructor comes through here nothing is locked yet, and Release returns at once.
        RunInDestructor([this] { Release(); });
        file_ = other.file_;
        pointer_ = other.pointer_;
        recordSize_ = other.recordSize_;
        window_ = other.window_;
        locked_ = other.locked_;
        modified_ = other.modified_;
        // The lock now belongs to this view; clearing the flag keeps the other's destructor from
        // ending it a second time.
        other.locked_ = false;
        other.file_ = nullptr;
    }
    return *this;
}

void TArrayView::Release() {
    if (!locked_) return;
    // Cleared before the call, so that an Unlock that throws is not repeated by the destructor.
    locked_ = false;
    file_->Unlock(modified_);
}

TArray::TArray(std::unique_ptr<TArrayFile> file, std::uint16_t recordSize) : file_(std::move(file)) {
    if (!file_) FatalError(Err::ArrayCreationOfArrayFromNull);
    file_->SetRecordSize(recordSize);
}

void TArray::Close() {
    if (!file_) return;
    // The handle gives up the file first, so it is empty even if Close throws, and a second Close
    // does nothing. The other methods must not be called after this.
    std::unique_ptr<TArrayFile> file = std::move(file_);
    file->Close();
}

void TArray::Seek(std::int32_t index) {
    file_->SetPosition(index);
    if (index < 0 || index > Count()) FatalError(Err::ArrayBoundsViolation);
}

void TArray::CopyRange(std::int32_t destination, TArray& source, std::int32_t sourcePosition,
                       std::int32_t n) {
    if (source.RecordSize() != RecordSize()) FatalError(Err::ArrayDifferentRecordSize);
    if (n < 0 || sourcePosition < 0 || std::int64_t(sourcePosition) + n > source.Count())
        FatalError(Err::ArrayBoundsViolation);
    const std::int64_t end = std::int64_t(destination) + n;
    if (destination < 0 || end > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    // Growth comes before the test for n == 0: with 6 records, copying 0 records to position 10
    // still extends an auto-extending array to 10.
    if (end > Count()) {
        if (!file_->AutoExtend(3)) FatalError(Err::ArrayBoundsViolation);
        file_->Resize(static_cast<std::int32_t>(end - Count()));
    }
    if (n == 0) return;
    // Two separate handles can share one storage, so the test compares base files rather than the
    // handles.
    if (SharesStorageWith(source)) {
        CopyWithin(destination, sourcePosition, n);
        return;
    }

    const std::uint16_t size = RecordSize();
    TArrayFile& from = *source.file_;
    TArrayFile& to = *file_;
    TPieceBuffer buffer(size);
    for (std::int32_t done = 0; done < n;) {
        // The step k is the smallest of the piece, the records left and the windows of both locks.
        // With windows of 60 and 40 records and 100 left in the piece, 40 are copied and the next
        // round locks again.
        std::uint32_t k = static_cast<std::uint32_t>(std::min(PieceRecords(size), n - done));
        std::uint8_t* in = from.LockForward(sourcePosition + done);
        if (in && from.Window() > 0)
            k = std::min(k, from.Window());
        else
            in = nullptr;
        std::uint8_t* out = to.LockForward(destination + done);
        if (out && to.Window() > 0)
            k = std::min(k, to.Window());
        else
            out = nullptr;
        if (in && out)
            std::memcpy(out, in, std::size_t(k) * size);
        else if (in)
            to.WriteAt(destination + done, in, k);
        else if (out)
            from.ReadAt(sourcePosition + done, out, k);
        else {
            from.ReadAt(sourcePosition + done, buffer.Get(), k);
            to.WriteAt(destination + done, buffer.Get(), k);
        }
        from.Unlock(false);
        // Reported as changed only when records were written through the pointer itself.
        to.Unlock(out != nullptr);
        done += static_cast<std::int32_t>(k);
    }
}

void TArray::CopyWithin(std::int32_t destination, std::int32_t source, std::int32_t n) {
    // ReplaceRange may pass an n of 0 for either half of its source.
    if (destination == source || n <= 0) return;
    const std::uint16_t size = RecordSize();
    TArrayFile& file = *file_;
    TPieceBuffer buffer(size);
    // One lock covers both pieces when they are close enough; otherwise the
    // piece goes through the buffer. Copying backwards when the destination
    // lies after the source keeps every source piece intact until read.
    const bool backward = destination > source;
    for (std::int32_t done = 0; done < n;) {
        std::int32_t k = std::min(PieceRecords(size), n - done);
        std::int32_t from, to;
        std::uint8_t* block;
        std::int64_t reach;  // records of the lock that the source piece may use
        if (backward) {
            // This branch works from the ends: the lock's window ends at toEnd, so its first
            // record is toEnd - Window(). For source 4, destination 10, n 5 and a window of 8, the
            // ends are 9 and 15, the window starts at 7 and reach is 2. Records 7 and 8 then go to
            // 13 and 14 in this round.
            const std::int32_t toEnd = destination + n - done, fromEnd = source + n - done;
            block = file.LockBackward(toEnd);
            reach = std::int64_t(fromEnd) - (toEnd - std::int64_t(file.Window()));
            if (block && reach > 0) k = static_cast<std::int32_t>(std::min<std::int64_t>(k, reach));
            from = fromEnd - k;
            to = toEnd - k;
            if (block && reach > 0) block += std::size_t(from - (toEnd - std::int64_t(file.Window()))) * size;
        } else {
            from = source + done;
            to = destination + done;
            block = file.LockForward(to);
            // Here the window starts at the destination and the source lies further on. From 10 to
            // 4 with a window of 8, the source begins 6 records in, so 2 can be moved under this
            // lock.
            reach = std::int64_t(file.Window()) - (from - to);
            if (block && reach > 0) k = static_cast<std::int32_t>(std::min<std::int64_t>(k, reach));
            if (block && reach > 0) block += std::size_t(from - to) * size;
        }
        if (block && reach > 0) {
            // `block` addresses the source piece; the destination is at the
            // same distance from it as in the file.
            std::memmove(block + (std::int64_t(to) - from) * size, block, std::size_t(k) * size);
            file.Unlock(true);
        } else {
            // Without a usable lock k is still the full piece. Overlap within it does no harm, as
            // the piece is read whole before it is written.
            file.Unlock(false);
            file.ReadAt(from, buffer.Get(), static_cast<std::uint32_t>(k));
            file.WriteAt(to, buffer.Get(), static_cast<std::uint32_t>(k));
        }
        done += k;
    }
}

void TArray::ReplaceRange(std::int32_t position, std::int32_t n, TArray& source, std::int32_t sourcePosition,
                          std::int32_t m) {
    if (source.RecordSize() != RecordSize()) FatalError(Err::ArrayDifferentRecordSize);
    if (position < 0 || n < 0 || m < 0 || std::int64_t(position) + n > Count())
        FatalError(Err::ArrayBoundsViolation);
    if (sourcePosition < 0 || std::int64_t(sourcePosition) + m > source.Count())
        FatalError(Err::ArrayBoundsViolation);
    if (m == n) {
        CopyRange(position, source, sourcePosition, n);
        return;
    }
    const std::int32_t tail = Count() - position - n;
    if (m < n) {
        // The source is copied before the tail moves, because it may lie in that tail. Since m <
        // n, the copy stays inside the replaced records and leaves the tail untouched.
        CopyRange(position, source, sourcePosition, m);
        CopyWithin(position + m, position + n, tail);
        file_->Resize(m - n);
        return;
    }
    const bool sharing = SharesStorageWith(source);
    {
        // Lets CopyRange extend the array while the tail moves up; the caller's setting returns at
        // the end of this block.
        TExtending extending(*file_);
        if (tail > 0)
            CopyRange(position + m, *this, position + n, tail);
        else
            file_->Resize(m - n);
    }
    if (!sharing) {
        CopyRange(position, source, sourcePosition, m);
        return;
    }
    // Source records at or after position + n have moved up with the tail.
    const std::int32_t k = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(position) + n - sourcePosition, 0, m));
    // k counts the source records that did not move. Replacing C in A B C D E by B C D of the same
    // array first gives A B C D E D E, with k = 2. B and C are then copied from their old place,
    // and D from 5, two further up, giving A B B C D D E.
    CopyWithin(position, sourcePosition, k);
    CopyWithin(position + k, sourcePosition + k + (m - n), m - k);
}

void TArray::ResizeRange(std::int32_t position, std::int32_t n, std::int32_t m) {
    if (position < 0 || n < 0 || m < 0 || std::int64_t(position) + n > Count())
        FatalError(Err::ArrayBoundsViolation);
    if (std::int64_t(Count()) + m - n > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    if (m == n) return;
    const std::int32_t tail = Count() - position - n;
    if (tail == 0) {
        file_->Resize(m - n);
    } else if (m > n) {
        TExtending extending(*file_);
        CopyRange(position + m, *this, position + n, tail);
    } else {
        CopyWithin(position + m, position + n, tail);
        file_->Resize(m - n);
    }
    // After the move these places can still hold old tail records: turning C in A B C D E into 3
    // records gives A B C 0 0 D E.
    if (m > n) Zero(position + n, m - n);
}

void TArray::Zero(std::int32_t position, std::int32_t n) {
    const std::uint16_t size = RecordSize();
    const std::vector<std::uint8_t> zeros(std::size_t(std::min(PieceRecords(size), n)) * size);
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t k = std::min(PieceRecords(size), n - done);
        file_->WriteAt(position + done, zeros.data(), static_cast<std::uint32_t>(k));
        done += k;
    }
}

void TArray::MoveRange(std::int32_t position, std::int32_t n, std::int32_t shift) {
    if (position < 0 || n < 0 || std::int64_t(position) + n > Count()) FatalError(Err::ArrayBoundsViolation);
    if (std::int64_t(position) + shift < 0 || std::int64_t(position) + n + shift > Count())
        FatalError(Err::ArrayBoundsViolation);
    if (shift == 0 || n == 0) return;
    if (shift > 0)
        Rotate(position, n, shift);
    else
        Rotate(position + shift, -shift, n);
}

void TArray::Rotate(std::int32_t start, std::int32_t first, std::int32_t second) {
    const std::uint16_t size = RecordSize();
    TArrayFile& file = *file_;
    std::uint8_t* block = file.LockForward(start);
    // When one lock reaches over both runs, they are swapped in memory without file transfers.
    if (block && file.Window() >= std::uint32_t(first) + std::uint32_t(second)) {
        SwapChunked(block, 0, std::int64_t(first) * size, std::int64_t(second) * size,
                    std::int64_t(PieceRecords(size)) * size);
        file.Unlock(true);
        return;
    }
    file.Unlock(false);
    // Carry the smaller part through the buffer, a piece at a time.
    TPieceBuffer buffer(size);
    if (second <= first) {
        for (std::int32_t done = 0; done < second;) {
            const std::int32_t c = std::min(PieceRecords(size), second - done);
            // Each round brings the next piece of the second run to the front and moves the whole
            // first run up behind it. With pieces of one record, A B C | D E becomes D A B C E,
            // then D E A B C.
            const std::int32_t front = start + done;
            file.ReadAt(front + first, buffer.Get(), static_cast<std::uint32_t>(c));
            CopyWithin(front + c, front, first);
            file.WriteAt(front, buffer.Get(), static_cast<std::uint32_t>(c));
            done += c;
        }
        return;
    }
    for (std::int32_t done = 0; done < first;) {
        const std::int32_t c = std::min(PieceRecords(size), first - done);
        // Pieces leave the first run from its end, so they keep their order behind the second run:
        // A B | C D E becomes A C D E B, then C D E A B.
        const std::int32_t at = start + first - done - c;
        file.ReadAt(at, buffer.Get(), static_cast<std::uint32_t>(c));
        CopyWithin(at, at + c, second);
        file.WriteAt(at + second, buffer.Get(), static_cast<std::uint32_t>(c));
        done += c;
    }
}

TArrayView TArray::LockForward(std::int32_t record) {
    // Taken in its own statement because the lock sets the window, and the order in which
    // arguments are evaluated is not fixed.
    std::uint8_t* pointer = file_->LockForward(record);
    return TArrayView(file_.get(), pointer, RecordSize(), file_->Window());
}

TArrayView TArray::LockBackward(std::int32_t record) {
    std::uint8_t* pointer = file_->LockBackward(record);
    return TArrayView(file_.get(), pointer, RecordSize(), file_->Window());
}

TArrayView TArray::GetDirectView(std::int32_t record) {
    std::uint8_t* pointer = file_->LockForward(record);
    // The record index still counts whole records, but the window is in bytes: 100 records of 4
    // bytes give 400.
    return TArrayView(file_.get(), pointer, 1, file_->Window() * RecordSize());
}

TString TArray::ReadString(std::int32_t record, std::int32_t length) {
    if (RecordSize() != 1) FatalError(Err::ArrayDifferentRecordSize);
    // Checked before the string is made, as a negative length would become a huge size.
    if (length < 0) FatalError(Err::ArrayBoundsViolation);
    std::string text(static_cast<std::size_t>(length), '\0');
    file_->ReadAt(record, text.data(), static_cast<std::uint32_t>(length));
    return TString::Copy(text);
}

}  // namespace vqdb
