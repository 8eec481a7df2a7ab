// A small hash table of 32-bit key/value pairs, chained per bucket, used by
// the duplicate finder. Read from First on, chains hold their keys in
// ascending (signed) order; equal keys are allowed, the newest ahead of the
// older ones. Inserting puts a node at its chain's head; the chains are
// sorted (stably) once, when they are read after an insert, so that a
// bucket of n keys costs n log n whatever their order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vqdb {

class TChainedHashTable {
public:
    struct Node {
        Node* next;
        std::int32_t key;
        std::int32_t value;
    };

    TChainedHashTable() = default;
    ~TChainedHashTable() { Clear(); }
    TChainedHashTable(const TChainedHashTable&) = delete;
    TChainedHashTable& operator=(const TChainedHashTable&) = delete;

    // 2^bits empty buckets (bits 1 to 31); a key goes to bucket
    // (key >> shift) & (2^bits - 1), shifted arithmetically. Frees an earlier
    // table with all its nodes.
    void Init(std::uint8_t shift, int bits);
    void Insert(std::int32_t key, std::int32_t value);
    // Head of the first non-empty bucket, or null; sorts the chains first
    // when a key came since they were sorted.
    Node* First() const;
    // Delivers the node's key and value, then moves `node` to the next node
    // along its chain and then the following buckets (null at the end), and
    // gives it.
    Node* Next(Node*& node, std::int32_t& key, std::int32_t& value) const;
    // Frees every node and the buckets.
    void Clear();

    std::uint32_t Bucket(std::int32_t key) const;
    std::uint32_t BucketCount() const { return buckets_ ? mask_ + 1 : 0; }

private:
    Node* FirstFrom(std::uint64_t bucket) const;

    void SortChains() const;

    Node** buckets_ = nullptr;
    // A key came since the chains were sorted.
    mutable bool unsorted_ = false;
    std::uint8_t shift_ = 0;
    std::uint32_t mask_ = 0;
    // Nodes are carved from blocks that live until Clear.
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t usedInBlock_ = 0;
};

}  // namespace vqdb
