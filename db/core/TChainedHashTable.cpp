// The chained hash table of the duplicate finder.
#include "db/core/TChainedHashTable.h"

#include <algorithm>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

constexpr std::size_t kNodesPerBlock = 1024;

}  // namespace

void TChainedHashTable::Init(std::uint8_t shift, int bits) {
    Clear();
    if (bits < 1 || bits > 31) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    const std::uint64_t count = std::uint64_t{1} << bits;
    const std::uint64_t bytes = count * sizeof(Node*);
    if (bytes >= 0x80000000u) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    buckets_ = static_cast<Node**>(MemAlloc(static_cast<std::uint32_t>(bytes)));
    std::fill_n(buckets_, count, nullptr);
    tails_.assign(static_cast<std::size_t>(count), nullptr);
    shift_ = std::min<std::uint8_t>(shift, 31);
    mask_ = static_cast<std::uint32_t>(count - 1);
}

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
    const std::uint32_t bucket = Bucket(key);
    Node*& tail = tails_[bucket];
    // Keys mostly come in ascending order: a key above the chain's last one
    // goes behind it without a walk.
    if (tail && tail->key < key) {
        *node = Node{nullptr, key, value};
        tail->next = node;
        tail = node;
        return;
    }
    Node** link = &buckets_[bucket];
    while (*link && (*link)->key < key) link = &(*link)->next;
    *node = Node{*link, key, value};
    *link = node;
    if (!node->next) tail = node;
}

TChainedHashTable::Node* TChainedHashTable::FirstFrom(std::uint64_t bucket) const {
    if (!buckets_) return nullptr;
    for (; bucket <= mask_; ++bucket)
        if (buckets_[bucket]) return buckets_[bucket];
    return nullptr;
}

TChainedHashTable::Node* TChainedHashTable::First() const {
    return FirstFrom(0);
}

TChainedHashTable::Node* TChainedHashTable::Next(Node*& node, std::int32_t& key, std::int32_t& value) const {
    key = node->key;
    value = node->value;
    node = node->next ? node->next : FirstFrom(std::uint64_t{Bucket(key)} + 1);
    return node;
}

void TChainedHashTable::Clear() {
    MemFree(buckets_);
    buckets_ = nullptr;
    tails_.clear();
    tails_.shrink_to_fit();
    blocks_.clear();
    usedInBlock_ = 0;
}

}  // namespace vqdb
