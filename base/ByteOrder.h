// Little-endian loads and stores of 16, 32 and 64-bit words (and a
// big-endian load for byte-order comparisons), and a reader
// over a span of bytes that checks every read against the bytes present.
// Every on-disk layout of the system goes through these; no other unit
// assembles words from bytes by hand.
//
// The reader does not know the format it reads: an overrun calls the
// caller's own failure (a callable that reports the format's damaged-file
// error and does not return).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>

namespace vqbytes {

constexpr std::uint16_t LoadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint32_t LoadLE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

constexpr std::uint64_t LoadLE64(const std::uint8_t* p) {
    return std::uint64_t{LoadLE32(p)} | std::uint64_t{LoadLE32(p + 4)} << 32;
}

// Big-endian: words that compare as their bytes do (memcmp's order).
constexpr std::uint64_t LoadBE64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

constexpr std::uint32_t LoadBE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

constexpr void StoreLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void StoreLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr void StoreLE64(std::uint8_t* p, std::uint64_t v) {
    StoreLE32(p, static_cast<std::uint32_t>(v));
    StoreLE32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// The low `n` bytes (0-4) of a little-endian word, zero-extended.
constexpr std::uint32_t LoadLEPart(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Reads a span front to back. `Overrun` is called, and must not return,
// when a read wants more bytes than remain; nothing is read then.
template <class Overrun>
class TCheckedReader {
public:
    TCheckedReader(std::span<const std::uint8_t> bytes, Overrun overrun)
        : bytes_(bytes), overrun_(std::move(overrun)) {}

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return bytes_.size() - position_; }

    // Moves to an absolute offset, which may be the end.
    void Seek(std::size_t offset) {
        if (offset > bytes_.size()) Fail();
        position_ = offset;
    }
    void Skip(std::size_t n) { Take(n); }

    std::uint8_t U8() { return *Take(1); }
    std::uint16_t U16() { return LoadLE16(Take(2)); }
    std::uint32_t U32() { return LoadLE32(Take(4)); }
    std::uint64_t U64() { return LoadLE64(Take(8)); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // The next `n` bytes as a span into the source.
    std::span<const std::uint8_t> Bytes(std::size_t n) { return {Take(n), n}; }

private:
    const std::uint8_t* Take(std::size_t n) {
        if (n > Remaining()) Fail();
        const std::uint8_t* p = bytes_.data() + position_;
        position_ += n;
        return p;
    }
    [[noreturn]] void Fail() {
        overrun_();
        // Reached only when the caller's failure returns.
        throw std::out_of_range("read past the end of the bytes");
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    Overrun overrun_;
};

}  // namespace vqbytes
