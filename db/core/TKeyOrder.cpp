// The key index in memory: blocks of record numbers under a Fenwick tree of
// their sizes.
#include "db/core/TKeyOrder.h"

#include <algorithm>

namespace vqdb {

// Keeps a long sequence of record numbers that is read, searched and edited by position. The
// numbers lie in blocks; a Fenwick tree of block sizes turns a position into a block and a block
// into its first position, while a record leads to its block through an id that stays the same
// when blocks shift. Edits adjust one tree path and rebuild the tables only when a block appears
// or goes. Insert, Erase and Move also widen one range of changed positions, which lasts until it
// is cleared.
void TKeyOrder::Clear() {
    // Swapping with empty temporaries gives the memory back, which clear() alone would not do.
    std::vector<TBlock>().swap(blocks_);
    std::vector<std::int32_t>().swap(tree_);
    std::vector<std::int32_t>().swap(indexOfId_);
    std::vector<std::int32_t>().swap(idOfRecord_);
    nextId_ = 0;
    size_ = 0;
    ClearChanged();
}

void TKeyOrder::Assign(const std::vector<std::int32_t>& order) {
    Clear();
    size_ = static_cast<std::int32_t>(order.size());
    // Blocks start at half of what they may hold, which leaves room for inserts before a split.
    // 2500 records give blocks of 1024, 1024 and 452.
    for (std::size_t first = 0; first < order.size(); first += kBlock) {
        TBlock block;
        block.id = nextId_++;
        const std::size_t last = std::min(order.size(), first + kBlock);
        block.entries.assign(order.begin() + static_cast<std::ptrdiff_t>(first),
                             order.begin() + static_cast<std::ptrdiff_t>(last));
        for (const std::int32_t record : block.entries) MarkRecord(record, block.id);
        blocks_.push_back(std::move(block));
    }
    Rebuild();
}

void TKeyOrder::ClearChanged() {
    changedFirst_ = 0;
    changedLast_ = -1;
}

// A single range covers all changes: touching 2..3 and then 10..12 leaves 2..12, the untouched
// positions between included.
void TKeyOrder::Touch(std::int32_t first, std::int32_t last) {
    if (first > last) return;
    if (Changed()) {
        changedFirst_ = std::min(changedFirst_, first);
        changedLast_ = std::max(changedLast_, last);
    } else {
        changedFirst_ = first;
        changedLast_ = last;
    }
}

void TKeyOrder::MarkRecord(std::int32_t record, std::int32_t id) {
    // A negative number gets no mark, so PositionOf answers -1 for it even while it is held.
    if (record < 0) return;
    // Growing at least twofold spares rising record numbers a resize each.
    if (static_cast<std::size_t>(record) >= idOfRecord_.size())
        idOfRecord_.resize(std::max(static_cast<std::size_t>(record) + 1, idOfRecord_.size() * 2), -1);
    idOfRecord_[static_cast<std::size_t>(record)] = id;
}

void TKeyOrder::Rebuild() {
    const std::size_t m = blocks_.size();
    // Ids are not reused before Clear, so the table covers every id handed out; those of dropped
    // blocks stay -1.
    indexOfId_.assign(static_cast<std::size_t>(nextId_), -1);
    tree_.assign(m + 1, 0);
    for (std::size_t i = 0; i < m; ++i) {
        indexOfId_[static_cast<std::size_t>(blocks_[i].id)] = static_cast<std::int32_t>(i);
        tree_[i + 1] += static_cast<std::int32_t>(blocks_[i].entries.size());
        // Adding the lowest set bit gives the parent: node 6 passes its sum to node 8. A parent
        // has the higher number, so each sum is complete when it is passed on, and one sweep
        // builds the tree.
        const std::size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= m) tree_[parent] += tree_[i + 1];
    }
}

void TKeyOrder::AddSize(std::int32_t block, std::int32_t delta) {
    const auto m = static_cast<std::int32_t>(blocks_.size());
    // Visits just the nodes that cover the block: for block 4 of 8 these are 5, 6 and 8.
    for (std::int32_t i = block + 1; i <= m; i += i & -i) tree_[static_cast<std::size_t>(i)] += delta;
}

std::int32_t TKeyOrder::Before(std::int32_t block) const {
    std::int32_t sum = 0;
    // Removing the lowest set bit steps over whole ranges: for block 6, node 6 covers blocks 4 and
    // 5 and node 4 covers blocks 0 to 3.
    for (std::int32_t i = block; i > 0; i -= i & -i) sum += tree_[static_cast<std::size_t>(i)];
    return sum;
}

void TKeyOrder::Locate(std::int32_t position, std::int32_t& block, std::int32_t& within) const {
    const auto m = static_cast<std::int32_t>(blocks_.size());
    // The end position belongs to the last block, just past its entries, so that Insert can
    // append. At least one block must exist here.
    if (position >= size_) {
        block = m - 1;
        within = static_cast<std::int32_t>(blocks_.back().entries.size()) + (position - size_);
        return;
    }
    std::int32_t at = 0;
    std::int32_t rest = position;
    std::int32_t step = 1;
    while (step * 2 <= m) step *= 2;
    // Walks down the tree, skipping blocks that end at or before the position. With sizes 1024,
    // 1024 and 500, position 2100 skips 2048 entries and gives block 2, within 52; position 1024
    // gives the start of block 1.
    for (; step > 0; step /= 2)
        if (at + step <= m && tree_[static_cast<std::size_t>(at + step)] <= rest) {
            at += step;
            rest -= tree_[static_cast<std::size_t>(at)];
        }
    block = at;
    within = rest;
}

