// The chained hash table of the duplicate finder.
#include "db/core/TChainedHashTable.h"

#include <algorithm>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Collects key/value nodes in bucket chains and puts off ordering them until they are read. Insert
// takes a node from the newest block, links it at its chain's head and marks the table unsorted;
// First sorts the chains if that mark is set, and Next then walks chain after chain. Init has to
// come before Insert, and nodes keep their addresses until Clear drops the blocks.
constexpr std::size_t kNodesPerBlock = 1024;

using Node = TChainedHashTable::Node;

// Merges two sorted chains; on equal keys the first chain's node goes first.
Node* Merge(Node* a, Node* b) {
    Node* head = nullptr;
    Node** link = &head;
    while (a && b) {
        // A reference to a or b itself, so advancing it below moves that chain on. The strict
        // comparison takes a on a tie, which keeps the sort stable.
        Node*& from = b->key < a->key ? b : a;
        *link = from;
        link = &from->next;
        from = from->next;
    }
    *link = a ? a : b;
    return head;
}

// A stable merge sort of one chain, by key: equal keys keep their order.
Node* SortChain(Node* head) {
    if (!head || !head->next) return head;
    Node* slow = head;
    // fast takes two steps for each one of slow, so slow stops at the end of the first half: 5
    // nodes split into 3 and 2.
    for (Node* fast = head->next; fast && fast->next; fast = fast->next->next) slow = slow->next;
    Node* second = slow->next;
    slow->next = nullptr;
    return Merge(SortChain(head), SortChain(second));
}

}  // namespace

void TChainedHashTable::Init(std::uint8_t shift, int bits) {
    Clear();
    if (bits < 1 || bits > 31) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    const std::uint64_t count = std::uint64_t{1} << bits;
    const std::uint64_t bytes = count * sizeof(Node*);
    // With 8-byte pointers, 27 bits take 2^30 bytes and pass, while 28 bits reach 2^31 and are
    // refused.
    if (bytes >= 0x80000000u) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    buckets_ = static_cast<Node**>(MemAlloc(static_cast<std::uint32_t>(bytes)));
    std::fill_n(buckets_, count, nullptr);
    shift_ = std::min<std::uint8_t>(shift, 31);
    mask_ = static_cast<std::uint32_t>(count - 1);
}

// With shift 4 and 8 bits, key 0x1234 goes to bucket 0x23 and key -1 to bucket 255.
std::uint32_t TChainedHashTable::Bucket(std::int32_t key) const {
    return static_cast<std::uint32_t>(key >> shift_) & mask_;
}

void TChainedHashTable::Insert(std::int32_t key, std::int32_t value) {
    if (!buckets_) FatalError(Err::RamArrayBoundsViolation);
    if (blocks_.empty() || usedInBlock_ == kNodesPerBlock) {
        blocks_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
        usedInBlock_ = 0;
    }
    Node* node = &blocks_.back()[usedInBlock_++];
    Node*& head = buckets_[Bucket(key)];
    *node = Node{head, key, value};
    head = node;
    unsorted_ = true;
}

void TChainedHashTable::SortChains() const {
    if (!unsorted_ || !buckets_) return;
    for (std::uint64_t bucket = 0; bucket <= mask_; ++bucket) buckets_[bucket] = SortChain(buckets_[bucket]);
    unsorted_ = false;
}

TChainedHashTable::Node* TChainedHashTable::FirstFrom(std::uint64_t bucket) const {
    if (!buckets_) return nullptr;
    for (; bucket <= mask_; ++bucket)
        if (buckets_[bucket]) return buckets_[bucket];
    return nullptr;
}

TChainedHashTable::Node* TChainedHashTable::First() const {
    SortChains();
    return FirstFrom(0);
}

TChainedHashTable::Node* TChainedHashTable::Next(Node*& node, std::int32_t& key, std::int32_t& value) const {
    key = node->key;
    value = node->value;
    // At a chain's end the key just read tells which bucket to search from. Nothing is sorted
    // here, so a walk has to start at First.
    node = node->next ? node->next : FirstFrom(std::uint64_t{Bucket(key)} + 1);
    return node;
}

void TChainedHashTable::Clear() {
    MemFree(buckets_);
    buckets_ = nullptr;
    unsorted_ = false;
    blocks_.clear();
    usedInBlock_ = 0;
}

}  // namespace vqdb
