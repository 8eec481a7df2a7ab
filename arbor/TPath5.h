// Path over a version-5 tree: search, insertion, element data, deletion and
// marks, the serial scan in storage order (branch entries in table order,
// items of a page in slot order) and numbering of elements.
#pragma once

#include "arbor/TByteTree5.h"
#include "arbor/TPath.h"

namespace arbor {

class TPath5 : public TPath {
public:
    explicit TPath5(TByteTree5& tree);
    ~TPath5() override;

    void Reset() override;
    void BuildMarks() override;
    void FreeMarks() override { marks_.reset(); }
    bool First() override;
    bool Next() override;
    // Keys of 1..32 bytes; others are refused (result kRefused).
    bool Search(const uint8_t* key, int length) override;
    // Builds the count tree (loading every page) and returns the live elements.
    int32_t CountElements() override;
    // The element with number n (from 0) of the serial scan.
    bool GoToNumber(int32_t n) override;
    void FreeCounts() override { counts_.reset(); }
    // 0 present, 1 added, 3 refused (bad length, unreachable page, damaged tree).
    int Insert(const uint8_t* key, int length) override;
    void MarkDeleted() override;
    bool IsDeleted() override;
    void SetElementMark() override;
    void ClearElementMark() override;
    bool IsElementMarked() override;
    uint8_t* CurrentPage() override;
    bool HasCurrent() const override { return HasElement(); }
    void Leave() override;
    bool StartAtRoot() override;
    bool Up() override;
    void Down() override;
    void AddRangeEntry() override;
    void InsertIntoPage(const uint8_t* rest, int length) override;

    void SkipDeleted();
    // Writes the current element's data; its key stays.
    void ReplaceElementData(const uint8_t* bytes, int32_t n);
    void AdvanceDataPastKey();
    // The length of the current element's key as its slot flags hold it (see
    // TByteTree5::KeyLengthMarks), or 0.
    int KeyLengthMark() const {
        return HasElement() ? FlagKeyLength(currentPage_[levels_[level_].index]) : 0;
    }
    int32_t CountTotal() const { return countTotal_; }

protected:
    // The current element still stands where the path found it.
    bool HasElement() const {
        return currentRef_ && epoch_ == tree_.TableEpoch() && currentRef_->IsPageInMemory() &&
               currentRef_->ptr == currentPage_ && levels_[level_].index < currentRef_->ItemCount() &&
               levels_[level_].index >= 1;
    }
    // Makes item `index` of the page at the deepest level the current element.
    void ProduceElement(int index);
    // The page at the deepest level in memory; refreshes its last index. A
    // level without a reachable page is left exhausted.
    bool PageAtLevel();
    void LockPage(uint8_t* page);
    // InsertIntoPage; with known, the data end and page end that the search
    // just before found in the same page.
    void AppendToPage(const uint8_t* rest, int length, const TFoundItem* known);
    // Marks the current element's page modified. The tree resets the paths
    // standing in a locked page, this one among them; the page stays where
    // it is, so this path stands on its element again.
    void ChangeOwnPage();

    std::vector<int32_t> work_;
    // Where the last search that missed in a page would append: that page,
    // the tree's page generation then, and the data and page end.
    const uint8_t* missPage_ = nullptr;
    uint64_t missGeneration_ = 0;
    TFoundItem miss_{-1, 0, 0};
    std::unique_ptr<TCountNode> counts_;
    int32_t countTotal_ = 0;
};

}  // namespace arbor
