// Header file, length headers and slot-map length of the native base.
#include "db/core/NativeFormat.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace vqdb {
namespace {

// A reader that stops at the end of the bytes instead of reading past it.
class TBoundedReader {
public:
    // The start must not lie beyond size, because what is left is computed as an unsigned
    // difference. The bytes are borrowed and must outlive the reader.
    TBoundedReader(const std::uint8_t* bytes, std::size_t size, std::size_t pos)
        : bytes_(bytes), size_(size), pos_(pos) {}

    bool U32(std::uint32_t& value) {
        // Comparing what is left avoids an overflow that pos_ + 4 could have. A failed read
        // changes neither the value nor the position.
        if (size_ - pos_ < 4) return false;
        value = vqbytes::LoadLE32(bytes_ + pos_);
        pos_ += 4;
        return true;
    }
    bool I32(std::int32_t& value) {
        std::uint32_t v = 0;
        if (!U32(v)) return false;
        value = static_cast<std::int32_t>(v);
        return true;
    }
    // A length of which the low 16 bits count, then that many bytes.
    bool Text(std::string& text) {
        std::uint32_t length = 0;
        if (!U32(length)) return false;
        // A stored length of 0x00010003 reads as 3 bytes. If those are missing, the position
        // already stands behind the length field, so parsing cannot resume from there.
        length &= 0xFFFF;
        if (size_ - pos_ < length) return false;
        text.assign(reinterpret_cast<const char*>(bytes_ + pos_), length);
        pos_ += length;
        return true;
    }
    std::size_t Left() const { return size_ - pos_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_;
};

// Lowest byte first, matching LoadLE32 on the reading side: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The reader counts only 16 bits of this length, so a text must stay within 65535 bytes to read
// back whole.
void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Widths of the fixed-kind values of the field types (0 library reference
// ... 8 sex): the most any of them stores.
constexpr std::int32_t kMaxFixedWidth = 4;
constexpr std::int32_t kFieldTypes = 9;

// The width is checked for fixed storage only; for variable storage the parser discards it and
// stores 0.
bool FieldRecordSound(const TNativeFieldRecord& f) {
    if (f.type < 0 || f.type >= kFieldTypes) return false;
    if (f.group < 0 || f.group > kNativeMaxGroup || f.slot < 0) return false;
    if (f.kind == kStorageFixed) return f.width >= 1 && f.width <= kMaxFixedWidth;
    return f.kind == kStorageVariable;
}

}  // namespace

// The caller must have at least kNativeHeaderStart bytes. The bounded length search copes with a
// field that has no closing zero.
std::string VersionBannerText(const std::uint8_t* bytes) {
    const char* field = reinterpret_cast<const char*>(bytes + kNativeBannerSize);
    return std::string(field, ::strnlen(field, kNativeBannerSize));
}

bool HasNativeVersionBanner(const std::uint8_t* bytes, std::size_t size) {
    return size >= kNativeHeaderStart && VersionBannerText(bytes) == kNativeVersionBanner;
}

// The caller gets the found banner even for a foreign version, but not when the data is too short
// to hold one. After Damaged the header may be partly filled and must not be used. Bytes behind
// the last field record are ignored.
THeaderParse ParseNativeHeader(const std::uint8_t* bytes, std::size_t size, TNativeHeader& header,
                               std::string& found) {
    if (size < kNativeHeaderStart) return THeaderParse::Damaged;
    found = VersionBannerText(bytes);
    if (found != kNativeVersionBanner) return THeaderParse::ForeignVersion;
    TBoundedReader in(bytes, size, kNativeHeaderStart);
    std::uint32_t fieldCount = 0;
    if (!in.U32(header.flags) || !in.U32(header.count) || !in.Text(header.description) || !in.U32(fieldCount))
        return THeaderParse::Damaged;
    // Keeps the count within the range of a signed 32-bit number.
    if (header.count > 0x7FFFFFFFu) return THeaderParse::Damaged;
    // Every field record takes at least 28 bytes: the count is bounded by
    // what is left before anything is allocated for it.
    if (fieldCount > in.Left() / kNativeFieldRecordMin) return THeaderParse::Damaged;
    header.fields.clear();
    header.fields.reserve(fieldCount);
    for (std::uint32_t i = 0; i < fieldCount; ++i) {
        TNativeFieldRecord f;
        if (!in.I32(f.type) || !in.Text(f.name) || !in.I32(f.flags) || !in.Text(f.subtype) ||
            !in.I32(f.kind) || !in.I32(f.width) || !in.I32(f.group) || !in.I32(f.slot))
            return THeaderParse::Damaged;
        if (!FieldRecordSound(f)) return THeaderParse::Damaged;
        if (f.kind == kStorageVariable) f.width = 0;
        header.fields.push_back(std::move(f));
    }
    return THeaderParse::Ok;
}

// Writes the fields in exactly the order ParseNativeHeader reads them, so both must change
// together. The result belongs directly behind the block from NativeBanners.
std::vector<std::uint8_t> SerializeHeaderTail(const TNativeHeader& header) {
    std::vector<std::uint8_t> out;
    PutU32(out, header.flags);
    PutU32(out, header.count);
    PutText(out, header.description);
    PutU32(out, static_cast<std::uint32_t>(header.fields.size()));
    for (const TNativeFieldRecord& f : header.fields) {
        PutU32(out, static_cast<std::uint32_t>(f.type));
        PutText(out, f.name);
        PutU32(out, static_cast<std::uint32_t>(f.flags));
        PutText(out, f.subtype);
        PutU32(out, static_cast<std::uint32_t>(f.kind));
        PutU32(out, static_cast<std::uint32_t>(f.width));
        PutU32(out, static_cast<std::uint32_t>(f.group));
        PutU32(out, static_cast<std::uint32_t>(f.slot));
    }
    return out;
}

std::vector<std::uint8_t> NativeBanners() {
    // The zero fill supplies the terminators, as the copies below leave out the closing zero of
    // each literal.
    std::vector<std::uint8_t> out(kNativeHeaderStart, 0);
    // At most 49 characters of each banner: the field always ends in a zero.
    std::memcpy(out.data(), kNativeBanner, std::min<std::size_t>(sizeof kNativeBanner - 1, 49));
    std::memcpy(out.data() + kNativeBannerSize, kNativeVersionBanner,
                std::min<std::size_t>(sizeof kNativeVersionBanner - 1, 49));
    return out;
}

// Writes seven bits per byte, lowest first, with 0x80 marking that more follow: 300 becomes AC 02,
// and 0 a single 00. The last permitted byte never carries the mark, so the length must fit in 7 *
// kNativeLengthBytes bits.
void AppendBodyLength(std::vector<std::uint8_t>& out, std::uint32_t length) {
    for (int i = 0; i < kNativeLengthBytes; ++i) {
        const auto low = static_cast<std::uint8_t>(length & 0x7F);
        length >>= 7;
        if (length == 0 || i == kNativeLengthBytes - 1) {
            out.push_back(low);
            return;
        }
        out.push_back(static_cast<std::uint8_t>(low | 0x80));
    }
}

// Reverses AppendBodyLength: AC 02 gives 44 + (2 << 7) = 300. On failure the length is left alone,
// but the position has moved past the bytes read.
bool DecodeBodyLength(const std::uint8_t* bytes, std::size_t size, std::size_t* pos, std::uint32_t* length) {
    std::uint32_t value = 0;
    for (int i = 0; i < kNativeLengthBytes; ++i) {
        if (*pos >= size) return false;
        const std::uint8_t b = bytes[(*pos)++];
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) break;
    }
    *length = value;
    return true;
}

// Counts the bits from the high end of each byte up to the lowest set bit of the last one. With
// size 3 and last 0x50, bit 4 is the lowest set, giving 24 - 4 = 20. A last byte of zero trims
// nothing.
std::int64_t SlotMapBitLength(std::int64_t size, std::uint8_t last) {
    if (size <= 0) return 0;
    int lowest = 8;
    for (int bit = 0; bit < 8; ++bit)
        if (last & (1u << bit)) {
            lowest = bit;
            break;
        }
    return size * 8 - (lowest == 8 ? 0 : lowest);
}

}  // namespace vqdb
