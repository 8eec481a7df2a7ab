// File tests and queries, listings, copy and move, the private temporary
// folder and free disk space.
#include "db/core/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "base/Files.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"

namespace vqdb {
namespace {

// Answers questions about named files, lists folders, and copies and moves files on top of the
// POSIX calls. Copying, and moving across file systems, both go through CopyBeside, which writes a
// complete temporary file next to the destination so that a rename can put it in place in one
// step. Temporary names all lie in one private folder, made on first use and removed at exit by
// the process that made it. Simple tests report failure by their result, while most other
// functions raise a FatalError.
bool StatNamed(std::string_view name, struct stat& st) {
    return ::stat(std::string(name).c_str(), &st) == 0;
}

// Any failure of stat, not just a missing file, ends as ArrayFileNotFound.
struct stat StatOrNotFound(std::string_view name) {
    struct stat st {};
    if (!StatNamed(name, st)) FatalError(Err::ArrayFileNotFound);
    return st;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    // Zero keeps the walk going even when an entry could not be removed; another value would stop
    // it.
    return 0;
}

// The folder is removed only by the process that made it, never by a forked
// child that happens to run the static destructors.
struct TPrivateFolder {
    std::string path;
    pid_t owner = 0;

    ~TPrivateFolder() {
        // FTW_DEPTH visits the contents before their folder, which can only be removed when empty;
        // FTW_PHYS keeps the walk from following symbolic links out of the folder.
        if (!path.empty() && ::getpid() == owner) ::nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
};

TPrivateFolder& PrivateFolder() {
    static TPrivateFolder folder;
    return folder;
}

std::string MakePrivateFolder() {
    std::string name = vqbase::MakePrivateTempFolder("vqdb-");
    if (name.empty()) FatalError(Err::ArrayErrorGettingTemporaryPath);
    return name;
}

// A new empty file in the folder of `path`, made exclusively under the
// path's name, ".~" and six random hexadecimal digits; 506 when none can be
// made.
std::string MakeSiblingFile(const std::string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".~%06X", static_cast<unsigned>(random() & 0xFFFFFF));
        const std::string name = path + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already taken is worth another suffix; other errors would come back on each
        // attempt.
        if (errno != EEXIST) break;
    }
    FatalError(Err::ArrayCannotOpenFile, ("NEW: " + path).c_str());
}

// Copies the source into a new file beside the destination and pushes it to
// the device; the name of that file. Nothing is left behind on failure.
std::string CopyBeside(const std::string& destination, TArray& from) {
    const std::string temporary = MakeSiblingFile(destination);
    try {
        TArray to(std::make_unique<TDiskFile>(0, temporary, kAccessReadWrite, kShareNone), 1);
        to.ReplaceRange(0, 0, from, 0, from.Count());
        to.File().Flush();
        to.Close();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return temporary;
}

// Renames without replacing an existing entry: atomically where the file
// system can refuse to replace, else through a hard link, else by a check
// just before the rename. errno tells why it failed.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean that the file system or the kernel does not know the flag. Any other error,
    // such as EEXIST or EXDEV, is the real answer and stays in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link fails when the target exists, so this way does not replace anything either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // File systems without hard links end up here, and so do folders, which cannot be hard-linked.
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    return !FileExists(to) && !DirectoryExists(to) && ::rename(from.c_str(), to.c_str()) == 0;
}

// Makes a rename inside the folder last through a crash. It is a best effort: failures are not
// reported. "/a" syncs "/", and a name without a slash syncs ".".
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) FatalError(Err::ArrayErrorGetDiskFree);
    // f_bavail counts the blocks open to unprivileged users; the cast makes the product 64 bits
    // wide.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace

bool FileExists(std::string_view name) {
    const vqbase::TPathKind kind = vqbase::PathKind(name);
    return kind != vqbase::TPathKind::Missing && kind != vqbase::TPathKind::Folder;
}

std::string FindFileIgnoringCase(std::string_view name) {
    return TFolderFinder().Find(name);
}

// Tries the exact name first, then compares it with the folder's entries, ignoring case in the
// last part of the path only. The listing of the latest folder is kept, so many lookups in one
// folder read it once, but files added later are found only by their exact names. Without a match
// the name comes back unchanged.
std::string TFolderFinder::Find(std::string_view name) {
    std::string result(name);
    if (FileExists(name)) return result;
    const std::size_t slash = name.rfind('/');
    // The slash stays on the folder, so folder + found below is a whole path.
    const std::string folder = slash == std::string_view::npos ? "." : std::string(name.substr(0, slash + 1));
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (!listed_ || folder != folder_) {
        listed_ = true;
        folder_ = folder;
        entries_.clear();
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) entries_.emplace_back(entry->d_name);
            ::closedir(dir);
        }
    }
    // Folds ASCII letters only, whatever the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const std::string& found : entries_) {
        if (found.size() != leaf.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < found.size(); ++i) same = lower(found[i]) == lower(leaf[i]);
        if (!same) continue;
        std::string candidate = slash == std::string_view::npos ? found : folder + found;
        // Skips folders of that name and entries that have gone since the listing.
        if (FileExists(candidate)) return candidate;
    }
    return result;
}

