// A stack of int32 values. Push copies the top value into the next slot, so
// a tree walker entering a branch starts from its parent's value; Pop only
// moves the top back and keeps the slots above it for reuse, so a walk
// allocates only at a depth it has not reached before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqdb {

class TIntStack {
public:
    TIntStack() { Reset(); }
    virtual ~TIntStack() = default;
    TIntStack(const TIntStack&) = delete;
    TIntStack& operator=(const TIntStack&) = delete;

    // Frees the slots and starts again with a single slot of value 0.
    void Reset();
    // Frees every slot; until the next Reset only Reset and Clear may be
    // called.
    void Clear();
    void Push();
    // At the bottom nothing changes.
    void Pop();
    void SetTop(std::int32_t value) { values_[top_] = value; }
    std::int32_t GetTop() const { return values_[top_]; }

    // Number of slots, pushed into or kept for reuse.
    std::int32_t ChainLength() const { return static_cast<std::int32_t>(values_.size()); }

private:
    // values_[top_] is the top; the slots above it hold stale values.
    std::vector<std::int32_t> values_;
    std::size_t top_ = 0;
};

}  // namespace vqdb
