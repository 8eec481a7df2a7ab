// The native base's criteria pass: the tested fields' stored bytes are read
// through a fast reader of the pass's own (only the groups that hold them,
// through windows over the files, with the plain reader's checks) and judged
// as they are delivered.
//
// Where the criteria are only read by the tests (SearchOnAnyThread), the
// files offer mappings and the machine the cores, lanes judge blocks of
// records into a verdict per record: on worker threads with a record made
// alike and a detached reader each, on the calling thread with the pass's
// own. The walk on the calling thread takes the verdicts in record order: the
// hits, the progress reports, a cancel and the host's callbacks are the
// serial pass's. A record that a lane could not judge quietly (an error of
// any kind) is judged again by the serial reader when the walk reaches it,
// which reports what it finds as the serial pass does.
//
// A pass whose one tested field is a game under a single position criterion
// (the common search) judges each stored game straight from the reader's
// windows (TBodyJudge): the same slot walk and checks, no record or field
// layer between them. The plain reading through the record stays for every
// other pass, and for all of them when SetDirectBodySearch(false).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

#include "base/Cores.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/BaseSearch.h"

namespace vqdb {
namespace {

constexpr std::int32_t kNativeSearchStep = 10000;
// Records per block that a lane judges at a time.
constexpr std::int32_t kBlockRecords = 1024;
static_assert(kBlockRecords % 8 == 0, "a block's verdict bits fill whole bytes");
// At most this many threads, the calling one among them, and at least this
// many members per thread.
constexpr std::int32_t kMostThreads = 4;
constexpr std::int32_t kMembersPerThread = 8192;
// A direct pass that has no decided beginnings kept from the last one
// learns them afresh in every lane (a worker replays many beginnings the
// calling thread replays too), and a worker's start (its record, reader,
// table and thread) is repaid only by more members: on two cores the first
// search of 30,000 games took longer with a worker than without (its
// median, and far longer when the worker started late), that of 50,000
// games less.
constexpr std::int32_t kLearningMembersPerThread = 16384;

// The threads of every pass when above 0 (SetSearchThreads).
std::atomic<std::int32_t> forcedThreads{0};
// SetDirectBodySearch.
std::atomic<bool> directBodies{true};

// How far past a body its walk asks for the stored bytes in advance.
constexpr std::uintptr_t kPrefetchAhead = 512;

// What a game field judges when its group holds no data for the record.
constexpr std::uint8_t kEmptyGame[1] = {0};

using TDecidedTables = std::vector<std::unique_ptr<TDecidedStarts>>;

// The judge of a record whose one field is a game tested under one position
// criterion: ResetCritResults, WalkRead and CritsMatch in one, with the
// stored game taken from the reader's windows and tested directly.
class TBodyJudge {
public:
    // On when the record and the reader are of that kind (and direct
    // judging is not switched off).
    void Take(TDbRecord& record, TNativeRecordIO& reader) {
        field_ = nullptr;
        if (!directBodies.load(std::memory_order_relaxed) || record.Count() != 1 || !reader.BodyWalkable())
            return;
        TDbField& field = record.GetField(0);
        if (typeid(field) != typeid(TDbChessField) || field.UnpackOp() != TUnpackOp::AndTest) return;
        auto& chess = static_cast<TDbChessField&>(field);
        crit_ = chess.SoleNativeCriterion();
        if (crit_) field_ = &chess;
    }
    bool On() const { return field_ != nullptr; }
    TDbChessField* Field() const { return field_; }
    const TDbChessFieldCrit* Crit() const { return crit_; }
    bool Judge(TNativeRecordIO& reader, std::int32_t r) {
        std::int32_t length = 0;
        const std::uint8_t* body = reader.WalkBody(r, length);
        // The bodies lie one after the other: the lines a few games on are
        // asked for now (a hint only; an address past the mapping is
        // dropped), ahead of the page ends where the processor's own
        // prefetching stops.
        if (body)
            __builtin_prefetch(
                reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(body) + kPrefetchAhead));
        return field_->TestNativeBody(*crit_, body ? body : kEmptyGame, length);
    }

private:
    TDbChessField* field_ = nullptr;
    const TDbChessFieldCrit* crit_ = nullptr;
};

// The threads of a pass over `members` records; `learning`: a direct pass
// without kept decided beginnings.
std::int32_t PassThreads(std::int32_t members, bool learning) {
    if (const std::int32_t forced = forcedThreads.load(std::memory_order_relaxed); forced > 0) return forced;
    const std::int32_t perThread = learning ? kLearningMembersPerThread : kMembersPerThread;
    // Too few members for a second thread, whatever the cores: the cores are
    // not asked for (that reads a system file, tens of microseconds).
    if (members / perThread < 2) return 1;
    return std::clamp(std::min<std::int32_t>(vqbase::UsableCores(), members / perThread), 1, kMostThreads);
}

// A verdict of the threaded pass: the record fails, passes, or is judged
// again on the serial path.
enum : std::uint8_t { kFails, kPasses, kJudgeAgain };

class TThreadedPass {
public:
    // The lanes over the members of `records` (record numbers) for `threads`
    // threads, made on the calling thread, and the workers started; the
    // calling thread's lane judges with the pass's own record and reader.
    // The workers' windows lie in the files' mappings when `mapped`, else
    // they copy (the plain way). Null when a lane cannot be made (a file
    // without a mapping, a field that does not fit, a test that writes its
    // criteria).
    static std::unique_ptr<TThreadedPass> Start(TNativeBase& base, TDbSubset& slots, TDbSubset& records,
                                                TDbRecord& criteria1, TDbRecord& criteria2,
                                                std::int32_t threads, TDbRecord& record,
                                                TNativeRecordIO& reader, TDecidedTables& tables, bool mapped);
    // Stops the workers and waits for them.
    ~TThreadedPass();
    // Stops the workers, waits for them and takes the decided beginnings of
    // the workers' lanes back into tables[1...].
    void Collect(TDecidedTables& tables);
    TThreadedPass(const TThreadedPass&) = delete;
    TThreadedPass& operator=(const TThreadedPass&) = delete;

