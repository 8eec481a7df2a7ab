// The generic searches of the abstract base driver: the criteria pass over
// any base through its Read, the search (a full position answered from the
// base's tree where it has one), the tree search, and the commented games. They work
// on record numbers and keep the caller's subset in positions.
#include "db/records/search/BaseSearch.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "base/ByteOrder.h"

#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TArrayFile.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeSearch.h"
#include "db/records/trees/TreeFiles.h"

namespace vqdb {
namespace {

constexpr std::int32_t kMovesMeaning = 22;
constexpr std::int32_t kIndexBuffer = 10000;
// Found runs are read in pieces of this many entries, so the buffer stays at 4096 * 4 = 16384
// bytes however many games reach the position.
constexpr std::int32_t kIndexChunk = 4096;

// Whether the tree holds everything the criterion tests: a full position in
// the main line, with no event list, material difference, mirrored variants
// or game-level conditions (the tree keeps the main lines of games from the
// initial position, without their annotations, variations or lengths).
bool TreeAnswers(const TDbChessFieldCrit& crit) {
    std::int32_t normal = 0, advanced = 0, alternative = 0, sides = 0, variations = 0;
    crit.GetRestInfo(normal, advanced, alternative, sides, variations);
    // Of the values fetched above, two decide here: the normal position must be set and the
    // variations setting must be off. One condition that fails sends the criterion to the record
    // pass, which reads the games themselves.
    return normal != 0 && variations == 0 && !crit.EventListOn() && !crit.MatDiffOn() && !crit.MirrorsOn() &&
           !crit.StartPos() && crit.Lengths().GetLength() == 0 && crit.NVariations() == 0 &&
           !crit.Comments() && !crit.AnyCom();
}

}  // namespace

std::unique_ptr<TDbRecord> MakeSearchRecord(TBaseDriver& base, TDbRecord& criteria1, TDbRecord& criteria2) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    const TIndexArray map1 = MapPatternToRecord(pattern, criteria1, kCritTypeBit);
    const TIndexArray map2 = MapPatternToRecord(pattern, criteria2, kCritTypeBit);
    TDbRecordPattern used;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        // A negative map entry means that the criteria record has no test for this field, so a
        // field is left out when both are negative. With pattern fields 0, 1, 2, criteria1 testing
        // 0 and criteria2 testing 2, the record gets two fields, and pattern field 2 becomes its
        // field 1.
        if (map1.At(i) < 0 && map2.At(i) < 0) continue;
        TFieldDesc& desc = used.Add(pattern.Item(i));
        desc.flags |= kFlagRefOnly;
    }
    auto record = std::make_unique<TDbRecord>(used);
    for (std::int32_t i = 0; i < record->Count(); ++i) record->GetField(i).SetUnpackOp(TUnpackOp::AndTest);
    record->BindCriteria(&criteria1, &criteria2);
    return record;
}

bool SearchOnAnyThread(const TDbRecord& record) {
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        const TDbField& field = record.GetField(i);
        // typeid compares the exact dynamic class, so a class derived from TDbChessField is
        // refused too. This also makes the static_cast in the next condition valid.
        if (typeid(field) != typeid(TDbChessField) || field.UnpackOp() != TUnpackOp::AndTest ||
            !static_cast<const TDbChessField&>(field).TestsReadCriteriaOnly())
            return false;
    }
    // A record without fields passes the loop untested, yet the answer for it is false.
    return record.Count() > 0;
}

std::int32_t SearchWalk(TDbSubset& records, const std::function<bool(std::int32_t)>& test) {
    return SearchWalkWith(records, test);
}

std::unique_ptr<TDbRecord> MakeChessCriteriaRecord() {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    desc.name = PackMeaningName(kMovesMeaning, TString());
    pattern.Add(desc);
    return std::make_unique<TDbRecord>(pattern);
}

void SearchBasePass(TBaseDriver& base, TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    if (!base.OwnSearchPass(subset, criteria1, criteria2))
        GenericSearchPass(base, subset, criteria1, criteria2);
}

void GenericSearchPass(TBaseDriver& base, TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    // The walk runs on record numbers, while the caller's subset holds positions. The set made
    // here bridges the two, and the result goes back to the subset in Finish.
    TRecordSet work(base, subset);
    TDbSubset& records = work.Records();
    const std::unique_ptr<TDbRecord> record = MakeSearchRecord(base, criteria1, criteria2);
    {
        // The progress step is a hundredth of the members but at least 200: 50000 members give
        // 500, 5000 give 200. The block ends the run before Finish is called.
        TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(),
                         std::max(records.CurLength() / 100, 200));
        SearchWalk(records, [&](std::int32_t r) {
            // The fields judge their bytes while Read delivers them, so the results of the record
            // before must be cleared first, and CritsMatch can be asked only after Read.
            record->ResetCritResults();
            base.Read(r, *record);
            return record->CritsMatch();
        });
    }
    work.Finish();
}

