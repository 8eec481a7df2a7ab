// The output bytes of the move-code writer: a count, a capacity that grows
// in steps of at least 10240 bytes, and the data.
#pragma once

#include <cstdint>
#include <memory>

namespace vqdb {

class TCodeBuffer {
public:
    static constexpr std::uint32_t kGrowth = 10240;

    void AppendByte(std::uint8_t byte) {
        if (count_ == capacity_)
            AppendBytes(&byte, 1);
        else
            data_[count_++] = byte;
    }
    // Error 2 when the buffer would reach 2^31 bytes.
    void AppendBytes(const std::uint8_t* bytes, std::uint32_t n);
    void Clear() { count_ = 0; }

    std::uint32_t Count() const { return count_; }
    std::uint32_t Capacity() const { return capacity_; }
    const std::uint8_t* Data() const { return data_.get(); }

private:
    void Reserve(std::uint32_t capacity);

    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    std::unique_ptr<std::uint8_t[]> data_;
};

using TOutBytes = TCodeBuffer;

}  // namespace vqdb
