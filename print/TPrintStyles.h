// The display styles the game printer draws with and how it shows an
// evaluation. The program hands in its own (SetPrintStyles, from its
// notation settings); without them the printer uses its own defaults,
// which are the program's default styles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vqprint {

// One display style resolved: font name, size in points, character set,
// style bits (1 bold, 2 italic, 4 underline) and the text colour as a
// colour reference (0x00BBGGRR, or a system colour with the top bit set).
struct TPrintStyle {
    std::string FontName;
    int Size = 9;
    int CharSet = 1;
    std::uint8_t FontStyle = 0;
    std::uint32_t TextColor = 0;

    bool operator==(const TPrintStyle&) const = default;
};

class TPrintStyles {
public:
    virtual ~TPrintStyles() = default;
    // The style of a kind (3 the game text, 16 main line, 17 long
    // variations, 18 short variations, 19 comments, 31 variation openers
    // and closers, 33 the end of the game, 35 diagrams); empty when there
    // is none of that kind.
    virtual std::optional<TPrintStyle> Style(int kind) const;
    // The display text of an evaluation record of kind 6 (`first`) or 29.
    virtual std::string EvaluationText(int kind, std::span<const std::uint8_t> stored, bool first) const;
};

// The styles the printer uses: the ones set, else the defaults. The
// program keeps what it sets alive until it sets null.
const TPrintStyles& PrintStyles();
void SetPrintStyles(const TPrintStyles* styles);

}  // namespace vqprint
