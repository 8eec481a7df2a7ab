// Growable byte buffer that holds a path's key bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arbor {

class TElementBuffer {
public:
    explicit TElementBuffer(int32_t capacity) : bytes_(static_cast<size_t>(capacity)) {}

    // Copies n bytes to the start; a buffer too small is replaced by one of
    // n + old capacity bytes, its old contents dropped.
    void Assign(const uint8_t* bytes, int32_t n);
    // Copies n bytes at the position; a buffer too small grows to
    // position + n + old capacity, keeping its contents.
    void WriteAt(const uint8_t* bytes, int32_t n, int32_t position);

    int32_t Capacity() const { return static_cast<int32_t>(bytes_.size()); }
    uint8_t* Bytes() { return bytes_.data(); }
    const uint8_t* Bytes() const { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace arbor
