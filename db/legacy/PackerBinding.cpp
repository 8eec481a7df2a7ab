// The older build's position packer takes PackPosition and the pack table
// from a tree library module of its own.
#include "db/legacy/ModuleLoader.h"
#include "db/records/trees/TPositionPacker.h"

namespace vqdb {

bool TPositionPacker::Bind(TTreeGamer& replayer) {
    module_ = LoadTreeLibrary();
    BindEntry(module_, "PackPosition", bound_.PackPosition);
    BindEntry(module_, "GetPackTab", bound_.GetPackTab);
    return Init(replayer);
}

void TPositionPacker::ReleaseLibrary() {
    FreeLibrary(module_);
    module_ = nullptr;
    bound_ = TArborEntries{};
}

}  // namespace vqdb
