// A fixed number of values of varying bit width (0 to 27 bits) packed into
// one bit stream. Single values can be changed; the stream is repacked only
// from the first value whose width changed. The position packer of the user
// trees builds its keys with it, so SetValue and Finish do not allocate.
//
// Stream layout: bit position b is bit b % 8 of byte b / 8; position 0 is
// always 1 and holds no value; the entries follow from position 1 in index
// order without gaps, each least significant bit first; an entry of width 0
// takes no bits.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TBitPackArray {
public:
    static constexpr std::uint32_t kMaxWidth = 27;

    // n entries of width 0, the stream holding only the marker bit. A
    // negative n reports Error 14.
    void Allocate(std::int32_t n);
    // The word's top 5 bits are the width, its low 27 bits the value. An
    // index outside the array, a width above 27 or a value wider than its
    // width reports Error 12 and changes nothing.
    void SetValue(std::int32_t index, std::uint32_t word);
    // Sets the marker bit, repacks when needed, and gives the number of bytes
    // that hold the stream.
    std::int32_t Finish();
    // The stream's bytes; valid until the next Allocate or Free.
    const std::uint8_t* GetBuffer() const { return bits_.data(); }
    void Free();

    std::int32_t Count() const { return n_; }

private:
    void Write(std::int32_t offset, std::uint32_t width, std::uint32_t value);

    std::vector<std::uint8_t> bits_;
    std::vector<std::int32_t> widths_;
    std::vector<std::int32_t> offsets_;
    std::vector<std::uint32_t> words_;
    std::int32_t n_ = 0;
    std::int32_t last_ = 0;
    bool dirty_ = false;
    std::int32_t firstDirty_ = 0;
};

}  // namespace vqdb
