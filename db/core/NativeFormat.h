// The byte forms of the native base format: the header file (".rvx") with
// its banners, flags, record count, description and field records; the
// length header in front of a variable group's record body; and the bit
// length of the slot map (".axx").
//
// Header file:
//      0   50  "Velmarquistovan 3.0 database." and zeros (never checked)
//     50   50  "\nChess Ravelbox format. Version 1.3" and zeros (checked)
//    100    4  base flags (bit 0 the information flag)
//    104    4  record count
//    108    4  description length L (low 16 bits taken)
//    112    L  description
//  112+L    4  field count N
//  116+L       N field records:
//                 4 type, 4 name length NL, NL name, 4 flags,
//                 4 subtype length SL, SL subtype,
//                 4 storage kind (1 fixed, 2 variable), 4 width,
//                 4 storage group (0-99), 4 slot within the group
// Everything little-endian. Parsing checks every length and count against
// the bytes present and every kind, width, type and group against what the
// format allows: a damaged header is reported, never read past.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/TString.h"

namespace vqdb {

inline constexpr char kNativeBanner[] = "Velmarquistovan 3.0 database.";
inline constexpr char kNativeVersionBanner[] = "\nChess Ravelbox format. Version 1.3";
inline constexpr std::uint32_t kNativeBannerSize = 50;
inline constexpr std::uint32_t kNativeHeaderStart = 100;
inline constexpr std::uint32_t kNativeFieldRecordMin = 28;
inline constexpr std::int32_t kNativeMaxGroup = 99;
inline constexpr std::int32_t kStorageFixed = 1;
inline constexpr std::int32_t kStorageVariable = 2;
// A stored body length is below 2^28: four 7-bit groups.
inline constexpr std::uint32_t kNativeMaxBodyLength = (1u << 28) - 1;
inline constexpr std::int32_t kNativeLengthBytes = 4;
// Address entries.
inline constexpr std::int32_t kNoGroupData = INT32_MIN;

// One stored field record.
struct TNativeFieldRecord {
    std::int32_t type = 0;
    std::string name;
    std::int32_t flags = 0;
    std::string subtype;
    std::int32_t kind = 0;
    std::int32_t width = 0;
    std::int32_t group = 0;
    std::int32_t slot = 0;
};

struct TNativeHeader {
    std::uint32_t flags = 0;
    std::uint32_t count = 0;
    std::string description;
    // In stored order.
    std::vector<TNativeFieldRecord> fields;
};

enum class THeaderParse { Ok, ForeignVersion, Damaged };

// The text of the version banner field (bytes from 50 up to the first zero
// of the field); the bytes must hold at least 100.
std::string VersionBannerText(const std::uint8_t* bytes);
// Whether the first 100 bytes carry the version banner of this format.
bool HasNativeVersionBanner(const std::uint8_t* bytes, std::size_t size);

// Parses a whole header file. ForeignVersion: the version banner differs
// (`found` gets its text); Damaged: the file is shorter than 100 bytes or
// any length, count, type, kind, width or group is out of place.
THeaderParse ParseNativeHeader(const std::uint8_t* bytes, std::size_t size, TNativeHeader& header,
                               std::string& found);
// The bytes from offset 100 on (flags, count, description, field records in
// the given order).
std::vector<std::uint8_t> SerializeHeaderTail(const TNativeHeader& header);
// The two banners, 100 bytes.
std::vector<std::uint8_t> NativeBanners();

// The length header of one body: every variable length in 7-bit groups,
// least significant first, bit 7 set while another byte follows.
void AppendBodyLength(std::vector<std::uint8_t>& out, std::uint32_t length);
// Decodes one length of at most four bytes starting at `bytes[*pos]` and
// advances `*pos`; false when the bytes end before the length does.
bool DecodeBodyLength(const std::uint8_t* bytes, std::size_t size, std::size_t* pos, std::uint32_t* length);

// Bit length of a slot map of `size` bytes whose last byte is `last`: size
// x 8 minus the index of the lowest set bit of the last byte (all 8 bits
// for a zero byte).
std::int64_t SlotMapBitLength(std::int64_t size, std::uint8_t last);

}  // namespace vqdb
