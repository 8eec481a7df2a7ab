// The texts and the sorted order of the name lists of the older DOS format
// (players, places, events, remarks), read from the members of its block
// container: packed texts of 4-bit units, and the ranges of record numbers
// that give the records in sorted order.
//
// ".#00" (1-byte records): uint16 at 18 the record count; from 25 on the
//        uint32 text offset of record r into ".#01" at 25 + 4r.
// ".#01" (1-byte records): at a text offset one header byte h, then h & 63
//        stored bytes; packed when h & 192 is not zero, else the text itself.
// ".#02" (2-byte records): from record 255 on, uint16 pairs (start, end),
//        inclusive record ranges that, concatenated, give the sorted order.
//
// A packed text is a run of units, for each stored byte its low four bits
// first. Units 1-13 give one symbol of the table below; 14 and 15 with the
// next unit w give entry (first - 13) * 16 + w (16-46); entry 47 escapes:
// two more units a, b give m = a + 16 b, a country code " (XXX)" for m <= 29
// and the byte m itself otherwise. Unit 0 switches capitalisation, which
// starts on and after every output is on exactly when the last character is
// a blank, "(" or ".". Letters stand in the table in lower case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vqdb {

inline constexpr std::int32_t kDosListCountOffset = 18;
inline constexpr std::int32_t kDosListOffsets = 25;
inline constexpr std::int32_t kDosListRangesFrom = 255;
inline constexpr std::uint8_t kDosListLengthMask = 63;
inline constexpr std::uint8_t kDosListPackedMask = 192;
inline constexpr int kDosListEscape = 47;
inline constexpr int kDosCountryCodes = 30;

// The 48 symbols; entries 0, 14, 15 and 47 are never output (0 there).
const std::array<char, 48>& DosListSymbols();
// The three letters of country m (0-29).
const char* DosCountryCode(int m);

// The text of the stored bytes of a packed text.
std::string UnpackListText(const std::uint8_t* bytes, std::size_t n);

// The sorted order of a list as prefix sums over its ranges, so that a
// position is mapped by a binary search instead of a walk over the ranges.
class TDosSortedOrder {
public:
    using TRange = std::pair<std::uint16_t, std::uint16_t>;
    // False (and the order left empty) when a range ends below its start or
    // names a record at or past `records`.
    bool Assign(const std::vector<TRange>& ranges, std::int32_t records);
    // The record at sorted position p; -1 when the ranges do not reach p.
    std::int32_t UnsortedFromSorted(std::int32_t p) const;
    // Positions the ranges cover.
    std::int64_t Covered() const { return ends_.empty() ? 0 : ends_.back(); }

private:
    std::vector<std::uint16_t> starts_;
    // ends_[i]: positions covered by ranges 0 to i.
    std::vector<std::int64_t> ends_;
};

}  // namespace vqdb
