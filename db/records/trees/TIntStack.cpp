// The integer stack of tree walkers and the subset sorter.
#include "db/records/trees/TIntStack.h"

namespace vqdb {

void TIntStack::Reset() {
    Clear();
    values_.push_back(0);
}

void TIntStack::Clear() {
    std::vector<std::int32_t>().swap(values_);
    top_ = 0;
}

void TIntStack::Push() {
    const std::int32_t value = values_[top_];
    if (top_ + 1 == values_.size())
        values_.push_back(value);
    else
        values_[top_ + 1] = value;
    ++top_;
}

void TIntStack::Pop() {
    if (top_ > 0) --top_;
}

}  // namespace vqdb
