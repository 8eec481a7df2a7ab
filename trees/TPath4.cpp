// Path into a version-4 tree: search, insertion, scans, numbers and marks.
#include "trees/TPath4.h"

#include <algorithm>
#include <cstring>

namespace vqtrees {

// Finds, adds and scans keys in a tree that has one root per key length. Descend copies the key
// into key_, walks from the root to a leaf and records the choice at each inner node in levels_;
// Search, Insert, Revalidate and Reposition rest on it. First and Next move through the same
// levels_ with Walk, which rebuilds key_ on the way down, and GoToNumber fills levels_ from
// element counts so that Next can go on from there. StandAt notes the entry and the tree's epoch;
// when the epoch has changed since, the path descends again by key_ before it uses its leaf.
int TPath4::Descend(const uint8_t* key, int length) {
    standing_ = false;
    unreachable_ = false;
    noChild_ = nullptr;
    if (length < 0 || length > TByteTree::kMaxKeyLength) return kNoChild;
    // key may be key_ itself, as in Revalidate and in Insert's retries, so the copy must allow
    // overlap.
    if (length > 0) std::memmove(key_, key, static_cast<size_t>(length));
    keyLength_ = length;
    root_ = length;
    depth_ = 0;
    parentOfLeaf_ = nullptr;
    TNode4* node = &tree_.roots_[static_cast<size_t>(length)];
    int pos = 0;
    while (node->IsInner()) {
        if (pos >= length || depth_ >= kMaxLevels) return kNoChild;
        auto& kids = node->inner->children;
        const uint8_t c = key_[pos];
        int index;
        bool consumed = true;
        if (node->IsDense()) {
            index = c;
        } else {
            // The first ExactCount() children stand for one byte each, sorted. The others are
            // ranges reaching up to their keyByte, and the first that reaches c is taken: with
            // ranges ending at 0x40 and 0xff, byte 0x41 goes to the second.
            const int exact = node->ExactCount();
            auto end = kids.begin() + exact;
            auto it = std::lower_bound(kids.begin(), end, c,
                                       [](const TNode4& n, uint8_t b) { return n.keyByte < b; });
            if (it != end && it->keyByte == c) {
                index = static_cast<int>(it - kids.begin());
            } else {
                // A range does not fix the byte, so it stays in the key and is compared further
                // down.
                consumed = false;
                index = -1;
                for (int i = exact; i < static_cast<int>(kids.size()); ++i)
                    if (kids[static_cast<size_t>(i)].keyByte >= c) {
                        index = i;
                        break;
                    }
                if (index < 0) {
                    noChild_ = node;
                    return kNoChild;
                }
            }
        }
        // The position before this node's byte is kept, so that Walk can write a sibling's byte at
        // the same place.
        levels_[depth_++] = {node, index, pos};
        pos += consumed ? 1 : 0;
        const int skipped = node->Skipped();
        if (skipped > 0) {
            if (pos + skipped > length) return kSkippedDiffer;
            for (int s = 0; s < skipped; ++s)
                if (key_[pos + s] != node->SkipValue()) return kSkippedDiffer;
            pos += skipped;
        }
        parentOfLeaf_ = node;
        node = &kids[static_cast<size_t>(index)];
    }
    leafNode_ = node;
    suffixPos_ = pos;
    if (node->IsEmpty()) return kEmptyChild;
    if (!node->leaf && !tree_.LoadLeaf(*node)) {
        unreachable_ = true;
        return kNotInLeaf;
    }
    const TLeaf4& leaf = *node->leaf;
    // The entries hold exactly the key bytes that the path has not used up. With another suffix
    // length they cannot be compared, and unreachable_ keeps Insert from adding here.
    if (leaf.suffix != length - pos) {
        unreachable_ = true;
        return kNotInLeaf;
    }
    const int32_t width = leaf.suffix + tree_.DataSize();
    const size_t n = leaf.suffix;
    const uint8_t* bytes = leaf.bytes.get();
    const uint8_t* want = key_ + pos;
    // Only the entries before the appended ones are sorted. With 10 entries, 3 of them appended,
    // the binary search covers 0 to 6 and the loop after it 7 to 9.
    const int32_t sorted = leaf.entries - leaf.appended;
    int32_t lo = 0, hi = sorted;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = std::memcmp(bytes + mid * width, want, n);
        if (c == 0) {
            entry_ = mid;
            return kFound;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int32_t i = sorted; i < leaf.entries; ++i)
        if (std::memcmp(bytes + i * width, want, n) == 0) {
            entry_ = i;
            return kFound;
        }
    return kNotInLeaf;
}

// Call it after the last change to the tree: the epoch taken here declares leafNode_, levels_ and
// entry_ current.
void TPath4::StandAt(int32_t entry) {
    entry_ = entry;
    standing_ = true;
    scanning_ = true;
    epoch_ = tree_.Epoch();
}

bool TPath4::Search(const uint8_t* key, int length) {
    tree_.CheckBudget();
    result_ = Descend(key, length);
    if (result_ != kFound) {
        scanning_ = false;
        return false;
    }
    StandAt(entry_);
    return true;
}

int TPath4::Insert(const uint8_t* key, int length) {
    if (length < 0 || length > TByteTree::kMaxKeyLength || tree_.IsReadOnly()) return 3;
    tree_.CheckMemory(length);
    scanning_ = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        result_ = Descend(key, length);
        // Descend has copied the key, so later attempts read the path's own bytes.
        key = key_;
        switch (result_) {
            case kFound:
                StandAt(entry_);
                return 0;
            case kNotInLeaf: {
                if (unreachable_ || leafNode_->leaf->entries >= 256) return 3;
                int32_t index = tree_.InsertIntoLeaf(*leafNode_, key_ + suffixPos_);
                tree_.AddElement();
                if (leafNode_->leaf->entries >= TByteTree::kSplitAt) {
                    // The split can move the new entry to another leaf, so index and leafNode_ are
                    // no longer to be relied on; a second descent finds both again.
                    tree_.SplitLeaf(*leafNode_, parentOfLeaf_);
                    if (Descend(key_, length) != kFound) return 3;
                    index = entry_;
                }
                StandAt(index);
                return 1;
            }
            case kNoChild:
                // noChild_ is set only where no child covers the byte; a range entry is added
                // there and the next attempt descends through it. It is null when the key or the
                // levels ran out, which a new entry would not cure.
                if (!noChild_) return 3;
                tree_.AddRangeEntry(*noChild_);
                continue;
            case kEmptyChild:
                tree_.NewLeaf(*leafNode_, key_ + suffixPos_, length - suffixPos_);
                tree_.AddElement();
                StandAt(0);
                return 1;
            default:
                // A key that differs inside a skipped run is not added.
                return 3;
        }
    }
    return 3;
}

