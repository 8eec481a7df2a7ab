// Read-only mappings of disk files.
#include "db/core/TFileMap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vqdb {

// Gives readers the leading bytes of a regular file, either through a read-only shared mapping or
// by positioned reads. Map duplicates the caller's descriptor, and the object owns both the copy
// and the mapping until its destructor releases them. A reader asks Holds before it uses the
// mapping, and the file's owner calls Withdraw when it cuts the file, after which Holds answers
// false for good.
std::shared_ptr<TFileMap> TFileMap::Map(int fd, std::int64_t bytes) {
    struct stat st {};
    if (bytes <= 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < bytes) return nullptr;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    void* data = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ, MAP_SHARED, own, 0);
    if (data == MAP_FAILED) {
        ::close(own);
        return nullptr;
    }
    return std::shared_ptr<TFileMap>(new TFileMap(own, static_cast<std::uint8_t*>(data), bytes));
}

TFileMap::~TFileMap() {
    ::munmap(data_, static_cast<std::size_t>(size_));
    ::close(fd_);
}

bool TFileMap::Holds(std::int64_t bytes) const {
    struct stat st {};
    return !withdrawn_ && bytes <= size_ && ::fstat(fd_, &st) == 0 && st.st_size >= bytes;
}

bool TFileMap::Read(std::int64_t offset, void* out, std::int64_t count) const {
    // Written as a subtraction, so that a huge offset plus count cannot overflow.
    if (offset < 0 || count < 0 || count > size_ - offset) return false;
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (count > 0) {
        const ssize_t n = ::pread(fd_, bytes, static_cast<std::size_t>(count), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Short reads go round the loop again; zero means the file ended early.
        if (n <= 0) return false;
        bytes += n;
        offset += n;
        count -= n;
    }
    return true;
}

void TFileMap::Withdraw(std::int64_t bytes) {
    withdrawn_ = true;
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to a page boundary: with 4096-byte pages, 5000 gives 8192. The page that contains
    // the new end still belongs to the file and stays mapped.
    const std::int64_t from = (bytes + page - 1) / page * page;
    if (from >= size_) return;
    // Anonymous zero pages in place of the file's, at the same addresses.
    ::mmap(data_ + from, static_cast<std::size_t>(size_ - from), PROT_READ,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

}  // namespace vqdb
