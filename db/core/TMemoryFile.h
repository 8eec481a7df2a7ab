// A record array in process memory: one block of count × size bytes that
// stays in place until the count changes, so that direct pointers into it
// are cheap.
#pragma once

#include <cstdint>
#include <memory>

#include "db/core/ErrorCodes.h"
#include "db/core/TArrayFile.h"

namespace vqdb {

class TMemoryFile final : public TArrayFile {
public:
    // `count` records, allocated by the first SetRecordSize; auto-extend off.
    explicit TMemoryFile(std::int32_t count);
    ~TMemoryFile() override;

    static std::unique_ptr<TMemoryFile> Create(std::int32_t count) {
        return std::make_unique<TMemoryFile>(count);
    }

    // Allocates (or reallocates) the block, zero-filled; 532 when the memory
    // cannot be had.
    void SetRecordSize(std::uint16_t size) override;
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    // Beyond the end the array grows by Resize when auto-extend is on.
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    // Window min(count - record, 65535).
    std::uint8_t* LockForward(std::int32_t record) override;
    // Window min(record, 65535).
    std::uint8_t* LockBackward(std::int32_t record) override;
    void Flush() override {}
    std::int32_t PreferredBlock() override { return 0; }
    // Available physical memory / record size.
    std::int64_t Capacity() override;
    // Reallocates to the new count (new records zero-filled; 534 on
    // failure); frees the block at 0.
    void Resize(std::int32_t delta) override;

    std::uint8_t* Data() { return data_; }
    std::uint8_t* Memory() override { return data_; }

private:
    void Reallocate(std::uint64_t oldBytes, std::uint64_t newBytes, Err error);

    std::uint8_t* data_ = nullptr;
};

}  // namespace vqdb