// Brings leafNode_, levels_ and entry_ up to date before they are used. If the key is gone, the
// path stands nowhere afterwards, because Descend clears standing_ first.
bool TPath4::Revalidate() {
    if (!standing_) return false;
    if (epoch_ == tree_.Epoch()) return true;
    if (Descend(key_, keyLength_) != kFound) return false;
    StandAt(entry_);
    return true;
}

uint8_t* TPath4::Data() {
    if (!Revalidate()) return nullptr;
    const TLeaf4& leaf = *leafNode_->leaf;
    // An entry is its suffix followed by its data. With a suffix of 3 and 8 data bytes, the data
    // of entry 2 start at 2 * 11 + 3 = 25.
    return leaf.bytes.get() + entry_ * (leaf.suffix + tree_.DataSize()) + leaf.suffix;
}

uint8_t* TPath4::CurrentPage() {
    if (!Revalidate()) return nullptr;
    return leafNode_->leaf->bytes.get();
}

void TPath4::MarkDirty() {
    if (Revalidate()) tree_.MarkDirty(*leafNode_->leaf);
}

void TPath4::MarkDeleted() {
    if (uint8_t* d = Data()) {
        // The first data byte carries flags: 2 for deleted, 4 for the element mark. The entry
        // stays in its leaf, and Next still stops at it.
        d[0] |= 2;
        MarkDirty();
    }
}

bool TPath4::IsDeleted() {
    const uint8_t* d = Data();
    return d && (d[0] & 2) != 0;
}

void TPath4::SetElementMark() {
    if (uint8_t* d = Data()) {
        d[0] |= 4;
        MarkDirty();
    }
}

void TPath4::ClearElementMark() {
    if (uint8_t* d = Data()) {
        d[0] &= static_cast<uint8_t>(~4);
        MarkDirty();
    }
}

bool TPath4::IsElementMarked() {
    const uint8_t* d = Data();
    return d && (d[0] & 4) != 0;
}

// Scans.

bool TPath4::EnterLeaf(TNode4& node, int pos) {
    if (node.IsEmpty()) return false;
    if (!node.leaf) {
        // Pushing out changes no child array: the levels stay good.
        tree_.CheckBudget();
        if (!tree_.LoadLeaf(node)) return false;
    }
    TLeaf4& leaf = *node.leaf;
    // Scans step by entry index, so appended entries must be sorted in before entry 0 is taken as
    // the smallest key.
    tree_.SortLeaf(leaf);
    if (leaf.entries == 0 || leaf.suffix != keyLength_ - pos) return false;
    leafNode_ = &node;
    suffixPos_ = pos;
    std::memcpy(key_ + pos, leaf.bytes.get(), leaf.suffix);
    StandAt(0);
    return true;
}

