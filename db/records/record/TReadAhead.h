// Records of a base read ahead of their use: the stored forms are taken on
// the caller's thread in batches, decoded into records on worker threads
// while the caller uses the batches before (a ring of several, so that the
// workers always have members ahead of the caller), and handed out in member
// order as soon as each is decoded. A member that no worker has taken yet
// when the caller wants it is decoded by the caller itself; while a worker
// decodes the member the caller wants, the caller decodes a later member
// that nobody took, and it waits only when there is none. So the caller's
// core decodes too, and one worker beside the caller halves the decoding.
// Whatever reading or decoding a member throws is thrown again when that
// member is taken, so the caller sees the errors where a plain read would
// raise them. The workers live only as long as the object.
#pragma once

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

class TReadAhead {
public:
    // The record number of member k, or -1 to skip the member.
    using TRecordOf = std::function<std::int32_t(std::int32_t)>;
    using TMakeRecord = std::function<std::unique_ptr<TDbRecord>()>;
    // Work on a decoded record that the workers take off the caller.
    using TPrepare = std::function<void(TDbRecord&)>;

    // Workers for the members 0..members-1 of the base. A member whose
    // stored form the driver does not give is read whole when taken.
    // `makeRecord` builds the records the members are decoded into (one a
    // slot of the ring, made when the slot is first filled); `prepare`,
    // when given, runs on each decoded record.
    TReadAhead(TBaseDriver& base, std::int32_t members, TRecordOf recordOf, const TMakeRecord& makeRecord,
               TPrepare prepare, int workers, std::int32_t batch);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The record of member k, taken in order k = 0, 1, ...; null for a
    // skipped member. The record is the caller's until the next Take.
    TDbRecord* Take(std::int32_t k);
    // The caller takes no more members (and holds none): a worker frees the
    // ring's records and stored forms while the caller goes on, and the
    // workers end. Only the destructor may follow; it waits for them.
    void Finish();

    // Workers worth starting for a read of `members` members on this
    // machine: 0 when reading ahead would not pay.
    static int WorkersFor(std::int32_t members);
    // Tests and benchmarks: the workers WorkersFor gives (0: none, -1:
    // the machine's own again) and the batch size (0: the usual one).
    static void OverrideForTests(int workers, std::int32_t batch);
    static std::int32_t BatchSize();
    // The batch size of a read whose own usual size is `usual`.
    static std::int32_t BatchSize(std::int32_t usual);

private:
    // Batches in the ring.
    static constexpr int kBatches = 4;

    // A slot to a cache line: the caller polls one slot while a worker
    // writes the next.
    struct alignas(64) TSlot {
        std::int32_t record = -1;
        std::unique_ptr<TStoredRecord> stored;
        std::unique_ptr<TDbRecord> decoded;
        bool decodedFromStored = false;
        std::exception_ptr error;
        // Taken for decoding by whoever exchanges it first, a worker or the
        // caller; set while the caller fills the slot, cleared (releasing
        // the filled slot) when it may be decoded.
        std::atomic<bool> claimed{true};
        // Set (releasing the decoded record) by whoever decoded the slot.
        std::atomic<bool> done{false};
    };
    struct TBatch {
        // The caller's: the batch's first member and its members.
        std::int32_t first = 0;
        std::int32_t count = 0;
        std::unique_ptr<TSlot[]> slots;
        // The batch's number in the sequence of started batches, set before
        // the batch is started.
        std::atomic<std::int64_t> seq{-1};
    };

    TBatch& Batch(std::int64_t seq) { return batches_[static_cast<std::size_t>(seq % kBatches)]; }
    // Takes the stored forms of the batch's members from `first` on, each
    // slot released to the workers once filled; stops behind a member whose
    // reading threw.
    void Fill(TBatch& batch, std::int32_t first);
    // Hands the filled batch to the workers as the next in sequence.
    void Start(TBatch& batch);
    // The caller's: a slot behind member k that nobody took yet, now taken.
    TSlot* ClaimLater(std::int32_t k);
    // Decodes the slot's stored form into its record, keeping what it
    // throws, and marks the slot done.
    void Decode(TSlot& slot);
    void Work();
    // The records and stored forms of every slot freed (Finish).
    void FreeRing();
    // The workers started on the cores other than the caller's; each gets
    // all the cores back when it first finds a batch (see StartOffThisCore).
    void StartOffThisCore();

    TBaseDriver& base_;
    const std::int32_t members_;
    const TRecordOf recordOf_;
    const TMakeRecord makeRecord_;
    const TPrepare prepare_;
    const std::int32_t batchSize_;
    TBatch batches_[kBatches];
    // The caller's batch, by sequence number; the members filled so far;
    // where the caller looks for members to decode instead of waiting.
    std::int64_t current_ = 0;
    std::int32_t filledTo_ = 0;
    std::int64_t laterSeq_ = 0;
    std::int32_t laterNext_ = 0;
    bool begun_ = false;

    // Batches started.
    std::atomic<std::int64_t> started_{0};
    std::atomic<bool> stop_{false};
    // Set with stop_ by Finish: the first worker to take freeing_ frees
    // the ring before it ends.
    std::atomic<bool> release_{false};
    std::atomic<bool> freeing_{false};
    // Only for sleeping: workers with nothing to decode, and the caller
    // waiting for a member a worker decodes. Who ends a wait looks at the
    // count of sleepers after its change, the sleeper at the change after
    // counting itself (both in one total order), so no wake is lost.
    std::mutex sleep_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::atomic<std::int32_t> sleepers_{0};
    std::atomic<bool> waiting_{false};
    // The caller's cores, for the workers to take back; set before the
    // first batch starts, read by the workers after it.
    cpu_set_t cores_{};
    bool offThisCore_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vqdb
