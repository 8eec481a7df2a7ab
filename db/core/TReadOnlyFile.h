// A file opened for reading only and read at any offset through one window
// of 64 KB: the readers of files they must never change (the native base
// check, the members of read-only foreign bases).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteOrder.h"

namespace vqdb {

class TReadOnlyFile {
public:
    static constexpr std::int64_t kWindow = 65536;

    // Null when the file does not open or is not a regular file.
    static std::unique_ptr<TReadOnlyFile> Open(const std::string& name);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    std::int64_t Size() const { return size_; }
    const std::string& Name() const { return name_; }

    // `count` bytes at `offset`; Error 517 for bytes outside the file, 512
    // when the system fails to read.
    void ReadAt(std::int64_t offset, void* into, std::int64_t count);
    std::uint8_t Byte(std::int64_t offset) {
        std::uint8_t b = 0;
        ReadAt(offset, &b, 1);
        return b;
    }
    // Little-endian entry `entry` of 4-byte entries.
    std::int32_t Int32(std::int64_t entry) {
        const std::int64_t offset = entry * 4;
        if (offset >= windowStart_ && offset + 4 <= windowStart_ + windowLength_)
            return static_cast<std::int32_t>(vqbytes::LoadLE32(window_.data() + (offset - windowStart_)));
        std::uint8_t p[4];
        ReadAt(offset, p, 4);
        return static_cast<std::int32_t>(vqbytes::LoadLE32(p));
    }
    // The first `limit` bytes (the whole file when it is shorter).
    std::vector<std::uint8_t> ReadHead(std::int64_t limit);

private:
    TReadOnlyFile(int fd, std::int64_t size, std::string name);
    void Fill(std::int64_t offset);

    int fd_;
    std::int64_t size_;
    std::string name_;
    std::vector<std::uint8_t> window_;
    std::int64_t windowStart_ = 0;
    std::int64_t windowLength_ = 0;
};

}  // namespace vqdb
