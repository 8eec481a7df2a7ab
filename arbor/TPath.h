// A path: a cursor into a version-5 tree. It keeps the chain of references
// from the root to the current element (at most 33 levels), the key bytes
// consumed on the way and where the current element lies in its page. TPath is
// the abstract base; TPath5 walks the tree in storage order, TSortPath5 in key
// order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arbor/PageStore.h"
#include "arbor/TElementBuffer.h"
#include "trees/TTreePath.h"

namespace arbor {

class TByteTree5;

// Per level: the reference, the current and last index in it (entry of a
// branch, item of a page); sorted scans also walk a branch's range entries.
struct TPathLevel {
    TRef* ref = nullptr;
    int16_t index = 0;
    int16_t last = 0;
    int16_t rangeEntry = 0;
    int16_t rangePos = 0;
    bool consumed = false;   // the entry leading here consumed a key byte
    bool fromRange = false;  // a page level reached as a range item of a sorted scan
};

// Mark bitmaps parallel to the branch structure: a node per branch entry, a
// bit per page item.
struct TMarkNode {
    std::vector<TMarkNode> children;
    std::vector<uint32_t> bits;
};

// Running element counts parallel to the branch structure.
struct TCountNode {
    std::vector<TCountNode> children;
    std::vector<int32_t> running;
};

class TPath : public vqtrees::TTreePath {
public:
    static constexpr int kLevels = 33;
    enum TSearchResult : uint8_t { kFound, kNotInPage, kNoEntry, kEmptySlot, kSkippedDiffer, kRefused };

    explicit TPath(TByteTree5& tree);
    ~TPath() override;

    virtual void Reset();
    void BuildMarks() override {}
    void FreeMarks() override {}
    bool First() override { return false; }
    bool Next() override { return false; }
    bool Search(const uint8_t*, int) override { return false; }
    virtual int32_t CountElements() { return 0; }
    virtual bool GoToNumber(int32_t) { return false; }
    virtual void FreeCounts() {}
    int Insert(const uint8_t*, int) override { return 3; }
    virtual void MarkDeleted() {}
    virtual bool IsDeleted() { return true; }
    virtual void SetElementMark() {}
    virtual void ClearElementMark() {}
    virtual bool IsElementMarked() { return false; }
    uint8_t* CurrentPage() override { return nullptr; }
    void Leave() override {}
    virtual bool StartAtRoot() { return false; }
    virtual bool Up() { return false; }
    virtual void Down() {}
    virtual void AddRangeEntry() {}
    virtual void InsertIntoPage(const uint8_t*, int) {}

    // Copies the smallest current key among the sources into this path; on
    // equal keys the earlier source wins. False when no source has an element.
    bool PickMinimumKey(TPath* const* sources, int n, int& index);
    // The same for the paths of a tree data join; every source is a TPath.
    bool PickMinimumKey(vqtrees::TTreePath* const* sources, int n, int& index) override;
    bool GetMark() const override;
    void SetMark() override;
    void ClearMark() override;
    bool HasCurrent() const override { return CurrentValid() || data_ != nullptr; }
    const uint8_t* KeyBytes() const override { return keyBuffer_.Bytes(); }
    int32_t KeyBytesLength() const override { return keyLength_; }

    TByteTree5& Tree() const { return tree_; }
    const uint8_t* Key() const { return keyBuffer_.Bytes(); }
    int32_t KeyLength() const { return keyLength_; }
    // The data owner sets the key length of an element found by a scan.
    void SetKeyLength(int32_t length) { keyLength_ = length; }
    uint8_t* Data() const { return data_; }
    int32_t DataLength() const { return dataLength_; }
    int32_t ElementLength() const { return elementLength_; }
    int32_t PrefixLength() const { return prefixLength_; }
    uint8_t SearchResult() const { return searchResult_; }
    uint8_t SkippedLeft() const { return skippedLeft_; }
    bool CurrentValid() const { return currentValid_ != 0; }
    int32_t VisitCount() const { return visitCount_; }
    int Level() const { return level_; }
    const TPathLevel& LevelRecord(int i) const { return levels_[i]; }

protected:
    // The entry taken at branch level i towards the deepest level.
    int EntryAt(int i) const;
    uint32_t* MarkWord(bool& inRange) const;

    TByteTree5& tree_;
    int32_t keyLength_ = 0;
    uint8_t* data_ = nullptr;
    TElementBuffer keyBuffer_;
    uint8_t searchResult_ = 0;
    uint8_t currentValid_ = 0;
    int level_ = 0;
    uint8_t byteConsumed_ = 1;
    uint8_t skippedLeft_ = 0;
    TPathLevel levels_[kLevels];
    std::unique_ptr<TMarkNode> marks_;
    TRef* currentRef_ = nullptr;
    uint8_t* currentPage_ = nullptr;
    int32_t dataLength_ = 0;
    int32_t elementLength_ = 0;
    int32_t prefixLength_ = 0;
    int32_t visitCount_ = 0;
    uint32_t epoch_ = 0;
};

}  // namespace arbor
