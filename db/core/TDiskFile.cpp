// Disk files of records, with share modes kept by advisory locks.
#include "db/core/TDiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// One lock byte per kind of access an open holds or denies, far beyond any
// data. An open holds a shared lock on each byte that describes it and
// looks for a lock of another open on each byte it conflicts with.
constexpr off_t kLockBytes = off_t(1) << 62;
enum : off_t { kHoldsRead, kHoldsWrite, kDeniesRead, kDeniesWrite };

// Errors of a lock call that mean the file system keeps no locks (a network
// or special file system): files there have no share modes.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

// False only when another open holds a conflicting lock; `kept` turns
// false when the file system keeps no locks.
bool HoldByte(int fd, off_t byte, bool& kept) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBytes + byte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (!LocksUnsupported(errno)) return false;
    kept = false;
    return true;
}

bool OtherHolds(int fd, off_t byte) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBytes + byte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return !LocksUnsupported(errno);
    return lock.l_type != F_UNLCK;
}

// `kept` says whether the file system keeps the locks taken.
bool TakeShareLocks(int fd, std::uint32_t access, std::uint32_t share, bool& kept) {
    const bool reads = access & kAccessRead, writes = access & kAccessWrite;
    const bool deniesRead = !(share & kShareRead), deniesWrite = !(share & kShareWrite);
    const struct {
        bool on;
        off_t holds, conflicts;
    } sides[] = {
        {reads, kHoldsRead, kDeniesRead},
        {writes, kHoldsWrite, kDeniesWrite},
        {deniesRead, kDeniesRead, kHoldsRead},
        {deniesWrite, kDeniesWrite, kHoldsWrite},
    };
    for (const auto& side : sides)
        if (side.on && !HoldByte(fd, side.holds, kept)) return false;
    for (const auto& side : sides)
        if (side.on && OtherHolds(fd, side.conflicts)) return false;
    return true;
}

// The handle, or -1; `writersKept` says whether other opens are kept from
// writing.
int OpenShared(const std::string& name, int flags, std::uint32_t access, std::uint32_t share,
               bool& writersKept) {
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    bool kept = true;
    writersKept = false;
    if (!TakeShareLocks(fd, access, share, kept)) {
        ::close(fd);
        return -1;
    }
    writersKept = kept && !(share & kShareWrite);
    return fd;
}

std::atomic<std::int64_t> gSyncs{0};
std::atomic<std::int64_t> gWritebacks{0};

// Positioned reads or writes until every byte has moved; `error` when the
// system moves none.
template <class Byte, class Call>
void Move(int fd, Byte* data, std::uint64_t offset, std::uint64_t bytes, Call call, Err error) {
    while (bytes > 0) {
        const ssize_t moved = call(fd, data, bytes, static_cast<off_t>(offset));
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) FatalError(error);
        data += moved;
        offset += static_cast<std::uint64_t>(moved);
        bytes -= static_cast<std::uint64_t>(moved);
    }
}

}  // namespace

TDiskFile::TDiskFile(std::int32_t initialCount, std::string_view name, std::uint32_t access,
                     std::uint32_t share)
    : TNamedFile(name) {
    autoExtend_ = true;
    if (initialCount == -1) {
        if (name_.empty()) FatalError(Err::ArrayOpenOfOldFileWithoutName);
        fd_ = OpenShared(name_, (access & kAccessWrite) ? O_RDWR : O_RDONLY, access, share, writersKept_);
        writable_ = fd_ >= 0 && (access & kAccessWrite);
        if (fd_ < 0 && (access & kAccessWrite))
            fd_ = OpenShared(name_, O_RDONLY, kAccessRead, share, writersKept_);
        if (fd_ < 0) FatalError(Err::ArrayCannotOpenFile, ("OLD: " + name_).c_str());
        return;
    }
    if (name_.empty()) {
        name_ = MakeTempFileName().ToStdString();
        temporary_ = true;
    }
    // Emptied only once the locks are held: a file that another open
    // denies writing to keeps its contents.
    fd_ = OpenShared(name_, O_RDWR | O_CREAT, access | kAccessWrite, share, writersKept_);
    if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        if (temporary_) ::unlink(name_.c_str());
        FatalError(Err::ArrayCannotOpenFile, ("NEW: " + name_).c_str());
    }
    writable_ = true;
    count_ = std::max(initialCount, 0);
}

TDiskFile::~TDiskFile() {
    RunInDestructor([this] { Close(); });
}

