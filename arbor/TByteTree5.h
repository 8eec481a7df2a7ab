// Version-5 tree: a byte-keyed tree of elements (a key of up to 32 bytes
// followed by data) kept in pages, partly in memory within a budget and partly
// in two files:
//   index file N.X     header (128, magic "ZBLK0005" at 24), 8 zero bytes, the
//                      branch tables (8-byte references, children before
//                      parents), the 8-byte root reference at the end
//   element file N.E   block file: element count at 4, magic at 24, the
//                      96-byte parameter block at 32; pages from offset 128
// Relative offsets of tables count from index file offset 128.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arbor/PageStore.h"
#include "trees/TDiskBlocks.h"
#include "trees/TTreeData.h"
#include "trees/TTreeDataLink.h"
#include "trees/TTreeDisplay.h"

namespace arbor {

using vqtrees::TTreeDataLink;
using vqtrees::TTreeDisplay;
struct TPushOutEntry;
class TByteTree5;

// The class of the data objects that a build's join makes for its trees:
// (tree, read-only, slot mask, slot count) -> a new data object over the tree.
using TDataClass = std::unique_ptr<vqtrees::TTreeData> (*)(TByteTree5& tree, bool readOnly, uint32_t slotMask,
                                                           int32_t slotCount);

class TByteTree5 {
public:
    static constexpr int32_t kHeaderSize = 128;
    static constexpr int32_t kParamSize = 96;
    static constexpr int32_t kDefaultSplitThreshold = 232;
    static constexpr int32_t kPageThreshold = 10000;
    static constexpr int kMaxKeyLength = 32;
    static constexpr char kMagic[9] = "ZBLK0005";

    // Page operations run over every page under a reference.
    enum class TPageOp { Purge, SumMemory, ListForPushOut, WriteAndRelease };

    explicit TByteTree5(int32_t budget,
                        vqtrees::TDiskBlocks::TFlavor flavor = vqtrees::TDiskBlocks::TFlavor::Library);
    ~TByteTree5();
    TByteTree5(const TByteTree5&) = delete;
    TByteTree5& operator=(const TByteTree5&) = delete;

    void ResetCounters();
    // False for an empty name; the files are made at the first flush or push-out.
    bool CreateTree(const std::string& name);
    // 0 opened, 1 empty name or a file missing, 2 a wrong magic or damaged files.
    int OpenTree(const std::string& name, bool readOnly);
    // The same for temporary pair k of the folder (which ends in "/").
    int OpenTemporary(const std::string& folder, int k, bool readOnly);
    // The file of temporary pair k: folder + stem ("hsh" or "elm") + k in five
    // upper-case hexadecimal digits + ".tmp".
    static std::string TemporaryName(const std::string& folder, const char* stem, int k);
    // Releases what the tree holds and reads its files again.
    bool Reopen(bool readOnly);
    bool ReadFiles(bool readOnly);
    // 0, or -1 when the element file cannot be created.
    int CreateFiles();
    void Flush(bool release);
    void CloseFiles();
    void Close();
    void DestroyFiles();
    void FreeMemory();
    static bool IsOwnMagic(const uint8_t* bytes);
    void CheckBudget();

    // Build mode. While building, push-outs are off and every insertion may
    // spill the tree into a temporary pair in a private folder (made with
    // mkdtemp in the tree's folder at the first spill, removed by EndBuild).
    void BeginBuild(TDataClass dataClass);
    void CheckBuildBudget();
    // Moves the tree's files to the next temporary pair; with restart the
    // tree goes on building under its own names, else it is left empty with
    // no files.
    void SpillToTemporary(bool restart);
    // Joins every temporary pair into the tree (in passes of at most 32 pairs
    // when there are more) and leaves build mode. False when the display's
    // stop request ended the join: the tree's own files and every temporary
    // pair are then removed.
    bool EndBuild();
    // Joins pairs first..first+n-1 of the folder into this tree, pair order
    // kept; with `final` through the data class's own join, else through the
    // join that keeps every key. The pairs are deleted. False when stopped.
    bool JoinTemporaryTrees(const std::string& folder, int first, int n, bool final);
    int32_t TemporaryNumber() const { return temporaryNumber_; }
    // The private folder of the spilled pairs (with a trailing "/"), empty before the first spill.
    const std::string& SpillFolder() const { return spillFolder_; }
    TDataClass DataClass() const { return dataClass_; }
    void SetBudget(int32_t bytes) { budget_ = bytes; }
    int64_t GetElementFileSize() const;
    void AttachDisplay(TTreeDisplay* display);
    void AttachTreeData(TTreeDataLink* data) { treeData_ = data; }
    void SetExtensions(std::string index, std::string element);

    // Page store.
    bool TouchPage(TRef& ref);
    void ChangePage(TRef& ref);
    // Writes the page (rebuilt with its live items) and returns its disk
    // reference; with release the reference becomes that disk reference.
    TRef WritePage(TRef& ref, bool release);
    void ForAllPages(TPageOp op);
    void PushOutRootBranch(uint8_t byte);
    void PushOut();
    static int32_t PushOutAmount(int32_t budget);
    // Releases a page behind a scan of a scan-once tree: its reference is left empty.
    void ReleasePage(TRef& ref);

