// A counted array of int32 indexes: the field maps of records. Reading an
// entry outside the array reports Error 12.
#pragma once

#include <cstdint>
#include <vector>

#include "db/core/MessageTable.h"

namespace vqdb {

class TIndexArray {
public:
    explicit TIndexArray(std::int32_t count) : items_(static_cast<std::size_t>(count < 0 ? 0 : count), -1) {}

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t At(std::int32_t i) const {
        if (i < 0 || i >= Count()) FatalError(Err::RamArrayBoundsViolation);
        return items_[static_cast<std::size_t>(i)];
    }
    void Set(std::int32_t i, std::int32_t value) {
        if (i < 0 || i >= Count()) FatalError(Err::RamArrayBoundsViolation);
        items_[static_cast<std::size_t>(i)] = value;
    }
    const std::int32_t* Data() const { return items_.data(); }

private:
    std::vector<std::int32_t> items_;
};

}  // namespace vqdb
