// The files of a native base's libraries inside its volume.
#include "db/bases/LibraryFiles.h"

#include <algorithm>
#include <cstdio>

#include "db/core/TArray.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/records/fields/TDbField.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// The most bytes CopyVolumeFile moves in one step, which bounds its buffer whatever the file's
// size.
constexpr std::int32_t kPiece = 65535;
constexpr int kGroupFiles = 20;

}  // namespace

// The name must be the library's followed by exactly one known extension: for library "lib",
// "lib.rvx" matches, while "lib2.rvx" leaves the tail "2.rvx" and does not. The comparison is
// case-sensitive.
bool IsLibraryFile(std::string_view file, std::string_view library) {
    if (file.size() <= library.size() || file.substr(0, library.size()) != library) return false;
    const std::string_view tail = file.substr(library.size());
    for (const char* fixed : {".rvx", ".iii", ".axx", ".dxx"})
        if (tail == fixed) return true;
    // Group numbers are written with two digits, 00 to 19, so 3 gives ".a03" and ".d03", and
    // ".a20" is refused.
    for (int i = 0; i < kGroupFiles; ++i)
        for (const char letter : {'a', 'd'}) {
            char text[16];
            std::snprintf(text, sizeof text, ".%c%.2i", letter, i);
            if (tail == text) return true;
        }
    return false;
}

std::vector<std::string> ListLibraryFiles(TVolumeContainer& volume, std::string_view library) {
    std::vector<std::string> files;
    // The search result is moved into FindNext, so each matching name is first copied into a
    // string of its own.
    for (auto find = volume.FindFirst(kVolumeKindFile, 0); find; find = volume.FindNext(std::move(find)))
        if (IsLibraryFile(find->name.View(), library)) files.emplace_back(find->name.View());
    return files;
}

void CopyVolumeFile(TVolumeContainer& from, std::string_view name, TVolumeContainer& to,
                    std::string_view as) {
    TArray source(TVolumeEntryFile::Open(-1, name, from, 0), 1);
    const std::int32_t size = source.Count();
    to.CreateFileEntry(as, 0);
    TArray target(TVolumeEntryFile::Open(-1, as, to, 0), 1);
    // One extent for the whole file.
    target.File().Resize(size);
    // A file of 100000 bytes goes over as 65535 and then 34465; an empty one skips the loop,
    // leaving the new entry at size 0.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(size, kPiece)));
    for (std::int32_t at = 0; at < size;) {
        const std::int32_t n = std::min(kPiece, size - at);
        source.Read(at, piece.data(), static_cast<std::uint32_t>(n));
        target.File().WriteAt(at, piece.data(), static_cast<std::uint32_t>(n));
        at += n;
    }
    target.Close();
    source.Close();
}

// Stops at the first field that holds something; a record without fields counts as empty.
bool AllFieldsEmpty(const TDbRecord& record) {
    for (std::int32_t i = 0; i < record.Count(); ++i)
        if (!record.GetField(i).IsEmpty()) return false;
    return true;
}

}  // namespace vqdb
