// Defaults and checks shared by every record array file.
#include "db/core/TArrayFile.h"

#include <bit>
#include <cstring>
#include <exception>

#include "db/core/MessageTable.h"

namespace vqdb {

// These defaults serve storage without direct pointers: a lock checks its record and then offers
// nothing, which sends callers to ReadAt and WriteAt. The range checks add in 64 bits, so a sum
// past the 32-bit limit is caught instead of wrapping. Typed values are passed as their raw bytes,
// which is why the byte order is fixed here.
static_assert(std::endian::native == std::endian::little, "record values are stored little-endian");

std::uint8_t* TArrayFile::LockForward(std::int32_t record) {
    CheckLock(record);
    window_ = 0;
    return nullptr;
}

std::uint8_t* TArrayFile::LockBackward(std::int32_t record) {
    CheckLock(record);
    window_ = 0;
    return nullptr;
}

void TArrayFile::Unlock(bool) {}

bool TArrayFile::AutoExtend(int mode) {
    if (mode == 0 || mode == 1)
        autoExtend_ = mode == 1;
    else if (mode == 2)
        autoExtend_ = !autoExtend_;
    // Other modes, such as 3, change nothing and just report the setting.
    return autoExtend_;
}

void TArrayFile::CheckRead(std::int64_t record, std::int64_t n) const {
    if (record < 0 || n < 0 || record + n > count_) FatalError(Err::ArrayBoundsViolation);
}

void TArrayFile::CheckWrite(std::int64_t record, std::int64_t n) const {
    if (record < 0 || n < 0 || record + n > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    // Writing past the end is an error unless the array auto-extends.
    if (record + n > count_ && !autoExtend_) FatalError(Err::ArrayBoundsViolation);
}

void TArrayFile::CheckLock(std::int64_t record) const {
    // The count itself is allowed, since a backward lock names the end of its run.
    if (record < 0 || record > count_) FatalError(Err::ArrayBoundsViolation);
}

void TArrayFile::CheckRecordSize(std::uint16_t size) {
    if (size == 0) FatalError(Err::ArrayDifferentRecordSize);
}

template <class T>
T TArrayFile::ReadValueAt(std::int32_t record) {
    if (recordSize_ != sizeof(T)) FatalError(Err::ArrayDifferentRecordSize);
    T value;
    ReadAt(record, &value, 1);
    return value;
}

template <class T>
void TArrayFile::WriteValueAt(std::int32_t record, T value) {
    if (recordSize_ != sizeof(T)) FatalError(Err::ArrayDifferentRecordSize);
    WriteAt(record, &value, 1);
}

template std::int32_t TArrayFile::ReadValueAt<std::int32_t>(std::int32_t);
template std::int16_t TArrayFile::ReadValueAt<std::int16_t>(std::int32_t);
template std::int8_t TArrayFile::ReadValueAt<std::int8_t>(std::int32_t);
template void TArrayFile::WriteValueAt<std::int32_t>(std::int32_t, std::int32_t);
template void TArrayFile::WriteValueAt<std::int16_t>(std::int32_t, std::int16_t);
template void TArrayFile::WriteValueAt<std::int8_t>(std::int32_t, std::int8_t);

void ReportFromDestructor() noexcept {
    try {
        // Rethrows the exception being handled, so this may be called only from within a catch
        // block.
        throw;
    } catch (const fException& e) {
        try {
            ShowErrorBox(e.Report());
        } catch (...) {}
    } catch (...) {}
}

}  // namespace vqdb