bool DirectoryExists(std::string_view name) {
    struct stat st {};
    return StatNamed(name, st) && S_ISDIR(st.st_mode);
}

bool DeleteFileNamed(std::string_view name) {
    return ::unlink(std::string(name).c_str()) == 0;
}

std::uint32_t GetFileSizeNamed(std::string_view name) {
    // Keeps the low 32 bits of the size.
    return static_cast<std::uint32_t>(StatOrNotFound(name).st_size);
}

bool IsReadOnlyFile(std::string_view name) {
    // Looks at the owner's write bit, not at whether this process may write.
    return (StatOrNotFound(name).st_mode & S_IWUSR) == 0;
}

bool IsOnReadOnlyMount(std::string_view name) {
    // Called only for its fatal error on a missing file; a failing statvfs below then counts as
    // not read-only.
    StatOrNotFound(name);
    struct statvfs fs {};
    return ::statvfs(std::string(name).c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// Counts 100 ns ticks since 1601 and keeps the upper 32 bits. One step is 2^32 ticks, about 429
// seconds, so two writes within a few minutes can share a stamp. The start of 1970 gives
// 0x019DB1DE.
std::uint32_t GetWriteStamp(std::string_view name) {
    constexpr std::int64_t kSecondsFrom1601 = 11644473600;
    const struct stat st = StatOrNotFound(name);
    const auto ticks = static_cast<std::uint64_t>((st.st_mtim.tv_sec + kSecondsFrom1601) * 10'000'000 +
                                                  st.st_mtim.tv_nsec / 100);
    return static_cast<std::uint32_t>(ticks >> 32);
}

struct TFileListing {
    DIR* dir = nullptr;
    std::string mask;
    std::string name;

    ~TFileListing() {
        if (dir) ::closedir(dir);
    }
    // Moves to the next matching entry; false at the end.
    bool Advance() {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view found = entry->d_name;
            if (found == "." || found == "..") continue;
            // Case is ignored, and "*" also matches names with a leading dot. "*.*" needs a real
            // dot, so it passes over "README".
            if (::fnmatch(mask.c_str(), entry->d_name, FNM_CASEFOLD) == 0) {
                name = found;
                return true;
            }
        }
        return false;
    }
};

void TFileListingDeleter::operator()(TFileListing* listing) const {
    // TFileListing is complete here, so its destructor runs and closes the folder.
    delete listing;
}

// Splits the pattern at its last slash into folder and mask; wildcards work in the mask only. Null
// means either that the folder could not be opened or that nothing matched.
TFileListingPtr ListFirst(std::string_view pattern) {
    TFileListingPtr listing(new TFileListing);
    const std::size_t slash = pattern.rfind('/');
    std::string folder = ".";
    if (slash != std::string_view::npos) folder = slash == 0 ? "/" : std::string(pattern.substr(0, slash));
    listing->mask = std::string(pattern.substr(slash == std::string_view::npos ? 0 : slash + 1));
    listing->dir = ::opendir(folder.c_str());
    if (!listing->dir || !listing->Advance()) return nullptr;
    return listing;
}

TString ListName(const TFileListing& listing) {
    return TString::Copy(listing.name);
}

// Takes the listing over: at the end it is destroyed with the parameter, which closes the folder,
// and the caller gets null.
TFileListingPtr ListNext(TFileListingPtr listing) {
    if (listing && listing->Advance()) return listing;
    return nullptr;
}

// The empty body is enough, because the parameter owns the listing and closes it on return.
void ListClose(TFileListingPtr) {}

void MakeDirectory(std::string_view path) {
    const std::string name(path);
    // The parent must exist, and a folder already there is an error too.
    if (::mkdir(name.c_str(), 0777) != 0) FatalError(Err::ArrayCannotOpenFile, ("NEW DIR: " + name).c_str());
}

void CopyFileNamed(std::string_view destination, std::string_view source) {
    const std::string to(destination);
    // Opened before the destination is touched, so a missing source changes nothing.
    TArray from(std::make_unique<TDiskFile>(-1, source, kAccessRead, kShareRead), 1);
    // An existing destination is opened as before, for its share modes and
    // write permission, but only replaced once the whole copy is on disk.
    std::unique_ptr<TDiskFile> existing;
    struct stat st {};
    if (StatNamed(to, st)) {
        existing = std::make_unique<TDiskFile>(-1, to, kAccessReadWrite, kShareNone);
        if (!existing->IsWritable()) FatalError(Err::ArrayCannotOpenFile, ("NEW: " + to).c_str());
    }
    const std::string temporary = CopyBeside(to, from);
    // The temporary file was made with default permissions; an existing destination passes its own
    // on, and 07777 cuts off the file type bits. A new destination keeps the defaults.
    if (existing) ::chmod(temporary.c_str(), st.st_mode & 07777);
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
        ::unlink(temporary.c_str());
        FatalError(Err::ArrayCannotOpenFile, ("NEW: " + to).c_str());
    }
    if (existing) existing->Close();
    from.Close();
}

