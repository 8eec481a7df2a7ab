// The position statistics of a base and the PosStat_ family that reads and
// frees them.
#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/search/PositionStats.h"
#include "db/records/search/TPosStat.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Computes the statistics of a position from a base's tree and lends them to the host as a handle.
// Base_GetPositionStats creates and registers the object, PosStat_GetPrevItem gives out its
// entries, and PosStat_Delete frees it. The host reads the entries directly, so their layout is
// fixed here: 8 + 16 = 24 bytes with 8-byte pointers.
static_assert(sizeof(TPosStatEntry) == sizeof(void*) + 16, "a game handle and four counts");

void DestroyPosStat(void* stat) {
    delete static_cast<TPosStat*>(stat);
}

TPosStat& Stat(TDbPosStat* stat) {
    return Checked<TPosStat>(stat, THandleKind::PosStat);
}

}  // namespace

TDbPosStat* Base_GetPositionStats(TDbBase* base, TDbSubsetHandle* filter, TDbSubsetHandle* result,
                                  const signed char* board, int side) {
    return RunExport("Base_GetPositionStats", nullptr, [&]() -> TDbPosStat* {
        if (!IsRegisteredBase(base) || !board) IllegalHandle();
        TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base);
        TDbSubset& f = Checked<TDbSubset>(filter, THandleKind::Subset);
        TDbSubset& r = Checked<TDbSubset>(result, THandleKind::Subset);
        std::unique_ptr<TPosStat> stat(TreePositionStats(driver, &f, &r, board, side));
        // No statistics means a null result without an error and without a handle.
        if (!stat) return nullptr;
        // The unique_ptr keeps the object until the table knows it, so a failing registration does
        // not leak it.
        AddHandle(stat.get(), THandleKind::PosStat, nullptr, DestroyPosStat);
        return reinterpret_cast<TDbPosStat*>(stat.release());
    });
}

int PosStat_GetPrevCount(TDbPosStat* stat) {
    return RunExport("PosStat_GetPrevCount", 0, [&] { return Stat(stat).GetPrevCount(); });
}

TPosStatEntry* PosStat_GetPrevItem(TDbPosStat* stat, int n) {
    // Hands out a pointer to an entry, not a copy, so the host should be done with it before
    // PosStat_Delete.
    return RunExport("PosStat_GetPrevItem", nullptr, [&] { return Stat(stat).GetPrevItem(n); });
}

void PosStat_Delete(TDbPosStat* stat) {
    RunExport("PosStat_Delete", [&] {
        if (!stat) return;
        // The result is dropped; the call refuses handles of another kind before anything is
        // released.
        Stat(stat);
        ReleaseHandle(stat);
    });
}
