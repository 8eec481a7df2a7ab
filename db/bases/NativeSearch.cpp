// The native base's criteria pass: the tested fields' stored bytes are read
// through a fast reader of the pass's own (only the groups that hold them,
// through windows over the files, with the plain reader's checks) and judged
// as they are delivered.
#include <algorithm>

#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/records/BaseSearch.h"
#include "db/records/SortedSubsets.h"
#include "db/records/TDbRecord.h"
#include "db/records/TDbSubset.h"

namespace vqdb {
namespace {

constexpr std::int32_t kNativeSearchStep = 10000;

}  // namespace

void TNativeBase::SearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    TRecordSet work(*this, subset);
    TDbSubset& records = work.Records();
    const std::unique_ptr<TDbRecord> record = MakeSearchRecord(*this, criteria1, criteria2);
    TNativeRecordIO reader;
    bool fast = reader.Plan(*this, *record);
    if (fast) {
        // A fresh mapping costs a page fault per page touched, more than
        // copying the bytes into a small window, and a fresh window buffer
        // one per page of it; the mapping stays with the open file, so the
        // passes after the first read through it (nothing is written
        // through the pass's reader).
        if (searchedOnce_)
            reader.MapFiles();
        else
            reader.SmallWindows();
        searchedOnce_ = true;
        fast = reader.Load(*record);
    }
    {
        TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(),
                         std::max(records.CurLength() / 100, kNativeSearchStep));
        struct TWalkEnd {
            TNativeRecordIO& reader;
            ~TWalkEnd() { reader.EndWalk(); }
        } walkEnd{reader};
        SearchWalk(records, [&](std::int32_t r) {
            record->ResetCritResults();
            if (fast)
                reader.WalkRead(r);
            else
                Read(r, *record);
            return record->CritsMatch();
        });
    }
    work.Finish();
}

}  // namespace vqdb
