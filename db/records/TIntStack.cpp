// The integer stack of tree walkers and the subset sorter.
#include "db/records/TIntStack.h"

namespace vqdb {

// Owns the chain through head_, while cursor_ marks the current top somewhere along it.
void TIntStack::Reset() {
    Clear();
    head_ = new Node{nullptr, nullptr, 0};
    cursor_ = head_;
}

void TIntStack::Clear() {
    FreeChain(head_);
    head_ = cursor_ = nullptr;
}

void TIntStack::FreeChain(Node* node) {
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

void TIntStack::Push() {
    if (!cursor_->next) cursor_->next = new Node{nullptr, cursor_, 0};
    // A reused node still holds the value of its last visit, so old and new nodes alike take the
    // copy: after SetTop(5) and Push the top is 5.
    cursor_->next->value = cursor_->value;
    cursor_ = cursor_->next;
}

void TIntStack::Pop() {
    if (cursor_->previous) cursor_ = cursor_->previous;
}

std::int32_t TIntStack::ChainLength() const {
    std::int32_t n = 0;
    for (const Node* node = head_; node; node = node->next) ++n;
    return n;
}

}  // namespace vqdb
