// Path over a version-5 tree: search, insertion, element data, deletion and
// marks, the serial scan in storage order (branch entries in table order,
// items of a page in slot order) and numbering of elements.
#pragma once

#include <array>
#include <vector>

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

    // A join's run of new keys into one page: each key with its record's
    // bytes (n > 0) is added as Insert and ReplaceElementData would add it,
    // the page's items, growths and counts followed as numbers, and the page
    // is built once by SettleRun, with the same bytes and counts as from the
    // single steps. Refused, with the run settled and nothing added, for a
    // key that is not for the run: one whose page is not in memory, that a
    // deleted item or the page's last item holds, or that would split the
    // page; the caller then inserts it. Held: a live item of the run holds
    // the key; the run goes on, the path's key is the key as Search would
    // set it, and the caller either writes the item's merged record with
    // RunReplace or settles the run. Nothing else may read or change the
    // tree before SettleRun.
    enum class TRunStep : uint8_t { Added, Held, Refused };
    TRunStep RunAppend(const uint8_t* key, int length, const uint8_t* data, int32_t n);
    // The held item's record bytes, as Data and DataLength give them after
    // Search.
    const uint8_t* HeldData() const { return heldData_; }
    int32_t HeldDataLength() const { return heldDataLength_; }
    // ReplaceElementData on the held item: in place when the record fits in
    // the item's data, else the item deleted and appended anew with it.
    void RunReplace(const uint8_t* bytes, int32_t n);
    void SettleRun();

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

private:
    // The page a key goes to and the key bytes consumed above it, as Search
    // finds them; false for any other end of the search.
    // `read`: the key bytes the search looked at.
    bool LeafOf(const uint8_t* key, int length, TRef*& leaf, int& prefix, int& read) const;
    bool StartRun(TRef* leaf, int prefix);
    // A growth of the run's page to hold `needed` more bytes (GrowPageTo).
    void GrowRun(int32_t needed, bool reserveAndNeeded);
    // RunAppend's last step: the key, above every item of the run, added
    // after them as a new item with its record; refused when it would split
    // the page.
    TRunStep RunAddNew(const uint8_t* key, int length, const uint8_t* data, int32_t n);
    // The counts of the run's page for a live item of `given` bytes given up
    // and appended anew as `size` bytes, after a growth when `grow`.
    void CountAppendedAnew(int32_t given, int32_t size, bool grow);

    // A new item of the run: its bytes in runBytes_, the number of the
    // page's own items below it (in runOrder_) and its slot flags.
    // `deletedAt`: the growths of the run when a merge deleted it, or -1.
    struct TRunItem {
        int32_t at;
        int32_t size;
        int below;
        uint8_t flag;
        int deletedAt = -1;
    };
    // One of the page's own items that a merge deleted, and the growths of
    // the run then.
    struct TRunDropped {
        int index;
        int growths;
    };
    // The run's page as it stands (its items keep their places until the run
    // settles; a merge that fits writes an item's data in place) and the
    // page the single steps would have made of it by now.
    struct TJoinRun {
        TRef* ref = nullptr;
        uint8_t* page = nullptr;
        int prefix = 0;
        int pageSlots = 0;
        int pageCount = 0;
        int slots = 0;
        int count = 0;
        int unsorted = 0;
        int live = 0;
        int32_t size = 0;
        int32_t dataEnd = 0;
        int32_t liveBytes = 0;
        // Whether the page was rebuilt, how often, and the new items it then
        // took in.
        bool grown = false;
        int growths = 0;
        size_t sortedNew = 0;
        // A merge changed an item of the page in place.
        bool changed = false;
        // The held item: one of the page's own (index), or the last new one (0).
        int held = 0;
        // The next of the page's own items (in key order) not below the keys.
        size_t cursor = 0;
        // The last key added and the bytes of it that its search read.
        int read = 0;
        std::array<uint8_t, TByteTree5::kMaxKeyLength> key{};
    };
    TJoinRun run_;
    std::vector<int32_t> runOffsets_;
    std::vector<int> runOrder_;
    std::vector<TRunItem> runItems_;
    std::vector<uint8_t> runBytes_;
    std::vector<TRunDropped> runDropped_;
    const uint8_t* heldData_ = nullptr;
    int32_t heldDataLength_ = 0;
};

}  // namespace arbor
