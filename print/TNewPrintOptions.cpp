// The print options' defaults, body font and the predefined styles.
#include "print/TNewPrintOptions.h"

#include <algorithm>

namespace vqprint {

namespace {
// Holds the table of predefined styles, picks the body font from it or from the first heading
// font, and keeps the pointer through which the program reaches its options. The pointer does not
// own the object, so whoever sets it must also free it and reset it.
TNewPrintOptions* gOptions = nullptr;
}  // namespace

// PredefinedStyle is an index into this table, so reordering the entries changes which style a
// given number selects.
const std::array<TPredefinedHeader, kPredefinedStyleCount> PredefinedHeaders = {{
    {"Book 1",
     {"~1~!~!~I", "~!~P", ""},
     {"Times New Roman", "Times New Roman", "Times New Roman"},
     {10, 12, 9},
     {1, 1, 0}},
    {"Book 2",
     {"~!~1", "~!~P", ""},
     {"Times New Roman", "Times New Roman", "Times New Roman"},
     {10, 11, 9},
     {1, 2, 2}},
    {"Simple Book",
     {"~1", "", ""},
     {"Times New Roman", "Times New Roman", "Times New Roman"},
     {10, 10, 9},
     {1, 0, 0}},
    {"Magazine 1", {"~1~!~I", "~P", ""}, {"Times New Roman", "Arial", "Arial"}, {9, 9, 8}, {1, 1, 0}},
    {"Magazine 2", {"~1~!~I", "~P", ""}, {"Times New Roman", "Arial", "Arial"}, {8, 8, 7}, {1, 1, 0}},
    {"Chess Informant", {"~1", "~P", ""}, {"Arial Black", "Arial", "Arial"}, {12, 9, 8}, {1, 0, 2}},
}};

TNewPrintOptions::TNewPrintOptions() = default;

// Null means that no predefined style is in use, and the three body font getters then fall back to
// HeadingFont1. An index out of range is clamped: 9 selects entry 5, "Chess Informant", and -1
// selects entry 0, "Book 1".
const TPredefinedHeader* TNewPrintOptions::Style() const {
    if (!UsePredefinedStyle) return nullptr;
    return &PredefinedHeaders[static_cast<std::size_t>(
        std::clamp(PredefinedStyle, 0, kPredefinedStyleCount - 1))];
}

std::string TNewPrintOptions::BodyFontName() const {
    const TPredefinedHeader* s = Style();
    return s ? s->FontNames[0] : HeadingFont1.Name;
}

int TNewPrintOptions::BodyFontSize() const {
    const TPredefinedHeader* s = Style();
    return s ? s->FontSizes[0] : HeadingFont1.Size;
}

std::uint8_t TNewPrintOptions::BodyFontStyle() const {
    const TPredefinedHeader* s = Style();
    return s ? s->FontStyles[0] : HeadingFont1.Style;
}

TNewPrintOptions* PrintOptions() {
    return gOptions;
}

void SetPrintOptions(TNewPrintOptions* options) {
    gOptions = options;
}

}  // namespace vqprint
