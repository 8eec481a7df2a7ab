// The Windows-1251 collation table.
#include "db/records/fields/Win1251Collation.h"

#include <array>

namespace vqdb {
namespace {

struct TCollationTable {
    std::array<std::uint8_t, 256> weight{};
    std::array<std::uint8_t, 256> caseMark{};
    int next = 2;

    constexpr void One(unsigned c) { weight[c] = static_cast<std::uint8_t>(next++); }
    constexpr void Letter(unsigned lower, unsigned upper) {
        weight[lower] = weight[upper] = static_cast<std::uint8_t>(next++);
        caseMark[upper] = 3;
    }
};

// Cyrillic letters in alphabetical order as (lower, upper) byte pairs.
constexpr unsigned kCyrillic[][2] = {
    {0xE0, 0xC0}, {0xE1, 0xC1}, {0xE2, 0xC2}, {0xE3, 0xC3}, {0xB4, 0xA5},  // а б в г ґ
    {0xE4, 0xC4}, {0x90, 0x80}, {0x83, 0x81}, {0xE5, 0xC5}, {0xB8, 0xA8},  // д ђ ѓ е ё
    {0xBA, 0xAA}, {0xE6, 0xC6}, {0xE7, 0xC7}, {0xBE, 0xBD}, {0xE8, 0xC8},  // є ж з ѕ и
    {0xB3, 0xB2}, {0xBF, 0xAF}, {0xE9, 0xC9}, {0xBC, 0xA3}, {0xEA, 0xCA},  // і ї й ј к
    {0xEB, 0xCB}, {0x9A, 0x8A}, {0xEC, 0xCC}, {0xED, 0xCD}, {0x9C, 0x8C},  // л љ м н њ
    {0xEE, 0xCE}, {0xEF, 0xCF}, {0xF0, 0xD0}, {0xF1, 0xD1}, {0xF2, 0xD2},  // о п р с т
    {0x9E, 0x8E}, {0x9D, 0x8D}, {0xF3, 0xD3}, {0xA2, 0xA1}, {0xF4, 0xD4},  // ћ ќ у ў ф
    {0xF5, 0xD5}, {0xF6, 0xD6}, {0xF7, 0xD7}, {0x9F, 0x8F}, {0xF8, 0xD8},  // х ц ч џ ш
    {0xF9, 0xD9}, {0xFA, 0xDA}, {0xFB, 0xDB}, {0xFC, 0xDC}, {0xFD, 0xDD},  // щ ъ ы ь э
    {0xFE, 0xDE}, {0xFF, 0xDF},                                            // ю я
};

// Symbols of the upper half, in code order.
constexpr unsigned kSymbols[] = {0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x91, 0x92, 0x93, 0x94,
                                 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0xA0, 0xA4, 0xA6, 0xA7, 0xA9, 0xAB,
                                 0xAC, 0xAD, 0xAE, 0xB0, 0xB1, 0xB5, 0xB6, 0xB7, 0xB9, 0xBB};

constexpr TCollationTable Build() {
    TCollationTable t;
    for (unsigned c = 0; c < 0x20; ++c) t.One(c);
    t.One(0x7F);
    for (unsigned c = 0x20; c < 0x7F; ++c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) t.One(c);
    }
    for (unsigned c : kSymbols) t.One(c);
    for (unsigned c = '0'; c <= '9'; ++c) t.One(c);
    for (unsigned c = 'a'; c <= 'z'; ++c) t.Letter(c, c - 'a' + 'A');
    for (const auto& pair : kCyrillic) t.Letter(pair[0], pair[1]);
    for (auto& mark : t.caseMark)
        if (mark == 0) mark = 2;
    return t;
}

constexpr TCollationTable kTable = Build();

constexpr bool EveryByteWeighted() {
    for (std::uint8_t w : kTable.weight)
        if (w < 2) return false;
    return kTable.next <= 256;
}
static_assert(EveryByteWeighted(), "every byte needs a weight of its own range");

// The weight, read in place: the exported CollationWeight may be
// interposed in a shared library, so the loops below do not call it.
constexpr std::uint8_t Weight(char c) {
    return kTable.weight[static_cast<std::uint8_t>(c)];
}

}  // namespace

std::uint8_t CollationWeight(char c) {
    return Weight(c);
}

int CollationCompare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = Weight(a[i]);
        const std::uint8_t y = Weight(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void CollationKey(std::string_view text, std::uint8_t* out) {
    for (char c : text) *out++ = Weight(c);
    *out++ = 1;
    for (char c : text) *out++ = kTable.caseMark[static_cast<std::uint8_t>(c)];
    *out = 0;
}

}  // namespace vqdb
