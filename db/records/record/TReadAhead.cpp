// Reading ahead on worker threads: a ring of batches, one being used by the
// caller while the workers decode the others, slots taken without a lock.
#include "db/records/record/TReadAhead.h"

#include <pthread.h>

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
      makeRecord_(makeRecord),
      prepare_(std::move(prepare)),
      batchSize_(std::max(batch, 1)) {
    for (TBatch& b : batches_) b.slots = std::make_unique<TSlot[]>(static_cast<std::size_t>(batchSize_));
    // The workers start first: their start overlaps the making of the
    // records, which each batch's first fill makes.
    threads_.reserve(static_cast<std::size_t>(std::max(workers, 1)));
    try {
        for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer workers than asked still read everything; none at all
        // cannot.
        if (threads_.empty()) throw;
    }
    StartOffThisCore();
}

// A new thread starts on its creator's core and may share it with the
// caller for milliseconds while another core idles; started on the other
// cores, each worker stays on its own once both are busy. The full mask
// comes back at the first batch, so that a core taken by another process
// does not hold a worker.
void TReadAhead::StartOffThisCore() {
#ifndef VQ_DB_LEGACY
    const int here = ::sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof cores_, &cores_) != 0) return;
    cpu_set_t others = cores_;
    CPU_CLR(here, &others);
    if (CPU_COUNT(&others) == 0) return;
    offThisCore_ = true;
    for (std::thread& t : threads_) ::pthread_setaffinity_np(t.native_handle(), sizeof others, &others);
#endif
}