void MoveFileNamed(std::string_view destination, std::string_view source) {
    const std::string to(destination), from(source);
    // An existing destination makes the move fail; it is not replaced.
    if (RenameNoReplace(from, to)) return;
    if (errno != EXDEV) FatalError(Err::ArrayRenameOrMoveFileError);

    // Across file systems: copy beside the destination and push the copy to
    // the device, put it in place without replacing anything, and only then
    // drop the source.
    struct stat st {};
    // Only files can be copied across; a folder is refused.
    if (!StatNamed(from, st) || S_ISDIR(st.st_mode)) FatalError(Err::ArrayRenameOrMoveFileError);
    std::string temporary;
    try {
        TArray file(std::make_unique<TDiskFile>(-1, from, kAccessRead, kShareRead), 1);
        temporary = CopyBeside(to, file);
        file.Close();
    } catch (const fException&) {
        // CopyBeside cleans up after itself, so the name is set only when closing the source
        // failed after a finished copy.
        if (!temporary.empty()) ::unlink(temporary.c_str());
        FatalError(Err::ArrayRenameOrMoveFileError);
    }
    ::chmod(temporary.c_str(), st.st_mode & 07777);
    // A destination that has appeared during the copy is kept, and the copy is dropped.
    if (!RenameNoReplace(temporary, to)) {
        ::unlink(temporary.c_str());
        FatalError(Err::ArrayRenameOrMoveFileError);
    }
    // The new entry goes to the device before the source is deleted, so that a crash between the
    // two does not lose both.
    SyncFolderOf(to);
    if (::unlink(from.c_str()) != 0) FatalError(Err::ArrayRenameOrMoveFileError);
}

const std::string& TempDirectory() {
    TPrivateFolder& folder = PrivateFolder();
    if (folder.path.empty()) {
        folder.path = MakePrivateFolder();
        // A forked child shares this path but has another process id, so its destructor leaves the
        // folder alone.
        folder.owner = ::getpid();
    }
    return folder.path;
}

TString MakeTempFileName() {
    const std::string& folder = TempDirectory();
    static std::uint32_t next = static_cast<std::uint32_t>(std::time(nullptr) ^ ::getpid());
    // The low 16 bits of the counter run through all 65536 names once before giving up. O_EXCL
    // creates the empty file, so the returned name is already taken.
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "/~~~%04X.TMP", next++ & 0xFFFF);
        const std::string name = folder + leaf;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return TString::Copy(name);
        }
        if (errno != EEXIST) break;
    }
    FatalError(Err::ArrayErrorGettingTemporaryFilename);
}

TClockTime UtcClockTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    return {utc.tm_hour, utc.tm_min, utc.tm_sec};
}

TString MakeTempBaseName(const TClockTime& now) {
    const std::string& folder = TempDirectory();
    // 13:05:09 gives 0xD000 + 0x140 + 9 = 0xD149, hence "~~~0D149". Four bits hold the hour, so 21
    // and 5 o'clock start at the same number.
    std::uint32_t number = (static_cast<std::uint32_t>(now.hour) & 15) << 12 |
                           (static_cast<std::uint32_t>(now.minute) & 63) << 6 |
                           (static_cast<std::uint32_t>(now.second) & 63);
    for (;; ++number) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "/~~~%05X", number);
        const std::string base = folder + leaf;
        // The name is checked but not reserved: until the caller creates the ".rvx" file, another
        // call can return the same base.
        if (!FileExists(base + ".rvx")) return TString::Copy(base);
    }
}

TString MakeTempBaseName() {
    return MakeTempBaseName(UtcClockTime());
}

namespace {
// Null means that the real disk is asked.
TFreeSpaceSource freeSpaceSource = nullptr;
}

void SetFreeSpaceSource(TFreeSpaceSource source) {
    freeSpaceSource = source;
}

std::uint64_t GetTempFreeSpace() {
    // The flag tells the source that the temporary folder is meant; the folder is created here
    // even when a source is set.
    if (freeSpaceSource) return freeSpaceSource(true, TempDirectory());
    return FreeBytes(TempDirectory());
}

std::uint64_t GetFreeSpaceForPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // Asks about the folder, since the file itself may not exist yet; a bare name means the
    // current folder.
    const std::string folder = slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
    if (freeSpaceSource) return freeSpaceSource(false, folder);
    return FreeBytes(folder);
}

}  // namespace vqdb
