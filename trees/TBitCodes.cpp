// Building the step tables of TBitCodes.
#include "trees/TBitCodes.h"

#include <algorithm>
#include <stdexcept>

namespace vqtrees {

namespace {

struct Code {
    std::uint32_t length;
    std::uint32_t bits;
    std::uint32_t symbol;
};

}  // namespace

void TBitCodes::Build(std::span<const std::uint32_t> codeWords) {
    std::vector<Code> codes;
    std::vector<std::uint32_t> lengths;  // distinct, increasing
    for (std::uint32_t s = 0; s < codeWords.size(); ++s) {
        const std::uint32_t length = CodeWordLength(codeWords[s]), bits = CodeWordBits(codeWords[s]);
        if (length == 0) continue;
        if (length > 24 || (bits >> length) != 0) throw std::invalid_argument("malformed code word");
        codes.push_back({length, bits, s});
        lengths.push_back(length);
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    for (const Code& a : codes)
        for (const Code& b : codes)
            if (&a != &b && a.length <= b.length && (b.bits & ((1u << a.length) - 1)) == a.bits)
                throw std::invalid_argument("code words are not prefix-free");

    steps_.clear();
    table_.clear();
    for (std::size_t k = 0; k < lengths.size(); ++k)
        steps_.push_back(static_cast<std::uint8_t>(lengths[k] - (k ? lengths[k - 1] : 0)));
    if (lengths.empty()) return;

    // Tables are laid out in the order they are needed; each entry of the
    // table of step k, reached with prefix p (the bits of the earlier steps),
    // is a symbol, a link to a table of step k + 1, or no code.
    struct Pending {
        std::size_t step;
        std::uint32_t prefix;
        std::uint32_t start;
    };
    std::vector<Pending> pending = {{0, 0, 0}};
    table_.assign(std::size_t{1} << steps_[0], kInvalid);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending t = pending[i];
        const std::uint32_t before = t.step ? lengths[t.step - 1] : 0, after = lengths[t.step];
        for (std::uint32_t x = 0; x < (1u << steps_[t.step]); ++x) {
            const std::uint32_t prefix = t.prefix | x << before;
            std::uint32_t& entry = table_[t.start + x];
            for (const Code& c : codes) {
                if (c.length == after && c.bits == prefix) entry = c.symbol;
                if (c.length > after && entry == kInvalid && (c.bits & ((1u << after) - 1)) == prefix) {
                    const auto start = static_cast<std::uint32_t>(table_.size());
                    entry = kLink | start;  // table_ may grow below; entry is written first
                    pending.push_back({t.step + 1, prefix, start});
                    table_.resize(table_.size() + (std::size_t{1} << steps_[t.step + 1]), kInvalid);
                    break;
                }
            }
        }
    }
}

}  // namespace vqtrees
