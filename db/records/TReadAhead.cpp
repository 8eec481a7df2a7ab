// Reading ahead on worker threads: two batches, one being used by the
// caller while the workers decode the other.
#include "db/records/TReadAhead.h"

#include <algorithm>
#include <atomic>

namespace vqdb {
namespace {

// Hands batches back and forth between the caller and the workers. Take drives the cycle: Fill
// reads the stored forms, Start publishes the batch under lock_, Work claims its slots one at a
// time, and Finish waits until pending_ is 0. From Start to Finish the slots belong to the
// workers, afterwards to the caller, so slot contents are touched without the lock. Members must
// be taken in rising order, since a batch left behind is refilled at once.
constexpr std::int32_t kBatch = 256;
constexpr int kMostWorkers = 8;

std::atomic<int> gWorkersOverride{-1};
std::atomic<std::int32_t> gBatchOverride{0};

}  // namespace

int TReadAhead::WorkersFor(std::int32_t members) {
    if (members <= 0) return 0;
    if (const int forced = gWorkersOverride.load(); forced >= 0) return forced;
    if (members < 4 * kBatch) return 0;
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    // One core stays with the caller. hardware_concurrency may return 0, which the clamp turns
    // from -1 into 0 workers; 6 cores give 5, and 16 give 8.
    return std::clamp(cores - 1, 0, kMostWorkers);
}

void TReadAhead::OverrideForTests(int workers, std::int32_t batch) {
    gWorkersOverride = workers >= 0 ? workers : -1;
    gBatchOverride = batch > 0 ? batch : 0;
}

std::int32_t TReadAhead::BatchSize() {
    const std::int32_t forced = gBatchOverride.load();
    return forced > 0 ? forced : kBatch;
}

TReadAhead::TReadAhead(TBaseDriver& base, std::int32_t members, TRecordOf recordOf,
                       const TMakeRecord& makeRecord, TPrepare prepare, int workers, std::int32_t batch)
    : base_(base),
      members_(members),
      recordOf_(std::move(recordOf)),
      prepare_(std::move(prepare)),
      batchSize_(std::max(batch, 1)) {
    for (TBatch& b : batches_) {
        b.slots.resize(static_cast<std::size_t>(batchSize_));
        for (TSlot& slot : b.slots) slot.decoded = makeRecord();
    }
    threads_.reserve(static_cast<std::size_t>(std::max(workers, 1)));
    try {
        // Workers may run at once: threads_ is the last member declared, so the lock, conditions
        // and counters they use are already built.
        for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer workers than asked still read everything; none at all
        // cannot.
        if (threads_.empty()) throw;
    }
}

TReadAhead::~TReadAhead() {
    {
        std::lock_guard hold(lock_);
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // can't miss the notification.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TReadAhead::Fill(TBatch& batch, std::int32_t first) {
    batch.first = first;
    batch.count = std::clamp(members_ - first, 0, batchSize_);
    for (std::int32_t i = 0; i < batch.count; ++i) {
        TSlot& slot = batch.slots[static_cast<std::size_t>(i)];
        slot.record = -1;
        slot.stored.reset();
        slot.decodedFromStored = false;
        slot.error = nullptr;
        try {
            slot.record = recordOf_(first + i);
            if (slot.record >= 0) slot.stored = base_.ReadStored(slot.record);
        } catch (...) {
            slot.record = -1;
            slot.error = std::current_exception();
            // The batch ends with the failing slot, so Take gets to it and rethrows; the next Fill
            // goes on right behind it.
            batch.count = i + 1;
            return;
        }
    }
}

void TReadAhead::Start(TBatch& batch) {
    {
        std::lock_guard hold(lock_);
        work_ = &batch;
        next_ = 0;
        pending_ = batch.count;
        ++generation_;
    }
    wake_.notify_all();
}

void TReadAhead::Finish() {
    std::unique_lock hold(lock_);
    done_.wait(hold, [this] { return pending_ == 0; });
    work_ = nullptr;
}

void TReadAhead::Work() {
    std::unique_lock hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || (work_ && next_ < work_->count); });
        if (stop_) return;
        // Claiming under the lock gives each slot to one worker. Decoding then runs unlocked, so
        // DecodeStored and prepare_ must bear concurrent calls.
        TSlot& slot = work_->slots[static_cast<std::size_t>(next_++)];
        hold.unlock();
        if (slot.stored) {
            try {
                base_.DecodeStored(*slot.stored, *slot.decoded);
                slot.decodedFromStored = true;
                if (prepare_) prepare_(*slot.decoded);
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.stored.reset();
        }
        hold.lock();
        if (--pending_ == 0) done_.notify_all();
    }
}

TDbRecord* TReadAhead::Take(std::int32_t k) {
    if (!begun_) {
        begun_ = true;
        Fill(batches_[0], 0);
        Start(batches_[0]);
        Finish();
        Fill(batches_[1], batches_[0].first + batches_[0].count);
        Start(batches_[1]);
    }
    TBatch* batch = &batches_[current_];
    // With batches of 256, k = 256 waits for batch 1, makes it current and refills batch 0 from
    // member 512. That reuses the record handed out for k = 255, which is why a record lasts only
    // until the next Take.
    if (k >= batch->first + batch->count) {
        Finish();
        current_ ^= 1;
        batch = &batches_[current_];
        TBatch& other = batches_[current_ ^ 1];
        Fill(other, batch->first + batch->count);
        Start(other);
    }
    TSlot& slot = batch->slots[static_cast<std::size_t>(k - batch->first)];
    if (slot.error) std::rethrow_exception(slot.error);
    if (slot.record < 0) return nullptr;
    // A record the driver gave no stored form of is read whole, here.
    if (!slot.stored && !slot.decodedFromStored) base_.Read(slot.record, *slot.decoded);
    return slot.decoded.get();
}

}  // namespace vqdb
