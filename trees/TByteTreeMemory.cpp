// Version-4 tree memory: the budget, pushing leaves out to the element file
// in address order, freeing deleted entries, and writing out whole tries or
// their old leaves while a build joins its partial trees.
#include <algorithm>
#include <cstring>

#include "trees/TByteTree.h"

namespace vqtrees {

namespace {

// Bytes of leaves after which one PushOutOld call stops.
constexpr int64_t kOldPortion = 100000;
// Age is measured in leaf serial numbers, not in time.
constexpr uint32_t kOldAge = 256;

}  // namespace

// Small budgets free half of themselves, larger ones a fixed amount per range: 6000000 gives
// 3000000, 8000000 gives 3500000 and 20000000 gives 7000000.
int32_t TByteTree::PushOutTarget(int32_t budget) {
    if (budget <= 6999999) return budget / 2;
    if (budget <= 15999999) return 3500000;
    if (budget <= 31999999) return 7000000;
    if (budget <= 63999999) return 12000000;
    return 40000000;
}

// With 10000 bytes of leaves or fewer nothing is pushed out, even over the budget, since leaves
// are all that a push-out can free. A tree in build mode is passed over here unless it is
// temporary.
void TByteTree::CheckBudget() {
    if ((buildState_ == 0 || IsTemporary()) && bytesHeld_ > budget_ && leafBytes_ > kPageThreshold) PushOut();
}

void TByteTree::CheckMemory(int keyLength) {
    switch (buildState_) {
        case 0:
            CheckBudget();
            break;
        case 1:
            // A temporary tree has no N.hsh to reopen a partial tree from:
            // it pushes leaves out instead.
            if (IsTemporary())
                CheckBudget();
            else if (bytesHeld_ > budget_)
                SpillPartial(true);
            break;
        default:
            // While joining, tries with keys of 8 bytes or fewer are not pushed out here; they
            // stay in memory until WriteOutRoot takes them.
            if (bytesHeld_ > budget_ && keyLength > 8) PushOutOld(keyLength);
            break;
    }
}

void TByteTree::CollectLeaves(TNode4& node, std::vector<std::pair<int32_t, TNode4*>>& out, bool allocate) {
    if (node.IsInner()) {
        for (TNode4& child : node.inner->children) CollectLeaves(child, out, allocate);
        return;
    }
    TLeaf4* leaf = node.leaf.get();
    if (!leaf) return;
    // A leaf that was never stored gets its place now, so that it can be sorted by address with
    // the others: 10 entries with a 3-byte suffix and 5 data bytes ask for 80 bytes. It is marked
    // dirty because the new place does not hold its entries yet.
    if (leaf->address == 0 && allocate) {
        leaf->address = elm_.AllocateSpace(leaf->entries * (leaf->suffix + dataSize_)).address;
        leaf->dirty = true;
    }
    out.emplace_back(leaf->address, &node);
}

void TByteTree::PushOut() {
    Log(Now() + " Pushing out start ");
    if (fileState_ != 2 && (name_.empty() || CreateFiles() != 0)) {
        Log(Now() + " Pushing out finish ");
        return;
    }
    int64_t target = PushOutTarget(budget_);
    if (!IsReadOnly() && purgeDeleted_) {
        Log("Delete Elements:");
        const int32_t freed = PurgeDeleted();
        Log(std::to_string(freed / 1024) + "K free");
        // Bytes freed by the purge count towards the target: with a budget of 1000000 the target
        // is 500000, and a purge of 120000 leaves 380000 to push out.
        target -= freed;
        if (target <= 0) {
            Log(Now() + " Pushing out finish ");
            return;
        }
    }
    std::vector<std::pair<int32_t, TNode4*>> leaves;
    // Collecting comes after the purge, which can leave a node without a leaf, while the loop
    // below relies on each collected node having one.
    for (TNode4& root : roots_) CollectLeaves(root, leaves, !IsReadOnly());
    std::sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Log("Push Out:");
    // The round resumes behind the last address written, so successive push-outs take turns over
    // the leaves. With addresses 64, 128, 256, 512 and cursor 128 the order is 256, 512, 64, 128;
    // a cursor at or past the last address starts again at the first.
    size_t start = 0;
    while (start < leaves.size() && leaves[start].first <= cursor_) ++start;
    if (start == leaves.size()) start = 0;
    int64_t freed = 0;
    for (size_t k = 0; k < leaves.size() && freed < target; ++k) {
        auto& [address, node] = leaves[(start + k) % leaves.size()];
        const TLeaf4& leaf = *node->leaf;
        // Address 0 remains only in a read-only tree, where no space was allocated; such a leaf
        // stays in memory.
        if (leaf.address == 0) continue;
        // The size is taken before WriteLeaf, which frees the leaf that this reference points to.
        freed += LeafBlockSize(leaf.capacity, leaf.suffix);
        cursor_ = address;
        WriteLeaf(*node, true);
    }
    Log(std::to_string(freed / 1024) + "K free");
    ShowState();
    Log(Now() + " Pushing out finish ");
}

void TByteTree::WriteOutOld(TNode4& node, uint32_t before, int64_t& freed) {
    // The limit is tested before each node, so the total can pass it by one leaf: at 99000 bytes a
    // leaf of 4000 is still written, and then the walk ends.
    if (freed >= kOldPortion) return;
    if (node.IsInner()) {
        for (TNode4& child : node.inner->children) WriteOutOld(child, before, freed);
        return;
    }
    if (!node.leaf || node.leaf->serial > before) return;
    freed += LeafBlockSize(node.leaf->capacity, node.leaf->suffix);
    WriteLeaf(node, true);
}

void TByteTree::PushOutOld(int keyLength) {
    // The test against kOldAge also keeps the unsigned subtraction below from wrapping. With
    // serial_ at 1000, leaves with serials up to 744 count as old.
    if (keyLength < 0 || keyLength >= kRoots || serial_ <= kOldAge || fileState_ != 2) return;
    int64_t freed = 0;
    WriteOutOld(roots_[static_cast<size_t>(keyLength)], serial_ - kOldAge, freed);
}

void TByteTree::WriteOutAll(TNode4& node) {
    if (node.IsInner()) {
        for (TNode4& child : node.inner->children) WriteOutAll(child);
        return;
    }
    WriteLeaf(node, true);
}

void TByteTree::WriteOutRoot(int keyLength) {
    if (keyLength < 0 || keyLength >= kRoots || fileState_ != 2) return;
    WriteOutAll(roots_[static_cast<size_t>(keyLength)]);
}

int32_t TByteTree::PurgeNode(TNode4& node) {
    if (node.IsInner()) {
        int32_t freed = 0;
        for (TNode4& child : node.inner->children) freed += PurgeNode(child);
        return freed;
    }
    TLeaf4* leaf = node.leaf.get();
    // Only leaves in memory are purged; one that is on disk keeps its deleted entries and is not
    // loaded for this.
    if (!leaf) return 0;
    // The deleted mark is bit 2 of the first data byte, right behind the suffix. With a 3-byte
    // suffix and 5 data bytes the width is 8, and the mark of entry 2 is in byte 2 * 8 + 3 = 19.
    const int32_t width = leaf->suffix + dataSize_;
    int32_t kept = 0;
    for (int32_t i = 0; i < leaf->entries; ++i)
        if ((leaf->bytes[static_cast<size_t>(i * width + leaf->suffix)] & 2) == 0) ++kept;
    // Nothing deleted: the leaf stays as it is (its spare entries are kept
    // in memory, so the next insertion needs no new block).
    if (kept == leaf->entries) return 0;
    leaf->dirty = true;
    // Appended entries stand unsorted at the end, so the leaf is sorted first and the copy below
    // keeps the survivors in suffix order.
    SortLeaf(*leaf);
    const uint8_t* bytes = leaf->bytes.get();
    const int32_t before = LeafBlockSize(leaf->capacity, leaf->suffix);
    if (kept == 0) {
        if (leaf->address != 0) elm_.FreeSpace(leaf->address, leaf->entries * width);
        // The emptied node stays in its parent's child array, so it must keep its key byte. The
        // leaf is taken off the accounts before the assignment destroys it.
        const uint8_t keyByte = node.keyByte;
        LeafAccount(*leaf, -1);
        node = TNode4();
        node.keyByte = keyByte;
        // The new epoch makes standing paths find their element again, and the new structure
        // number makes the count trees invalid.
        ++epoch_;
        ++structure_;
        return before;
    }
    // The survivors in a block without spare entries, at the same address.
    auto fresh = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kept * width));
    int32_t k = 0;
    for (int32_t i = 0; i < leaf->entries; ++i)
        if ((bytes[i * width + leaf->suffix] & 2) == 0)
            std::memcpy(fresh.get() + (k++) * width, bytes + i * width, static_cast<size_t>(width));
    // The old size has to be subtracted before capacity changes, and the new one is added after
    // it, or the byte totals would drift.
    LeafAccount(*leaf, -1);
    ++epoch_;
    ++structure_;
    leaf->bytes = std::move(fresh);
    leaf->entries = kept;
    leaf->capacity = kept;
    LeafAccount(*leaf, 1);
    return before - LeafBlockSize(kept, leaf->suffix);
}

int32_t TByteTree::PurgeDeleted() {
    int32_t freed = 0;
    for (TNode4& root : roots_) freed += PurgeNode(root);
    return freed;
}

}  // namespace vqtrees
