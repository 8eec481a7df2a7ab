// The buffered text log.
#include "db/core/TTraceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "db/core/FileUtils.h"

namespace vqdb {

// Gathers log text in memory and appends it to a file that is open only while a write-out runs.
// Write, WriteOut and Release share the buffer and its fill count, and once Release has freed the
// buffer, Write does nothing.
TTraceFile::TTraceFile() : buffer_(new char[kBufferSize]) {}

void TTraceFile::SetFileName(std::string_view name) {
    if (name.size() <= kMaxNameLength) name_ = name;
}

void TTraceFile::Write(const char* text, std::uint32_t length) {
    if (!enabled_ || !buffer_ || length > kBufferSize) return;
    if (used_ + length > kBufferSize) WriteOut();
    std::memcpy(buffer_.get() + used_, text, length);
    used_ += length;
}

void TTraceFile::WriteOut() {
    if (used_ == 0) return;
    const std::uint32_t bytes = used_;
    // Cleared before anything can fail: text that cannot be written is dropped, and Write finds
    // the whole buffer free again.
    used_ = 0;
    try {
        if (name_.empty()) name_ = TempDirectory() + "/trace.log";
    } catch (...) {
        return;
    }
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    for (std::uint32_t done = 0; done < bytes;) {
        const ssize_t put = ::write(fd, buffer_.get() + done, bytes - done);
        if (put <= 0) break;
        done += static_cast<std::uint32_t>(put);
    }
    ::close(fd);
}

void TTraceFile::Release() {
    if (!buffer_) return;
    WriteOut();
    buffer_.reset();
}

}  // namespace vqdb
