// Annotation records: the byte layout of one typed text inside an annotation
// buffer. The game's per-move annotations and the tree record's text store
// keep their texts in this form, so the two can exchange buffers unchanged.
// Header-only, on the byte-order unit only, so that either side can use it.
//
// A list of records ends with a single 0 byte. One record:
//   form   offset  size  field
//   short  0       1     L = data length + 2 (2..255)
//          1       1     kind
//          2       n     data                      (data length < 254)
//   long   0       1     1
//          1       4     L = data length + 6, little-endian
//          5       1     kind
//          6       n     data                      (data length >= 254)
// L is the whole record's size; a first byte of 1 selects the long form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ByteOrder.h"

namespace vqchess {

constexpr uint8_t kAntListEnd = 0;
constexpr uint8_t kAntLongMarker = 1;
constexpr size_t kAntLongFrom = 254;  // data lengths from here on use the long form

#pragma pack(push, 1)
struct TAntShortHeader {
    uint8_t length;
    uint8_t kind;
};
struct TAntLongHeader {
    uint8_t marker;
    uint8_t length[4];
    uint8_t kind;
};
#pragma pack(pop)
static_assert(sizeof(TAntShortHeader) == 2);
static_assert(sizeof(TAntLongHeader) == 6);
static_assert(offsetof(TAntLongHeader, length) == 1 && offsetof(TAntLongHeader, kind) == 5);

constexpr size_t AntHeaderSize(size_t dataLength) {
    return dataLength < kAntLongFrom ? sizeof(TAntShortHeader) : sizeof(TAntLongHeader);
}

constexpr size_t AntRecordSize(size_t dataLength) {
    return AntHeaderSize(dataLength) + dataLength;
}

// Writes a record of AntRecordSize(data.size()) bytes at dest.
inline void WriteAntRecord(uint8_t* dest, uint8_t kind, std::string_view data) {
    const size_t n = data.size();
    if (n < kAntLongFrom) {
        dest[0] = static_cast<uint8_t>(n + 2);
        dest[1] = kind;
    } else {
        const auto size = static_cast<uint32_t>(n + sizeof(TAntLongHeader));
        dest[0] = kAntLongMarker;
        vqbytes::StoreLE32(dest + 1, size);
        dest[5] = kind;
    }
    if (n) std::memcpy(dest + AntHeaderSize(n), data.data(), n);
}

// Whole size of the record at p (p[0] is not the list end).
inline uint32_t AntRecordLength(const uint8_t* p) {
    if (p[0] != kAntLongMarker) return p[0];
    return vqbytes::LoadLE32(p + 1);
}

inline uint8_t AntRecordKind(const uint8_t* p) {
    return p[0] == kAntLongMarker ? p[5] : p[1];
}

inline std::string_view AntRecordData(const uint8_t* p) {
    const size_t header = p[0] == kAntLongMarker ? sizeof(TAntLongHeader) : sizeof(TAntShortHeader);
    return {reinterpret_cast<const char*>(p) + header, AntRecordLength(p) - header};
}

// Size of the well-formed record at p that fits in the available bytes, or 0.
inline uint32_t CheckedAntRecordLength(const uint8_t* p, size_t available) {
    if (available == 0 || p[0] == kAntListEnd) return 0;
    if (p[0] != kAntLongMarker) return p[0] <= available ? p[0] : 0;
    if (available < sizeof(TAntLongHeader)) return 0;
    const uint32_t length = AntRecordLength(p);
    return length >= sizeof(TAntLongHeader) && length <= available ? length : 0;
}

}  // namespace vqchess