    // The verdict of member r (calling thread only, members ascending):
    // blocks nobody has taken are judged first, and a record of a block
    // that a worker has not finished is judged by the calling thread too.
    std::uint8_t Verdict(std::int32_t r);

private:
    struct TLane {
        // A worker's own record and detached reader.
        std::unique_ptr<TDbRecord> ownRecord;
        std::unique_ptr<TNativeRecordIO> ownReader;
        TDbRecord* record = nullptr;
        TNativeRecordIO* reader = nullptr;
        TBodyJudge judge;
        std::unique_ptr<TDbSubset> members;
    };

    TThreadedPass() = default;
    void Work(TLane& lane);
    // Takes the next block nobody has taken and judges it; false when none
    // is left.
    bool JudgeNext(TLane& lane);
    void Judge(TLane& lane, std::int32_t block);
    // The lane's verdict on record r.
    std::uint8_t JudgeOne(TLane& lane, std::int32_t r);

    // Lane 0 is the calling thread's.
    std::vector<std::unique_ptr<TLane>> lanes_;
    std::vector<std::thread> workers_;
    std::int32_t records_ = 0;
    std::int32_t blocks_ = 0;
    // Per record, a bit each (blocks take whole bytes): judged by a lane,
    // and passed. A block's bits are written before its done flag.
    std::vector<std::uint8_t> judged_;
    std::vector<std::uint8_t> passes_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<std::int32_t> next_{0};
    std::atomic<bool> stop_{false};
    std::int32_t current_ = -1;
};

std::unique_ptr<TThreadedPass> TThreadedPass::Start(TNativeBase& base, TDbSubset& slots, TDbSubset& records,
                                                    TDbRecord& criteria1, TDbRecord& criteria2,
                                                    std::int32_t threads, TDbRecord& record,
                                                    TNativeRecordIO& reader, TDecidedTables& tables,
                                                    bool mapped) {
    std::unique_ptr<TThreadedPass> pass(new TThreadedPass);
    pass->records_ = records.MaxLength();
    pass->blocks_ = (pass->records_ + kBlockRecords - 1) / kBlockRecords;
    const auto bytes = static_cast<std::size_t>(pass->records_ + 7) / 8;
    pass->judged_.assign(bytes, 0);
    pass->passes_.assign(bytes, 0);
    pass->done_ = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(pass->blocks_));
    pass->lanes_.resize(static_cast<std::size_t>(threads));
    // Each worker starts as soon as its lane is made; the calling thread's
    // lane comes last.
    for (std::int32_t i = threads - 1; i >= 0; --i) {
        auto lane = std::make_unique<TLane>();
        if (i == 0) {
            lane->record = &record;
            lane->reader = &reader;
        } else {
            lane->ownRecord = MakeSearchRecord(base, criteria1, criteria2);
            lane->ownReader = std::make_unique<TNativeRecordIO>();
            lane->record = lane->ownRecord.get();
            lane->reader = lane->ownReader.get();
            if (!SearchOnAnyThread(*lane->record) || !lane->reader->Plan(base, *lane->record)) return nullptr;
            lane->reader->Detach(TDbSubset::CreateTmpCopy(slots), mapped);
            if (!lane->reader->Load(*lane->record)) return nullptr;
        }
        lane->judge.Take(*lane->record, *lane->reader);
        if (i > 0 && lane->judge.On() && static_cast<std::size_t>(i) < tables.size() && tables[i])
            lane->judge.Field()->AdoptDecided(*lane->judge.Crit(), std::move(tables[i]));
        lane->members = TDbSubset::CreateTmpCopy(records);
        TLane& made = *lane;
        pass->lanes_[static_cast<std::size_t>(i)] = std::move(lane);
        if (i == 0) break;
        try {
            pass->workers_.emplace_back([p = pass.get(), &made] { p->Work(made); });
        } catch (...) {
            // Fewer workers: the calling thread judges what they leave.
        }
    }
    return pass;
}