std::unique_ptr<TDiskFile> TDiskFile::OpenNamed(std::int32_t initialCount, std::string_view name,
                                                std::uint32_t access, std::uint32_t share) {
    return std::make_unique<TDiskFile>(initialCount, name, access, share);
}

std::unique_ptr<TDiskFile> TDiskFile::OpenTemporary() {
    return std::make_unique<TDiskFile>(0, std::string_view(), kAccessReadWrite, kShareNone);
}

void TDiskFile::SetRecordSize(std::uint16_t size) {
    CheckRecordSize(size);
    recordSize_ = size;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) FatalError(Err::ArrayErrorGetFileSize);
    const auto wanted = static_cast<off_t>(Bytes(count_));
    if (st.st_size < wanted) {
        unsynced_ = true;
        if (::ftruncate(fd_, wanted) != 0) FatalError(Err::ArrayCannotExpandFile);
        st.st_size = wanted;
    }
    const off_t records = st.st_size / size;
    if (records > INT32_MAX) FatalError(Err::ArrayErrorGetFileSize);
    count_ = static_cast<std::int32_t>(records);
    ClampPosition();
}

void TDiskFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    CheckRead(record, n);
    Move(fd_, static_cast<std::uint8_t*>(buffer), Bytes(record), Bytes(n), ::pread,
         Err::ArrayErrorReadingFile);
    position_ = record + static_cast<std::int32_t>(n);
}

void TDiskFile::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    CheckWrite(record, n);
    unsynced_ = true;
    Move(fd_, static_cast<const std::uint8_t*>(buffer), Bytes(record), Bytes(n), ::pwrite,
         Err::ArrayErrorWritingFile);
    position_ = record + static_cast<std::int32_t>(n);
    count_ = std::max(count_, position_);
    unwritten_ += Bytes(n);
    if (unwritten_ >= kWritebackBytes && !temporary_) {
        // Only started: the device writes while the caller goes on. A
        // failure here is the push's to report.
        unwritten_ = 0;
        gWritebacks.fetch_add(1, std::memory_order_relaxed);
        static_cast<void>(::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE));
    }
}

void TDiskFile::Flush() {
    // Once pushed, the data stays on the device: a second push would only
    // make the device empty its cache again (a flush of the device on some
    // file systems, milliseconds each).
    if (temporary_ || !unsynced_) return;
    gSyncs.fetch_add(1, std::memory_order_relaxed);
    if (::fdatasync(fd_) != 0) FatalError(Err::ArrayErrorCommitingFile);
    unsynced_ = false;
    unwritten_ = 0;
}

std::int64_t TDiskFile::SyncsForTests() {
    return gSyncs.load(std::memory_order_relaxed);
}

std::int64_t TDiskFile::WritebacksForTests() {
    return gWritebacks.load(std::memory_order_relaxed);
}

std::int64_t TDiskFile::Capacity() {
    struct statvfs vfs {};
    if (::fstatvfs(fd_, &vfs) != 0) FatalError(Err::ArrayErrorGetDiskFree);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize / recordSize_);
}

void TDiskFile::Resize(std::int32_t delta) {
    const std::int64_t wanted = std::int64_t(count_) + delta;
    if (wanted < 0 || wanted > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    if (delta < 0) {
        for (const std::weak_ptr<TFileMap>& held : maps_)
            if (const std::shared_ptr<TFileMap> map = held.lock())
                map->Withdraw(static_cast<std::int64_t>(Bytes(wanted)));
        maps_.clear();
        map_.reset();
    }
    unsynced_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(Bytes(wanted))) != 0) FatalError(Err::ArrayCannotExpandFile);
    count_ = static_cast<std::int32_t>(wanted);
    ClampPosition();
}

std::shared_ptr<TFileMap> TDiskFile::MapStored() {
    const auto bytes = static_cast<std::int64_t>(Bytes(count_));
    if (fd_ < 0 || !writersKept_ || bytes == 0) return nullptr;
    if (!map_ || map_->Size() != bytes) {
        map_ = TFileMap::Map(fd_, bytes);
        std::erase_if(maps_, [](const std::weak_ptr<TFileMap>& held) { return held.expired(); });
        if (map_) maps_.push_back(map_);
    }
    return map_;
}

void TDiskFile::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    map_.reset();
    const bool closed = ::close(fd) == 0;
    const bool deleted = !temporary_ || ::unlink(name_.c_str()) == 0;
    if (!closed) FatalError(Err::ArrayErrorClosingFile);
    if (!deleted) FatalError(Err::ArrayErrorDeletingFile);
}

}  // namespace vqdb
