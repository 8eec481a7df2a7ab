// The export that builds a base's direct tree.
#include "db/exports/ExportFrame.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/TDirectTreeBuilder.h"
#include "vq41db.h"

using namespace vqdb;

// Builds a base's direct tree with a builder that lives for this one call. The result is 1 for
// success and 0 for a failed build or a fatal error; the third argument is ignored.
int Base_BuildDTree(TDbBase* base, int budget, int, int plyLimit, int cut, int gameLines) {
    return RunExport("Base_BuildDTree", 0, [&]() -> int {
        if (!IsRegisteredBase(base)) IllegalHandle();
        TDirectTreeBuilder builder;
        return builder.Build(*reinterpret_cast<TBaseDriver*>(base), true, budget, plyLimit, cut != 0,
                             gameLines != 0)
                   ? 1
                   : 0;
    });
}
