// A read/write buffer over another record array, which it owns: a window
// of at most B consecutive records serves reads and takes writes until it
// has to move.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TArrayFile.h"

namespace vqdb {

class TBufArray final : public TArrayFile {
public:
    // Buffer of `bufferRecords` (B, at least 1) records; after a miss the
    // window starts B - min(readAhead, B) records before the next position.
    TBufArray(std::unique_ptr<TArrayFile> file, std::uint32_t bufferRecords, std::uint32_t readAhead);
    ~TBufArray() override;

    // Null in, null out.
    static std::unique_ptr<TBufArray> Create(std::unique_ptr<TArrayFile> file, std::uint32_t bufferRecords,
                                             std::uint32_t readAhead);

    // Sets the file's record size and auto-extend, takes its count and loads
    // the window from record 0.
    void SetRecordSize(std::uint16_t size) override;
    TString GetName() const override { return file_->GetName(); }
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    // Reloads the window to start at the record; a second lock before
    // Unlock reports 529.
    std::uint8_t* LockForward(std::int32_t record) override;
    // Reloads the window to end at the record.
    std::uint8_t* LockBackward(std::int32_t record) override;
    void Unlock(bool modified) override;
    // The file's mapping while nothing is pending in the window.
    std::shared_ptr<TFileMap> MapStored() override;
    void Flush() override;
    void Close() override;
    std::int32_t PreferredBlock() override { return file_->PreferredBlock(); }
    std::int64_t Capacity() override { return file_->Capacity(); }
    void Resize(std::int32_t delta) override;

    // The records the window holds.
    std::int32_t WindowStart() const { return start_; }
    std::int32_t WindowLength() const { return length_; }
    // Writes the window's changes to the file, without a sync.
    void WriteBack();
    // Whether the window holds changes not written back.
    bool Dirty() const { return dirty_; }

private:
    // Loads up to `records` records from `start` (within the count).
    void Load(std::int32_t start, std::int64_t records);
    // The window after a miss, around the position after the access.
    void Refill(std::int64_t nextPosition);
    // Window records from..to (exclusive) changed.
    void MarkDirty(std::int32_t from, std::int32_t to);

    std::unique_ptr<TArrayFile> file_;
    std::uint32_t capacity_;
    std::uint32_t readAhead_;
    std::vector<std::uint8_t> buffer_;
    std::int32_t start_ = 0;
    std::int32_t length_ = 0;
    bool dirty_ = false;
    // The changed records of the window while dirty.
    std::int32_t dirtyFrom_ = 0;
    std::int32_t dirtyTo_ = 0;
    bool locked_ = false;
};

}  // namespace vqdb
