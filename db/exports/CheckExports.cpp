// The check and the repair of native bases.
#include "db/bases/BaseRepair.h"
#include "db/bases/TBaseChecker.h"
#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// The table of open bases is consulted before the cast, since the handle is nothing but the
// driver's address.
TBaseDriver& Base(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

}  // namespace

int Base_BaseRVXTest(const char* name, const char* logName, TDbSubsetHandle* subset) {
    return RunExport("Base_BaseRVXTest", 0, [&] {
        TDbSubset& result = Checked<TDbSubset>(subset, THandleKind::Subset);
        // The subset is resolved first, then a null or empty name is refused before a checker is
        // built. The log name is handed on as it came, with no such test.
        if (!name || !*name) FatalError(Err::BaseInvalidBaseName);
        TBaseChecker checker;
        return checker.Run(name, logName, result, true) ? 1 : 0;
    });
}

int Base_Repair(TDbBase* source, TDbBase* destination, TDbSubsetHandle* subset, int flags, int limit) {
    return RunExport("Base_Repair", -1, [&] {
        TBaseDriver& from = Base(source);
        TBaseDriver& to = Base(destination);
        // A null subset is allowed and reaches RepairBase as a null pointer.
        TDbSubset* within = subset ? &Checked<TDbSubset>(subset, THandleKind::Subset) : nullptr;
        return RepairBase(from, to, within, flags, limit);
    });
}

int Base_Repair2(const char* name, int type, TDbBase* destination, int flags, int limit) {
    return RunExport("Base_Repair2", -1, [&] {
        // The source is given by name and type, not as an open handle, so only the destination is
        // looked up. That happens before the name is tested.
        TBaseDriver& to = Base(destination);
        if (!name || !*name) FatalError(Err::BaseInvalidBaseName);
        return RepairBaseByName(name, type, to, flags, limit);
    });
}
