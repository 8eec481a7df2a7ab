// TBookData: the handle on an opening book stored as a version-4 tree (files
// ".hsh", ".elm", ".ido"). Each element holds one 5-byte element reference to
// the packed tree record of its position: inline when the record's head fits
// five bytes, else in ".ido" in the short or the long form (see
// trees/TByteTree.h). The tree's flags carry the record kind, its ".elm"
// header the number-set range. Keys are positions packed with the compact
// position code in mode 0.
//
// TBookHandler is the table of at most 32 open version-4 books: a book opened
// again (under any name of its files) gives a second handle on the open tree.
// OpenBookTree4 and CloseBookTree4 open and close books through the
// program's table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arbor/TChessData.h"
#include "trees/TByteTree.h"
#include "trees/TPath4.h"

namespace arbor {

class TBookData : public TChessData {
public:
    static constexpr uint32_t kFullReadMask = 0xFFFC1;
    static constexpr uint32_t kMovesOnlyReadMask = 1;
    static constexpr const char* kMagic = "VQT00004";
    // Tree flags that are not part flags: read-only, opened read-only, temporary.
    static constexpr uint32_t kTreeOnlyFlags = 0x30 | vqtrees::TByteTree::kFlagTemporary;

    // Create, CreateWithSlots and CreateMasked.
    TBookData(vqtrees::TByteTree& tree, bool readOnly, uint32_t readMask = kFullReadMask);
    ~TBookData() override;

    // The data class of a build's join.
    static std::unique_ptr<vqtrees::TTreeData> Make(vqtrees::TByteTree& tree, bool readOnly,
                                                    uint32_t slotMask, int32_t slotCount);
    static std::unique_ptr<TBookData> CreateMovesOnly(vqtrees::TByteTree& tree, bool readOnly);
    // A second handle on the same tree, linked in after this one.
    std::unique_ptr<TBookData> CreateClone(uint32_t readMask, bool readOnly);

    void BeginUpdate() override;
    void EndUpdate() override;
    void LoadRecord() override;
    // Stores a modified record in the current element's reference (the marks
    // kept) and leaves the element; always false.
    bool WriteRecord() override;
    void SetMaster(vqtrees::TTreeData* data) override;
    // Copies the other handle's reference, its record into this tree's ".ido".
    void CopyElementFrom(vqtrees::TTreeData& other) override;
    std::string GetMagic() const override { return kMagic; }
    std::string GetFileName() const override { return tree_.Name(); }
    int32_t GetElementCount() const override { return tree_.ElementCount(); }
    void DecElementCount() override { tree_.DecElementCount(); }
    void ClearReadMark() override { tree_.ClearReadMark(); }
    void SetPurgeDeleted() override { tree_.SetPurgeDeleted(true); }
    void SetMemoryBudget(int32_t bytes) override { tree_.SetBudget(bytes); }
    void SetDisplay(vqtrees::TTreeDisplay* display) override;

    // Packs the record into the reference: false when it is not modified or
    // cannot be packed (the reference is then unchanged).
    bool WriteElement(uint8_t* reference);
    // Reads the record of a reference; false (and an empty record) for a
    // reference outside ".ido" or a record that does not decode.
    bool ReadElement(const uint8_t* reference);

    vqtrees::TByteTree& Tree() const { return tree_; }
    vqtrees::TPath4& Path4() const { return static_cast<vqtrees::TPath4&>(*Path()); }

protected:
    TBookData(TBookData& source, uint32_t readMask, bool readOnly);

private:
    vqtrees::TByteTree& tree_;
};

class TBookHandler {
public:
    static constexpr int kMaxTrees = 32;

    TBookHandler() = default;
    // Closes every open book.
    ~TBookHandler();
    TBookHandler(const TBookHandler&) = delete;
    TBookHandler& operator=(const TBookHandler&) = delete;

    // A handle on the book (name without extension), nil when its files are
    // missing (LastResult 1), damaged or of another kind (2), or 32 books are
    // open. A book already open under the canonical path of its ".hsh" gives
    // a second handle.
    TBookData* Open(int32_t budget, const std::string& name, bool readOnly);
    // Frees every handle of the data's book and closes the book.
    void Close(TBookData* data);

    int LastResult() const { return lastResult_; }
    int OpenCount() const { return static_cast<int>(trees_.size()); }

private:
    struct TEntry {
        std::unique_ptr<vqtrees::TByteTree> tree;
        std::string fullName;
    };
    std::vector<TEntry> trees_;
    int lastResult_ = 0;
};

// The program's table of version-4 books.
TBookHandler& BookHandler4();
TBookData* OpenBookTree4(int32_t budget, const std::string& name, bool readOnly);
// Frees every handle of the book and closes it; nothing for nil.
void CloseBookTree4(TBookData* data);

}  // namespace arbor
