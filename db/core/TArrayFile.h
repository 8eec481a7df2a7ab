// The record array behind every file and large table of the library: a
// sequence of fixed-size records addressed by number, with a current
// position for sequential access. Subclasses keep the records in memory, in
// a disk file, behind a buffer, in a partly cached file, in a container
// member or in a volume entry; `TArray` (TArray.h) owns one and carries the
// range operations between arrays.
//
// Every error is a fatal "ARRAY:" error (501-545). Record numbers and counts
// are 32-bit; byte counts and offsets are computed in 64 bits, so no
// transfer wraps, however many records it moves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/core/TString.h"

namespace vqdb {

class TFileMap;

// Access and share flags of files opened by name.
inline constexpr std::uint32_t kAccessRead = 0x80000000u;
inline constexpr std::uint32_t kAccessWrite = 0x40000000u;
inline constexpr std::uint32_t kAccessReadWrite = kAccessRead | kAccessWrite;
inline constexpr std::uint32_t kShareNone = 0;
inline constexpr std::uint32_t kShareRead = 1;
inline constexpr std::uint32_t kShareWrite = 2;
inline constexpr std::uint32_t kShareReadWrite = kShareRead | kShareWrite;

// Records per direct window of a memory or cached file.
inline constexpr std::uint32_t kMaxWindow = 65535;
// Bytes moved per piece by the range operations.
inline constexpr std::uint32_t kMaxPieceBytes = 65280;

class TArrayFile {
public:
    TArrayFile() = default;
    virtual ~TArrayFile() = default;
    TArrayFile(const TArrayFile&) = delete;
    TArrayFile& operator=(const TArrayFile&) = delete;

    // Fixes the record size and derives the count from the storage. A size
    // of 0 reports 535.
    virtual void SetRecordSize(std::uint16_t size) = 0;
    // The object holding the storage: two files with the same base file
    // share their records.
    virtual TArrayFile* BaseFile() { return this; }
    virtual TString GetName() const { return TString(); }

    virtual void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) = 0;
    virtual void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) = 0;

    // A direct pointer to the record and the ones after it (window: how many),
    // or null with window 0 when the storage offers none.
    virtual std::uint8_t* LockForward(std::int32_t record);
    // A direct pointer to the first of the `window` records before the record.
    virtual std::uint8_t* LockBackward(std::int32_t record);
    // Ends a lock; `modified` says whether the locked records were changed.
    virtual void Unlock(bool modified);

    // A read-only mapping of the stored records as the file holds them now,
    // or null: the storage is not a disk file that this open keeps others
    // from writing, or writes are pending in a buffer above it.
    virtual std::shared_ptr<TFileMap> MapStored() { return nullptr; }
    // The records' bytes in place, when the storage is process memory that
    // stays put until the count changes; else null.
    virtual std::uint8_t* Memory() { return nullptr; }

    virtual void Flush() = 0;
    // Writes pending data back and releases the storage, reporting errors;
    // destruction does the same without reporting. Nothing is to be done
    // with the file afterwards but destroying it.
    virtual void Close() {}
    // Records per efficient transfer, 0 for no preference.
    virtual std::int32_t PreferredBlock() = 0;
    // How many more records the storage can take.
    virtual std::int64_t Capacity() = 0;
    // Changes the count by `delta` records; the position is pulled back to
    // the new count when it lies beyond it.
    virtual void Resize(std::int32_t delta) = 0;

    // Sequential forms: at the current position.
    void Read(void* buffer, std::uint32_t n) { ReadAt(position_, buffer, n); }
    void Write(const void* buffer, std::uint32_t n) { WriteAt(position_, buffer, n); }

    // One record each; the record size must be the size of the type (535).
    std::int32_t ReadInt32() { return ReadInt32At(position_); }
    std::int32_t ReadInt32At(std::int32_t record) { return ReadValueAt<std::int32_t>(record); }
    std::int16_t ReadInt16() { return ReadInt16At(position_); }
    std::int16_t ReadInt16At(std::int32_t record) { return ReadValueAt<std::int16_t>(record); }
    std::int8_t ReadInt8() { return ReadInt8At(position_); }
    std::int8_t ReadInt8At(std::int32_t record) { return ReadValueAt<std::int8_t>(record); }
    void WriteInt32(std::int32_t value) { WriteInt32At(position_, value); }
    void WriteInt32At(std::int32_t record, std::int32_t value) { WriteValueAt(record, value); }
    void WriteInt16(std::int16_t value) { WriteInt16At(position_, value); }
    void WriteInt16At(std::int32_t record, std::int16_t value) { WriteValueAt(record, value); }
    void WriteInt8(std::int8_t value) { WriteInt8At(position_, value); }
    void WriteInt8At(std::int32_t record, std::int8_t value) { WriteValueAt(record, value); }

    // Mode 0 or 1 sets the auto-extend flag, 2 toggles it, any other value
    // only reads it; gives the flag after the call. While it is set, writing
    // at or beyond the end grows the array instead of reporting 517.
    bool AutoExtend(int mode);

    std::uint16_t RecordSize() const { return recordSize_; }
    std::int32_t Count() const { return count_; }
    std::int32_t Position() const { return position_; }
    void SetPosition(std::int32_t record) { position_ = record; }
    // Records reachable through the pointer last handed out by a lock.
    std::uint32_t Window() const { return window_; }

protected:
    // 517 unless 0 <= record and record + n <= count.
    void CheckRead(std::int64_t record, std::int64_t n) const;
    // 517 unless 0 <= record and record + n <= count or auto-extend is on.
    void CheckWrite(std::int64_t record, std::int64_t n) const;
    // 517 unless 0 <= record <= count.
    void CheckLock(std::int64_t record) const;
    // 535 for a record size of 0.
    static void CheckRecordSize(std::uint16_t size);
    std::uint64_t Bytes(std::int64_t records) const {
        return static_cast<std::uint64_t>(records) * recordSize_;
    }
    // After a change of the count.
    void ClampPosition() {
        if (position_ > count_) position_ = count_;
    }

    std::uint16_t recordSize_ = 0;
    bool autoExtend_ = false;
    std::int32_t count_ = 0;
    std::int32_t position_ = 0;
    std::uint32_t window_ = 0;

private:
    template <class T>
    T ReadValueAt(std::int32_t record);
    template <class T>
    void WriteValueAt(std::int32_t record, T value);
};

// The files that carry a name: disk files, container members, volume
// entries.
class TNamedFile : public TArrayFile {
public:
    explicit TNamedFile(std::string_view name) : name_(name) {}
    TString GetName() const override { return TString::Copy(name_); }
    const std::string& Name() const { return name_; }

protected:
    std::string name_;
};

// Shows the fatal error in flight as a non-fatal one; called in a catch
// block.
void ReportFromDestructor() noexcept;

// Runs a step of a destructor (writing back, closing) that may report a
// fatal error: a destructor must not throw, so the report is shown as a
// non-fatal one instead. Callers that must know call Flush or Close first.
template <class F>
void RunInDestructor(F&& step) noexcept {
    try {
        step();
    } catch (...) {
        ReportFromDestructor();
    }
}

}  // namespace vqdb
