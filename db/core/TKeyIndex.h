// A disk key index: sorts any number of (key bytes, int32 value) pairs in
// little memory. Keys gather in memory in runs of bounded size, kept in
// order by binary insertion as they come; each full run is written to disk
// in order, and the runs are read back merged into one ascending sequence.
//
// Key order: bytes compared as unsigned numbers over the shorter length,
// then the shorter key first. Equal keys come out in run order within a run
// and, across runs, in the order in which they were loaded for the merge.
//
// Files (little-endian):
//   run file       8-byte records  {int32 first index record, int32 count}
//   index file    12-byte records  {int32 key offset, int32 length, int32 value}
//                                  (TKeyIndexRecord), runs one after another
//   key data file  1-byte records  the key bytes in the order of the index
// The run file is always temporary; the other two are temporary or named
// base + ".#si" and base + ".#sd", which stay.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "db/core/TArray.h"
#include "db/core/TSortSeq.h"

namespace vqdb {

class TDiskFile;

struct TKeyIndexRecord {
    std::int32_t offset;
    std::int32_t length;
    std::int32_t value;
};
static_assert(sizeof(TKeyIndexRecord) == 12);

struct TKeyIndexRun {
    std::int32_t first;
    std::int32_t count;
};
static_assert(sizeof(TKeyIndexRun) == 8);

// One key as the index hands it out.
struct TKeyEntry {
    std::int32_t run;
    const std::uint8_t* key;
    std::int32_t length;
    std::int32_t value;
};

class TKeyIndex final : public TSortSeq {
public:
    // On temporary files.
    TKeyIndex();
    // With the index and key data files named after the base (replaced when
    // they exist).
    explicit TKeyIndex(std::string_view baseName);
    ~TKeyIndex() override;

    // Runs of at most n keys and n × 100 key bytes.
    void BeginInsert(std::int32_t n);
    // Copies the key; a key that cannot be held in an empty run reports 923.
    void Insert(const void* key, std::int32_t length, std::int32_t value);
    // Writes the last run and frees the insertion memory.
    void EndInsert();

    // Prepares the merged reading (again after EndRead) and gives the
    // longest key length.
    std::int32_t BeginRead();
    bool HasMore() const { return !heap_.empty(); }
    // The smallest remaining key; valid until Next.
    const TKeyEntry& Current() const { return current_[std::size_t(heap_.front())]; }
    void Next();
    void EndRead();

    // The longest key inserted.
    std::int32_t GetMaxKeyLength() const { return longest_; }
    std::int32_t RunCount() const { return runs_.Count(); }

    // The sortable sequence of the in-memory keys: item i is the key of
    // order[i].
    void LoadKey(std::int32_t i) override { loaded_ = entries_[std::size_t(order_[std::size_t(i)])]; }
    std::int32_t Finish() override { return 0; }
    std::int32_t CompareLoaded(std::int32_t i) override;
    void MoveBlock(std::int32_t from, std::int32_t count, std::int32_t to) override;

private:
    struct TRunKey {  // a key of the run in memory
        std::int32_t offset;
        std::int32_t length;
        std::int32_t value;
    };
    class TRunReader;

    TKeyIndex(bool named, std::string_view baseName);
    void FlushRun();
    // Loads the next key of run r into its slot; false at the run's end.
    bool LoadNext(std::int32_t r);
    bool Before(std::int32_t a, std::int32_t b) const;
    void SiftDown(std::size_t at);

    TDiskFile* indexDisk_;
    TDiskFile* keyDisk_;
    TArray runs_;
    TArray index_;
    TArray keys_;

    // Insertion.
    std::int32_t capacity_ = 0;
    std::int64_t keyCapacity_ = 0;
    std::int32_t count_ = 0;
    std::int64_t used_ = 0;
    std::vector<std::int32_t> order_;
    std::vector<TRunKey> entries_;
    std::vector<std::uint8_t> keyBuffer_;
    TRunKey loaded_{};
    std::vector<std::int32_t> runLongest_;  // per run written
    std::int32_t longest_ = 0;

    // Merge: one key per run in its own slot of the run's longest key; a
    // heap of runs by (key, load sequence).
    std::vector<TKeyIndexRun> mergeRuns_;
    std::vector<std::unique_ptr<TRunReader>> readers_;
    std::vector<std::uint8_t> slots_;
    std::vector<std::size_t> slotOffset_;
    std::vector<TKeyEntry> current_;
    std::vector<std::uint64_t> loadSequence_;
    std::vector<std::int32_t> heap_;
    std::uint64_t loads_ = 0;
};

}  // namespace vqdb
