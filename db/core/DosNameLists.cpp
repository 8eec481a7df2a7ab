// Packed texts and the sorted order of the DOS name lists.
#include "db/core/DosNameLists.h"

#include <algorithm>

namespace vqdb {
namespace {

// Blank and the twelve commonest lower-case letters by one unit; the other
// letters, the digits and ". , - ' ( ) /" by two.
constexpr std::array<char, 48> kSymbols = {
    0,   ' ', 'e', 'a', 'i', 'n', 'r', 'o', 's', 't', 'l', 'k',  'h', 'v', 0,   0,
    'b', 'c', 'd', 'f', 'g', 'j', 'm', 'p', 'q', 'u', 'w', 'x',  'y', 'z', '0', '1',
    '2', '3', '4', '5', '6', '7', '8', '9', '.', ',', '-', '\'', '(', ')', '/', 0,
};

// The position in this list is the number stored in the packed text, so entries must not be moved
// or inserted: 10 is GER.
constexpr const char* kCountries[kDosCountryCodes] = {
    "AUT", "BLA", "BUL", "CAN", "CRO", "DEN", "ENG", "ESP", "FRA", "GEO", "GER", "HUN", "IND", "ISD", "ISR",
    "ITA", "LAT", "NED", "NOR", "POL", "ROM", "RUS", "SLO", "SUI", "SVK", "SWE", "TCH", "UKR", "USA", "YUG",
};

}  // namespace

const std::array<char, 48>& DosListSymbols() {
    return kSymbols;
}

const char* DosCountryCode(int m) {
    return m >= 0 && m < kDosCountryCodes ? kCountries[m] : "";
}

// Walks the 2n half-byte units once. A text that breaks off inside a two-unit symbol or an escape
// gives what was decoded up to there.
std::string UnpackListText(const std::uint8_t* bytes, std::size_t n) {
    std::string text;
    std::size_t unit = 0;
    const std::size_t units = 2 * n;
    const auto next = [&](int& v) {
        if (unit >= units) return false;
        const std::uint8_t b = bytes[unit / 2];
        v = unit % 2 == 0 ? b & 15 : b >> 4;
        ++unit;
        return true;
    };
    bool capital = true;
    // Runs after each output, so a switch by unit 0 lasts only until the next character. It needs
    // a text that is not empty.
    const auto emitted = [&] {
        const char last = text.back();
        capital = last == ' ' || last == '(' || last == '.';
    };
    const auto symbol = [&](int k) {
        char c = kSymbols[static_cast<std::size_t>(k)];
        if (capital && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        text += c;
        emitted();
    };
    int v = 0;
    while (next(v)) {
        if (v == 0) {
            // Gives a capital inside a word or a small letter after a blank; as the last unit it
            // adds nothing.
            capital = !capital;
        } else if (v <= 13) {
            symbol(v);
        } else {
            int w = 0;
            if (!next(w)) break;
            // The byte 0x9E has the units 14 and 9, hence entry 16 + 9 = 25, a "u".
            const int k = (v - 13) * 16 + w;
            if (k != kDosListEscape) {
                symbol(k);
                continue;
            }
            int a = 0, b = 0;
            if (!next(a) || !next(b)) break;
            // The units 15, 15, 10, 0 give entry 47, then m = 10, and append " (GER)".
            const int m = a + 16 * b;
            if (m < kDosCountryCodes) {
                text += " (";
                text += kCountries[m];
                text += ')';
            } else {
                text += static_cast<char>(m);
            }
            emitted();
        }
    }
    return text;
}

bool TDosSortedOrder::Assign(const std::vector<TRange>& ranges, std::int32_t records) {
    starts_.clear();
    ends_.clear();
    std::int64_t covered = 0;
    for (const TRange& r : ranges) {
        // One bad range empties the whole order, so a caller never maps positions through part of
        // a list.
        if (r.second < r.first || r.second >= records) {
            starts_.clear();
            ends_.clear();
            return false;
        }
        covered += r.second - r.first + 1;
        starts_.push_back(r.first);
        ends_.push_back(covered);
    }
    return true;
}

std::int32_t TDosSortedOrder::UnsortedFromSorted(std::int32_t p) const {
    if (p < 0) return -1;
    // Finds the first range whose end count is above p; a p equal to a count belongs to the next
    // range. With the ranges (5,7) and (0,4) the counts are 3 and 8: position 2 gives record 5 + 2
    // = 7, position 3 gives record 0.
    const auto it = std::upper_bound(ends_.begin(), ends_.end(), std::int64_t{p});
    if (it == ends_.end()) return -1;
    const auto i = static_cast<std::size_t>(it - ends_.begin());
    const std::int64_t before = i == 0 ? 0 : ends_[i - 1];
    return static_cast<std::int32_t>(starts_[i] + (p - before));
}

}  // namespace vqdb
