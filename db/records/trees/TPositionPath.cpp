// The position path of the tree searches.
#include "db/records/trees/TPositionPath.h"

namespace vqdb {

void TPositionPath::Clear() {
    // Iteratively, so that a long path never recurses through its nodes.
    while (head_) head_ = std::move(head_->next);
    tail_ = nullptr;
    count_ = 0;
}

void TPositionPath::Append(const TPieceList& image, std::uint32_t number) {
    auto node = std::make_unique<TNode>();
    node->image = image;
    node->number = number;
    TNode* raw = node.get();
    if (tail_)
        tail_->next = std::move(node);
    else
        head_ = std::move(node);
    tail_ = raw;
    ++count_;
}

const TPositionPath::TNode* TPositionPath::NodeAt(std::int32_t n) const {
    const TNode* node = head_.get();
    for (std::int32_t i = 1; i <= n && node; ++i) node = node->next.get();
    return node;
}

}  // namespace vqdb
