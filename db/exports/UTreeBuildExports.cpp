// The exports that build a base's user and full position indexes (in the
// older build: its union tree).
#include "db/core/MessageTable.h"
#include "db/exports/ExportFrame.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/TTreeBuilder.h"
#include "vq41db.h"
#ifdef VQ_DB_LEGACY
#include "db/legacy/TUnionTreeBuilder.h"
#endif

using namespace vqdb;

namespace {

TBaseDriver& IndexBase(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

}  // namespace

int Base_BuildUTree(TDbBase* base) {
    return RunExport("Base_BuildUTree", -1, [&] {
#ifdef VQ_DB_LEGACY
        return TUnionTreeBuilder().Build(IndexBase(base), true);
#else
        return TTreeBuilder().Build(IndexBase(base), true, 27, 24000000, false);
#endif
    });
}

int Base_BuildUTreeEx(TDbBase* base, int memory, int bits, int full) {
    return RunExport("Base_BuildUTreeEx", -1, [&] {
        // The shift below needs bits - 3 to be non-negative, so the range is checked before it.
        if (bits < 3 || bits > 32) FatalError(Err::RamArrayBoundsViolation, "bits");
        // Unless full is set, 2^(bits - 3), the number of bytes that hold 2^bits bits, is taken
        // off memory. With memory 24000000 and bits 27 that is 16777216, which leaves 7222784. The
        // 64-bit sum cannot overflow even for a negative memory.
        const std::int64_t budget = full ? memory : std::int64_t{memory} - (std::int64_t{1} << (bits - 3));
        if (budget <= 0) FatalError(Err::RamArrayBoundsViolation, "memory");
        TBaseDriver& driver = IndexBase(base);
        // The budget is above zero and never more than memory, itself an int, so the narrowing
        // cast loses nothing.
        return TTreeBuilder().Build(driver, true, bits, static_cast<std::int32_t>(budget), full != 0);
    });
}

int UTree_Append(TDbBase* base, TDbBase* second, int budget) {
    return RunExport("UTree_Append", -1,
                     [&] { return TTreeBuilder().Append(IndexBase(base), IndexBase(second), budget); });
}
