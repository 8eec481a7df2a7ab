// Records of a base read ahead of their use: the stored forms are taken on
// the caller's thread in batches, decoded into records on worker threads
// while the caller uses the batch before, and handed out in member order.
// Whatever reading or decoding a member throws is thrown again when that
// member is taken, so the caller sees the errors where a plain read would
// raise them. The workers live only as long as the object.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/records/TBaseDriver.h"
#include "db/records/TDbRecord.h"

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
    // `makeRecord` builds the records the members are decoded into (two
    // batches of them); `prepare`, when given, runs on each decoded record.
    TReadAhead(TBaseDriver& base, std::int32_t members, TRecordOf recordOf, const TMakeRecord& makeRecord,
               TPrepare prepare, int workers, std::int32_t batch);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The record of member k, taken in order k = 0, 1, ...; null for a
    // skipped member. The record is the caller's until the next Take.
    TDbRecord* Take(std::int32_t k);

    // Workers worth starting for a read of `members` members on this
    // machine: 0 when reading ahead would not pay.
    static int WorkersFor(std::int32_t members);
    // Tests and benchmarks: the workers WorkersFor gives (0: none, -1:
    // the machine's own again) and the batch size (0: the usual one).
    static void OverrideForTests(int workers, std::int32_t batch);
    static std::int32_t BatchSize();

private:
    struct TSlot {
        std::int32_t record = -1;
        std::unique_ptr<TStoredRecord> stored;
        std::unique_ptr<TDbRecord> decoded;
        bool decodedFromStored = false;
        std::exception_ptr error;
    };
    struct TBatch {
        std::int32_t first = 0;
        std::int32_t count = 0;
        std::vector<TSlot> slots;
    };

    // Takes the stored forms of the batch's members from `first` on; stops
    // behind a member whose reading threw.
    void Fill(TBatch& batch, std::int32_t first);
    // Hands the batch to the workers.
    void Start(TBatch& batch);
    // Waits until the workers have decoded the started batch.
    void Finish();
    void Work();

    TBaseDriver& base_;
    const std::int32_t members_;
    const TRecordOf recordOf_;
    const TPrepare prepare_;
    const std::int32_t batchSize_;
    TBatch batches_[2];
    int current_ = 0;
    bool begun_ = false;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    TBatch* work_ = nullptr;
    std::int32_t next_ = 0;
    std::int32_t pending_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vqdb
