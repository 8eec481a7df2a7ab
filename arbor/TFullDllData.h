// TFullDllData: the library's handle on a U tree or a full tree. An element's
// key is a packed position (its length follows from decoding it) and its
// data is a list of 32-bit little-endian numbers whose last one has bit 31
// set. The handle keeps the list of the current element; TDllData adds the
// join of U trees.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arbor/CompactPositionCode.h"
#include "arbor/TByteTree5.h"
#include "arbor/TPath5.h"
#include "trees/TTreeData.h"

namespace arbor {

class TFullDllData : public vqtrees::TTreeData {
public:
    static constexpr uint32_t kLastNumber = 0x80000000u;

    // Create and CreateWithSlots: a handle over the tree with a sorted path.
    TFullDllData(TByteTree5& tree, bool readOnly, uint32_t slotMask = 0, int32_t slotCount = 1);
    ~TFullDllData() override;

    // The data class of full trees for a build's join.
    static std::unique_ptr<vqtrees::TTreeData> Make(TByteTree5& tree, bool readOnly, uint32_t slotMask,
                                                    int32_t slotCount);
    // CreateClone: a second handle over the same tree, with a serial path,
    // linked in after this one.
    virtual std::unique_ptr<TFullDllData> CreateClone(bool readOnly);

    void BeginUpdate() override;
    void EndUpdate() override;
    void UnloadRecord() override;
    void KeyToPosition() override;
    void LoadRecord() override;
    // Data given to the element that is no number list (a list has bit 31
    // on its last number only) is loaded as it stands into `data`, and true;
    // otherwise as LoadRecord, and false.
    bool LoadRecordOrData(std::vector<uint8_t>& data);
    bool WriteRecord() override;
    void SetMaster(vqtrees::TTreeData* data) override;
    void TreeStep(uint8_t byte) override;
    bool LoadSelectedRecords(vqtrees::TTreeData& other) override;
    bool IsModified() const override { return loaded_; }
    void AddRecordFrom(vqtrees::TTreeData& other) override;
    std::string GetFileName() const override { return tree_.Name(); }
    int32_t GetElementCount() const override { return tree_.ElementCount(); }
    void SetReleaseOnScan() override { tree_.SetScanOnce(true); }
    void SetDisplay(vqtrees::TTreeDisplay* display) override;

    // When the capacity is below the bytes, the list is replaced by one of
    // bytes + capacity bytes; its numbers are dropped.
    void EnsureCapacity(int32_t bytes);
    // Replaces the path (the serial scan of the library's exports).
    void ReplacePath(std::unique_ptr<TPath5> path);

    TByteTree5& Tree() const { return tree_; }
    TPath5& Path5() const { return *path5_; }
    const uint32_t* Numbers() const { return numbers_.data(); }
    int32_t NumberCount() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(numbers_.size() * 4); }
    // Sets the list (the numbers without bit 31) and marks it loaded.
    void SetNumbers(const uint32_t* numbers, int32_t n);

protected:
    TFullDllData(TFullDllData& source, bool readOnly);

    // Grows the list to hold n numbers, keeping its contents.
    void Reserve(int32_t n);

    TByteTree5& tree_;
    TPath5* path5_ = nullptr;
    std::unique_ptr<TCPSUnpackingPosition> unpacker_;
    std::vector<uint32_t> numbers_;
    int32_t count_ = 0;
};

// TDllData: a U-tree handle; its join keeps only the keys with two numbers or more.
class TDllData : public TFullDllData {
public:
    using TFullDllData::TFullDllData;

    static std::unique_ptr<vqtrees::TTreeData> Make(TByteTree5& tree, bool readOnly, uint32_t slotMask,
                                                    int32_t slotCount);
    std::unique_ptr<TFullDllData> CreateClone(bool readOnly) override;
    void BeginUpdate() override;
    bool JoinFrom(vqtrees::TTreeData* const* sources, int n) override;
};

}  // namespace arbor
