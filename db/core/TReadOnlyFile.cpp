// The read-only file of the checkers and foreign-base readers.
#include "db/core/TReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/core/MessageTable.h"

namespace vqdb {

// Serves reads at any offset from one buffered window: Open admits regular files and records the
// size once, ReadAt checks a request against that size and copies it piece by piece, and Fill
// moves the window when the next byte lies outside it. Reads change the window, so two threads
// must not read through one object at once.
std::unique_ptr<TReadOnlyFile> TReadOnlyFile::Open(const std::string& name) {
    // Non-blocking, so that a pipe in a file's place is refused, not waited on.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TReadOnlyFile>(new TReadOnlyFile(fd, st.st_size, name));
}

TReadOnlyFile::TReadOnlyFile(int fd, std::int64_t size, std::string name)
    : fd_(fd), size_(size), name_(std::move(name)) {}

TReadOnlyFile::~TReadOnlyFile() {
    ::close(fd_);
}

void TReadOnlyFile::ReadAt(std::int64_t offset, void* into, std::int64_t count) {
    // Written as a subtraction because offset + count could overflow.
    if (offset < 0 || count < 0 || count > size_ - offset)
        FatalError(Err::ArrayBoundsViolation, name_.c_str());
    auto* out = static_cast<std::uint8_t*>(into);
    while (count > 0) {
        // For 10 bytes at offset 65530 with a full window at 0, the first pass copies 6 and
        // Fill(65536) then supplies the other 4.
        if (offset < windowStart_ || offset >= windowStart_ + windowLength_) Fill(offset);
        const std::int64_t at = offset - windowStart_;
        const std::int64_t n = std::min(count, windowLength_ - at);
        std::memcpy(out, window_.data() + at, static_cast<std::size_t>(n));
        out += n;
        offset += n;
        count -= n;
    }
}

std::vector<std::uint8_t> TReadOnlyFile::ReadHead(std::int64_t limit) {
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(size_, limit))));
    if (!bytes.empty()) ReadAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void TReadOnlyFile::Fill(std::int64_t offset) {
    window_.resize(static_cast<std::size_t>(kWindow));
    windowStart_ = offset;
    windowLength_ = 0;
    const std::int64_t want = std::min(kWindow, size_ - offset);
    while (windowLength_ < want) {
        const ssize_t got = ::pread(fd_, window_.data() + windowLength_,
                                    static_cast<std::size_t>(want - windowLength_), offset + windowLength_);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before its recorded size; without this exit the loop would not
        // end.
        if (got <= 0) {
            windowLength_ = 0;
            FatalError(Err::ArrayErrorReadingFile, name_.c_str());
        }
        windowLength_ += got;
    }
}

}  // namespace vqdb
