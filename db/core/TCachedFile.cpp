// Record arrays with a memory copy of their first records.
#include "db/core/TCachedFile.h"

#include <algorithm>
#include <cstring>

#include "db/core/MessageTable.h"

namespace vqdb {

// Keeps the first cached_ records of a file in memory and splits each transfer at that boundary,
// the rest going to the file. SetRecordSize creates the memory copy and must precede any access.
// Writes extend cached_ up to cacheRecords_, so count_ can exceed the file's count until WriteBack
// stores the copy. The copy is whole while cached_ equals count_, a state that MoveTo and Reserve
// depend on.
TCachedFile::TCachedFile(std::unique_ptr<TArrayFile> file, std::int32_t cacheRecords, bool noDirectAccess)
    : file_(std::move(file)), cacheRecords_(std::max(cacheRecords, 0)), noDirectAccess_(noDirectAccess) {
    if (!file_) FatalError(Err::ArrayCreationOfArrayFromNull);
    autoExtend_ = true;
}

TCachedFile::~TCachedFile() {
    RunInDestructor([this] { WriteBack(); });
}

void TCachedFile::SetRecordSize(std::uint16_t size) {
    CheckRecordSize(size);
    file_->SetRecordSize(size);
    file_->AutoExtend(1);
    recordSize_ = size;
    count_ = file_->Count();
    memory_ = TMemoryFile::Create(cacheRecords_);
    memory_->SetRecordSize(size);
    cached_ = std::min(count_, cacheRecords_);
    dirty_ = false;
    if (cached_ > 0) file_->ReadAt(0, memory_->Data(), static_cast<std::uint32_t>(cached_));
}

void TCachedFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    CheckRead(record, n);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t end = std::int64_t(record) + n;
    // With 100 records cached, a read of 20 from record 90 splits at 100, ten from each side. A
    // range wholly on one side puts the split at its own start or end.
    const std::int64_t split = std::clamp<std::int64_t>(cached_, record, end);
    if (split > record) std::memcpy(out, memory_->Data() + Bytes(record), Bytes(split - record));
    if (end > split)
        file_->ReadAt(static_cast<std::int32_t>(split), out + Bytes(split - record),
                      static_cast<std::uint32_t>(end - split));
    position_ = static_cast<std::int32_t>(end);
}

void TCachedFile::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    CheckWrite(record, n);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::int64_t end = std::int64_t(record) + n;
    // Records passed over beyond the end are zeros: while every record is in
    // memory, they join it there.
    if (record > cached_ && cached_ == count_) CacheZeros(std::min(record, cacheRecords_));
    // Records below the cached length live in memory, the others in the
    // file; a write reaching on from the cached length moves it up.
    const std::int64_t split = record <= cached_ ? std::min<std::int64_t>(end, cacheRecords_) : record;
    // With 5 records in all, room for 10 and a write of 4 at record 8, records 5..7 become zeros,
    // 8 and 9 go to memory and 10 and 11 to the file.
    if (split > record) {
        std::memcpy(memory_->Data() + Bytes(record), in, Bytes(split - record));
        cached_ = static_cast<std::int32_t>(std::max<std::int64_t>(cached_, split));
        dirty_ = true;
    }
    if (end > split)
        file_->WriteAt(static_cast<std::int32_t>(split), in + Bytes(split - record),
                       static_cast<std::uint32_t>(end - split));
    count_ = static_cast<std::int32_t>(std::max<std::int64_t>(count_, end));
    position_ = static_cast<std::int32_t>(end);
}

std::uint8_t* TCachedFile::LockForward(std::int32_t record) {
    if (locked_) FatalError(Err::ArrayBufArrayMultipleLocks);
    CheckLock(record);
    window_ = 0;
    // No lock is taken when null is returned, so a further lock is still allowed.
    if (noDirectAccess_ || record >= cached_) return nullptr;
    locked_ = true;
    window_ = std::min<std::uint32_t>(static_cast<std::uint32_t>(cached_ - record), kMaxWindow);
    return memory_->Data() + Bytes(record);
}

std::uint8_t* TCachedFile::LockBackward(std::int32_t record) {
    if (locked_) FatalError(Err::ArrayBufArrayMultipleLocks);
    CheckLock(record);
    window_ = 0;
    // A record equal to cached_ is fine here, as the records before it are all in memory; record 0
    // has none before it.
    if (noDirectAccess_ || record > cached_ || record == 0) return nullptr;
    locked_ = true;
    // For record 70000 the window is capped at 65535, and the pointer is to record 4465.
    window_ = std::min<std::uint32_t>(static_cast<std::uint32_t>(record), kMaxWindow);
    return memory_->Data() + Bytes(record - window_);
}

void TCachedFile::Unlock(bool modified) {
    locked_ = false;
    dirty_ = dirty_ || modified;
}

// The end must not exceed cacheRecords_; both callers limit it. The dirty flag is left as it is.
void TCachedFile::CacheZeros(std::int32_t end) {
    if (end <= cached_) return;
    std::memset(memory_->Data() + Bytes(cached_), 0, Bytes(end - cached_));
    cached_ = end;
}

void TCachedFile::WriteBack() {
    if (!dirty_) return;
    // Still dirty when the write fails: a later flush or close tries again.
    file_->WriteAt(0, memory_->Data(), static_cast<std::uint32_t>(cached_));
    dirty_ = false;
}

void TCachedFile::MoveTo(std::unique_ptr<TArrayFile> fresh, const std::function<void()>& commit) {
    // Just the memory copy is written to the new file, so records held by the old file alone would
    // be lost.
    if (cached_ != count_) FatalError(Err::ArrayBoundsViolation);
    fresh->SetRecordSize(recordSize_);
    if (cached_ > 0) fresh->WriteAt(0, memory_->Data(), static_cast<std::uint32_t>(cached_));
    // Flushed before the commit, so that the new file does not take the old one's place with data
    // still pending.
    fresh->Flush();
    commit();
    // The commit has already happened, so an error in closing the old file is only shown and must
    // not stop the switch to the new one.
    RunInDestructor([this] { file_->Close(); });
    file_ = std::move(fresh);
    dirty_ = false;
}

bool TCachedFile::Reserve(std::int32_t records) {
    // Growing the memory could move it under a pointer handed out by a lock. Only the room grows
    // here; cached_ stays.
    if (locked_ || cached_ != count_) return false;
    if (records > cacheRecords_) {
        memory_->Resize(records - cacheRecords_);
        cacheRecords_ = records;
    }
    return true;
}

void TCachedFile::Flush() {
    WriteBack();
    file_->Flush();
}

void TCachedFile::Close() {
    WriteBack();
    file_->Close();
}

void TCachedFile::Resize(std::int32_t delta) {
    const std::int64_t wanted = std::int64_t(count_) + delta;
    if (wanted < 0 || wanted > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    // The delta is recomputed against the file's own count, which may lag: with 12 records here, 5
    // in the file and a delta of 3, the file grows by 10 to reach 15.
    file_->Resize(static_cast<std::int32_t>(wanted - file_->Count()));
    // Records gained are zeros in the file; while every record is in memory,
    // the memory copy takes them too, so that later writes there stay in
    // memory.
    const bool whole = cached_ == count_;
    count_ = static_cast<std::int32_t>(wanted);
    cached_ = std::min(cached_, count_);
    if (whole && count_ > cached_)
        CacheZeros(static_cast<std::int32_t>(std::min<std::int64_t>(count_, cacheRecords_)));
    ClampPosition();
}

}  // namespace vqdb
