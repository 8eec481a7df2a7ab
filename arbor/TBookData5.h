// TBookData5: the handle on an opening book or direct tree stored as a
// version-5 tree (files ".hsh" and ".elm"). Its elements hold the packed bytes
// of a TChessRec5 without trailing zero bytes; the first 16 bytes of the
// tree's parameter block give the record kind, the number-set range and the
// coding mode of the keys:
//   offset size field
//        0    4 record part flags
//        4    4 number-set range
//        8    1 coding mode of the compact position code (0 or 1)
//        9    7 zero
// TBookHandler5 is the table of open version-5 books; OpenBookTree5 and
// CloseBookTree5 open and close them through the program's handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arbor/TByteTree5.h"
#include "arbor/TChessData.h"
#include "arbor/TChessRec5.h"
#include "arbor/TPath5.h"
#include "arbor/TSortPath5.h"
#include "arbor/TTreeHandler.h"

namespace arbor {

// The first 16 bytes of a version-5 book's parameter block.
struct TBookParams {
    static constexpr int32_t kSize = 16;
    static constexpr int32_t kDefaultRange = 500000;

    uint32_t partFlags = 0;
    int32_t range = kDefaultRange;
    uint8_t codingMode = 1;

    static TBookParams Read(const uint8_t* block);
    void Write(uint8_t* block) const;
};

class TBookData5 : public TChessData {
public:
    static constexpr uint32_t kFullReadMask = 0xFFFC1;
    static constexpr uint32_t kMovesOnlyReadMask = 1;
    static constexpr const char* kMagic = "ZBLK0005";

    // Create, CreateWithSlots and CreateMasked: a handle over the tree with
    // a serial path.
    TBookData5(TByteTree5& tree, bool readOnly, uint32_t readMask = kFullReadMask);
    ~TBookData5() override;

    // The data class of a build's join.
    static std::unique_ptr<vqtrees::TTreeData> Make(TByteTree5& tree, bool readOnly, uint32_t slotMask,
                                                    int32_t slotCount);
    // CreateMovesOnly.
    static std::unique_ptr<TBookData5> CreateMovesOnly(TByteTree5& tree, bool readOnly);
    // CreateClone: a second handle on the same tree, linked in after this
    // one. A writing clone of a tree whose element file is open read-only
    // reopens the tree for writing first; nil when that fails.
    std::unique_ptr<TBookData5> CreateClone(uint32_t readMask, bool readOnly);

    // The range in the handle and in the tree's parameter block.
    void SetRange(int32_t range);
    // Build mode with this class; the build byte and parameter are kept,
    // the third value is the element file's sample-checksum row.
    void BeginUpdate(uint8_t buildByte, int32_t buildParameter, int32_t checksumRow);
    void BeginUpdate() override { BeginUpdate(0, 0, 0); }
    void EndUpdate() override;
    void LoadRecord() override;
    // Writes a modified record into its element (sorted by games, without
    // trailing zero bytes) and leaves the element; always false.
    bool WriteRecord() override;
    // A join's new key: the other book's record is written by its stored
    // bytes when its tree holds plain records only. A plain record is one of
    // moves and triples without texts or a game line, written by WriteRecord
    // (moves ordered by games, each stored with its move-index code) in a
    // kind whose other parts are texts or a line; unpacked and copied it
    // packs to the same bytes.
    bool CarryRecordFrom(vqtrees::TTreeData& other) override;
    // A new key whose record CarryRecordFrom would carry, in a run of the
    // path (TPath5::RunAppend); a key that an item of the run holds has the
    // records merged there (MergeHeld).
    bool JoinCarriedKey(const uint8_t* key, int length, vqtrees::TTreeData& other) override;
    void SettleJoin() override { path5_->SettleRun(); }
    std::string GetMagic() const override { return kMagic; }
    std::string GetFileName() const override { return tree_.Name(); }
    int32_t GetElementCount() const override { return tree_.ElementCount(); }
    void DecElementCount() override;
    void SetPurgeDeleted() override { tree_.SetDeletions(true); }
    void UseSortedPath() override;
    void SetReleaseOnScan() override { tree_.SetScanOnce(true); }
    int64_t GetElementFileSize() const override { return tree_.GetElementFileSize(); }
    void SetMemoryBudget(int32_t bytes) override { tree_.SetBudget(bytes); }
    void SetBuildParameter(int32_t value) override { buildParameter_ = value; }
    bool VerifyChecksum(int32_t row) override { return tree_.Elements().VerifyChecksum(row); }
    void SetDisplay(vqtrees::TTreeDisplay* display) override;
    void SetMaster(vqtrees::TTreeData* data) override;
    void TreeStep(uint8_t byte) override {
        path5_->SettleRun();
        tree_.PushOutRootBranch(byte);
    }
    // A join's source of packer keys reads a key's length alone; the
    // position follows when the record is loaded.
    void KeyLengthOfStep() override;
    void PositionOfKey() override;
    // The position of a source of packer keys is copied, not decoded again.
    void KeyToPositionFrom(vqtrees::TTreeData& other) override;

