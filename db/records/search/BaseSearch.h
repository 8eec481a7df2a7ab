// The searches of any base, and the search work that they and the native
// base's own pass share: the working record of a criteria pass and the walk
// over the records with its progress and cancel rule.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "db/core/HostCallbacks.h"
#include "db/core/TArrayFile.h"
#include "db/records/fields/TDbSubset.h"

namespace vqdb {

class TBaseDriver;
class TDbField;
class TDbRecord;

// A record made of the base's fields that some criterion of c1 or c2 tests
// (in pattern order), each field testing its criteria while its bytes are
// delivered (unpack-and-test; library references keep the bare number), and
// bound to both criteria records.
std::unique_ptr<TDbRecord> MakeSearchRecord(TBaseDriver& base, TDbRecord& criteria1, TDbRecord& criteria2);

// Whether every field of a record made by MakeSearchRecord judges its
// stored bytes with the criteria only read (chess fields, see
// TDbChessField::TestsReadCriteriaOnly): records made alike may then judge
// records on several threads at once.
bool SearchOnAnyThread(const TDbRecord& record);

// Walks the members of `records`: before each one the progress is reported
// (visited so far, members, found so far); a cancel removes that member and
// every later one. `test` reads and judges a record; a member it fails is
// removed. Gives the number kept.
std::int32_t SearchWalk(TDbSubset& records, const std::function<bool(std::int32_t)>& test);

// SearchWalk with the test called directly (no std::function per record).
template <class Test>
std::int32_t SearchWalkWith(TDbSubset& records, Test&& test) {
    // Ends the sequential scan also when an error unwinds through the walk.
    struct TScanEnd {
        TDbSubset& subset;
        ~TScanEnd() {
            RunInDestructor([this] { subset.SeqStop(); });
        }
    } scanEnd{records};
    const std::int32_t members = records.CurLength();
    std::int32_t visited = 0;
    std::int32_t found = 0;
    std::int32_t r = records.SeqInitBase(0);
    while (r >= 0) {
        if (ProgressStepValue(visited, members, found)) {
            records.SeqStop();
            records.ExcludeRange(r, -1);
            break;
        }
        const bool keep = test(r);
        found += keep;
        ++visited;
        r = records.SeqNext(!keep);
    }
    return found;
}

// The searches of any base through its driver's operations. Positions count
// in the base's order (see TBaseDriver). SearchBase keeps the positions of
// the subset whose records pass both criteria records: a full-position chess
// criterion the base's tree holds is answered from the tree and taken out of
// criteria1, the rest goes to SearchBasePass.
void SearchBase(TBaseDriver& base, TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2);
// The driver's own criteria pass where it has one, else GenericSearchPass.
void SearchBasePass(TBaseDriver& base, TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2);
// The criteria pass over any base through its Read.
void GenericSearchPass(TBaseDriver& base, TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2);
// The positions of filter whose games reach the criterion's position in the
// base's tree go to result.
void SearchBaseTree(TBaseDriver& base, TDbSubset* filter, TDbSubset* result, TDbField& chessCriterion);
// Keeps the games with an annotation or a variation (the driver's own way
// where it has one).
void SearchCommented(TBaseDriver& base, TDbSubset& subset);

// A criteria record of one chess-game criterion (type 0x10004, named for the
// moves, meaning 22) with every setting cleared; the caller sets and
// prepares it.
std::unique_ptr<TDbRecord> MakeChessCriteriaRecord();

}  // namespace vqdb
