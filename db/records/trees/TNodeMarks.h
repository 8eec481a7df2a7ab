// Appending to a base's user index: the nodes of the base's rebuilt tree
// that the new index must hold, marked in a bitmap over the tree data's
// byte offsets. A node is marked when it held a transposition in the old
// user index (its marks carried from the old tree to the new one by
// walking both in step), or when its position is in the full index of the
// base whose games were appended (TFullTreeReader).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTreeProcessor.h"

namespace vqdb {

class TArrayFile;
class TBaseDriver;

using TNodeBitmap = std::vector<std::uint32_t>;

inline bool IsNodeMarked(const TNodeBitmap& bitmap, std::uint32_t offset) {
    return offset / 32 < bitmap.size() && (bitmap[offset / 32] >> (offset % 32) & 1) != 0;
}
inline void MarkNode(TNodeBitmap& bitmap, std::uint32_t offset) {
    if (offset / 32 < bitmap.size()) bitmap[offset / 32] |= 1u << (offset % 32);
}

class TNodeMarks {
public:
    // The offsets listed by elements of two or more nodes of an open index,
    // over `dataLength` bytes of tree data; false when the progress display
    // cancelled.
    bool CollectFromTree(std::int64_t dataLength, ARBOR_Tree* index, bool showProgress);
    // The same on the user index name.ue/uh + number, opened here; false
    // when it does not open or the count was cancelled.
    bool Collect(std::int64_t dataLength, const std::string& name, std::int32_t number, std::int32_t budget,
                 bool showProgress);
    bool IsMarked(std::uint32_t offset) const { return IsNodeMarked(bitmap_, offset); }

    // Passes 1 and 2 of an append and the full-tree reader: leaves the
    // bitmap of the nodes to index (HasBitmap) or none. The base's tree is
    // rebuilt; when that fails the old tree files come back. Once the new
    // tree stands, a later failure or cancel deletes the old user index,
    // which no longer matches it.
    void PrepareAppend(TBaseDriver& base, TBaseDriver& second, std::int32_t budget, bool showProgress);
    bool HasBitmap() const { return !bitmap_.empty(); }
    bool Cancelled() const { return cancelled_; }
    const TNodeBitmap& Bitmap() const { return bitmap_; }

    // Carries the marks of the old tree's nodes to the same paths of the new
    // tree, which holds every path of the old one; Error 0 when it does not.
    void TransferMarks(TNodeBitmap& marks, const TNodeBitmap& old, TArrayFile& newData, TArrayFile& oldData,
                       std::int32_t newCount, std::int32_t oldCount, bool showProgress);

private:
    TNodeBitmap bitmap_;
    bool cancelled_ = false;
};

// The walk of a base's tree that marks every node (null moves aside) whose
// position the second base's full index holds.
class TFullTreeReader : public TTreeProcessor {
public:
    bool Run(TBaseDriver& base, TBaseDriver& second, TNodeBitmap& bitmap);

    void OnNode() override;
    bool WantsPosition() override;
    void OnPosition() override;
    void Finish() override;
    bool Open(TBaseDriver& base) override;

private:
    ARBOR_Tree* index_ = nullptr;
    TBaseDriver* second_ = nullptr;
    TNodeBitmap* bitmap_ = nullptr;
    TPositionPacker packer_;
    std::int32_t length_ = 0;
};

}  // namespace vqdb