    // Replaces the path (the serial scan of the library's exports).
    void ReplacePath(std::unique_ptr<TPath5> path);

    TByteTree5& Tree() const { return tree_; }
    TPath5& Path5() const { return *path5_; }
    const TBookParams& Params() const { return params_; }
    uint8_t BuildByte() const { return buildByte_; }
    int32_t BuildParameter() const { return buildParameter_; }

protected:
    TBookData5(TBookData5& source, uint32_t readMask, bool readOnly);
    void SetKeyLength(int32_t n) override { path5_->SetKeyLength(n); }

private:
    // Records of moves and triples as this handle wrote them, with the
    // position they were written on: a record read back from the same bytes
    // on the same position is taken from here instead of being unpacked.
    struct TWrittenRecord {
        vqchess::TBoardBlock position{};
        std::vector<uint8_t> bytes;
        vqtrees::TChessRec::TMovesImage image;
    };
    static constexpr size_t kWrittenSlots = 4096;
    // The slot of the path's key.
    size_t WrittenSlot() const;
    void KeepWritten(const uint8_t* bytes, int32_t n);
    bool LoadWritten(const uint8_t* bytes, int32_t n);
    // LoadRecord of the bytes of an element's record.
    void LoadRecordBytes(const uint8_t* bytes, int32_t n);
    // WriteRecord's packing of the modified record: its bytes without
    // trailing zero bytes (n of them), or nil when it cannot be packed.
    const uint8_t* PackRecord(int32_t& n);
    // A join's key that an item of the path's run holds: the other book's
    // record merged into the item's as the single steps merge it, or false
    // with the run settled for the caller to insert the key.
    bool MergeHeld(TBookData5& source, int length);
    // The record kind has statistics, and its other parts are the move list,
    // texts, triples or a line.
    static bool PlainKind(uint32_t partFlags);

    TByteTree5& tree_;
    TBookParams params_;
    std::vector<std::unique_ptr<TWrittenRecord>> written_;
    std::vector<uint8_t> carried_;
    bool plainKind_ = false;
    // The join's step onto a packer key: its position is due, or built.
    // Marked: the length came from the slot flags and nothing was read yet.
    enum class TJoinKey : uint8_t { Decoded, Marked, LengthOnly, PackerPosition };
    TJoinKey joinKey_ = TJoinKey::Decoded;
    TPath5* path5_ = nullptr;
    uint8_t buildByte_ = 0;
    int32_t buildParameter_ = 0;
};

class TBookHandler5 : public TTreeHandler {
public:
    // The parameter block of a new tree: the part flags, the range 500000,
    // coding mode 1 and zeros.
    static void PrepareParams(TByteTree5& tree, uint32_t partFlags);

protected:
    std::unique_ptr<vqtrees::TTreeData> NewData(TByteTree5& tree, bool readOnly) override;
    std::unique_ptr<vqtrees::TTreeData> NewClone(vqtrees::TTreeData& data, bool readOnly) override;
    std::string IndexExtension(int) const override { return "hsh"; }
    std::string ElementExtension(int) const override { return "elm"; }
    void PrepareNewTree(TByteTree5& tree, int32_t argument) override {
        PrepareParams(tree, static_cast<uint32_t>(argument));
    }
};

// The program's handler of version-5 books.
TBookHandler5& BookHandler5();
// A handle on the book (name without extension): a second handle on a book
// already open under that name, else the book opened from its ".hsh" and
// ".elm" files; nil when they are missing or are no version-5 tree.
TBookData5* OpenBookTree5(int32_t budget, const std::string& name, bool readOnly);
// Frees every handle of the book and closes it; nothing for nil.
void CloseBookTree5(TBookData5* data);

}  // namespace arbor
