// System services of the trainer: the file search over the fixed drives
// (mounted block devices), the association of database files with the
// program (desktop entries and a shared MIME package under XDG_DATA_HOME),
// and finding a file exactly first, then ignoring letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vqclient {

// One line of a mounts file: the source, the mount point and the type,
// with the octal escapes ("\040" a blank) decoded.
struct TMountEntry {
    std::string Source;
    std::string Target;
    std::string Type;
};
std::vector<TMountEntry> ReadMounts(const std::string& mountsFile = "/proc/self/mounts");

// The mount points of fixed disks, in file order, each once and with its
// trailing "/": sources that are block devices under "/dev/" other than
// loop, ram and zram devices, not marked removable in `sysBlock`, of a type
// other than iso9660, udf and squashfs. Empty when there are none.
std::vector<std::string> ListFixedDrives(const std::string& mountsFile = "/proc/self/mounts",
                                         const std::string& sysBlock = "/sys/class/block");

// A name mask ("*" any run, "?" one character, letter case ignored) and the
// tag that the files it finds carry.
struct TSearchMask {
    std::string Mask;
    std::intptr_t Tag = 0;
};
struct TFoundFile {
    std::string Path;
    std::intptr_t Tag = 0;
};
bool MatchesMask(std::string_view name, std::string_view mask);

// For each mask in order, the regular files of `folder` (ending in "/")
// that match it; then, when depth is above 0, each subfolder searched with
// depth - 1. No link is followed and no other mount entered; folders that
// cannot be read are skipped.
std::vector<TFoundFile> SearchFolder(int depth, const std::string& folder,
                                     const std::vector<TSearchMask>& masks);
// SearchFolder with depth 10 on every fixed drive, in drive order.
std::vector<TFoundFile> FindFilesOnFixedDrives(const std::vector<TSearchMask>& masks,
                                               const std::string& mountsFile = "/proc/self/mounts");

// "application/x-chess-" and the short name lower-cased, any character
// other than a-z and 0-9 as "-".
std::string ChessMediaType(std::string_view shortName);
// The program path as one argument of a desktop entry's Exec key.
std::string DesktopExecArgument(std::string_view path);

// What one registered type writes.
struct TFileTypeInfo {
    std::int32_t Number = 0;
    std::string Name;
    std::string ShortName;
    std::string Extension;  // with its dot
};
// The desktop entry of one type and the MIME package of them all.
std::string DesktopEntryText(const TFileTypeInfo& type, const std::string& programPath);
std::string MimePackageText(const std::vector<TFileTypeInfo>& types);

// Writes, under `dataHome`, "applications/Chess.Database.<n>.desktop" for
// every type and "mime/packages/vq-chess-databases.xml"; a file is written
// only when its bytes change, and then the desktop or MIME database is
// updated (when its tool is installed). Gives the number of files written.
// Throws on failure.
int RegisterFileTypes(const std::vector<TFileTypeInfo>& types, const std::string& programPath,
                      const std::string& dataHome);
// The library's base types except 2, 3 and 5, registered under
// $XDG_DATA_HOME (default ~/.local/share) for the program; an error goes to
// the debug sink and no further.
void RegisterDatabaseFileTypes(const std::string& programPath);

// The folder's entry of that name exactly, else the first that equals it
// ignoring letter case; empty when there is none. `folder` ends in "/".
std::string FindFileAnyCase(const std::string& folder, const std::string& name);

// The program's private folder of temporary files, with its trailing "/":
// made with mkdtemp (mode 0700) under $TMPDIR or /tmp on first use and
// removed with its contents when the process that made it ends; empty when
// it cannot be made.
const std::string& PrivateTempFolder();
// The folder when it was made, else empty.
std::string PrivateTempFolderIfMade();

// The running program's full path; empty when unknown.
std::string RunningProgramPath();

}  // namespace vqclient
