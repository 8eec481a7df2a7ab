// Files and folders by name: what a path names, a whole file read into
// memory, and private folders made with mkdtemp (mode 0700, created
// exclusively).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vqbase {

// What a path names, links followed.
enum class TPathKind { Missing, File, Folder, Other };
TPathKind PathKind(std::string_view path);
// A regular file.
inline bool FileExists(std::string_view path) {
    return PathKind(path) == TPathKind::File;
}
// Anything at all.
inline bool PathExists(std::string_view path) {
    return PathKind(path) != TPathKind::Missing;
}

struct TReadResult {
    bool Opened = false;  // the file could be opened
    bool Ok = false;      // and all its bytes were read
    // errno of the failure: of open when not Opened; EFBIG over the limit;
    // 0 when the file ended before the size it gave.
    int Error = 0;
};
// Reads the whole file into `out` (its old contents are dropped).
TReadResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                          std::size_t maxSize = std::numeric_limits<std::size_t>::max());

// The folder for temporary files: $TMPDIR when it is an absolute path,
// else /tmp; without a trailing "/".
std::string TempRoot();

// A new private folder `prefix` + six random characters inside `parent`
// ("" for the current folder); its path without a trailing "/", or "" with
// errno set.
std::string MakePrivateFolder(std::string_view parent, std::string_view prefix);
// The same in TempRoot(), and in /tmp when that fails.
std::string MakePrivateTempFolder(std::string_view prefix);

}  // namespace vqbase
