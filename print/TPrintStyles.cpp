// The game printer's default display styles and evaluation text.
#include "print/TPrintStyles.h"

#include <array>

#include "chess/TNotaEval.h"

namespace vqprint {

namespace {

// The window text colour of the system.
constexpr std::uint32_t kWindowText = 0x80000008;

struct TDefaultStyle {
    int Kind;
    TPrintStyle Style;
};

const std::array<TDefaultStyle, 8>& DefaultStyles() {
    static const std::array<TDefaultStyle, 8> table{{
        {3, {"VQ Chess", 12, 1, 0, kWindowText}},
        {16, {"VQ Chess", 12, 1, 0, kWindowText}},
        {17, {"VQ Chess", 12, 1, 0, 0x000080}},
        {18, {"VQ Chess", 12, 1, 0, 0x808000}},
        {19, {"VQ Chess", 12, 1, 0, 0x800000}},
        {31, {"VQ Chess", 12, 1, 0, 0xFF0000}},
        {33, {"VQ Chess", 12, 1, 0, kWindowText}},
        {35, {"KVDiagram", 12, 2, 0, kWindowText}},
    }};
    return table;
}

// Not owned; while it is null, PrintStyles falls back to the built-in defaults.
const TPrintStyles* gStyles = nullptr;

}  // namespace

std::optional<TPrintStyle> TPrintStyles::Style(int kind) const {
    for (const TDefaultStyle& d : DefaultStyles())
        if (d.Kind == kind) return d.Style;
    // A kind without a row gets no substitute style, so the caller must handle the empty result.
    return std::nullopt;
}

std::string TPrintStyles::EvaluationText(int kind, std::span<const std::uint8_t> stored, bool) const {
    const vqchess::TEvaluation e = vqchess::DecodeEvaluationText(kind, stored);
    std::string text = " " + e.ScoreText.substr(0, 15);
    if (!e.Engine.empty()) text += " " + e.Engine.substr(0, 30);
    // Both parts at full length make 1 + 15 + 1 + 30 = 47 bytes, so this cut drops the last two of
    // the engine name. All the limits count bytes, not characters.
    if (text.size() > 45) text.resize(45);
    return text;
}

const TPrintStyles& PrintStyles() {
    // Built on the first call and kept until the process ends, so a returned reference to the
    // defaults stays valid.
    static const TPrintStyles defaults;
    return gStyles ? *gStyles : defaults;
}

void SetPrintStyles(const TPrintStyles* styles) {
    gStyles = styles;
}

}  // namespace vqprint
