// The disk key index: sorted runs, and their merge through a heap.
#include "db/core/TKeyIndex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"

namespace vqdb {
namespace {

// Sorts more variable-length keys than fit in memory, each with a 32-bit value. Insert keeps a
// bounded batch sorted, FlushRun writes each full batch as a sorted run, and a heap with one entry
// per unfinished run merges them. The calls go BeginInsert, Insert, EndInsert, then BeginRead,
// Next, EndRead. Runs are described in runs_, their records in index_ and their bytes in keys_,
// while runLongest_ keeps each run's longest key in memory to size the merge slots.
constexpr std::int32_t kKeyBytesPerEntry = 100;
constexpr std::uint32_t kIndexBuffer = 1000;
constexpr std::uint32_t kKeyDataBuffer = 30000;
constexpr std::int32_t kReaderRecords = 100;
constexpr std::int32_t kReaderBytes = 10000;

// Compares as unsigned bytes over the shorter length; if those agree, the shorter key comes first,
// so "ab" precedes "abc".
inline int CompareKeys(const std::uint8_t* a, std::int32_t la, const std::uint8_t* b, std::int32_t lb) {
    if (const int r = std::memcmp(a, b, static_cast<std::size_t>(std::min(la, lb)))) return r < 0 ? -1 : 1;
    return (la > lb) - (la < lb);
}

// A file of the index behind a buffer, shared for reading and writing; the
// disk file stays reachable for the readers of the merge.
std::unique_ptr<TArrayFile> Buffered(const std::string& name, std::uint32_t records, TDiskFile*& disk) {
    auto file = std::make_unique<TDiskFile>(0, name, kAccessReadWrite, kShareReadWrite);
    disk = file.get();
    return TBufArray::Create(std::move(file), records, records);
}

}  // namespace

// Reads one run's index records and key bytes in order through small
// buffers of its own. The readers of all runs share the two open files
// (positioned reads), so a merge of many runs opens no further files.
class TKeyIndex::TRunReader {
public:
    TRunReader(TDiskFile& index, TDiskFile& keys)
        : index_(index), keys_(keys), records_(kReaderRecords), bytes_(kReaderBytes) {}

    TKeyIndexRecord Record(std::int32_t i, std::int32_t runEnd) {
        if (i < recordStart_ || i >= recordStart_ + recordCount_) {
            recordStart_ = i;
            // The window stops at the end of the run, since the records after it belong to another
            // one.
            recordCount_ = std::min(kReaderRecords, runEnd - i);
            index_.ReadAt(i, records_.data(), static_cast<std::uint32_t>(recordCount_));
        }
        return records_[std::size_t(i - recordStart_)];
    }

