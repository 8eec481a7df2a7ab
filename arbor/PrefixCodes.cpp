// Prefix-code construction: Huffman lengths, fitted to per-symbol caps and
// made complete, then canonical code bits.
#include "arbor/PrefixCodes.h"

#include <algorithm>
#include <numeric>
#include <queue>
#include <stdexcept>

namespace arbor {

namespace {

using u128 = unsigned __int128;

// Huffman code lengths of the given weights (all non-zero, at least two).
// Ties are broken by position, leaves before merged nodes.
std::vector<std::uint8_t> HuffmanLengths(const std::vector<std::uint64_t>& w) {
    const std::size_t n = w.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return w[a] < w[b]; });
    // Nodes 0..n-1 are leaves in weight order, n.. are merged nodes.
    std::vector<u128> weight(2 * n - 1);
    std::vector<std::size_t> parent(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) weight[i] = w[order[i]];
    std::size_t leaf = 0, merged = n, next = n;
    auto take = [&]() {
        if (leaf < n && (merged == next || weight[leaf] <= weight[merged])) return leaf++;
        return merged++;
    };
    while (next < 2 * n - 1) {
        const std::size_t a = take(), b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    std::vector<std::uint32_t> depth(2 * n - 1, 0);
    for (std::size_t i = 2 * n - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;
    std::vector<std::uint8_t> len(n);
    for (std::size_t i = 0; i < n; ++i)
        len[order[i]] = static_cast<std::uint8_t>(std::min<std::uint32_t>(depth[i], 255));
    return len;
}

}  // namespace

std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint64_t> weights,
                                           std::span<const std::uint8_t> caps) {
    if (weights.size() != caps.size()) throw std::invalid_argument("weights and caps differ in count");
    std::vector<std::size_t> coded;
    std::vector<std::uint64_t> w;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0) continue;
        if (caps[i] < 1 || caps[i] > 31) throw std::invalid_argument("code length cap outside 1..31");
        coded.push_back(i);
        w.push_back(weights[i]);
    }
    const std::size_t n = coded.size();
    if (n < 2) throw std::invalid_argument("a complete prefix code needs two symbols");

    // Kraft sums in units of 2^-31.
    constexpr int kUnitBits = 31;
    const std::uint64_t one = std::uint64_t{1} << kUnitBits;
    auto unit = [](int len) { return std::uint64_t{1} << (kUnitBits - len); };
    std::uint64_t atCaps = 0;
    for (std::size_t k = 0; k < n; ++k) atCaps += unit(caps[coded[k]]);
    if (atCaps > one) throw std::invalid_argument("code length caps leave no complete code");

    std::vector<std::uint8_t> len = HuffmanLengths(w);
    std::uint64_t kraft = 0;
    for (std::size_t k = 0; k < n; ++k) {
        len[k] = std::min(len[k], caps[coded[k]]);
        kraft += unit(len[k]);
    }

    // Over-full after clamping: lengthen the codes that cost least per unit of
    // Kraft sum freed (weight * 2^(len+1)).
    if (kraft > one) {
        using Entry = std::pair<u128, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        for (std::size_t k = 0; k < n; ++k)
            if (len[k] < caps[coded[k]]) heap.emplace(u128{w[k]} << (len[k] + 1), k);
        while (kraft > one) {
            const std::size_t k = heap.top().second;
            heap.pop();
            kraft -= unit(len[k] + 1);
            ++len[k];
            if (len[k] < caps[coded[k]]) heap.emplace(u128{w[k]} << (len[k] + 1), k);
        }
    }

    // Under-full: shorten the codes that gain most per unit of Kraft sum spent
    // (weight * 2^len), among those whose step still fits. The deficit is always
    // a multiple of the longest code's unit, so a longest code always fits.
    if (kraft < one) {
        using Entry = std::pair<std::uint64_t, std::size_t>;  // weight, -index order
        std::vector<std::priority_queue<Entry>> byLength(32);
        for (std::size_t k = 0; k < n; ++k)
            if (len[k] >= 2) byLength[len[k]].emplace(w[k], n - 1 - k);
        while (kraft < one) {
            const std::uint64_t deficit = one - kraft;
            int best = 0;
            u128 bestScore = 0;
            for (int l = 31; l >= 2; --l) {
                if (unit(l) > deficit) break;
                if (byLength[l].empty()) continue;
                const u128 score = u128{byLength[l].top().first} << l;
                if (best == 0 || score > bestScore) best = l, bestScore = score;
            }
            if (best == 0) throw std::logic_error("prefix code cannot be completed");
            const std::size_t k = n - 1 - byLength[best].top().second;
            byLength[best].pop();
            kraft += unit(best);
            --len[k];
            if (len[k] >= 2) byLength[len[k]].emplace(w[k], n - 1 - k);
        }
    }

    std::vector<std::uint8_t> result(weights.size(), 0);
    for (std::size_t k = 0; k < n; ++k) result[coded[k]] = len[k];
    return result;
}

std::vector<std::uint32_t> CanonicalCodeBits(std::span<const std::uint8_t> lengths) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] > 31) throw std::invalid_argument("code length above 31");
        if (lengths[i] != 0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::uint32_t> bits(lengths.size(), 0);
    std::uint64_t code = 0;
    int previous = 0;
    for (std::size_t i : order) {
        const int l = lengths[i];
        code <<= (l - previous);
        previous = l;
        if (code >> l) throw std::invalid_argument("code lengths over-full");
        // The canonical value is read most significant bit first; the stream
        // writes bit 0 first, so reverse it.
        std::uint32_t reversed = 0;
        for (int b = 0; b < l; ++b) reversed |= static_cast<std::uint32_t>((code >> (l - 1 - b)) & 1) << b;
        bits[i] = reversed;
        ++code;
    }
    return bits;
}

}  // namespace arbor
