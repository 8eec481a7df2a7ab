// The duplicate finder's exports: Base_CopyMan, Base_CopyMan2 and the
// CopyMan_ family over the copy manager's handle.
#include <cstddef>
#include <memory>
#include <string>

#include "db/exports/ExportFrame.h"
#include "db/records/fields/PatternExport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/search/TCopyMan.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Runs a duplicate search over one base or two and answers queries on the groups it found. Both
// creating exports check the bases, subsets, options and pattern before a manager exists, then set
// it up and pass it to Handed, which runs it and registers the handle. The query exports look the
// manager up by that handle on each call. No base owns the handle, so closing a base does not
// release the manager; CopyMan_Close does.
static_assert(sizeof(VQDB_CopyManOptions) == kDupOptionsSize);
// Options passes the caller's record on as raw bytes, so a member at another offset would be
// misread without any error at run time. These checks make such a shift a compile error.
static_assert(offsetof(VQDB_CopyManOptions, minLength) == 0 && offsetof(VQDB_CopyManOptions, firstPly) == 4 &&
              offsetof(VQDB_CopyManOptions, lastPly) == 8 && offsetof(VQDB_CopyManOptions, prefix) == 12 &&
              offsetof(VQDB_CopyManOptions, annotations) == 13 &&
              offsetof(VQDB_CopyManOptions, pliesCutAtEnd) == 14 &&
              offsetof(VQDB_CopyManOptions, preferredBase) == 18);

// The handle table keeps plain void pointers, so the cast back to the real class has to happen
// before the delete.
void DestroyCopyMan(void* manager) {
    delete static_cast<TCopyMan*>(manager);
}

// A base handle is the driver's own address. Bases are looked up in the table of open bases, not
// among the handles of ExportFrame, and the lookup comes before the cast is used.
TBaseDriver& Base(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

TCopyMan& Manager(TDbCopyMan* manager) {
    return Checked<TCopyMan>(manager, THandleKind::CopyMan);
}

// Refuses an argument that would group games that are no duplicates:
// `code` with the running export's name and what was wrong.
[[noreturn]] void Refuse(Err code, const std::string& what) {
    FatalError(code, (std::string(CurrentExport()) + ": " + what).c_str());
}

// The options record; a negative first or last ply refused (Error 12).
const std::uint8_t* Options(const VQDB_CopyManOptions* options) {
    if (!options) IllegalHandle();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(options);
    // Decoded here just to test the two plies; the manager is built from the raw bytes. The
    // returned pointer leads into the caller's record, which is not copied.
    const TDupOptions o = ReadDupOptions(bytes);
    if (o.firstPly < 0) Refuse(Err::RamArrayBoundsViolation, "first ply " + std::to_string(o.firstPly));
    if (o.lastPly < 0) Refuse(Err::RamArrayBoundsViolation, "last ply " + std::to_string(o.lastPly));
    return bytes;
}

// The comparison pattern: Error 7 for a null or empty one, which would key
// every game alike.
std::unique_ptr<TDbRecordPattern> Keys(const TExportPattern* pattern) {
    if (!pattern) IllegalHandle();
    std::unique_ptr<TDbRecordPattern> keys = ImportRecordPattern(pattern);
    if (keys->Count() == 0) Refuse(Err::RamIllegalPointer, "empty pattern");
    return keys;
}

// Two subsets of one base must not share a record: it would be grouped
// with itself.
void CheckDisjoint(TBaseDriver& base1, TDbSubset& subset1, TBaseDriver& base2, TDbSubset& subset2) {
    // Record numbers mean something only within one base: record 5 of two bases is two different
    // games, so nothing can clash.
    if (&base1 != &base2) return;
    if (&subset1 == &subset2) Refuse(Err::RamIllegalPointer, "the same base and subset twice");
    const std::int32_t size2 = subset2.MaxLength();
    bool shared = false;
    // Walks the records of the first subset and looks each up in the second. The length test comes
    // first because the subsets may differ in size: with size2 = 10, record 12 is passed over
    // without a call to Item, while record 3 is shared if Item(3) is not 0.
    for (std::int32_t r = subset1.SeqInitBase(0); r >= 0 && !shared; r = subset1.SeqNext(false))
        shared = r < size2 && subset2.Item(r) != 0;
    // The walk is ended before the refusal below, which does not return.
    subset1.SeqStop();
    if (shared) Refuse(Err::RamIllegalPointer, "a record in both subsets of one base");
}

// Registers a manager whose passes ran; a failed one is freed here.
TDbCopyMan* Handed(std::unique_ptr<TCopyMan> manager, bool ok) {
    // A failed setup skips Run. In both failing cases the manager was never registered, so the
    // unique_ptr alone frees it.
    if (!ok || !manager->Run()) return nullptr;
    // Registered while the unique_ptr still owns the manager, so an exception from the table
    // cannot leak it. Ownership passes to the table with release.
    AddHandle(manager.get(), THandleKind::CopyMan, nullptr, DestroyCopyMan);
    return reinterpret_cast<TDbCopyMan*>(manager.release());
}

}  // namespace

