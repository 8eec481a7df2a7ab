// The exports of a base's own position tree and of its tree file set.
#include "db/exports/ExportFrame.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeFileSet.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Bases are looked up in the register of bases, not checked by handle kind. The test has to come
// first, because the cast verifies nothing and takes the handle for the driver's own address.
TBaseDriver& TreeBase(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

}  // namespace

int Base_BuildTree(TDbBase* base) {
    return RunExport("Base_BuildTree", 0, [&] { return BuildBaseTree(TreeBase(base)); });
}

int Base_CheckTree(TDbBase* base) {
    return RunExport("Base_CheckTree", -1, [&] { return CheckBaseTree(TreeBase(base)); });
}

int Base_DeleteTree(TDbBase* base) {
    return RunExport("Base_DeleteTree", 0, [&] {
        // No result of DeleteBaseTree is used, so the 1 below means only that it came back without
        // throwing.
        DeleteBaseTree(TreeBase(base));
        return 1;
    });
}

int Base_CheckUTree(TDbBase* base) {
    // The file set is a temporary made for this one call, so the object carries no state from one
    // export to the next.
    return RunExport("Base_CheckUTree", -1, [&] { return TTreeFileSet().CheckTree(TreeBase(base)); });
}

int Base_CheckUTreeAlone(const char* name, int digit) {
    // A null name gives 0 without raising an error, and the file set is not asked.
    // Base_GetAloneTreeStatus treats null the same way.
    return RunExport("Base_CheckUTreeAlone", 0,
                     [&] { return name ? TTreeFileSet().CheckTreeAlone(name, digit) : 0; });
}

int Base_DeleteUTree(TDbBase* base) {
    return RunExport("Base_DeleteUTree", 0, [&] { return TTreeFileSet().DeleteTree(TreeBase(base)); });
}

unsigned int Base_GetTreeStatus(TDbBase* base) {
    return RunExport("Base_GetTreeStatus", 0u, [&] { return TTreeFileSet().GetTreeStatus(TreeBase(base)); });
}

unsigned int Base_GetAloneTreeStatus(const char* name, int digit) {
    return RunExport("Base_GetAloneTreeStatus", 0u,
                     [&] { return name ? TTreeFileSet().GetAloneTreeStatus(name, digit) : 0u; });
}
