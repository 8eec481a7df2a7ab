// ParseInt32: one pass over sign, prefix and digits under the caller's rules.
#include "base/ParseInt.h"

namespace vqbase {

namespace {

int DigitValue(char c, int base) {
    // 99 is above both bases, so a character that is no digit fails the test below, as "a" (10)
    // does in base 10.
    int v = 99;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text, const IntRules& rules) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i], rules.blanks)) ++i;
    bool negative = false;
    // Only one sign is taken; a second one meets the digit loop and leaves the text without a
    // number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if ((rules.hex & Dollar) && i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if ((rules.hex & ZeroX) && i + 2 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2], 16) >= 0) {
        // Without a hex digit behind it, "0x" stays decimal: the "0" is the number and the "x" is
        // text after it.
        base = 16;
        i += 2;
    }
    const bool bits = base == 16 && rules.hexBits;
    // The largest magnitude the sign allows: 2^31 for a negative decimal,
    // 2^32 - 1 for the bits of a hex number.
    const std::uint64_t limit = bits ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    // 64 bits hold the next step without wrapping, since the magnitude stays within 32 bits before
    // each multiplication.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const std::size_t first = i;
    for (int d; i < text.size() && (d = DigitValue(text[i], base)) >= 0; ++i) {
        const std::uint64_t next = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (next > limit) {
            overflow = true;
            // The digit stays unread: "2147483648" gives 214748364 and leaves the "8".
            if (rules.overflow == Overflow::Stop) break;
            // Further digits exceed the limit again, so the value stays there while the loop still
            // passes over them; "-3000000000" clamps to -2147483648.
            magnitude = limit;
        } else {
            magnitude = next;
        }
    }
    // A single digit is always within the limit, so Stop cannot end the loop here before the first
    // one.
    if (i == first) return std::nullopt;
    if (rules.overflow == Overflow::Stop) {
        // The unread digits are text after the number.
        overflow = false;
    }
    if (rules.wholeText) {
        if (rules.trailingBlanks)
            while (i < text.size() && IsBlank(text[i], rules.blanks)) ++i;
        if (i != text.size()) return std::nullopt;
    }
    std::int64_t value;
    if (bits) {
        const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        // Negated in 64 bits because the lowest value has no 32-bit opposite; "-$FFFFFFFF" has the
        // word -1 and gives 1.
        value = negative ? -std::int64_t{word} : word;
        if (value > 0x7FFFFFFF) {
            // Only the negation of the lowest value gets here.
            if (rules.overflow == Overflow::Fail) return std::nullopt;
            // For "-$80000000" Clamp gives 2147483647, while Stop keeps the word, -2147483648.
            value = rules.overflow == Overflow::Clamp ? 0x7FFFFFFF : word;
        }
    } else {
        value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    }
    if (overflow && rules.overflow == Overflow::Fail) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace vqbase
