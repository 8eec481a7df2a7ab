// TTreeData: a handle on an open position tree of either version. It owns a
// path into the tree, up to eight record slots for the current element, the
// loaded and read-only state, an optional progress display and its place in
// the list of handles that share one tree (the first handle is the master).
// The record kinds, key decoding and element reading and writing come from
// the descendants. The factories of the handle classes return a new handle
// as a std::unique_ptr; a handle given to its tree's list (by the tree's
// opener, or to the host at the library's C boundary) belongs to that list
// and is freed by FreeClones or by the opener's close routines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "trees/TStdRec.h"
#include "trees/TTreeDataLink.h"
#include "trees/TTreeDisplay.h"
#include "trees/TTreePath.h"

namespace vqtrees {

// Two upper-case hexadecimal digits.
std::string ByteToHex(uint8_t byte);

class TTreeData : public TTreeDataLink {
public:
    static constexpr int kMaxSlots = 8;

    ~TTreeData() override;
    TTreeData(const TTreeData&) = delete;
    TTreeData& operator=(const TTreeData&) = delete;

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // Writes a modified element first, then resets the slots and leaves the element.
    virtual void UnloadRecord();
    virtual void KeyToPosition() {}
    // A join's step onto a source key: the path's key length, and the
    // position unless it may wait until the record is loaded (PositionOfKey).
    virtual void KeyLengthOfStep() { KeyToPosition(); }
    // The position of a key whose step left it waiting.
    virtual void PositionOfKey() {}
    // KeyToPosition of a join's key that the other handle stands on with
    // its position built.
    virtual void KeyToPositionFrom(TTreeData&) { KeyToPosition(); }
    virtual void LoadRecord() {}
    virtual bool WriteRecord() { return false; }
    virtual void SetMaster(TTreeData*) {}
    virtual void ResetPath();
    virtual void TreeStep(uint8_t) {}
    // Merges the other handle's records into the slots of the slot mask; true
    // when something was merged.
    virtual bool LoadSelectedRecords(TTreeData& other);
    virtual bool IsModified() const;
    virtual std::string RecordText();
    virtual std::string KeyText() const;
    virtual void CopyElementFrom(TTreeData&) {}
    virtual void AddRecordFrom(TTreeData&) {}
    // A join's new key: writes the other handle's record by its stored bytes
    // when those are the bytes that loading it, AddRecordFrom and writing
    // would give; false (nothing done) otherwise. The record slots stay as
    // they were.
    virtual bool CarryRecordFrom(TTreeData&) { return false; }
    // A join's key of the source that this tree may not hold: added with the
    // source's record carried over (Insert, then CarryRecordFrom) in a run
    // whose page changes are made later, by SettleJoin or before the tree is
    // used otherwise (another key, a tree step). False, with nothing
    // changed, when the key is not taken so.
    virtual bool JoinCarriedKey(const uint8_t*, int, TTreeData&) { return false; }
    virtual void SettleJoin() {}
    virtual bool Next();
    virtual void BuildMarks();
    virtual bool GetMark() const;
    virtual void SetMark();
    virtual void ClearMark();
    virtual void FreeMarks();
    // Merges n trees into this one in key order; false when the display's
    // stop request ended the join early.
    virtual bool JoinFrom(TTreeData* const* sources, int n);
    virtual std::string GetMagic() const { return {}; }
    virtual std::string GetFileName() const { return {}; }
    virtual int32_t GetElementCount() const { return 0; }
    virtual void DecElementCount() {}
    virtual void ClearReadMark() {}
    virtual void SetPurgeDeleted() {}
    virtual void UseSortedPath() {}
    virtual void SetReleaseOnScan() {}
    virtual int64_t GetElementFileSize() const { return 0; }
    virtual void SetMemoryBudget(int32_t) {}
    virtual void SetBuildParameter(int32_t) {}
    virtual bool VerifyChecksum(int32_t) { return false; }
    virtual void SetDisplay(TTreeDisplay* display) { display_ = display; }

    bool SeekKey(const uint8_t* key, int length);
    // 0 when the key was present, 1 when it was added, other values refused.
    int LocateKey(const uint8_t* key, int length);
    void SetFlushInterval(int32_t n);
    void ClearFlushInterval() { periodicFlush_ = false; }

    // TTreeDataLink: what the tree tells its master.
    void RefreshClonesOf(const uint8_t* page) override;
    void RefreshClones() override;
    void UnloadAll() override;

    // Frees every handle of the list of `any`, the master included.
    static void FreeClones(TTreeData* any);

    TTreeData* Master() const { return master_; }
    TTreeData* NextClone() const { return next_; }
    TTreePath* Path() const { return path_.get(); }
    TStdRec* Record(int slot) const { return records_[static_cast<size_t>(slot)].get(); }
    uint32_t SlotMask() const { return slotMask_; }
    int32_t SlotCount() const { return slotCount_; }
    bool Loaded() const { return loaded_; }
    bool ReadOnly() const { return readOnly_; }
    bool PeriodicFlush() const { return periodicFlush_; }
    int32_t FlushInterval() const { return flushInterval_; }
    TTreeDisplay* Display() const { return display_; }

protected:
    // CreateBare and Create: the master and only member of a new list.
    explicit TTreeData(bool readOnly, uint32_t slotMask = 0, int32_t slotCount = 0);
    // CreateClone: shares the source's slots and flush interval and joins the
    // list right after it.
    TTreeData(TTreeData& source, bool readOnly);

    // Unloads and leaves the list; descendants call it first in their
    // destructor, while their overrides still run. Safe to call twice.
    void Detach();
    void SetPath(std::unique_ptr<TTreePath> path) { path_ = std::move(path); }
    void SetRecord(int slot, std::unique_ptr<TStdRec> record) {
        records_[static_cast<size_t>(slot)] = std::move(record);
    }
    // Counts down a periodic flush: true when it is due (and restarts it).
    bool FlushDue();

    TTreeData* master_;
    TTreeData* next_ = nullptr;
    std::array<std::unique_ptr<TStdRec>, kMaxSlots> records_;
    uint32_t slotMask_;
    int32_t slotCount_;
    bool loaded_ = false;
    bool readOnly_;
    bool periodicFlush_ = false;
    int32_t flushInterval_ = 0;
    int32_t flushCountdown_ = 0;
    TTreeDisplay* display_ = nullptr;

private:
    std::unique_ptr<TTreePath> path_;
    bool detached_ = false;
};

}  // namespace vqtrees
