// The table of tree-library entries, filled from the linked library (empty
// in the older build, which links none).
#include "db/records/trees/ArborEntries.h"

namespace vqdb {
namespace {

TArborEntries& Table() {
    static TArborEntries table = LinkedArborEntries();
    return table;
}

}  // namespace

TArborEntries LinkedArborEntries() {
#ifdef VQ_DB_LEGACY
    // The older build links no tree library: each of its users binds its
    // own entries at run time.
    return TArborEntries{};
#else
    return TArborEntries{&::GetPackTab,    &::PackPosition, &::CreateTree,   &::CreateFullTree,
                         &::Add,           &::Search,       &::AddInfo,      &::CloseTree,
                         &::CloseFullTree, &::OpenTree,     &::OpenFullTree, &::StartSerialScanning,
                         &::GetNext};
#endif
}

const TArborEntries& ArborEntries() {
    return Table();
}

TArborEntries SetArborEntries(const TArborEntries& entries) {
    const TArborEntries old = Table();
    Table() = entries;
    return old;
}

}  // namespace vqdb
