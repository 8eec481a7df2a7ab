// A stack of int32 values on a doubly linked chain of nodes. Push copies the
// top value into the next node, so a tree walker entering a branch starts
// from its parent's value; Pop only moves the cursor back and keeps the nodes
// for reuse, so a walk allocates a node only at a depth it has not reached
// before.
#pragma once

#include <cstdint>

namespace vqdb {

class TIntStack {
public:
    TIntStack() { Reset(); }
    virtual ~TIntStack() { Clear(); }
    TIntStack(const TIntStack&) = delete;
    TIntStack& operator=(const TIntStack&) = delete;

    // Frees the chain and starts again with a single node of value 0.
    void Reset();
    // Frees every node; until the next Reset only Reset and Clear may be
    // called.
    void Clear();
    void Push();
    // At the head nothing changes.
    void Pop();
    void SetTop(std::int32_t value) { cursor_->value = value; }
    std::int32_t GetTop() const { return cursor_->value; }

    // Number of nodes in the chain, pushed into or kept for reuse.
    std::int32_t ChainLength() const;

private:
    struct Node {
        Node* next;
        Node* previous;
        std::int32_t value;
    };

    static void FreeChain(Node* node);

    Node* head_ = nullptr;
    Node* cursor_ = nullptr;
};

}  // namespace vqdb
