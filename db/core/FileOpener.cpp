// The default file opener and renamer, and the installed ones.
#include "db/core/FileOpener.h"

#include <cstdio>

#include "db/core/TDiskFile.h"

namespace vqdb {
namespace {

// Sends each open and rename to an installed function, or to TDiskFile and the system's rename
// when none is installed. The two functions live in static locals, made on first use, so they can
// be used even while other statics are being initialised.
TFileOpener& Opener() {
    static TFileOpener opener;
    return opener;
}

TFileRenamer& Renamer() {
    static TFileRenamer renamer;
    return renamer;
}

}  // namespace

std::unique_ptr<TArrayFile> OpenDiskFile(std::int32_t initialCount, std::string_view name,
                                         std::uint32_t access, std::uint32_t share) {
    // An empty std::function tests as false, which is how setting an empty one brings the default
    // back.
    if (const TFileOpener& opener = Opener()) return opener(initialCount, name, access, share);
    return TDiskFile::OpenNamed(initialCount, name, access, share);
}

bool RenameFile(const std::string& from, const std::string& to) {
    if (const TFileRenamer& renamer = Renamer()) return renamer(from, to);
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void SetFileOpener(TFileOpener opener) {
    Opener() = std::move(opener);
}

void SetFileRenamer(TFileRenamer renamer) {
    Renamer() = std::move(renamer);
}

}  // namespace vqdb