void SearchBase(TBaseDriver& base, TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    // The first full-position chess criterion is answered from the base's
    // tree and consumed, when the tree holds what the criterion asks.
    for (std::int32_t i = 0; i < criteria1.Count(); ++i) {
        TDbField& field = criteria1.GetField(i);
        if (field.Type() != kCritTypeBit + kChessField) continue;
        auto& crit = static_cast<TDbChessFieldCrit&>(field);
        // The cheap look at the criterion comes first, so the base's tree is checked only for a
        // criterion that it could answer.
        if (TreeAnswers(crit) && CheckBaseTree(base) == 1) {
            crit.SetSearchInVariations(true);
            // A separate subset is needed because SearchBaseTree overwrites its result before it
            // intersects with the filter. If subset served as both, the filter would be lost and
            // nothing would be narrowed.
            const std::unique_ptr<TDbSubset> found = TDbSubset::CreateTmp(subset.MaxLength());
            SearchBaseTree(base, &subset, found.get(), crit);
            subset.CopyFrom(*found);
            // Without this the pass below would test the position again in every remaining game.
            // Removing a field inside the loop does no harm, because the break below ends it.
            criteria1.RemoveField(i);
        }
        // Reached for the first chess criterion whether the tree answered it or not; later chess
        // criteria are left to the record pass.
        break;
    }
    // Nothing is left to test, for example when a single position criterion was answered from the
    // tree. The subset is then final and no record is read.
    if (criteria1.Count() == 0 && criteria2.Count() == 0) {
        ProgressEnd();
        return;
    }
    SearchBasePass(base, subset, criteria1, criteria2);
}

void SearchBaseTree(TBaseDriver& base, TDbSubset* filter, TDbSubset* result, TDbField& chessCriterion) {
    if (!filter || !result || chessCriterion.Type() != kCritTypeBit + kChessField)
        FatalError(Err::BaseUnsupportedAction);
    TTreeFileNames names;
    if (!FindTreeFiles(base, names)) FatalError(Err::BaseUnsupportedAction);
    // The index is an array of four-byte entries, one for each game of a tree line, read through a
    // buffer. The data file below is opened with elements of one byte.
    TArray index(TBufArray::Create(TDiskFile::OpenNamed(-1, names.index, kAccessRead, kShareRead),
                                   kIndexBuffer, kIndexBuffer),
                 4);
    TArray data(TDiskFile::OpenNamed(-1, names.data, kAccessRead, kShareRead), 1);
    const std::int32_t entries = index.Count();
    TTreeSearch search;
    // A damaged tree ends the search before the result is touched.
    search.OpenTree(data.File(), entries);
    search.SetCriterion(static_cast<const TDbChessFieldCrit&>(chessCriterion));
    {
        TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(), kIndexBuffer);
        search.Run(TTreeSearch::kSkipBelowFound);
    }
    const std::int32_t records = base.RecordCount();
    // Collects record numbers, not positions, so it is sized by the base's record count. A game
    // named by several runs is still one member.
    const std::unique_ptr<TDbSubset> set = TDbSubset::CreateTmp(records);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kIndexChunk) * 4);
    for (std::int32_t k = 0; k < search.GetFoundCount(); ++k) {
        const std::int32_t first = search.GetFoundListStart(k);
        const std::int32_t count = search.GetFoundGameCount(k);
        // The bound is written as a subtraction so that first + count cannot overflow. With 100
        // entries, first 95 and count 5 pass, while first 96 is refused; a count above 100 makes
        // the right side negative and is refused as well.
        if (first < 0 || count < 0 || first > entries - count) throw TBException();
        for (std::int32_t done = 0; done < count;) {
            // A run of 10000 games is read as 4096, 4096 and 1808 entries.
            const std::int32_t n = std::min(count - done, kIndexChunk);
            index.Read(first + done, chunk.data(), static_cast<std::uint32_t>(n));
            for (std::int32_t j = 0; j < n; ++j) {
                // The low 24 bits of an entry are the record number, so 0x02000007 names record 7.
                // The high byte is dropped here; TreePositionStats counts results by it.
                const auto record =
                    static_cast<std::int32_t>(vqbytes::LoadLE32(chunk.data() + 4 * j) & 0xFFFFFF);
                if (record >= records) throw TBException();
                set->IncludeRange(record, 1);
            }
            done += n;
        }
    }
    // In a sorted base a position differs from the record number, so the set must be converted.
    // Otherwise the two are the same and a copy is enough.
    if (base.IsSorted())
        PositionsFrom(base, *set, *result);
    else
        result->CopyFrom(*set);
    // The filter holds positions, so it can be applied only after the conversion above.
    result->Intersect(*filter);
}

void SearchCommented(TBaseDriver& base, TDbSubset& subset) {
    if (base.OwnCommented(subset)) return;
    const std::unique_ptr<TDbRecord> criteria = MakeChessCriteriaRecord();
    auto& crit = static_cast<TDbChessFieldCrit&>(criteria->GetField(0));
    crit.SetRestInfo(0, 0, 0, 0, 0, 0);
    crit.SetNVariations(0);
    crit.SetStartPos(false);
    crit.SetComments(false);
    // The one setting switched on. It also makes TreeAnswers refuse the criterion, so SearchBase
    // reads the records instead of the tree.
    crit.SetAnyCom(true);
    crit.Prepare();
    // SearchBase takes two criteria records; this one has no fields and so adds no condition.
    TDbRecord none{TDbRecordPattern()};
    SearchBase(base, subset, *criteria, none);
}

}  // namespace vqdb
