// Reading ahead on worker threads: two batches, one being used by the
// caller while the workers decode the other.
#include "db/records/record/TReadAhead.h"

#include <algorithm>
#include <atomic>

#include "base/Cores.h"

namespace vqdb {
namespace {

// Records in a batch: kept small, as every record of the ring is made up
// front and a large ring costs more in fresh memory than it saves.
constexpr std::int32_t kBatch = 64;
// Fewer members than this are read in turn.
constexpr std::int32_t kLeastMembers = 1024;
constexpr int kMostWorkers = 8;

std::atomic<int> gWorkersOverride{-1};
std::atomic<std::int32_t> gBatchOverride{0};

}  // namespace

int TReadAhead::WorkersFor(std::int32_t members) {
#ifdef VQ_DB_LEGACY
    // The older build keeps no threads of its own.
    static_cast<void>(members);
    return 0;
#else
    if (members <= 0) return 0;
    if (const int forced = gWorkersOverride.load(); forced >= 0) return forced;
    if (members < kLeastMembers) return 0;
    // One core of the affinity mask is the caller's.
    return std::clamp(vqbase::UsableCores() - 1, 0, kMostWorkers);
#endif
}

void TReadAhead::OverrideForTests(int workers, std::int32_t batch) {
    gWorkersOverride = workers >= 0 ? workers : -1;
    gBatchOverride = batch > 0 ? batch : 0;
}

std::int32_t TReadAhead::BatchSize() {
    return BatchSize(kBatch);
}

std::int32_t TReadAhead::BatchSize(std::int32_t usual) {
    const std::int32_t forced = gBatchOverride.load();
    return forced > 0 ? forced : usual;
}

TReadAhead::TReadAhead(TBaseDriver& base, std::int32_t members, TRecordOf recordOf,
                       const TMakeRecord& makeRecord, TPrepare prepare, int workers, std::int32_t batch)
    : base_(base),
      members_(members),
      recordOf_(std::move(recordOf)),
      prepare_(std::move(prepare)),
      batchSize_(std::max(batch, 1)) {
    for (TBatch& b : batches_) {
        b.slots = std::make_unique<TSlot[]>(static_cast<std::size_t>(batchSize_));
        for (std::int32_t i = 0; i < batchSize_; ++i)
            b.slots[static_cast<std::size_t>(i)].decoded = makeRecord();
    }
    threads_.reserve(static_cast<std::size_t>(std::max(workers, 1)));
    try {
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
        slot.claimed = false;
        slot.done.store(false, std::memory_order_relaxed);
        try {
            slot.record = recordOf_(first + i);
            if (slot.record >= 0) slot.stored = base_.ReadStored(slot.record);
        } catch (...) {
            slot.record = -1;
            slot.error = std::current_exception();
            batch.count = i + 1;
            return;
        }
    }
}

void TReadAhead::Start(TBatch& batch) {
    {
        std::lock_guard hold(lock_);
        batch.seq = startedCount_++;
        batch.started = batch.count;
    }
    wake_.notify_all();
}

bool TReadAhead::HasWork() {
    while (workSeq_ < startedCount_) {
        const TBatch& batch = Batch(workSeq_);
        // A batch started again under a later number was finished.
        if (batch.seq == workSeq_) {
            while (next_ < batch.started && batch.slots[static_cast<std::size_t>(next_)].claimed) ++next_;
            if (next_ < batch.started) return true;
        }
        ++workSeq_;
        next_ = 0;
    }
    return false;
}

void TReadAhead::Decode(TSlot& slot) {
    if (!slot.stored) return;
    try {
        base_.DecodeStored(*slot.stored, *slot.decoded);
        slot.decodedFromStored = true;
        if (prepare_) prepare_(*slot.decoded);
    } catch (...) {
        slot.error = std::current_exception();
    }
    // The stored form stays until the caller fills the slot again: it is
    // freed on the thread that made it, not handed between the threads'
    // heaps.
}

void TReadAhead::Work() {
    std::unique_lock hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || HasWork(); });
        if (stop_) return;
        TSlot& slot = Batch(workSeq_).slots[static_cast<std::size_t>(next_++)];
        slot.claimed = true;
        hold.unlock();
        Decode(slot);
        hold.lock();
        slot.done.store(true, std::memory_order_release);
        if (waiting_) done_.notify_all();
    }
}

TDbRecord* TReadAhead::Take(std::int32_t k) {
    if (!begun_) {
        begun_ = true;
        for (std::int64_t s = 0; s < kBatches; ++s) {
            TBatch& batch = Batch(s);
            Fill(batch, filledTo_);
            filledTo_ = batch.first + batch.count;
            Start(batch);
        }
    }
    TBatch* batch = &Batch(current_);
    while (k >= batch->first + batch->count && batch->count > 0) {
        // The caller is done with this batch: it is filled again behind the
        // last one, out of the workers' sight meanwhile.
        {
            std::lock_guard hold(lock_);
            batch->started = 0;
        }
        Fill(*batch, filledTo_);
        filledTo_ = batch->first + batch->count;
        Start(*batch);
        batch = &Batch(++current_);
    }
    if (k < batch->first || k >= batch->first + batch->count) return nullptr;
    TSlot& slot = batch->slots[static_cast<std::size_t>(k - batch->first)];
    while (!slot.done.load(std::memory_order_acquire)) {
        std::unique_lock hold(lock_);
        if (!slot.claimed) {
            // No worker got to it: decoding it here beats waiting.
            slot.claimed = true;
            hold.unlock();
            Decode(slot);
            slot.done.store(true, std::memory_order_release);
            break;
        }
        if (HasWork()) {
            // A worker is decoding this member: the caller decodes the next
            // one nobody took instead of waiting, so that decoding is shared
            // by every thread and not left to the workers alone.
            TSlot& later = Batch(workSeq_).slots[static_cast<std::size_t>(next_++)];
            later.claimed = true;
            hold.unlock();
            Decode(later);
            later.done.store(true, std::memory_order_release);
            continue;
        }
        waiting_ = true;
        done_.wait(hold, [&slot] { return slot.done.load(std::memory_order_acquire); });
        waiting_ = false;
    }
    if (slot.error) std::rethrow_exception(slot.error);
    if (slot.record < 0) return nullptr;
    // A record the driver gave no stored form of is read whole, here.
    if (!slot.stored && !slot.decodedFromStored) base_.Read(slot.record, *slot.decoded);
    return slot.decoded.get();
}

}  // namespace vqdb
