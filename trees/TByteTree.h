// Version-4 tree: one byte trie per key length (keys of 0..127 bytes) whose
// leaves hold fixed-size element data (5 bytes per record slot), kept partly
// in memory within a budget and stored in three files:
//   N.hsh   header (128, "VQT00004" at 24), 8 zero bytes, the inner nodes'
//           child arrays (children before parents; an offset counts from
//           byte 128), then the 128 root headers (1024 bytes)
//   N.elm   block file: data size at 0, element count at 4, tree flags at 8,
//           0 at 12..15, number-set range at 16, magic at 24; the leaves'
//           entry arrays at 64-byte boundaries
//   N.ido   block file with the magic at 24: the element records that the
//           element references point to (TElementRef4)
//
// Node header, in memory and on disk (8 bytes on disk):
//   0-3 reference (on disk: leaf address in N.elm or child-array offset in
//       N.hsh; 0 empty)   4 key byte   5 flags
//   6   inner node: range children; leaf: suffix length
//   7   children - 1 (inner node) or entries - 1 (leaf)
// Inner flags: 0x80, 0x40 dense (256 children), 0x20 array from N.hsh,
// bits 0-2 skipped key bytes after the child, bit 3 their value (0 or 0xFF).
// Leaf flags: 0x40 on disk (not in memory).
//
// The memory budget, push-out, build mode with partial trees and their join
// are in TByteTreeMemory.cpp and TByteTreeBuild.cpp; TPath4 walks the tries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "trees/TDiskBlocks.h"
#include "trees/TTreeData.h"
#include "trees/TTreeDataLink.h"
#include "trees/TTreeDisplay.h"

namespace vqtrees {

class TByteTree;
class TPath4;

// A leaf in memory: capacity entries of (suffix + data size) bytes; the first
// entries - appended are sorted by suffix, the appended ones follow unsorted.
struct TLeaf4 {
    int32_t address = 0;  // its place in N.elm, 0 none
    uint32_t serial = 0;
    bool dirty = false;
    uint8_t suffix = 0;
    int32_t entries = 0;
    int32_t capacity = 0;
    int32_t appended = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

struct TNode4;

struct TInner4 {
    std::vector<TNode4> children;
    bool fromFile = false;  // counted in the N.hsh node block, not on its own
};

struct TNode4 {
    int32_t reference = 0;  // leaf on disk: its N.elm address
    uint8_t keyByte = 0;
    uint8_t flags = 0;
    uint8_t info = 0;   // byte 6
    uint8_t count = 0;  // byte 7
    std::unique_ptr<TLeaf4> leaf;
    std::unique_ptr<TInner4> inner;

    bool IsInner() const { return (flags & 0x80) != 0; }
    bool IsEmpty() const { return !IsInner() && !leaf && reference == 0; }
    bool IsDense() const { return (flags & 0xC0) == 0xC0; }
    int Skipped() const { return IsInner() ? flags & 7 : 0; }
    uint8_t SkipValue() const { return (flags & 8) ? 0xFF : 0x00; }
    int RangeCount() const { return IsInner() ? info : 0; }
    int ExactCount() const { return static_cast<int>(inner->children.size()) - info; }
    int32_t Entries() const { return leaf ? leaf->entries : reference != 0 ? count + 1 : 0; }
    int Suffix() const { return leaf ? leaf->suffix : info; }
};

// Running element counts beside an inner node's children (GoToNumber).
struct TCountNode4 {
    std::vector<int32_t> running;
    std::vector<TCountNode4> children;
};

// Visited bits beside the tries: per inner node its children, per leaf a
// bit per entry.
struct TMarkNode4 {
    std::vector<TMarkNode4> children;
    std::vector<uint32_t> bits;
};

// The handle class a build's join makes its handles with: (tree, read-only,
// slot mask, slot count) -> a handle whose path is a TPath4 on the tree.
using TDataClass4 = std::unique_ptr<TTreeData> (*)(TByteTree& tree, bool readOnly, uint32_t slotMask,
                                                   int32_t slotCount);

class TByteTree {
public:
    static constexpr int32_t kHeaderSize = 128;
    static constexpr int kRoots = 128;
    static constexpr int kMaxKeyLength = 127;
    static constexpr int32_t kRootBytes = kRoots * 8;
    static constexpr int32_t kEmptyHshSize = kHeaderSize + 8 + kRootBytes;
    static constexpr int32_t kSplitAt = 232;
    static constexpr int32_t kPageThreshold = 10000;
    static constexpr char kMagic[9] = "VQT00004";
    static constexpr uint32_t kFlagReadOnly = 0x10;
    static constexpr uint32_t kFlagOpenedReadOnly = 0x20;
    // Set before the files are made: the element and record files are
    // temporary block files (erased when closed) and there is no N.hsh.
    static constexpr uint32_t kFlagTemporary = 0x80000000u;

    explicit TByteTree(int32_t budget);
    ~TByteTree();
    TByteTree(const TByteTree&) = delete;
    TByteTree& operator=(const TByteTree&) = delete;