TDbCopyMan* Base_CopyMan(TDbBase* base, TDbSubsetHandle* subset, const TExportPattern* pattern,
                         const VQDB_CopyManOptions* options) {
    return RunExport("Base_CopyMan", nullptr, [&] {
        TBaseDriver& driver = Base(base);
        TDbSubset& s = Checked<TDbSubset>(subset, THandleKind::Subset);
        const std::uint8_t* bytes = Options(options);
        const std::unique_ptr<TDbRecordPattern> keys = Keys(pattern);
        auto manager = std::make_unique<TCopyMan>(bytes);
        // The pattern lives to the end of this body, so it still exists while Handed runs the
        // passes.
        const bool ok = manager->SetupOneBase(driver, s, *keys);
        return Handed(std::move(manager), ok);
    });
}

TDbCopyMan* Base_CopyMan2(TDbBase* base1, TDbSubsetHandle* subset1, TDbBase* base2, TDbSubsetHandle* subset2,
                          const TExportPattern* pattern, const VQDB_CopyManOptions* options) {
    return RunExport("Base_CopyMan2", nullptr, [&] {
        TBaseDriver& driver1 = Base(base1);
        TBaseDriver& driver2 = Base(base2);
        TDbSubset& s1 = Checked<TDbSubset>(subset1, THandleKind::Subset);
        TDbSubset& s2 = Checked<TDbSubset>(subset2, THandleKind::Subset);
        // Tested before the options and the pattern are read, so overlapping subsets are the error
        // reported when several arguments are wrong.
        CheckDisjoint(driver1, s1, driver2, s2);
        const std::uint8_t* bytes = Options(options);
        const std::unique_ptr<TDbRecordPattern> keys = Keys(pattern);
        auto manager = std::make_unique<TCopyMan>(bytes);
        const bool ok = manager->SetupTwoBases(driver1, s1, driver2, s2, *keys);
        return Handed(std::move(manager), ok);
    });
}

// The failure value is -1, which keeps an error apart from a search that found 0 groups.
int CopyMan_Groups(TDbCopyMan* manager) {
    return RunExport("CopyMan_Groups", -1, [&] { return Manager(manager).Groups(); });
}

int CopyMan_ElementsInGroup(TDbCopyMan* manager, int group) {
    return RunExport("CopyMan_ElementsInGroup", -1, [&] { return Manager(manager).ElementsInGroup(group); });
}

int CopyMan_GetElement(TDbCopyMan* manager, int group, int index) {
    return RunExport("CopyMan_GetElement", -1, [&] { return Manager(manager).GetElement(group, index); });
}

int CopyMan_EmptyMoveKeys(TDbCopyMan* manager) {
    return RunExport("CopyMan_EmptyMoveKeys", -1, [&] { return Manager(manager).EmptyMoveKeys(); });
}

// Expects four priorities. {2, -1, 0, 3} passes, while a 4 among them is refused as "priority 4".
// All arguments are checked before the manager starts to select, so a refused call leaves the
// output untouched.
int CopyMan_SelectBest(TDbCopyMan* manager, int* output, const signed char* priorities) {
    return RunExport("CopyMan_SelectBest", 0, [&] {
        TCopyMan& m = Manager(manager);
        if (!output || !priorities) IllegalHandle();
        // A criterion number, or -1 for none.
        for (int i = 0; i < 4; ++i)
            if (priorities[i] < -1 || priorities[i] > 3)
                Refuse(Err::RamArrayBoundsViolation, "priority " + std::to_string(priorities[i]));
        // The bases and subsets the groups were found in must still be open.
        const TDupFinder* finder = m.Finder();
        // The finder holds addresses taken when the manager was set up. Each goes through the same
        // lookups as a handle from the host, so a base or subset released since then ends in Error
        // 7 here. Without a finder there is nothing to check.
        for (int b = 0; finder && b < finder->BaseCount(); ++b) {
            Base(reinterpret_cast<TDbBase*>(finder->Base(b)));
            CheckHandle(finder->Subset(b), THandleKind::Subset);
        }
        return m.SelectBest(output, priorities);
    });
}

int CopyMan_GetBestElement(TDbCopyMan*) {
    return 0;
}

void CopyMan_Close(TDbCopyMan* manager) {
    RunExport("CopyMan_Close", [&] {
        if (!manager) return;
        // Called for its check alone: ReleaseHandle does not look at the kind and would release a
        // handle of another family.
        Manager(manager);
        ReleaseHandle(manager);
    });
}