void TPath4::LeaveLeaf() {
    standing_ = false;
    if (!tree_.ScanOnce() || !leafNode_ || !leafNode_->leaf) return;
    const TLeaf4& leaf = *leafNode_->leaf;
    // A changed leaf, or one without an address, stays in memory.
    if (leaf.dirty || leaf.address == 0) return;
    tree_.FreeLeaf(*leafNode_);
    // Taking over the epoch keeps the path's own freeing from looking like a foreign change, which
    // would cost a new descent.
    epoch_ = tree_.Epoch();
}

// Advances depth first to the next leaf with entries. Each level's child is raised before it is
// looked at, so -1 means that none was visited; a level without further children is popped, and at
// depth 0 the next root, thus the next key length, follows.
bool TPath4::Walk() {
    for (;;) {
        if (depth_ == 0) {
            if (++root_ >= TByteTree::kRoots) return false;
            keyLength_ = root_;
            TNode4& r = tree_.roots_[static_cast<size_t>(root_)];
            parentOfLeaf_ = nullptr;
            if (r.IsInner())
                levels_[depth_++] = {&r, -1, 0};
            else if (EnterLeaf(r, 0))
                return true;
            continue;
        }
        TLevel& level = levels_[depth_ - 1];
        TNode4& node = *level.node;
        auto& kids = node.inner->children;
        if (++level.child >= static_cast<int>(kids.size())) {
            --depth_;
            continue;
        }
        TNode4& child = kids[static_cast<size_t>(level.child)];
        int pos = level.keyPos;
        // Mirrors Descend: an exact or dense child adds its byte, a range adds none, then the
        // skipped run follows. From keyPos 2 with one skipped byte, an exact child continues at 4,
        // a range child at 3.
        if (node.IsDense() || level.child < node.ExactCount()) key_[pos++] = child.keyByte;
        for (int s = 0; s < node.Skipped(); ++s) key_[pos++] = node.SkipValue();
        if (child.IsInner()) {
            if (depth_ < kMaxLevels) levels_[depth_++] = {&child, -1, pos};
            continue;
        }
        if (EnterLeaf(child, pos)) {
            parentOfLeaf_ = &node;
            return true;
        }
    }
}

bool TPath4::First() {
    standing_ = false;
    depth_ = 0;
    root_ = -1;
    leafNode_ = nullptr;
    epoch_ = tree_.Epoch();
    scanning_ = Walk();
    return scanning_;
}

// After the tree changed under a scan: the levels are found again by the key.
bool TPath4::Reposition() {
    const int result = Descend(key_, keyLength_);
    if (result == kFound) {
        StandAt(entry_);
        return true;
    }
    if (result == kNotInLeaf && leafNode_->leaf) {
        // The element went (purged): go on after its place.
        TLeaf4& leaf = *leafNode_->leaf;
        tree_.SortLeaf(leaf);
        const int32_t width = leaf.suffix + tree_.DataSize();
        int32_t at = 0;
        while (at < leaf.entries &&
               std::memcmp(leaf.bytes.get() + at * width, key_ + suffixPos_, leaf.suffix) < 0)
            ++at;
        // at is the first entry above the lost key. Standing one before it lets Next's step land
        // on it: if at is 0, entry_ becomes -1 and Next takes entry 0. standing_ is cleared
        // because no element is current meanwhile.
        StandAt(at - 1);
        standing_ = false;
        return true;
    }
    if (result == kEmptyChild) {
        // The leaf has gone, but levels_ points at its empty child, so Next finds nothing here and
        // Walk goes on with the sibling.
        epoch_ = tree_.Epoch();
        entry_ = 0;
        return true;
    }
    return false;
}

bool TPath4::Next() {
    if (!scanning_) return false;
    if (epoch_ != tree_.Epoch() && !Reposition()) {
        scanning_ = standing_ = false;
        return false;
    }
    if (leafNode_ && leafNode_->leaf && entry_ + 1 < leafNode_->leaf->entries) {
        const TLeaf4& leaf = *leafNode_->leaf;
        ++entry_;
        // Entries of one leaf share all bytes before suffixPos_, so only the suffix is replaced.
        std::memcpy(key_ + suffixPos_, leaf.bytes.get() + entry_ * (leaf.suffix + tree_.DataSize()),
                    leaf.suffix);
        standing_ = true;
        return true;
    }
    // Must precede Walk, which turns leafNode_ to the next leaf.
    LeaveLeaf();
    scanning_ = Walk();
    return scanning_;
}

