// The array handle: owns one record array file and carries the range
// operations that work between any two arrays of the same record size.
// Records move in pieces of at most 65280 bytes, through direct pointers
// where the storage offers them and through a buffer elsewhere.
#pragma once

#include <cstdint>
#include <memory>

#include "db/core/TArrayFile.h"
#include "db/core/TString.h"

namespace vqdb {

class TArray;

// A locked run of records; releasing it (or destroying it) ends the lock,
// telling the file whether the records were changed.
class TArrayView {
public:
    TArrayView() = default;
    TArrayView(TArrayFile* file, std::uint8_t* pointer, std::uint16_t recordSize, std::uint32_t window)
        : file_(file), pointer_(pointer), recordSize_(recordSize), window_(window), locked_(true) {}
    TArrayView(TArrayView&& other) noexcept { *this = std::move(other); }
    TArrayView& operator=(TArrayView&& other) noexcept;
    ~TArrayView() {
        RunInDestructor([this] { Release(); });
    }

    std::uint8_t* Pointer() const { return pointer_; }
    std::uint16_t RecordSize() const { return recordSize_; }
    // Records reachable from Pointer().
    std::uint32_t Window() const { return window_; }
    void SetModified() { modified_ = true; }
    void Release();

private:
    TArrayFile* file_ = nullptr;
    std::uint8_t* pointer_ = nullptr;
    std::uint16_t recordSize_ = 0;
    std::uint32_t window_ = 0;
    bool locked_ = false;
    bool modified_ = false;
};

class TArray {
public:
    // Takes the file and sets its record size; a null file reports 520.
    TArray(std::unique_ptr<TArrayFile> file, std::uint16_t recordSize);
    ~TArray() = default;
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    TArray(TArray&&) noexcept = default;
    TArray& operator=(TArray&&) noexcept = default;

    // Writes pending data back and destroys the file, reporting errors that
    // the destructor would only show.
    void Close();

    TArrayFile& File() { return *file_; }
    const TArrayFile& File() const { return *file_; }
    std::uint16_t RecordSize() const { return file_->RecordSize(); }
    std::int32_t Count() const { return file_->Count(); }

    void Read(std::int32_t index, void* buffer, std::uint32_t count) { file_->ReadAt(index, buffer, count); }
    // Sets the current record; outside 0..count it reports 517 after storing
    // the index all the same.
    void Seek(std::int32_t index);

    // Copies n records from the source as if the source range were read
    // whole before anything is written. The source range must lie inside the
    // source and the destination inside the destination unless it
    // auto-extends (517); different record sizes report 535.
    void CopyRange(std::int32_t destination, TArray& source, std::int32_t sourcePosition, std::int32_t n);
    // Replaces the n records at the position by m records of the source; the
    // records after them move. Source records of this array are taken as
    // they were before the call.
    void ReplaceRange(std::int32_t position, std::int32_t n, TArray& source, std::int32_t sourcePosition,
                      std::int32_t m);
    // Turns the n records at the position into m records, moving the tail;
    // records gained are zero.
    void ResizeRange(std::int32_t position, std::int32_t n, std::int32_t m);
    // Moves the n records at the position by `shift` records (towards the
    // end when positive); the records passed over fill the gap in order.
    void MoveRange(std::int32_t position, std::int32_t n, std::int32_t shift);

    TArrayView LockForward(std::int32_t record);
    TArrayView LockBackward(std::int32_t record);
    // LockForward with 1-byte elements.
    TArrayView GetDirectView(std::int32_t record);
    // `length` records of size 1 from the record, as a new string.
    TString ReadString(std::int32_t record, std::int32_t length);

private:
    bool SharesStorageWith(TArray& other) { return file_->BaseFile() == other.file_->BaseFile(); }
    // Copies within one array's storage, forwards or backwards.
    void CopyWithin(std::int32_t destination, std::int32_t source, std::int32_t n);
    // Brings the `second` records after the `first` records at `start` in
    // front of them.
    void Rotate(std::int32_t start, std::int32_t first, std::int32_t second);
    // Overwrites n records at the position with zeros.
    void Zero(std::int32_t position, std::int32_t n);

    std::unique_ptr<TArrayFile> file_;
};

}  // namespace vqdb
