// Memory files of records.
#include "db/core/TMemoryFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {

// Holds fixed-size records in one heap block that is reached by copying or by direct pointer. The
// constructor only notes the count, with a negative one taken as 0; the block comes with the
// record size. SetRecordSize and Resize both go through Reallocate, which zeroes whatever is
// added, and a write past the end grows the array first.
TMemoryFile::TMemoryFile(std::int32_t count) {
    count_ = std::max(count, 0);
}

TMemoryFile::~TMemoryFile() {
    std::free(data_);
}

void TMemoryFile::Reallocate(std::uint64_t oldBytes, std::uint64_t newBytes, Err error) {
    if (newBytes == 0) {
        std::free(data_);
        data_ = nullptr;
        return;
    }
    // A first block comes zeroed from calloc, which leaves fresh pages of a
    // large block untouched until they are used (a cache of megabytes costs
    // only what it holds).
    if (!data_ && oldBytes == 0) {
        data_ = static_cast<std::uint8_t*>(std::calloc(newBytes, 1));
        if (!data_) FatalError(error);
        return;
    }
    // The result is held apart because a failed realloc leaves the old block allocated and data_
    // still pointing to it.
    auto* moved = static_cast<std::uint8_t*>(std::realloc(data_, newBytes));
    if (!moved) FatalError(error);
    data_ = moved;
    if (newBytes > oldBytes) std::memset(data_ + oldBytes, 0, newBytes - oldBytes);
}

void TMemoryFile::SetRecordSize(std::uint16_t size) {
    CheckRecordSize(size);
    // Measured before recordSize_ changes. Without a block it is 0, which leads Reallocate to
    // calloc.
    const std::uint64_t oldBytes = data_ ? Bytes(count_) : 0;
    recordSize_ = size;
    Reallocate(oldBytes, Bytes(count_), Err::ArrayCannotAllocateMemory);
}

void TMemoryFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    CheckRead(record, n);
    if (n) std::memcpy(buffer, data_ + Bytes(record), Bytes(n));
    position_ = record + static_cast<std::int32_t>(n);
}

void TMemoryFile::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    CheckWrite(record, n);
    const std::int64_t end = std::int64_t(record) + n;
    // With 10 records, writing 4 at record 8 ends at 12 and grows the array by 2. Growth may move
    // the block, so pointers from earlier locks end here.
    if (end > count_) Resize(static_cast<std::int32_t>(end - count_));
    // The source may overlap the target inside this block, which memcpy does not allow.
    if (n) std::memmove(data_ + Bytes(record), buffer, Bytes(n));
    position_ = static_cast<std::int32_t>(end);
}

std::uint8_t* TMemoryFile::LockForward(std::int32_t record) {
    CheckLock(record);
    window_ = static_cast<std::uint32_t>(std::min<std::int64_t>(count_ - record, kMaxWindow));
    return data_ ? data_ + Bytes(record) : nullptr;
}

std::uint8_t* TMemoryFile::LockBackward(std::int32_t record) {
    CheckLock(record);
    window_ = std::min<std::uint32_t>(static_cast<std::uint32_t>(record), kMaxWindow);
    // The pointer is to the start of the window, which ends just before the record: record 70000
    // gives a window of 65535 starting at record 4465.
    return data_ ? data_ + Bytes(record - window_) : nullptr;
}

std::int64_t TMemoryFile::Capacity() {
    // A record size of 0 counts as 1 to avoid dividing by zero.
    return GetFreeMemory() / std::max<std::uint16_t>(recordSize_, 1);
}

void TMemoryFile::Resize(std::int32_t delta) {
    // Summed in 64 bits so that an overflow is caught instead of wrapping.
    const std::int64_t wanted = std::int64_t(count_) + delta;
    if (wanted < 0 || wanted > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    Reallocate(Bytes(count_), Bytes(wanted), Err::ArrayCannotReallocateMemory);
    // Changed only now, since the old count was needed to size the old block.
    count_ = static_cast<std::int32_t>(wanted);
    ClampPosition();
}

}  // namespace vqdb
