// Buffered record arrays.
#include "db/core/TBufArray.h"

#include <algorithm>
#include <cstring>

#include "db/core/MessageTable.h"

namespace vqdb {

// Serves reads and writes from one window of consecutive records, held in buffer_ from record
// start_ on, and moves the window when an access misses it. Changes gather there as a single dirty
// range and reach the file through WriteBack, which has to run before the window is reloaded.
// Appended records can sit in the window alone, so count_ may run ahead of the file's own count
// until then. SetRecordSize comes first, since it sizes the buffer and loads the first window.
TBufArray::TBufArray(std::unique_ptr<TArrayFile> file, std::uint32_t bufferRecords, std::uint32_t readAhead)
    : file_(std::move(file)),
      capacity_(std::max<std::uint32_t>(bufferRecords, 1)),
      readAhead_(std::min(readAhead, capacity_)) {
    if (!file_) FatalError(Err::ArrayCreationOfArrayFromNull);
    // Mode 3 only reads the flag. SetRecordSize later turns on the file's flag, but this copy,
    // which CheckWrite goes by, keeps the earlier setting.
    autoExtend_ = file_->AutoExtend(3);
}

TBufArray::~TBufArray() {
    RunInDestructor([this] { WriteBack(); });
}

std::unique_ptr<TBufArray> TBufArray::Create(std::unique_ptr<TArrayFile> file, std::uint32_t bufferRecords,
                                             std::uint32_t readAhead) {
    if (!file) return nullptr;
    return std::make_unique<TBufArray>(std::move(file), bufferRecords, readAhead);
}

void TBufArray::SetRecordSize(std::uint16_t size) {
    CheckRecordSize(size);
    file_->SetRecordSize(size);
    file_->AutoExtend(1);
    recordSize_ = size;
    count_ = file_->Count();
    buffer_.assign(std::size_t(capacity_) * size, 0);
    dirty_ = false;
    Load(0, capacity_);
}

void TBufArray::WriteBack() {
    if (!dirty_) return;
    // Only the records changed since the last write-back go (a window that
    // holds committed records beside new ones leaves those alone). Still
    // dirty when the write fails: a later flush or close tries again.
    const std::int32_t from = std::min(dirtyFrom_, length_);
    const std::int32_t to = std::min(dirtyTo_, length_);
    if (to > from)
        file_->WriteAt(start_ + from, buffer_.data() + Bytes(from), static_cast<std::uint32_t>(to - from));
    dirty_ = false;
}

void TBufArray::MarkDirty(std::int32_t from, std::int32_t to) {
    if (!dirty_) {
        dirtyFrom_ = from;
        dirtyTo_ = to;
    } else {
        // One range covers all changes: 2..4 and then 10..12 become 2..12, and the unchanged
        // records between are written back with them.
        dirtyFrom_ = std::min(dirtyFrom_, from);
        dirtyTo_ = std::max(dirtyTo_, to);
    }
    dirty_ = true;
}

// Overwrites the buffer, so pending changes must be written back first. A start equal to the count
// gives an empty window and no read.
void TBufArray::Load(std::int32_t start, std::int64_t records) {
    start_ = start;
    length_ = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(records, count_ - start), 0, capacity_));
    if (length_ > 0) file_->ReadAt(start_, buffer_.data(), static_cast<std::uint32_t>(length_));
}

// With capacity_ 100, readAhead_ 20 and a next position of 500, the window starts at 420: 80
// records behind the position and 20 from it on. The constructor caps readAhead_ at capacity_, so
// the unsigned difference cannot wrap.
void TBufArray::Refill(std::int64_t nextPosition) {
    const std::int64_t start = std::max<std::int64_t>(0, nextPosition - (capacity_ - readAhead_));
    Load(static_cast<std::int32_t>(std::min<std::int64_t>(start, count_)), capacity_);
}

