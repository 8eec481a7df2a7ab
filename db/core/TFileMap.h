// A read-only shared mapping of the first bytes of a disk file, for readers
// that would otherwise copy them out. Touching a mapped page that the file
// no longer holds ends the process, so a reader asks Holds before it places
// a window in the mapping, and the file's owner withdraws the pages past a
// new end when it cuts the file (Withdraw), leaving zeros there.
#pragma once

#include <cstdint>
#include <memory>

namespace vqdb {

class TFileMap {
public:
    // Maps the first `bytes` (more than 0) bytes of the open file; null when
    // it is not a regular file, holds fewer bytes, or the mapping fails.
    static std::shared_ptr<TFileMap> Map(int fd, std::int64_t bytes);
    ~TFileMap();
    TFileMap(const TFileMap&) = delete;
    TFileMap& operator=(const TFileMap&) = delete;

    const std::uint8_t* Data() const { return data_; }
    std::int64_t Size() const { return size_; }
    // Whether the file still holds the first `bytes` bytes (at most Size()).
    bool Holds(std::int64_t bytes) const;
    // The file now ends at `bytes`: whole pages past it read zeros from now on.
    void Withdraw(std::int64_t bytes);
    // Copies `count` bytes of the file from `offset` (inside the first
    // Size() bytes) by positioned reads of the own handle, without touching
    // the mapping; any thread may call it. False when the file gives fewer.
    bool Read(std::int64_t offset, void* out, std::int64_t count) const;

private:
    TFileMap(int fd, std::uint8_t* data, std::int64_t size) : fd_(fd), data_(data), size_(size) {}

    // A handle of its own, so that the check outlives the owner's handle.
    int fd_;
    std::uint8_t* data_;
    std::int64_t size_;
    bool withdrawn_ = false;
};

}  // namespace vqdb
