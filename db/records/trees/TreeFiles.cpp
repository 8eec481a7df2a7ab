// Finding a base's tree files.
#include "db/records/trees/TreeFiles.h"

#include "db/core/FileUtils.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {
namespace {

// Builds the names of an index and a data file from a path and a type digit and checks that both
// exist, first for the base's own path, then for its tree path.
bool PairAt(const TString& path, std::int32_t type, TTreeFileNames& names) {
    if (path.View().empty()) return false;
    const std::string digit(1, static_cast<char>('0' + type));
    TTreeFileNames pair{path.ToStdString() + ".ti" + digit, path.ToStdString() + ".td" + digit};
    if (!FileExists(pair.index) || !FileExists(pair.data)) return false;
    // Reached only when both files exist, so a failed try leaves the caller's names untouched.
    names = std::move(pair);
    return true;
}

}  // namespace

bool FindTreeFiles(TBaseDriver& base, TTreeFileNames& names) {
    const TBaseInfo info = base.GetBaseInfo();
    return PairAt(info.path, base.BaseType(), names) || PairAt(info.treePath, info.treeBaseType, names);
}

}  // namespace vqdb