    // Page changes used by the paths.
    uint8_t* NewPage(TRef& ref, int slots, int32_t dataSize, int unsorted);
    // Rebuilds the page with its live items sorted into slots x dataSize; the
    // old page's disk address is kept when keepAddress, else given up. The
    // caller may hand over the page's decoded item offsets.
    void RebuildPage(TRef& ref, int slots, int32_t dataSize, bool keepAddress,
                     const int32_t* offsets = nullptr);
    // Grows a page that lacks room for one more item of `needed` bytes: more
    // slots with a reserve of bytes per new slot, and at least room for the item.
    void GrowPage(TRef& ref, int32_t needed) { GrowPageTo(ref, needed, false); }
    // The same for new data of an element: the reserve and the needed bytes.
    void GrowPageForData(TRef& ref, int32_t needed) { GrowPageTo(ref, needed, true); }
    void SplitPage(TRef& ref);
    // Merges the branch that a split left at entry a of the parent into the parent.
    void DissolveIntoParent(TRef& parent, int a);
    void AddRangeEntry(TRef& branch);
    // The first byte after which a split of two range entries cuts: entry 0
    // takes the bytes below the returned one. totals counts items by first byte.
    static int SplitCut(const int32_t* totals, int32_t threshold);

    TRef& Root() { return root_; }
    int32_t ElementCount() const { return elementCount_; }
    void AddElement() {
        ++elementCount_;
        ++keysAdded_;
    }
    void RemoveElement() {
        if (elementCount_ > 0) --elementCount_;
    }
    int32_t BytesHeld() const { return bytesHeld_; }
    int32_t PageBytes() const { return pageBytes_; }
    int32_t PageCount() const { return pageCount_; }
    // Grows whenever page memory is taken or given back: offsets found in a
    // page still hold while it stays the same.
    uint64_t PageGeneration() const { return pageGeneration_; }
    int32_t Budget() const { return budget_; }
    int32_t SplitThreshold() const { return splitThreshold_; }
    void SetSplitThreshold(int32_t s) { splitThreshold_ = s < 3 ? 3 : s > 254 ? 254 : s; }
    bool ScanOnce() const { return scanOnce_; }
    void SetScanOnce(bool on) { scanOnce_ = on; }
    // Build mode: every element written since the tree was empty holds a
    // plain record, one that a join may carry over by its bytes (see
    // TBookData5::CarryRecordFrom). The writer of a plain record says so
    // just before it writes; the path counts every write.
    bool PlainRecords() const { return plainStart_ && plainWrites_ == elementWrites_; }
    // Whether the tree starts as holding plain records only; the counts
    // start anew.
    void SetPlainRecords(bool on) {
        plainStart_ = on;
        plainWrites_ = elementWrites_ = 0;
    }
    void NotePlainWrite() { ++plainWrites_; }
    void NoteElementWritten() { ++elementWrites_; }
    // Build mode: every key added since the tree was empty is a compact code
    // that the library's packer wrote for a position, so it decodes to that
    // position and its own length (a join may read its length alone). The
    // adder of such a key says so right after adding it.
    bool PackerKeys() const { return packerStart_ && packerKeys_ == keysAdded_; }
    void SetPackerKeys(bool on) {
        packerStart_ = on;
        packerKeys_ = keysAdded_ = 0;
    }
    void NotePackerKey() { ++packerKeys_; }
    // Build mode: every element added since the tree was empty carries its
    // key's length in its slot flags (or 0), in memory and in the temporary
    // pairs; the tree's own files are written without them. A join reads a
    // length there instead of decoding the key.
    bool KeyLengthMarks() const { return lengthMarks_; }
    // Off, builds leave the flags as they are and joins decode every key.
    void UseKeyLengthMarks(bool on) { useLengthMarks_ = on; }
    // Whether a join adds runs of new keys into a page at once (see
    // TPath5::RunAppend); off, every key goes through Insert.
    bool JoinRuns() const { return joinRuns_; }
    void UseJoinRuns(bool on) { joinRuns_ = on; }
    // Whether a join's run merges the two records of a key its page holds
    // from their move codes (TChessRec::MergePackedMoves); off, both are
    // unpacked and merged move by move. The same bytes either way.
    bool PackedMerges() const { return packedMerges_; }
    void UsePackedMerges(bool on) { packedMerges_ = on; }
    void NotePackedMerge() { ++packedMergeCount_; }
    int64_t PackedMergeCount() const { return packedMergeCount_; }
    void SetDeletions(bool on) { deletions_ = on; }
    int FileState() const { return fileState_; }
    // True once a page of the element file was found damaged; the tree then
    // refuses every write.
    bool Damaged() const { return damaged_; }
    // Throws the damaged-file error for a write to a damaged tree.
    void CheckWritable() const;
    int BuildState() const { return buildState_; }
    const std::string& Name() const { return name_; }
    const std::string& IndexFileName() const { return indexFileName_; }
    const std::string& ElementFileName() const { return elementFileName_; }
    std::array<uint8_t, kParamSize>& Params() { return params_; }
    vqtrees::TDiskBlocks& Elements() { return elements_; }
    TTreeDisplay* Display() const { return display_; }
    TTreeDataLink* TreeData() const { return treeData_; }
    int32_t LastPushedAddress() const { return lastPushed_; }
    // Grows whenever a branch table is replaced or freed: paths standing in
    // the old tables no longer trust them.
    uint32_t TableEpoch() const { return tableEpoch_; }
    int32_t* WorkTable() { return work_.data(); }