TThreadedPass::~TThreadedPass() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void TThreadedPass::Collect(TDecidedTables& tables) {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    for (std::size_t i = 1; i < lanes_.size() && i < tables.size(); ++i) {
        const TBodyJudge& judge = lanes_[i]->judge;
        if (judge.On()) tables[i] = judge.Field()->ReleaseDecided(*judge.Crit());
    }
}

void TThreadedPass::Work(TLane& lane) {
    while (!stop_.load(std::memory_order_relaxed) && JudgeNext(lane)) {}
}

bool TThreadedPass::JudgeNext(TLane& lane) {
    const std::int32_t block = next_.fetch_add(1, std::memory_order_relaxed);
    if (block >= blocks_) return false;
    Judge(lane, block);
    done_[static_cast<std::size_t>(block)].store(true, std::memory_order_release);
    return true;
}

std::uint8_t TThreadedPass::JudgeOne(TLane& lane, std::int32_t r) {
    try {
        if (lane.judge.On()) return lane.judge.Judge(*lane.reader, r) ? kPasses : kFails;
        lane.record->ResetCritResults();
        lane.reader->WalkRead(r);
        return lane.record->CritsMatch() ? kPasses : kFails;
    } catch (...) {
        // Judged again on the serial path, which reports it.
        lane.reader->EndWalk();
        return kJudgeAgain;
    }
}

void TThreadedPass::Judge(TLane& lane, std::int32_t block) {
    const std::int32_t first = block * kBlockRecords;
    const std::int32_t end = std::min(first + kBlockRecords, records_);
    TDbSubset& members = *lane.members;
    try {
        for (std::int32_t r = members.SeqInitBase(first); r >= 0 && r < end; r = members.SeqNext(false)) {
            if (stop_.load(std::memory_order_relaxed)) break;
            const std::uint8_t verdict = JudgeOne(lane, r);
            if (verdict == kJudgeAgain) continue;
            const auto bit = static_cast<std::uint8_t>(1u << (r & 7));
            judged_[static_cast<std::size_t>(r >> 3)] |= bit;
            if (verdict == kPasses) passes_[static_cast<std::size_t>(r >> 3)] |= bit;
        }
        members.SeqStop();
    } catch (...) {
        // The block's records not judged yet stay for the serial path.
    }
}

std::uint8_t TThreadedPass::Verdict(std::int32_t r) {
    const std::int32_t block = r / kBlockRecords;
    std::atomic<bool>& done = done_[static_cast<std::size_t>(block)];
    if (block != current_) {
        current_ = block;
        // Blocks nobody has taken first; the block itself is then taken.
        while (!done.load(std::memory_order_acquire) && JudgeNext(*lanes_[0])) {}
    }
    if (done.load(std::memory_order_acquire)) {
        const auto bit = static_cast<std::uint8_t>(1u << (r & 7));
        if (!(judged_[static_cast<std::size_t>(r >> 3)] & bit)) return kJudgeAgain;
        return passes_[static_cast<std::size_t>(r >> 3)] & bit ? kPasses : kFails;
    }
    // A worker still has the block (it may have lost its core): the calling
    // thread judges the record too rather than wait.
    return JudgeOne(*lanes_[0], r);
}

}  // namespace

void TNativeBase::SetSearchThreads(std::int32_t threads) {
    forcedThreads.store(std::max(threads, 0), std::memory_order_relaxed);
}

