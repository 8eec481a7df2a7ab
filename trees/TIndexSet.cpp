// Index set of opening codes.
#include "trees/TIndexSet.h"

#include <array>

namespace vqtrees {

namespace {

// Turns opening-code indexes into text, a letter for the hundreds and two digits for the rest.
// ToEcoText first marks the members in an array, then scans it letter by letter and joins
// neighbours into runs. AppendTwoDigits needs n in 0..99.
void AppendTwoDigits(std::string& text, int32_t n) {
    text += static_cast<char>('0' + n / 10);
    text += static_cast<char>('0' + n % 10);
}

}  // namespace

std::string EcoIndexToText(int32_t i) {
    if (i < 0 || i >= 500) return {};
    std::string text(1, static_cast<char>('A' + i / 100));
    AppendTwoDigits(text, i % 100);
    return text;
}

std::string TIndexSet::ToEcoText() const {
    // Has slots for 500 and 501 too, but the scan below stops at 499, so they leave no text.
    std::array<bool, kRange + 1> marked{};
    ForEachMember([&](int32_t v) {
        if (v <= kRange) marked[static_cast<size_t>(v)] = true;
    });
    std::string text;
    for (int32_t letter = 0; letter < 5; ++letter) {
        for (int32_t k = 0; k < 100; ++k) {
            if (!marked[static_cast<size_t>(100 * letter + k)]) continue;
            int32_t last = k;
            while (last + 1 < 100 && marked[static_cast<size_t>(100 * letter + last + 1)]) ++last;
            if (!text.empty()) text += ' ';
            text += static_cast<char>('A' + letter);
            AppendTwoDigits(text, k);
            if (last > k) {
                text += '-';
                AppendTwoDigits(text, last);
            }
            k = last;
        }
    }
    return text;
}

}  // namespace vqtrees
