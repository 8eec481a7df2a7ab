// Bit stream: fields of 0..32 bits, least significant bit first, and runs of
// whole bytes, over a buffer of 32-bit words. Every packed tree form goes
// through it.
//
// The stream owns no buffer. A buffer that may grow is lent with its owner
// (a TWordBuffer): EnsureRoom grows it through the owner, which keeps it. A
// bare buffer is never replaced nor freed by the stream: EnsureRoom reports
// 2 when it would have to grow.
//
// Every access is checked against the capacity. A write that does not fit
// writes nothing, a read beyond the buffer gives 0; both still advance the
// position and mark the stream as overrun, which EnsureRoom reports as 2.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "trees/TWordBuffer.h"

namespace vqtrees {

static_assert(std::endian::native == std::endian::little,
              "the byte view of the stream is the little-endian order of its words");

// Bits needed to write v; at least 1 (0 and 1 give 1, 4 gives 3).
constexpr uint32_t BitWidthOf(uint32_t v) {
    return v < 2 ? 1u : static_cast<uint32_t>(std::bit_width(v));
}

// Low-n-bit masks for n = 0..32.
inline constexpr auto kLowBitMask = [] {
    struct {
        uint32_t m[33];
    } t{};
    for (int n = 0; n < 32; ++n) t.m[n] = (uint32_t{1} << n) - 1;
    t.m[32] = ~uint32_t{0};
    return t;
}();

// A position kept by SavePosition, with the current word's value so that a
// failed partial write can be undone.
struct TStreamPosition {
    uint32_t bitOffset = 0;
    int32_t wordIndex = 0;
    uint32_t word = 0;
    bool overrun = false;
};

class TBitStream {
public:
    TBitStream() = default;
    explicit TBitStream(uint32_t* buffer) { SetBuffer(buffer); }
    TBitStream(const TBitStream&) = delete;
    TBitStream& operator=(const TBitStream&) = delete;

    // Word index 0, bit offset 0; the capacity is kept. The owner's own
    // buffer stays growable; any other buffer is a bare one.
    void SetBuffer(uint32_t* buffer) {
        if (owner_ && buffer != owner_->Data()) owner_ = nullptr;
        buffer_ = buffer;
        wordIndex_ = 0;
        bitOffset_ = 0;
        overrun_ = false;
    }
    // The owner's buffer and its capacity; growth goes through the owner,
    // which must outlive the stream's use of it.
    void SetBuffer(TWordBuffer& owner) {
        owner_ = &owner;
        SetBuffer(owner.Data());
        SetCapacity(owner.Capacity());
    }
    // Size of the buffer in bytes; the buffer holds at least (bytes + 3) / 4 words.
    void SetCapacity(int32_t bytes) {
        capacity_ = bytes < 0 ? 0 : bytes;
        wordLimit_ = static_cast<int32_t>((static_cast<int64_t>(capacity_) + 3) / 4);
        bitLimit_ = static_cast<uint64_t>(capacity_) * 8;
    }

    uint32_t* Buffer() const { return buffer_; }
    int32_t Capacity() const { return capacity_; }
    uint32_t BitOffset() const { return bitOffset_; }
    int32_t WordIndex() const { return wordIndex_; }
    // True once a read or write went beyond the buffer.
    bool Overrun() const { return overrun_; }

    inline void WriteBits(uint32_t value, uint32_t n);
    inline uint32_t ReadBits(uint32_t n);
    uint32_t ReadBit() { return ReadBits(1); }

    void AlignToByte() {
        bitOffset_ = (bitOffset_ + 7) & ~7u;
        if (bitOffset_ == 32) {
            bitOffset_ = 0;
            ++wordIndex_;
        }
    }
    // To a word boundary, then past one zero word when the word index is odd.
    void AlignToEightBytes();
    void SkipBits(uint32_t n);

    int32_t SizeInBytes() const { return 4 * wordIndex_ + static_cast<int32_t>((bitOffset_ + 7) / 8); }
    int32_t WordsUsed() const { return wordIndex_ + (bitOffset_ > 0 ? 1 : 0); }
    uint8_t* CurrentPtr() const { return reinterpret_cast<uint8_t*>(buffer_) + SizeInBytes(); }

    // The byte runs start at a byte boundary. A run that does not fit is not
    // copied (ReadBytes zeroes the destination, ReserveBytes returns nullptr).
    void ReadBytes(void* destination, int32_t n);
    void WriteBytes(const void* source, int32_t n);
    uint8_t* ReserveBytes(int32_t n);