bool TPath4::GoToNumber(int32_t n) {
    standing_ = scanning_ = false;
    if (n < 0) return false;
    if (!tree_.CountsValid()) tree_.CountElements();
    int r = 0;
    while (r < TByteTree::kRoots && n >= tree_.RootCounts()[static_cast<size_t>(r)])
        n -= tree_.RootCounts()[static_cast<size_t>(r++)];
    if (r >= TByteTree::kRoots) return false;
    root_ = r;
    keyLength_ = r;
    depth_ = 0;
    parentOfLeaf_ = nullptr;
    TNode4* node = &tree_.roots_[static_cast<size_t>(r)];
    // The count nodes mirror the tree, so the same child index leads down both.
    const TCountNode4* counts = &tree_.Counts()[static_cast<size_t>(r)];
    int pos = 0;
    while (node->IsInner()) {
        if (depth_ >= kMaxLevels) return false;
        const auto& running = counts->running;
        // running holds sums up to and including each child. With sums 3, 3, 8 and n = 3,
        // upper_bound gives index 2, passing the empty child 1, and n becomes 3 - 3 = 0 within
        // that child.
        const int index =
            static_cast<int>(std::upper_bound(running.begin(), running.end(), n) - running.begin());
        if (index >= static_cast<int>(running.size())) return false;
        if (index > 0) n -= running[static_cast<size_t>(index - 1)];
        levels_[depth_++] = {node, index, pos};
        TNode4& child = node->inner->children[static_cast<size_t>(index)];
        if (node->IsDense() || index < node->ExactCount()) key_[pos++] = child.keyByte;
        for (int s = 0; s < node->Skipped(); ++s) key_[pos++] = node->SkipValue();
        parentOfLeaf_ = node;
        counts = &counts->children[static_cast<size_t>(index)];
        node = &child;
    }
    // EnterLeaf loads and sorts the leaf and stands at entry 0; only then does n name an entry in
    // key order.
    if (!EnterLeaf(*node, pos) || n >= node->leaf->entries) return false;
    const TLeaf4& leaf = *node->leaf;
    std::memcpy(key_ + pos, leaf.bytes.get() + n * (leaf.suffix + tree_.DataSize()), leaf.suffix);
    StandAt(n);
    return true;
}

// Keeps the smallest key so far in this path's own key_, where KeyBytes finds it. Sources must be
// TPath4 objects; those not standing on an element are passed over.
bool TPath4::PickMinimumKey(TTreePath* const* sources, int n, int& index) {
    index = -1;
    for (int i = 0; i < n; ++i) {
        const auto* s = static_cast<const TPath4*>(sources[i]);
        if (!s || !s->standing_) continue;
        if (index >= 0) {
            if (s->keyLength_ > keyLength_) continue;
            if (s->keyLength_ == keyLength_ &&
                std::memcmp(s->key_, key_, static_cast<size_t>(keyLength_)) >= 0)
                continue;
        }
        index = i;
        keyLength_ = s->keyLength_;
        std::memcpy(key_, s->key_, static_cast<size_t>(keyLength_));
    }
    return index >= 0;
}

// Marks.

uint32_t* TPath4::MarkWord(uint32_t& bit) {
    // levels_ and entry_ serve as the address of the mark, so they must be current first.
    if (!tree_.MarksBuilt() || !Revalidate()) return nullptr;
    TMarkNode4* node = &tree_.Marks()[static_cast<size_t>(root_)];
    for (int d = 0; d < depth_; ++d) {
        const size_t c = static_cast<size_t>(levels_[d].child);
        // A place that the mark tree does not cover has no mark word; reads then give false and
        // writes do nothing.
        if (c >= node->children.size()) return nullptr;
        node = &node->children[c];
    }
    const size_t word = static_cast<size_t>(entry_ / 32);
    if (entry_ < 0 || word >= node->bits.size()) return nullptr;
    // Entry 70, for example, is bit 6 of word 2.
    bit = 1u << (entry_ % 32);
    return &node->bits[word];
}

bool TPath4::GetMark() const {
    uint32_t bit = 0;
    // Even a read may have to descend again and so change the path, hence the cast.
    const uint32_t* w = const_cast<TPath4*>(this)->MarkWord(bit);
    return w && (*w & bit) != 0;
}

void TPath4::SetMark() {
    uint32_t bit = 0;
    if (uint32_t* w = MarkWord(bit)) *w |= bit;
}

void TPath4::ClearMark() {
    uint32_t bit = 0;
    if (uint32_t* w = MarkWord(bit)) *w &= ~bit;
}

}  // namespace vqtrees
