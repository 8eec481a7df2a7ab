// TSearchCriterion: the criteria of one client base, one per field of its
// pattern in field order, the game field's moves criterion last; an index
// from meaning to position.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/TSearchCriteria.h"

namespace vqclient {

class TBase;

class TSearchCriterion {
public:
    explicit TSearchCriterion(TBase& base);
    ~TSearchCriterion();
    TSearchCriterion(const TSearchCriterion&) = delete;
    TSearchCriterion& operator=(const TSearchCriterion&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // None for an empty entry.
    TCrit* Items(std::int32_t i) const { return items_.at(static_cast<std::size_t>(i)).get(); }
    std::int32_t MeaningIndex(std::uint8_t m) const {
        return m < meaningIndex_.size() ? meaningIndex_[m] : -1;
    }

private:
    std::vector<std::unique_ptr<TCrit>> items_;
    std::array<std::int32_t, 23> meaningIndex_;
};

}  // namespace vqclient