std::int32_t TKeyOrder::At(std::int32_t position) const {
    std::int32_t block = 0, within = 0;
    Locate(position, block, within);
    return blocks_[static_cast<std::size_t>(block)].entries[static_cast<std::size_t>(within)];
}

std::int32_t TKeyOrder::PositionOf(std::int32_t record) const {
    if (record < 0 || static_cast<std::size_t>(record) >= idOfRecord_.size()) return -1;
    const std::int32_t id = idOfRecord_[static_cast<std::size_t>(record)];
    if (id < 0) return -1;
    const std::int32_t block = indexOfId_[static_cast<std::size_t>(id)];
    const std::vector<std::int32_t>& entries = blocks_[static_cast<std::size_t>(block)].entries;
    // Only this block is scanned, at most 2 * kBlock entries.
    const auto at = std::find(entries.begin(), entries.end(), record);
    if (at == entries.end()) return -1;
    return Before(block) + static_cast<std::int32_t>(at - entries.begin());
}

// Runs at 2049 entries: 1024 stay and 1025 go to a new block right behind. Only the moved records
// need new marks, as later blocks keep their ids and Rebuild maps these to the shifted indexes.
void TKeyOrder::SplitBlock(std::int32_t block) {
    TBlock fresh;
    fresh.id = nextId_++;
    std::vector<std::int32_t>& entries = blocks_[static_cast<std::size_t>(block)].entries;
    fresh.entries.assign(entries.begin() + kBlock, entries.end());
    entries.resize(kBlock);
    for (const std::int32_t record : fresh.entries) MarkRecord(record, fresh.id);
    // This can move the blocks in memory, so the entries reference must not be used afterwards.
    blocks_.insert(blocks_.begin() + block + 1, std::move(fresh));
    Rebuild();
}

void TKeyOrder::Insert(std::int32_t position, std::int32_t record) {
    if (blocks_.empty()) {
        blocks_.push_back(TBlock{nextId_++, {}});
        Rebuild();
    }
    std::int32_t block = 0, within = 0;
    Locate(position, block, within);
    std::vector<std::int32_t>& entries = blocks_[static_cast<std::size_t>(block)].entries;
    entries.insert(entries.begin() + within, record);
    MarkRecord(record, blocks_[static_cast<std::size_t>(block)].id);
    AddSize(block, 1);
    ++size_;
    // Everything from the position to the new end has shifted by one.
    Touch(position, size_ - 1);
    if (static_cast<std::int32_t>(entries.size()) > 2 * kBlock) SplitBlock(block);
}

std::int32_t TKeyOrder::Erase(std::int32_t position) {
    std::int32_t block = 0, within = 0;
    Locate(position, block, within);
    std::vector<std::int32_t>& entries = blocks_[static_cast<std::size_t>(block)].entries;
    const std::int32_t record = entries[static_cast<std::size_t>(within)];
    entries.erase(entries.begin() + within);
    if (record >= 0 && static_cast<std::size_t>(record) < idOfRecord_.size())
        idOfRecord_[static_cast<std::size_t>(record)] = -1;
    // Taken before the size drops, so the range includes the old last position, which no longer
    // exists afterwards.
    Touch(position, size_ - 1);
    --size_;
    // Locate and PositionOf count on blocks that hold something, so an emptied one goes at once;
    // Rebuild then recounts the sizes, which makes AddSize needless.
    if (entries.empty()) {
        blocks_.erase(blocks_.begin() + block);
        Rebuild();
    } else {
        AddSize(block, -1);
    }
    return record;
}

void TKeyOrder::Move(std::int32_t from, std::int32_t to) {
    if (from == to) return;
    // Only the entries between the two positions change place.
    const std::int32_t first = changedFirst_, last = changedLast_;
    // The target counts positions after the removal. Both calls mark everything up to the end, so
    // the saved range is put back and only the span between is added: moving 2 to 5 marks 2..5.
    Insert(to, Erase(from));
    changedFirst_ = first;
    changedLast_ = last;
    Touch(std::min(from, to), std::max(from, to));
}

// Locates only the first entry and then copies block by block; first + count must not exceed
// Size().
void TKeyOrder::CopyOut(std::int32_t first, std::int32_t count, std::int32_t* out) const {
    if (count <= 0) return;
    std::int32_t block = 0, within = 0;
    Locate(first, block, within);
    while (count > 0) {
        const std::vector<std::int32_t>& entries = blocks_[static_cast<std::size_t>(block)].entries;
        const std::int32_t n = std::min(count, static_cast<std::int32_t>(entries.size()) - within);
        std::copy_n(entries.begin() + within, n, out);
        out += n;
        count -= n;
        ++block;
        within = 0;
    }
}

}  // namespace vqdb
