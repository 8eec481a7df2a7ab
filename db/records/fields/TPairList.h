// The pair list shared by the range criteria and the chess criterion's
// length ranges: pairs of 32-bit numbers (lower, upper) with a length.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TPairList {
public:
    struct TPair {
        std::int32_t lower;
        std::int32_t upper;
        bool operator==(const TPair&) const = default;
    };

    std::int32_t GetLength() const { return static_cast<std::int32_t>(pairs_.size()); }
    // Error 14 for n < 0, Error 2 when the pairs would need 2 GB; pairs
    // added are (0, 0); a smaller length keeps the storage.
    void SetLength(std::int32_t n);
    // Error 12 for an index outside the pairs.
    void GetPair(std::int32_t i, std::int32_t& upper, std::int32_t& lower) const;
    void SetPair(std::int32_t i, std::int32_t upper, std::int32_t lower);
    std::size_t Capacity() const { return pairs_.capacity(); }

    // Lies in at least one pair; false without pairs.
    bool Contains(std::int32_t value) const {
        for (const TPair& p : pairs_)
            if (p.lower <= value && value <= p.upper) return true;
        return false;
    }

    const std::vector<TPair>& Pairs() const { return pairs_; }
    std::vector<TPair>& Pairs() { return pairs_; }
    bool operator==(const TPairList&) const = default;

private:
    void CheckIndex(std::int32_t i) const;

    std::vector<TPair> pairs_;
};

}  // namespace vqdb