void TBufArray::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    CheckRead(record, n);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t end = std::int64_t(record) + n;
    if (record >= start_ && record < std::int64_t(start_) + length_) {
        const std::int64_t inWindow = std::min<std::int64_t>(end, std::int64_t(start_) + length_) - record;
        std::memcpy(out, buffer_.data() + Bytes(record - start_), Bytes(inWindow));
        // The tail can come straight from the file: records not yet written back lie inside the
        // window, never past its end. The window does not move.
        if (end > record + inWindow)
            file_->ReadAt(static_cast<std::int32_t>(record + inWindow), out + Bytes(inWindow),
                          static_cast<std::uint32_t>(end - record - inWindow));
    } else if (n > 0) {
        // The range may start before the window and run into it, so the file must hold the pending
        // changes before it is read.
        WriteBack();
        if (locked_) {
            file_->ReadAt(record, out, n);
        } else {
            const std::int64_t start = std::max<std::int64_t>(0, end - (capacity_ - readAhead_));
            // When the refilled window would cover the whole request, one file read serves both;
            // otherwise the caller's buffer is filled directly and the window loaded after it.
            if (record >= start && end <= start + capacity_ && end <= count_) {
                Load(static_cast<std::int32_t>(start), capacity_);
                std::memcpy(out, buffer_.data() + Bytes(record - start_), Bytes(n));
            } else {
                file_->ReadAt(record, out, n);
                Refill(end);
            }
        }
    }
    position_ = static_cast<std::int32_t>(end);
}

void TBufArray::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    CheckWrite(record, n);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::int64_t end = std::int64_t(record) + n;
    if (record >= start_ && record <= std::int64_t(start_) + length_ &&
        end <= std::int64_t(start_) + capacity_) {
        // Inside the window or appended right at its end: the records
        // between the window's end and `end` are all written here.
        std::memcpy(buffer_.data() + Bytes(record - start_), in, Bytes(n));
        length_ = static_cast<std::int32_t>(std::max<std::int64_t>(length_, end - start_));
        if (n > 0) MarkDirty(record - start_, static_cast<std::int32_t>(end - start_));
        count_ = std::max<std::int32_t>(count_, start_ + length_);
    } else {
        // Pending changes go first: written later, they could overwrite the newer records stored
        // here.
        WriteBack();
        file_->WriteAt(record, in, n);
        count_ = file_->Count();
        if (!locked_) {
            Refill(end);
        } else {
            // The locked window stays where it is; keep it equal to the file.
            const std::int64_t from = std::max<std::int64_t>(record, start_);
            const std::int64_t to = std::min<std::int64_t>(end, std::int64_t(start_) + length_);
            if (from < to)
                std::memcpy(buffer_.data() + Bytes(from - start_), in + Bytes(from - record),
                            Bytes(to - from));
        }
    }
    position_ = static_cast<std::int32_t>(end);
}

std::uint8_t* TBufArray::LockForward(std::int32_t record) {
    if (locked_) FatalError(Err::ArrayBufArrayMultipleLocks);
    CheckLock(record);
    WriteBack();
    Load(record, capacity_);
    locked_ = true;
    window_ = static_cast<std::uint32_t>(length_);
    return buffer_.data();
}

std::uint8_t* TBufArray::LockBackward(std::int32_t record) {
    if (locked_) FatalError(Err::ArrayBufArrayMultipleLocks);
    CheckLock(record);
    WriteBack();
    // With capacity_ 100, record 250 loads 150..249, while record 30 loads 0..29 and gives a
    // window of 30.
    const std::int32_t start =
        std::max<std::int32_t>(0, static_cast<std::int32_t>(record - std::int64_t(capacity_)));
    Load(start, record - start);
    locked_ = true;
    window_ = static_cast<std::uint32_t>(length_);
    return buffer_.data();
}

void TBufArray::Unlock(bool modified) {
    locked_ = false;
    // Changes made through the pointer are not tracked, so the whole window counts as changed.
    if (modified) MarkDirty(0, length_);
}

std::shared_ptr<TFileMap> TBufArray::MapStored() {
    if (dirty_ || count_ != file_->Count()) return nullptr;
    return file_->MapStored();
}

void TBufArray::Flush() {
    WriteBack();
    file_->Flush();
}

void TBufArray::Close() {
    WriteBack();
    file_->Close();
}

void TBufArray::Resize(std::int32_t delta) {
    // The delta applies to the file's count, which must include appended records first: with 100
    // in the file and 5 more in the window, a delta of -3 has to give 102, not 97.
    WriteBack();
    file_->Resize(delta);
    count_ = file_->Count();
    ClampPosition();
    // A window of 420..499 keeps 30 records when the count drops to 450, and becomes empty at 300
    // when it drops to 300.
    if (start_ > count_) start_ = count_;
    length_ = std::min(length_, count_ - start_);
}

}  // namespace vqdb