    // Amount of page memory that the last push-out set out to free.
    int32_t LastPushOutRequest() const { return lastRequest_; }

    static std::string Now();
    void Log(const std::string& text) const;
    void ShowState() const;

private:
    // A join's run builds its page at once.
    friend class TPath5;

    void BuildFileNames();
    void RemoveSpillFolder();
    void DiscardFiles();
    void WriteIndexFile(const std::vector<uint8_t>& bytes);
    bool ConvertTable(TRef& ref, const std::vector<uint8_t>& raw, int32_t limit, int depth,
                      std::vector<bool>& seen);
    bool LoadPage(TRef& ref);
    // Marks the tree damaged and throws the damaged-file error.
    [[noreturn]] void FailDamaged();
    // A leaf reference to a page on disk that lies within the element file.
    bool DiskRefFits(const TRef& ref) const;
    bool ReadPageBytes(int32_t address, uint8_t* buffer, int32_t n);
    void GiveBack(int32_t address, int32_t space);
    bool TakeFreeBlock(int32_t size, int32_t& address, int32_t& space);
    // (address, space) for a page of the given size.
    std::pair<int32_t, int32_t> TakeSpace(int32_t size);
    TRef DiskRefOf(const TRef& ref, int32_t address, int32_t size, int count) const;
    int32_t WriteTables(TRef& branch, std::vector<uint8_t>& out, bool release);
    void PageOp(TRef& ref, TPageOp op, int depth, std::vector<TPushOutEntry>* list, int64_t* sum);
    void WritePagesOut(int32_t amount);
    void FreeSubtree(TRef& ref, int depth);
    void FreePageMemory(uint8_t* page);
    void DropPage(TRef& ref);
    TRef* NewTable(int entries);
    void FreeTable(TRef& branch);
    uint8_t* AllocPage(int32_t size);
    void MakeSingleBytePage(TRef& ref, uint8_t byte);
    void GrowPageTo(TRef& ref, int32_t needed, bool reserveAndNeeded);
    // RebuildPage with the slots and data size that sizeFor(live items, their
    // bytes) returns as a pair.
    template <class TSize>
    void RebuildPageSized(TRef& ref, bool keepAddress, const int32_t* offsets, TSize sizeFor);

    vqtrees::TDiskBlocks elements_;
    std::array<uint8_t, kHeaderSize> indexHeader_{};
    TRef root_;
    std::string name_;
    int32_t elementCount_ = 0;
    std::array<uint8_t, kParamSize> params_{};
    std::string indexExtension_ = "hsh";
    std::string elementExtension_ = "elm";
    TTreeDataLink* treeData_ = nullptr;
    int32_t splitThreshold_ = kDefaultSplitThreshold;
    bool scanOnce_ = false;
    bool deletions_ = false;
    bool plainStart_ = false;
    int64_t plainWrites_ = 0;
    int64_t elementWrites_ = 0;
    // Whether each temporary pair holds plain records only.
    std::vector<bool> plainPairs_;
    bool packerStart_ = false;
    int64_t packerKeys_ = 0;
    int64_t keysAdded_ = 0;
    std::vector<bool> packerPairs_;
    bool useLengthMarks_ = true;
    bool joinRuns_ = true;
    bool packedMerges_ = true;
    int64_t packedMergeCount_ = 0;
    bool lengthMarks_ = false;
    // Page writes keep the key length marks (temporary pairs only).
    bool marksOnDisk_ = false;
    // Whether each temporary pair's elements carry their key length marks.
    std::vector<bool> markPairs_;
    std::vector<int32_t> work_;
    int32_t bytesHeld_ = 0;
    int32_t pageBytes_ = 0;
    int32_t tableBlockSize_ = 0;
    int32_t budget_;
    int32_t pageCount_ = 0;
    uint64_t pageGeneration_ = 0;
    int32_t lastPushed_ = 0;
    std::vector<TRef> tableBlock_;
    int fileState_ = 0;
    bool damaged_ = false;
    int buildState_ = 0;
    TTreeDisplay* display_ = nullptr;
    std::string indexFileName_;
    std::string elementFileName_;
    uint32_t tableEpoch_ = 0;
    int32_t lastRequest_ = 0;
    std::multimap<int32_t, int32_t> freeBlocks_;  // space -> address
    int32_t temporaryNumber_ = 0;
    TDataClass dataClass_ = nullptr;
    uint32_t joinSlotMask_ = 0x0F;
    std::string spillFolder_;
    std::string temporaryFolder_;  // the folder of an opened temporary pair
    int temporaryPair_ = -1;
};

}  // namespace arbor