    // 1 when the name is empty or a file is missing (the name is kept, so a
    // first flush makes the files), 2 when the files cannot be read or are
    // damaged, 0 when open.
    int Open(const std::string& name, bool readOnly);
    bool ReadFiles(bool readOnly);
    // The name of a tree whose files do not exist yet.
    void SetName(const std::string& name) { name_ = name; }
    // 0, or -1 when a file cannot be created. A temporary tree makes its two
    // block files temporary and no N.hsh.
    int CreateFiles();
    // Writes the leaves to N.elm, then (unless temporary) N.hsh.
    void Flush(bool freeLeaves);
    // A temporary tree's files are closed unwritten and so erased.
    void CloseFiles();
    void Close();
    void DeleteFiles();
    static bool IsOwnMagic(const uint8_t* bytes);

    // Memory (TByteTreeMemory.cpp).
    void SetBudget(int32_t bytes) { budget_ = bytes; }
    void CheckBudget();
    void CheckMemory(int keyLength);
    void PushOut();
    static int32_t PushOutTarget(int32_t budget);
    void PushOutOld(int keyLength);
    void WriteOutRoot(int keyLength);
    int32_t PurgeDeleted();
    void SetPurgeDeleted(bool on) { purgeDeleted_ = on; }

    // Build mode (TByteTreeBuild.cpp).
    void BeginUpdate(TDataClass4 dataClass);
    // Joins the partial trees; false when the display's stop request ended
    // the join: the tree's files and every partial tree are then removed.
    bool EndUpdate();
    void SpillPartial(bool restart);
    // Joins the partial trees of the given names (without extension) into
    // this tree; with del their files are deleted. False when stopped.
    bool JoinPartials(const std::vector<std::string>& names, bool del);
    // "<folder>/<name>$$k" of partial tree k.
    std::string PartialName(int k) const;
    int32_t PartialCount() const { return partials_; }
    const std::string& PartialFolder() const { return partialFolder_; }

    // Element records in N.ido (the long and short reference forms).
    // The record of a reference in N.ido; empty for an inline reference.
    std::vector<uint8_t> ReadRecord(const uint8_t* reference) const;
    // Stores a record (padded to a multiple of 8 bytes) for the reference:
    // an unchanged size keeps its address, more than 2040 bytes take the long
    // form, an empty record an empty inline reference; the marks are kept.
    void WriteRecord(uint8_t* reference, const std::vector<uint8_t>& record);
    // Copies a reference of another tree, its record into this tree's N.ido.
    void CopyReference(const TByteTree& source, const uint8_t* from, uint8_t* to);

    // Leaves (used by TPath4).
    static int32_t LeafCapacity(int32_t n);
    int32_t LeafBlockSize(int32_t capacity, int suffix) const;
    // Loads a leaf that is on disk; false when it lies outside N.elm.
    bool LoadLeaf(TNode4& node);
    void SortLeaf(TLeaf4& leaf);
    void NewLeaf(TNode4& node, const uint8_t* suffix, int suffixLength);
    // Adds a suffix (data zeroed); the index of the new entry.
    int32_t InsertIntoLeaf(TNode4& node, const uint8_t* suffix);
    // Splits a leaf of kSplitAt entries; parent is null at a root.
    void SplitLeaf(TNode4& node, TNode4* parent);
    void AddRangeEntry(TNode4& inner);
    void WriteLeaf(TNode4& node, bool free);
    void FreeLeaf(TNode4& node);
    void MarkDirty(TLeaf4& leaf) { leaf.dirty = true; }

    // Count and mark trees.
    int32_t CountElements();
    const std::array<TCountNode4, kRoots>& Counts() const { return counts_; }
    const std::array<int32_t, kRoots>& RootCounts() const { return rootCounts_; }
    bool CountsValid() const { return countsBuilt_ && countsEpoch_ == structure_; }
    void FreeCounts();
    void BuildMarks();
    void FreeMarks() { marksBuilt_ = false; }
    bool MarksBuilt() const { return marksBuilt_; }
    std::array<TMarkNode4, kRoots>& Marks() { return marks_; }

    // A display update: name, element count, bytes held.
    void ShowState() const;
    void SetDisplay(TTreeDisplay* display);
    void SetMaster(TTreeDataLink* master) { master_ = master; }
    TTreeDataLink* Master() const { return master_; }

