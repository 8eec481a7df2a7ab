// An owned, zeroed buffer of 32-bit words with its size in bytes: the
// buffers of the bit stream and of the tree records. A stream grows the
// buffer through its owner, so a buffer is freed only by the object that
// holds it.
#pragma once

#include <cstdint>
#include <memory>

namespace vqtrees {

class TWordBuffer {
public:
    TWordBuffer() = default;
    // At least (bytes + 3) / 4 words (one word for 0 bytes), all zero.
    explicit TWordBuffer(int32_t bytes) { Replace(bytes); }

    uint32_t* Data() const { return words_.get(); }
    // Size in bytes, as the stream knows it.
    int32_t Capacity() const { return capacity_; }

    // A fresh zeroed buffer of `bytes`; the old contents are dropped.
    void Replace(int32_t bytes);
    // A zeroed buffer of `bytes` that starts with the first `keepWords`
    // words of the old one.
    void Grow(int32_t bytes, int32_t keepWords);

private:
    static std::unique_ptr<uint32_t[]> Allocate(int32_t bytes);

    std::unique_ptr<uint32_t[]> words_;
    int32_t capacity_ = 0;
};

}  // namespace vqtrees
