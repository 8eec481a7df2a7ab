// TPath4: the path into a version-4 tree. It searches and inserts keys,
// scans the tries (roots by key length, each trie depth first through the
// child arrays, each leaf's entries in order), counts and numbers elements
// and keeps their marks. A path remembers the tree's epoch: when leaves have
// moved or left memory since, it finds its element again by its key.
#pragma once

#include <cstdint>

#include "trees/TByteTree.h"
#include "trees/TTreePath.h"

namespace vqtrees {

class TPath4 : public TTreePath {
public:
    // Search results.
    enum : int { kFound = 0, kNotInLeaf = 1, kNoChild = 2, kEmptyChild = 3, kSkippedDiffer = 4 };

    explicit TPath4(TByteTree& tree) : tree_(tree) {}

    bool First() override;
    bool Next() override;
    bool Search(const uint8_t* key, int length) override;
    // 0 present, 1 added, 3 refused (a skipped run differs, a leaf outside
    // its file, a key longer than 127 bytes).
    int Insert(const uint8_t* key, int length) override;
    void Leave() override { standing_ = false; }
    void BuildMarks() override { tree_.BuildMarks(); }
    void FreeMarks() override { tree_.FreeMarks(); }
    bool GetMark() const override;
    void SetMark() override;
    void ClearMark() override;
    uint8_t* CurrentPage() override;
    bool HasCurrent() const override { return standing_; }
    // Shorter keys first, keys of one length bytewise; the earlier source
    // wins on equal keys.
    bool PickMinimumKey(TTreePath* const* sources, int n, int& index) override;
    const uint8_t* KeyBytes() const override { return key_; }
    int32_t KeyBytesLength() const override { return keyLength_; }

    int32_t CountElements() { return tree_.CountElements(); }
    // The n-th element (0-based) in scan order; a scan goes on from it.
    bool GoToNumber(int32_t n);
    void FreeCounts() { tree_.FreeCounts(); }
    void MarkDeleted();
    bool IsDeleted();
    void SetElementMark();
    void ClearElementMark();
    bool IsElementMarked();

    // The current element's data (the tree's data size), null when none.
    uint8_t* Data();
    // The current leaf changed (its element data were written).
    void MarkDirty();
    int SearchResult() const { return result_; }
    TByteTree& Tree() const { return tree_; }

private:
    static constexpr int kMaxLevels = 256;
    struct TLevel {
        TNode4* node;
        int child;
        int keyPos;
    };
    int Descend(const uint8_t* key, int length);
    bool Walk();
    bool EnterLeaf(TNode4& node, int pos);
    void LeaveLeaf();
    bool Revalidate();
    bool Reposition();
    uint32_t* MarkWord(uint32_t& bit);
    void StandAt(int32_t entry);

    TByteTree& tree_;
    uint8_t key_[TByteTree::kMaxKeyLength + 1] = {};
    int32_t keyLength_ = 0;
    TLevel levels_[kMaxLevels] = {};
    int depth_ = 0;
    int root_ = -1;
    TNode4* leafNode_ = nullptr;
    TNode4* parentOfLeaf_ = nullptr;
    int32_t entry_ = 0;
    int suffixPos_ = 0;
    bool standing_ = false;
    bool scanning_ = false;
    uint32_t epoch_ = 0;
    int result_ = kNoChild;
    bool unreachable_ = false;   // the key's leaf cannot be loaded
    TNode4* noChild_ = nullptr;  // the inner node without a child for the key
};

}  // namespace vqtrees