void TNativeBase::SetDirectBodySearch(bool on) {
    directBodies.store(on, std::memory_order_relaxed);
}

bool TNativeBase::OwnSearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    TRecordSet work(*this, subset);
    TDbSubset& records = work.Records();
    const std::unique_ptr<TDbRecord> record = MakeSearchRecord(*this, criteria1, criteria2);
    TNativeRecordIO reader;
    bool fast = reader.Plan(*this, *record);
    const bool direct = directBodies.load(std::memory_order_relaxed);
    if (fast) {
        // Nothing is written through the pass's reader: its windows lie in
        // the files' mappings, which stay with the open files. Touching a
        // fresh mapping faults about once per 16 cached pages (the pages
        // around a fault are mapped with it), cheaper than copying them
        // through a window buffer. The first plain pass over an open base
        // copies its windows through the files, the way of a file that
        // offers no mapping. The workers of a direct pass read through the
        // same mappings (the pages one thread faulted in serve all); those
        // of a plain pass copy small windows.
        if (searchedOnce_ || direct)
            reader.MapFiles();
        else
            reader.SmallWindows();
        searchedOnce_ = true;
        fast = reader.Load(*record);
    }
    TBodyJudge judge;
    if (fast) judge.Take(*record, reader);
    lastSearchDirect_ = judge.On();
    // The decided beginnings of the last direct pass, when it judged under
    // the same criterion object at the same stamp and the stored games have
    // not changed since (a table is keyed by the bodies' own bytes, so its
    // outcomes hold for whatever games begin with them).
    const bool keep = judge.On() && judge.Crit()->Stamp() != 0;
    const std::uint64_t changes = storeChanges_;
    const std::int32_t recordCount = RecordCount();
    std::int64_t bodyBytes = -1;
    if (keep) bodyBytes = groups_[static_cast<std::size_t>(reader.TouchedGroups()[0])].data->Count();
    TDecidedTables decided;
    if (keep && keptCriterion_ == judge.Crit() && keptStamp_ == judge.Crit()->Stamp() &&
        keptChanges_ == changes && keptRecords_ == recordCount && keptBytes_ == bodyBytes)
        decided = std::move(keptDecided_);
    lastSearchKept_ = !decided.empty();
    keptDecided_.clear();
    keptCriterion_ = nullptr;
    decided.resize(kMostThreads);
    if (keep && decided[0]) judge.Field()->AdoptDecided(*judge.Crit(), std::move(decided[0]));
    // Declared after the serial reader and record: its workers are stopped
    // before those go.
    std::unique_ptr<TThreadedPass> threaded;
    const std::int32_t threads = PassThreads(records.CurLength(), judge.On() && !lastSearchKept_);
    if (fast && threads > 1 && SearchOnAnyThread(*record))
        threaded = TThreadedPass::Start(*this, *slots_, records, criteria1, criteria2, threads, *record,
                                        reader, decided, direct);
    lastSearchThreads_ = threaded ? threads : 1;
    {
        TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(),
                         std::max(records.CurLength() / 100, kNativeSearchStep));
        struct TWalkEnd {
            TNativeRecordIO& reader;
            ~TWalkEnd() { reader.EndWalk(); }
        } walkEnd{reader};
        const auto verdictOf = [&](std::int32_t r) {
            if (threaded) {
                const std::uint8_t verdict = threaded->Verdict(r);
                if (verdict != kJudgeAgain) return verdict == kPasses;
            }
            if (judge.On()) return judge.Judge(reader, r);
            record->ResetCritResults();
            if (fast)
                reader.WalkRead(r);
            else
                Read(r, *record);
            return record->CritsMatch();
        };
        if (!threaded && judge.On())
            SearchWalkWith(records, [&](std::int32_t r) { return judge.Judge(reader, r); });
        else
            SearchWalkWith(records, verdictOf);
    }
    if (keep && storeChanges_ == changes && RecordCount() == recordCount) {
        if (threaded) threaded->Collect(decided);
        decided[0] = judge.Field()->ReleaseDecided(*judge.Crit());
        keptDecided_ = std::move(decided);
        keptCriterion_ = judge.Crit();
        keptStamp_ = judge.Crit()->Stamp();
        keptChanges_ = changes;
        keptRecords_ = recordCount;
        keptBytes_ = bodyBytes;
    }
    threaded.reset();
    work.Finish();
    return true;
}

}  // namespace vqdb
