// Appending the records of one base to another.
#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Host handles are the driver pointers themselves, so the open-base table is asked first and the
// cast is made only for a registered base.
TBaseDriver& Base(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

}  // namespace

int Base_AppendAnother(TDbBase* source, TDbBase* destination, TDbSubsetHandle* subset, int progress,
                       int flags, int* order) {
    // Both bases and the subset are resolved before the append starts, so a bad destination is met
    // before anything is written. The call runs on the source driver, and any nonzero progress is
    // narrowed to 1.
    return RunExport("Base_AppendAnother", -1, [&] {
        TBaseDriver& from = Base(source);
        TBaseDriver& to = Base(destination);
        TDbSubset& within = Checked<TDbSubset>(subset, THandleKind::Subset);
        return from.AppendAnother(&within, to, progress != 0 ? 1 : 0, flags, order);
    });
}
