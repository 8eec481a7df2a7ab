// The generic searches of the abstract base driver: the criteria pass over
// any base through its Read, the search, and the commented games. They work
// on record numbers and keep the caller's subset in positions.
#include "db/records/BaseSearch.h"

#include <algorithm>

#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/records/FieldCatalogue.h"
#include "db/records/SortedSubsets.h"
#include "db/records/TBaseDriver.h"
#include "db/records/TDbChessFieldCrit.h"
#include "db/records/TDbRecord.h"
#include "db/records/TDbSubset.h"

namespace vqdb {
namespace {

// Narrows a subset to the records that meet two sets of criteria. Search returns at once when both
// are empty and otherwise calls SearchPass, which builds one reusable record with MakeSearchRecord
// and has SearchWalk read each member into it. GetCommented takes the same path with a criterion
// it builds itself.
constexpr std::int32_t kMovesMeaning = 22;

// Ends a sequential scan of the subset also when an error unwinds through
// the walk.
class TScanStop {
public:
    explicit TScanStop(TDbSubset& subset) : subset_(subset) {}
    // After a cancelled walk SeqStop runs twice, once in SearchWalk and once here, so it has to
    // bear a repeated call.
    ~TScanStop() {
        RunInDestructor([this] { subset_.SeqStop(); });
    }
    TScanStop(const TScanStop&) = delete;
    TScanStop& operator=(const TScanStop&) = delete;

private:
    TDbSubset& subset_;
};

}  // namespace

std::unique_ptr<TDbRecord> MakeSearchRecord(TBaseDriver& base, TDbRecord& criteria1, TDbRecord& criteria2) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    const TIndexArray map1 = MapPatternToRecord(pattern, criteria1, kCritTypeBit);
    const TIndexArray map2 = MapPatternToRecord(pattern, criteria2, kCritTypeBit);
    TDbRecordPattern used;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        // A negative index in both maps means that neither criteria record uses this field, so it
        // is left out of the record that every Read fills.
        if (map1.At(i) < 0 && map2.At(i) < 0) continue;
        TFieldDesc& desc = used.Add(pattern.Item(i));
        desc.flags |= kFlagRefOnly;
    }
    auto record = std::make_unique<TDbRecord>(used);
    for (std::int32_t i = 0; i < record->Count(); ++i) record->GetField(i).SetUnpackOp(TUnpackOp::AndTest);
    record->BindCriteria(&criteria1, &criteria2);
    return record;
}

std::int32_t SearchWalk(TDbSubset& records, const std::function<bool(std::int32_t)>& test) {
    // Taken before the walk drops any records, so the total given to the progress display stays
    // fixed.
    const std::int32_t members = records.CurLength();
    std::int32_t visited = 0;
    std::int32_t found = 0;
    TScanStop stop(records);
    std::int32_t r = records.SeqInitBase(0);
    while (r >= 0) {
        if (ProgressStepValue(visited, members, found)) {
            records.SeqStop();
            // Record r has not been tested yet when the user cancels, so it goes together with the
            // rest. If the walk stops at record 6, only matches before 6 remain.
            records.ExcludeRange(r, -1);
            break;
        }
        const bool keep = test(r);
        found += keep;
        ++visited;
        // The record just tested is dropped as the scan moves on, when keep is false.
        r = records.SeqNext(!keep);
    }
    return found;
}

std::unique_ptr<TDbRecord> MakeChessCriteriaRecord() {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    // The type carries the same kCritTypeBit that MakeSearchRecord passes when it matches the
    // base's fields to criteria.
    desc.type = kCritTypeBit + kChessField;
    desc.name = PackMeaningName(kMovesMeaning, TString());
    pattern.Add(desc);
    return std::make_unique<TDbRecord>(pattern);
}

void TBaseDriver::SearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    TRecordSet work(*this, subset);
    TDbSubset& records = work.Records();
    const std::unique_ptr<TDbRecord> record = MakeSearchRecord(*this, criteria1, criteria2);
    {
        // The progress size is a hundredth of the members but at least 200: 50000 records give
        // 500, 3000 give 200.
        TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(),
                         std::max(records.CurLength() / 100, 200));
        SearchWalk(records, [&](std::int32_t r) {
            // One record object serves the whole walk, so the verdicts of the previous game must
            // be cleared before Read sets new ones.
            record->ResetCritResults();
            Read(r, *record);
            return record->CritsMatch();
        });
    }
    work.Finish();
}

void TBaseDriver::Search(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    // A full-position criterion is answered from the base tree once the
    // tree search exists; until then every search reads the games.
    if (criteria1.Count() == 0 && criteria2.Count() == 0) {
        // With nothing to test the subset stays as it is, and only the progress display is ended.
        ProgressEnd();
        return;
    }
    SearchPass(subset, criteria1, criteria2);
}

void TBaseDriver::GetCommented(TDbSubset& subset) {
    const std::unique_ptr<TDbRecord> criteria = MakeChessCriteriaRecord();
    // The cast relies on the criterion type set in MakeChessCriteriaRecord giving a
    // TDbChessFieldCrit.
    auto& crit = static_cast<TDbChessFieldCrit&>(criteria->GetField(0));
    crit.SetRestInfo(0, 0, 0, 0, 0, 0);
    crit.SetNVariations(0);
    crit.SetStartPos(false);
    crit.SetComments(false);
    crit.SetAnyCom(true);
    crit.Prepare();
    // The second criteria record has no fields, but the first has one, so Search does not take its
    // early return.
    TDbRecord none{TDbRecordPattern()};
    Search(subset, *criteria, none);
}

}  // namespace vqdb