TReadAhead::~TReadAhead() {
    {
        std::lock_guard hold(sleep_);
        stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TReadAhead::Finish() {
    {
        std::lock_guard hold(sleep_);
        release_.store(true);
        stop_.store(true);
    }
    wake_.notify_all();
}

void TReadAhead::FreeRing() {
    // A slot taken here or decoded is this thread's; one that another
    // worker still decodes (the caller stopped before its member) is left
    // to the destructor.
    for (TBatch& batch : batches_)
        for (std::int32_t i = 0; i < batchSize_; ++i) {
            TSlot& slot = batch.slots[static_cast<std::size_t>(i)];
            if (slot.claimed.exchange(true, std::memory_order_acq_rel) &&
                !slot.done.load(std::memory_order_acquire))
                continue;
            slot.decoded.reset();
            slot.stored.reset();
            slot.error = nullptr;
        }
}

void TReadAhead::Fill(TBatch& batch, std::int32_t first) {
    batch.first = first;
    batch.count = std::clamp(members_ - first, 0, batchSize_);
    // Every slot of the batch was decoded (the caller took each member) and
    // stays claimed until it is filled again.
    for (std::int32_t i = 0; i < batch.count; ++i) {
        TSlot& slot = batch.slots[static_cast<std::size_t>(i)];
        slot.record = -1;
        slot.stored.reset();
        slot.decodedFromStored = false;
        slot.error = nullptr;
        slot.done.store(false, std::memory_order_relaxed);
        if (!slot.decoded) slot.decoded = makeRecord_();
        try {
            slot.record = recordOf_(first + i);
            if (slot.record >= 0) slot.stored = base_.ReadStored(slot.record);
        } catch (...) {
            slot.record = -1;
            slot.error = std::current_exception();
            batch.count = i + 1;
        }
        slot.claimed.store(false, std::memory_order_release);
        if (slot.error) return;
    }
}

void TReadAhead::Start(TBatch& batch) {
    const std::int64_t seq = started_.load(std::memory_order_relaxed);
    batch.seq.store(seq, std::memory_order_release);
    started_.store(seq + 1);
    if (sleepers_.load() > 0) {
        { const std::lock_guard hold(sleep_); }
        wake_.notify_all();
    }
}

void TReadAhead::Decode(TSlot& slot) {
    if (slot.stored) {
        try {
            base_.DecodeStored(*slot.stored, *slot.decoded);
            slot.decodedFromStored = true;
            if (prepare_) prepare_(*slot.decoded);
        } catch (...) {
            slot.error = std::current_exception();
        }
    }
    // The stored form stays until the caller fills the slot again: it is
    // freed on the thread that made it, not handed between the threads'
    // heaps.
    slot.done.store(true);
    if (waiting_.load()) {
        { const std::lock_guard hold(sleep_); }
        done_.notify_all();
    }
}

void TReadAhead::Work() {
    std::int64_t seq = 0;
    bool freed = false;
    for (;;) {
        if (stop_.load(std::memory_order_acquire)) {
            if (release_.load() && !freeing_.exchange(true)) FreeRing();
            return;
        }
        const std::int64_t started = started_.load(std::memory_order_acquire);
        if (seq >= started) {
            std::unique_lock hold(sleep_);
            sleepers_.fetch_add(1);
            wake_.wait(hold, [&] { return stop_.load() || started_.load() > seq; });
            sleepers_.fetch_sub(1);
            continue;
        }
        // The caller set offThisCore_ before it started the first batch.
        if (!freed) {
            freed = true;
            if (offThisCore_) ::sched_setaffinity(0, sizeof cores_, &cores_);
        }
        // Batches more than a ring behind were filled again since.
        seq = std::max(seq, started - kBatches);
        TBatch& batch = Batch(seq);
        // A batch started again under a later number is looked at then.
        if (batch.seq.load(std::memory_order_acquire) == seq) {
            for (std::int32_t i = 0; i < batchSize_; ++i) {
                TSlot& slot = batch.slots[static_cast<std::size_t>(i)];
                if (!slot.claimed.load(std::memory_order_relaxed) &&
                    !slot.claimed.exchange(true, std::memory_order_acq_rel))
                    Decode(slot);
            }
        }
        ++seq;
    }
}

TReadAhead::TSlot* TReadAhead::ClaimLater(std::int32_t k) {
    const std::int64_t started = started_.load(std::memory_order_relaxed);
    if (laterSeq_ < current_) {
        laterSeq_ = current_;
        laterNext_ = 0;
    }
    for (; laterSeq_ < started; ++laterSeq_, laterNext_ = 0) {
        TBatch& batch = Batch(laterSeq_);
        for (laterNext_ = std::max(laterNext_, k + 1 - batch.first); laterNext_ < batch.count; ++laterNext_) {
            TSlot& slot = batch.slots[static_cast<std::size_t>(laterNext_)];
            if (!slot.claimed.load(std::memory_order_relaxed) &&
                !slot.claimed.exchange(true, std::memory_order_acq_rel))
                return &slot;
        }
    }
    return nullptr;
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
        // last one.
        Fill(*batch, filledTo_);
        filledTo_ = batch->first + batch->count;
        Start(*batch);
        batch = &Batch(++current_);
    }
    if (k < batch->first || k >= batch->first + batch->count) return nullptr;
    TSlot& slot = batch->slots[static_cast<std::size_t>(k - batch->first)];
    while (!slot.done.load(std::memory_order_acquire)) {
        // No worker got to it: decoding it here beats waiting.
        if (!slot.claimed.exchange(true, std::memory_order_acq_rel)) {
            Decode(slot);
            break;
        }
        // A worker is decoding this member: the caller decodes a later one
        // nobody took instead of waiting, so that decoding is shared by
        // every thread and not left to the workers alone.
        if (TSlot* later = ClaimLater(k)) {
            Decode(*later);
            continue;
        }
        std::unique_lock hold(sleep_);
        waiting_.store(true);
        done_.wait(hold, [&slot] { return slot.done.load(); });
        waiting_.store(false);
    }
    if (slot.error) std::rethrow_exception(slot.error);
    if (slot.record < 0) return nullptr;
    // A record the driver gave no stored form of is read whole, here.
    if (!slot.stored && !slot.decodedFromStored) base_.Read(slot.record, *slot.decoded);
    return slot.decoded.get();
}

}  // namespace vqdb
