// Operating-system services shared by the library: tests and queries on
// named files, directory listing, copying and moving, the private folder of
// temporary files and the names made in it, and free disk space.
//
// Temporary files live in one private folder per process, made with mkdtemp
// (mode 0700) in $TMPDIR or /tmp on first use and removed with its contents
// when the process that made it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/TString.h"

namespace vqdb {

// An entry exists and is not a directory.
bool FileExists(std::string_view name);
// An entry exists and is a directory.
bool DirectoryExists(std::string_view name);
// The file as it stands on disk: the name itself when such a file exists,
// else the first entry of its folder (in directory order) whose name equals
// the last part ignoring the case of ASCII letters, else the name unchanged.
// For the member files that a format names in upper case (".BFI").
std::string FindFileIgnoringCase(std::string_view name);
// FindFileIgnoringCase for many names of one folder: the folder is listed
// once, at the first name that does not exist as given, and that listing
// serves the later names (of the same folder; another folder is listed
// anew). Meant for a moment in which the folder does not change (the
// member files of a base).
class TFolderFinder {
public:
    std::string Find(std::string_view name);

private:
    bool listed_ = false;
    std::string folder_;
    std::vector<std::string> entries_;
};
// The system's success flag.
bool DeleteFileNamed(std::string_view name);
// The low 32 bits of the size; 503 when the file is missing.
std::uint32_t GetFileSizeNamed(std::string_view name);
// No write permission for the owner; 503 when the file is missing.
bool IsReadOnlyFile(std::string_view name);
// The file lies on a file system mounted read-only; 503 when it is missing.
bool IsOnReadOnlyMount(std::string_view name);
// The high 32 bits of the last-write time counted in 100-nanosecond
// intervals since 1601-01-01 UTC; 503 when the file is missing.
std::uint32_t GetWriteStamp(std::string_view name);

// A directory listing over a pattern: a folder, "/", and a mask in which "*"
// and "?" are wildcards, matched without regard to case. "." and ".." are
// never listed.
struct TFileListing;
struct TFileListingDeleter {
    void operator()(TFileListing* listing) const;
};
using TFileListingPtr = std::unique_ptr<TFileListing, TFileListingDeleter>;

// Null when nothing matches.
TFileListingPtr ListFirst(std::string_view pattern);
// The found entry's name without its folder.
TString ListName(const TFileListing& listing);
// The listing moved to the next match, or null (the listing freed).
TFileListingPtr ListNext(TFileListingPtr listing);
void ListClose(TFileListingPtr listing);

// 506 with "NEW DIR: " and the path when the folder cannot be made.
void MakeDirectory(std::string_view path);
// Copies the source through disk files of 1-byte records into a new file
// beside the destination, pushes it to the device and renames it over the
// destination, so that a failed copy leaves an existing destination as it
// was. Open errors are those of the disk file (506); an existing
// destination that cannot be opened for writing, or a failed rename, also
// reports 506.
void CopyFileNamed(std::string_view destination, std::string_view source);
// Renames or moves the source, copying across file systems (the copy is on
// the device before the source goes); an existing destination is never
// replaced. Failure reports 528.
void MoveFileNamed(std::string_view destination, std::string_view source);

// The private folder of temporary files, without a trailing "/"; 543 when it
// cannot be made.
const std::string& TempDirectory();
// A new empty file "~~~XXXX.TMP" in the private folder, created exclusively;
// 544 when no name is free.
TString MakeTempFileName();

struct TClockTime {
    int hour;
    int minute;
    int second;
};
// The current UTC time of day.
TClockTime UtcClockTime();
// A base name without extension in the private folder: "~~~" and five
// hexadecimal digits of ((hour & 15) << 12) | ((minute & 63) << 6) |
// (second & 63), increased by 1 while a file of that name plus ".rvx" exists.
TString MakeTempBaseName(const TClockTime& now);
TString MakeTempBaseName();

// Bytes available to the caller on the file system of the private folder;
// 516 when the query fails.
std::uint64_t GetTempFreeSpace();
// Bytes available on the file system of the folder that holds the path: the
// path itself when it ends with "/", else its part up to the last "/", else
// the current folder; 516 when the query fails.
std::uint64_t GetFreeSpaceForPath(std::string_view path);
// Where the two queries above take their answers: the file system by
// default; a test installs its own (`temporary` tells the private folder
// from the folder of a path). Null restores the file system.
using TFreeSpaceSource = std::uint64_t (*)(bool temporary, std::string_view folder);
void SetFreeSpaceSource(TFreeSpaceSource source);

}  // namespace vqdb
