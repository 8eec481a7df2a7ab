// The table of tree-library entries, filled from the linked library.
#include "db/records/ArborEntries.h"

namespace vqdb {
namespace {

// Keeps one table of library entry pointers for the whole process, filled from the linked library
// on first use. ArborEntries returns a reference to it, so a replacement by SetArborEntries shows
// through references taken earlier.
TArborEntries& Table() {
    static TArborEntries table = LinkedArborEntries();
    return table;
}

}  // namespace

TArborEntries LinkedArborEntries() {
    return TArborEntries{&::GetPackTab,    &::PackPosition, &::CreateTree,   &::CreateFullTree,
                         &::Add,           &::Search,       &::AddInfo,      &::CloseTree,
                         &::CloseFullTree, &::OpenTree,     &::OpenFullTree, &::StartSerialScanning,
                         &::GetNext};
}

const TArborEntries& ArborEntries() {
    return Table();
}

TArborEntries SetArborEntries(const TArborEntries& entries) {
    // A copy is needed because the next line overwrites the table; passing it back to
    // SetArborEntries restores the old entries.
    const TArborEntries old = Table();
    Table() = entries;
    return old;
}

}  // namespace vqdb