    TStreamPosition SavePosition() const;
    void RestorePosition(const TStreamPosition& p);

    // Room for n more bytes: 0 there is room, 1 the owner's buffer grew, 2
    // the stream has overrun its buffer or a bare buffer lacks the room
    // (nothing changes).
    int EnsureRoom(int32_t n) { return n >= 0 && HasRoom(n) ? 0 : MakeRoom(n); }
    // The stream has not overrun and its buffer holds n more bytes.
    bool HasRoom(int32_t n) const { return !overrun_ && int64_t{capacity_} - SizeInBytes() >= n; }

    // Fields of at most 32 bits written at the stream's position into a
    // buffer known to have room for them and 4 bytes more (HasRoom): every
    // field stores its word without a test, and End leaves the stream after
    // the last field, the same bits written as by WriteBits.
    class TWordWriter {
    public:
        explicit TWordWriter(TBitStream& s)
            : s_(s),
              word_(s.buffer_ + s.wordIndex_),
              bits_(*word_ & kLowBitMask.m[s.bitOffset_]),
              n_(s.bitOffset_) {}
        void Add(uint32_t value, uint32_t n) {
            bits_ |= uint64_t{value & kLowBitMask.m[n]} << n_;
            n_ += n;
            *word_ = static_cast<uint32_t>(bits_);
            const uint64_t full = n_ >> 5;
            word_ += full;
            bits_ >>= full << 5;
            n_ -= full << 5;
        }
        void End() {
            *word_ = static_cast<uint32_t>(bits_);
            s_.wordIndex_ = static_cast<int32_t>(word_ - s_.buffer_);
            s_.bitOffset_ = static_cast<uint32_t>(n_);
        }

    private:
        TBitStream& s_;
        uint32_t* word_;
        uint64_t bits_;
        uint64_t n_;  // not a uint32_t, which the word stores could change
    };

private:
    // EnsureRoom past its first test.
    int MakeRoom(int32_t n);
    void Refuse(uint32_t n);
    uint32_t ReadPastEnd(uint32_t n);
    void AdvanceBytesTo(int64_t bytePos);

    uint32_t bitOffset_ = 0;
    int32_t wordIndex_ = 0;
    uint32_t* buffer_ = nullptr;
    TWordBuffer* owner_ = nullptr;  // none for a bare buffer
    int32_t capacity_ = 0;
    int32_t wordLimit_ = 0;  // words of the buffer that may be touched
    uint64_t bitLimit_ = 0;  // bits of the buffer that fields may cover
    bool overrun_ = false;
};

// The invariant kept by every write: the bits of the current word above the
// bit offset are zero, so a write at offset 0 stores and any other ORs.
inline void TBitStream::WriteBits(uint32_t value, uint32_t n) {
    assert(n <= 32);
    value &= kLowBitMask.m[n];
    const uint32_t b = bitOffset_;
    const uint32_t d = b + n;
    const int32_t w = wordIndex_;
    if (uint64_t(uint32_t(w)) * 32 + d > bitLimit_ || w >= wordLimit_) [[unlikely]] {
        if (n) Refuse(n);
        return;
    }
    if (d < 32) {
        buffer_[w] = b ? (buffer_[w] | (value << b)) : value;
        bitOffset_ = d;
        return;
    }
    buffer_[w] = b ? (buffer_[w] | (value << b)) : value;
    wordIndex_ = w + 1;
    bitOffset_ = d - 32;
    if (d > 32) buffer_[w + 1] = value >> (32 - b);  // then b > 0
}

inline uint32_t TBitStream::ReadBits(uint32_t n) {
    assert(n <= 32);
    const uint32_t b = bitOffset_;
    const uint32_t d = b + n;
    const int32_t w = wordIndex_;
    if (uint64_t(uint32_t(w)) * 32 + d > bitLimit_ || w >= wordLimit_) [[unlikely]]
        return n ? ReadPastEnd(n) : 0;
    if (d < 32) {
        bitOffset_ = d;
        return (buffer_[w] >> b) & kLowBitMask.m[n];
    }
    uint32_t v = buffer_[w] >> b;
    if (d > 32) v |= buffer_[w + 1] << (32 - b);
    wordIndex_ = w + 1;
    bitOffset_ = d - 32;
    return v & kLowBitMask.m[n];
}

}  // namespace vqtrees