    TNode4& Root(int n) { return roots_[static_cast<size_t>(n)]; }
    int32_t DataSize() const { return dataSize_; }
    // Before the files are made: 5 bytes per record slot, one to eight slots.
    void SetDataSize(int32_t size) { dataSize_ = size; }
    int32_t ElementCount() const { return elementCount_; }
    void AddElement() { ++elementCount_; }
    void DecElementCount() { --elementCount_; }
    uint32_t TreeFlags() const { return treeFlags_; }
    void SetTreeFlags(uint32_t flags) { treeFlags_ = flags; }
    bool IsReadOnly() const { return (treeFlags_ & kFlagReadOnly) != 0; }
    bool IsTemporary() const { return (treeFlags_ & kFlagTemporary) != 0; }
    int32_t Range() const { return range_; }
    void SetRange(int32_t range) { range_ = range; }
    int64_t BytesHeld() const { return bytesHeld_; }
    int64_t LeafBytes() const { return leafBytes_; }
    int32_t BlockCount() const { return blockCount_; }
    int32_t Budget() const { return budget_; }
    int32_t PushOutCursor() const { return cursor_; }
    int FileState() const { return fileState_; }
    int BuildState() const { return buildState_; }
    bool ReadFromFiles() const { return readFromFiles_; }
    void ClearReadMark() { readFromFiles_ = false; }
    const std::string& Name() const { return name_; }
    TDiskBlocks& Elements() { return elm_; }
    TDiskBlocks& Records() { return ido_; }
    const TDiskBlocks& Records() const { return ido_; }
    TTreeDisplay* Display() const { return display_; }
    // Frees every leaf as a scan leaves it (partial trees while joined).
    void SetScanOnce(bool on) { scanOnce_ = on; }
    bool ScanOnce() const { return scanOnce_; }
    // Grows whenever leaves move, change order or leave memory, or child
    // arrays change: paths standing in the tree find their element again.
    uint32_t Epoch() const { return epoch_; }
    void Touch() { ++epoch_; }
    // Grows whenever child arrays change (count trees are rebuilt).
    uint32_t Structure() const { return structure_; }

    static std::string Now();
    void Log(const std::string& text) const;

private:
    friend class TPath4;
    void ResetNodes();
    // Makes the files of a tree that has none yet; throws when it cannot.
    void EnsureFiles();
    void FreeNode(TNode4& node);
    bool ConvertNode(TNode4& node, const uint8_t* header, const std::vector<uint8_t>& block, int32_t limit,
                     int keyPos, int keyLength, int depth, std::vector<bool>& seen);
    void WriteNode(TNode4& node, std::vector<uint8_t>& hsh, bool freeLeaves,
                   std::vector<std::pair<int32_t, TNode4*>>& later, uint8_t* header);
    void WriteHsh(const std::vector<uint8_t>& bytes);
    void StoreElmHeader();
    void Account(int64_t bytes, int32_t blocks);
    void LeafAccount(const TLeaf4& leaf, int sign);
    std::unique_ptr<TLeaf4> MakeLeaf(int suffix, int32_t capacity);
    bool ToDense(TNode4& parent);
    // The steps of SplitLeaf.
    struct TSplitPart;
    bool LoadRangeLeaves(TNode4& parent);
    std::vector<TSplitPart> SplitParts(const TLeaf4& leaf, bool rangeChild) const;
    static int HalfCutByte(const int32_t (&perByte)[256]);
    std::vector<TNode4> LeavesOfParts(const std::vector<TSplitPart>& parts, int suffix, int& ranges);
    void AdoptSplitChildren(TNode4& parent, int index, std::vector<TNode4>& kids, int ranges);
    void CollectLeaves(TNode4& node, std::vector<std::pair<int32_t, TNode4*>>& out, bool allocate);
    int32_t PurgeNode(TNode4& node);
    void WriteOutOld(TNode4& node, uint32_t before, int64_t& freed);
    void WriteOutAll(TNode4& node);
    void CountNode(TNode4& node, TCountNode4& counts, int32_t& total);
    void MarkNode(TNode4& node, TMarkNode4& marks);
    void RemovePartials();
    void DiscardFiles();
    uint32_t Serial() { return ++serial_; }

    TDiskBlocks elm_;
    TDiskBlocks ido_;
    std::array<uint8_t, kHeaderSize> hshHeader_{};
    std::string name_;
    TTreeDataLink* master_ = nullptr;
    int32_t dataSize_ = 5;
    int32_t elementCount_ = 0;
    uint32_t treeFlags_ = 0;
    int32_t treeValue_ = 0;
    int32_t range_ = 0;
    std::array<TNode4, kRoots> roots_;
    std::array<TCountNode4, kRoots> counts_;
    std::array<int32_t, kRoots> rootCounts_{};
    bool countsBuilt_ = false;
    uint32_t countsEpoch_ = 0;
    std::array<TMarkNode4, kRoots> marks_;
    bool marksBuilt_ = false;
    uint32_t serial_ = 0;
    int64_t bytesHeld_ = 0;
    int64_t leafBytes_ = 0;
    int32_t blockCount_ = 0;
    int32_t budget_;
    int32_t cursor_ = 0;
    int fileState_ = 0;
    int buildState_ = 0;
    int32_t nodeBlockSize_ = 0;
    bool readFromFiles_ = false;
    bool purgeDeleted_ = false;
    bool scanOnce_ = false;
    uint32_t epoch_ = 0;
    uint32_t structure_ = 0;
    TTreeDisplay* display_ = nullptr;
    // Build mode.
    int32_t partials_ = 0;
    std::string partialFolder_;
    TDataClass4 dataClass_ = nullptr;
    uint32_t joinSlotMask_ = 15;
};

}  // namespace vqtrees