    void Key(std::int32_t offset, std::int32_t length, std::uint8_t* out) {
        if (offset < 0 || std::int64_t(offset) + length > keys_.Count()) FatalError(Err::BaseTreeGameTooLong);
        // A key longer than the buffer is read straight into the caller's slot and leaves the
        // window as it was.
        if (length > kReaderBytes) {
            keys_.ReadAt(offset, out, static_cast<std::uint32_t>(length));
            return;
        }
        // Keys of a run lie one behind another, so a refill starting at this key usually serves
        // the following ones too. The window is limited by the file, not by the run.
        if (offset < byteStart_ || std::int64_t(offset) + length > std::int64_t(byteStart_) + byteCount_) {
            byteStart_ = offset;
            byteCount_ =
                static_cast<std::int32_t>(std::min<std::int64_t>(kReaderBytes, keys_.Count() - offset));
            keys_.ReadAt(offset, bytes_.data(), static_cast<std::uint32_t>(byteCount_));
        }
        std::memcpy(out, bytes_.data() + (offset - byteStart_), static_cast<std::size_t>(length));
    }

private:
    TDiskFile& index_;
    TDiskFile& keys_;
    std::vector<TKeyIndexRecord> records_;
    std::int32_t recordStart_ = 0;
    std::int32_t recordCount_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::int32_t byteStart_ = 0;
    std::int32_t byteCount_ = 0;
};

// indexDisk_ and keyDisk_ have to be declared ahead of index_ and keys_: Buffered stores the disk
// file through them, and a nullptr initialiser running later would wipe it.
TKeyIndex::TKeyIndex(bool named, std::string_view baseName)
    : indexDisk_(nullptr),
      keyDisk_(nullptr),
      runs_(std::make_unique<TDiskFile>(0, std::string_view(), kAccessReadWrite, kShareNone),
            sizeof(TKeyIndexRun)),
      index_(Buffered(named ? std::string(baseName) + ".#si" : "", kIndexBuffer, indexDisk_),
             sizeof(TKeyIndexRecord)),
      keys_(Buffered(named ? std::string(baseName) + ".#sd" : "", kKeyDataBuffer, keyDisk_), 1) {}

TKeyIndex::TKeyIndex() : TKeyIndex(false, {}) {}

TKeyIndex::TKeyIndex(std::string_view baseName) : TKeyIndex(true, baseName) {}

TKeyIndex::~TKeyIndex() = default;

void TKeyIndex::BeginInsert(std::int32_t n) {
    capacity_ = std::max(n, 0);
    // The key bytes are a shared pool, not a limit per key: n = 1000 gives 100000 bytes, and one
    // key may take far more than 100. The product is 64-bit because a large n would overflow 32
    // bits.
    keyCapacity_ = std::int64_t(capacity_) * kKeyBytesPerEntry;
    count_ = 0;
    used_ = 0;
    order_.assign(std::size_t(capacity_), 0);
    entries_.assign(std::size_t(capacity_), TRunKey{});
    keyBuffer_.assign(static_cast<std::size_t>(keyCapacity_), 0);
}

void TKeyIndex::Insert(const void* key, std::int32_t length, std::int32_t value) {
    if (length < 0) FatalError(Err::BaseTreeGameTooLong);
    const auto fits = [&] { return count_ < capacity_ && used_ + length <= keyCapacity_; };
    // Flushing makes room only if something is held; on an empty buffer it would just write an
    // empty run.
    if (!fits() && count_ > 0) FlushRun();
    // Still no room after the flush means that the key alone exceeds the buffer, or that the
    // capacity is zero.
    if (!fits()) FatalError(Err::BaseTreeGameTooLong);
    // Sorting moves only these indexes; the key bytes stay where they were copied.
    order_[std::size_t(count_)] = count_;
    entries_[std::size_t(count_)] = {static_cast<std::int32_t>(used_), length, value};
    if (length > 0) std::memcpy(keyBuffer_.data() + used_, key, static_cast<std::size_t>(length));
    ++count_;
    used_ += length;
    // After every equal key already in memory.
    BinaryInsertionSortOf(*this, count_ - 1, count_ - 1);
}

std::int32_t TKeyIndex::CompareLoaded(std::int32_t i) {
    const TRunKey& other = entries_[std::size_t(order_[std::size_t(i)])];
    return CompareKeys(keyBuffer_.data() + loaded_.offset, loaded_.length, keyBuffer_.data() + other.offset,
                       other.length);
}

// Moves a block towards the front, so `to` must not lie behind `from`. With from 4, count 1 and to
// 1, the index at 4 lands at 1 and those at 1 to 3 shift up by one.
void TKeyIndex::MoveBlock(std::int32_t from, std::int32_t count, std::int32_t to) {
    std::rotate(order_.begin() + to, order_.begin() + from, order_.begin() + from + count);
}

void TKeyIndex::FlushRun() {
    // Taken before the records are appended, so the current count is the index of the run's first
    // record.
    const TKeyIndexRun run{index_.Count(), count_};
    std::vector<TKeyIndexRecord> records(static_cast<std::size_t>(count_));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(used_));
    std::int64_t offset = keys_.Count();
    std::size_t at = 0;
    std::int32_t runLongest = 0;
    for (std::int32_t i = 0; i < count_; ++i) {
        const TRunKey& e = entries_[std::size_t(order_[std::size_t(i)])];
        // Record offsets are 32-bit, so a key starting beyond that range cannot be stored.
        if (offset > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
        records[std::size_t(i)] = {static_cast<std::int32_t>(offset), e.length, e.value};
        // Bytes are copied in sorted order, which lets the merge read each run's keys forwards.
        std::memcpy(bytes.data() + at, keyBuffer_.data() + e.offset, static_cast<std::size_t>(e.length));
        at += static_cast<std::size_t>(e.length);
        offset += e.length;
        runLongest = std::max(runLongest, e.length);
    }
    if (count_ > 0) index_.File().WriteAt(index_.Count(), records.data(), static_cast<std::uint32_t>(count_));
    if (!bytes.empty())
        keys_.File().WriteAt(keys_.Count(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    runs_.File().WriteAt(runs_.Count(), &run, 1);
    // One entry for each run, even an empty one; BeginRead checks that the two counts agree.
    runLongest_.push_back(runLongest);
    longest_ = std::max(longest_, runLongest);
    count_ = 0;
    used_ = 0;
}

// Writes the remaining batch, possibly as an empty run that BeginRead skips, and frees the insert
// buffers. With the capacity at zero, a further Insert needs a new BeginInsert.
void TKeyIndex::EndInsert() {
    FlushRun();
    order_ = {};
    entries_ = {};
    keyBuffer_ = {};
    capacity_ = 0;
    keyCapacity_ = 0;
}

// Loads the run's next key into its slot and steps the run forward; false means that it is used
// up.
bool TKeyIndex::LoadNext(std::int32_t r) {
    TKeyIndexRun& run = mergeRuns_[std::size_t(r)];
    if (run.count <= 0) return false;
    // The second argument is the same for every record of the run, as first grows by one whenever
    // count shrinks by one.
    const TKeyIndexRecord record = readers_[std::size_t(r)]->Record(run.first, run.first + run.count);
    // The slot has room for exactly the longest key of the run, so a longer one would overwrite
    // the next slot.
    if (record.length < 0 || record.length > runLongest_[std::size_t(r)])
        FatalError(Err::BaseTreeGameTooLong);
    TKeyEntry& entry = current_[std::size_t(r)];
    readers_[std::size_t(r)]->Key(record.offset, record.length, slots_.data() + slotOffset_[std::size_t(r)]);
    entry.length = record.length;
    entry.value = record.value;
    loadSequence_[std::size_t(r)] = loads_++;
    ++run.first;
    --run.count;
    return true;
}

bool TKeyIndex::Before(std::int32_t a, std::int32_t b) const {
    const TKeyEntry& x = current_[std::size_t(a)];
    const TKeyEntry& y = current_[std::size_t(b)];
    if (const int c = CompareKeys(x.key, x.length, y.key, y.length)) return c < 0;
    // Equal keys come out in the order they were loaded. With two equal keys in run 0 and one in
    // run 1, the output is run 0, run 1, run 0, because the second key of run 0 is loaded last.
    return loadSequence_[std::size_t(a)] < loadSequence_[std::size_t(b)];
}

// Restores the heap below one position, provided both subtrees are heaps already. The moving entry
// is held aside while smaller children rise, and is stored once at the end.
void TKeyIndex::SiftDown(std::size_t at) {
    const std::size_t n = heap_.size();
    const std::int32_t moving = heap_[at];
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= n) break;
        if (child + 1 < n && Before(heap_[child + 1], heap_[child])) ++child;
        if (!Before(heap_[child], moving)) break;
        heap_[at] = heap_[child];
        at = child;
    }
    heap_[at] = moving;
}

std::int32_t TKeyIndex::BeginRead() {
    // Drops an earlier merge. mergeRuns_ is a working copy that LoadNext uses up, while runs_
    // stays intact, so reading can start again.
    EndRead();
    const std::int32_t runs = runs_.Count();
    if (static_cast<std::size_t>(runs) != runLongest_.size()) FatalError(Err::BaseTreeGameTooLong);
    mergeRuns_.resize(std::size_t(runs));
    if (runs > 0) runs_.Read(0, mergeRuns_.data(), static_cast<std::uint32_t>(runs));
    // The run readers go to the disk files directly, so records still in the buffers would be
    // missed.
    index_.File().Flush();
    keys_.File().Flush();

    std::size_t slotBytes = 0;
    for (const std::int32_t longest : runLongest_) slotBytes += static_cast<std::size_t>(longest);
    // Allocated in full before the loop, because current_ keeps raw pointers into it and a later
    // resize would leave them dangling. Longest keys of 5, 0 and 8 give offsets 0, 5 and 5 in 13
    // bytes.
    slots_.assign(std::max<std::size_t>(slotBytes, 1), 0);
    readers_.resize(std::size_t(runs));
    current_.assign(std::size_t(runs), TKeyEntry{});
    slotOffset_.assign(std::size_t(runs), 0);
    loadSequence_.assign(std::size_t(runs), 0);
    std::size_t slot = 0;
    for (std::int32_t r = 0; r < runs; ++r) {
        slotOffset_[std::size_t(r)] = slot;
        current_[std::size_t(r)] = {r, slots_.data() + slot, 0, 0};
        slot += static_cast<std::size_t>(runLongest_[std::size_t(r)]);
        if (mergeRuns_[std::size_t(r)].count <= 0) continue;
        readers_[std::size_t(r)] = std::make_unique<TRunReader>(*indexDisk_, *keyDisk_);
        if (LoadNext(r)) heap_.push_back(r);
    }
    // Builds the heap from the last parent up to the root, so SiftDown finds finished subtrees
    // below it.
    for (std::size_t i = heap_.size() / 2; i-- > 0;) SiftDown(i);
    return longest_;
}

void TKeyIndex::Next() {
    if (heap_.empty()) return;
    // The front entry has been consumed: its run supplies the next key, or the last heap entry
    // takes its place when the run is used up. Either way the root may be out of order and has to
    // sink.
    if (!LoadNext(heap_.front())) {
        heap_.front() = heap_.back();
        heap_.pop_back();
    }
    if (!heap_.empty()) SiftDown(0);
}

void TKeyIndex::EndRead() {
    readers_.clear();
    heap_.clear();
    slots_ = {};
    current_.clear();
    slotOffset_.clear();
    loadSequence_.clear();
    mergeRuns_.clear();
}

}  // namespace vqdb
