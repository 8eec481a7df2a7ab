// The key index of a keyed base held in memory: record numbers in key order,
// with position lookups, inserts and removals in O(log n) amortised, and the
// position of a record found without a scan. The entries lie in blocks of at
// most 2 * kBlock; a Fenwick tree over the block sizes finds the block of a
// position, and each record knows the (stable) id of its block.
//
// It also keeps the range of positions changed since the last
// ClearChanged, for the caller that writes the index back to its file.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TKeyOrder {
public:
    // Entries per block after a split; a block splits beyond twice this.
    static constexpr std::int32_t kBlock = 1024;

    // The order as given, all of it unchanged.
    void Assign(const std::vector<std::int32_t>& order);
    void Clear();

    std::int32_t Size() const { return size_; }
    // The record at the position (0 <= position < Size()).
    std::int32_t At(std::int32_t position) const;
    // The position of the record, -1 when it is not held.
    std::int32_t PositionOf(std::int32_t record) const;

    // Inserts the record at the position (0 <= position <= Size()).
    void Insert(std::int32_t position, std::int32_t record);
    // Removes and returns the record at the position.
    std::int32_t Erase(std::int32_t position);
    // Moves the entry at `from` to `to`, the entries between shifting by one.
    void Move(std::int32_t from, std::int32_t to);

    // Copies `count` entries from `first` on.
    void CopyOut(std::int32_t first, std::int32_t count, std::int32_t* out) const;

    // The positions changed since ClearChanged (first > last when none).
    std::int32_t ChangedFirst() const { return changedFirst_; }
    std::int32_t ChangedLast() const { return changedLast_; }
    bool Changed() const { return changedFirst_ <= changedLast_; }
    void ClearChanged();

private:
    struct TBlock {
        std::int32_t id = 0;
        std::vector<std::int32_t> entries;
    };

    // The block holding the position, and the position within it.
    void Locate(std::int32_t position, std::int32_t& block, std::int32_t& within) const;
    // Entries before the block.
    std::int32_t Before(std::int32_t block) const;
    void AddSize(std::int32_t block, std::int32_t delta);
    // After blocks were added or removed: ids, record marks and the tree.
    void Rebuild();
    void SplitBlock(std::int32_t block);
    void MarkRecord(std::int32_t record, std::int32_t id);
    void Touch(std::int32_t first, std::int32_t last);

    std::vector<TBlock> blocks_;
    // Fenwick tree over the block sizes, 1-based.
    std::vector<std::int32_t> tree_;
    // Block index of each block id.
    std::vector<std::int32_t> indexOfId_;
    // Block id of each record, -1 when not held.
    std::vector<std::int32_t> idOfRecord_;
    std::int32_t nextId_ = 0;
    std::int32_t size_ = 0;
    std::int32_t changedFirst_ = 0;
    std::int32_t changedLast_ = -1;
};

}  // namespace vqdb
