// Spool folder, spool files and the one page in memory.
#include "print/TPageSwapList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Files.h"

namespace vqprint {
namespace {

// Reads errno, so it must be called before any other system call can change it. The callers build
// their message before they close or unlink.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // O_EXCL makes the call fail if the name already exists, so no existing file is overwritten.
    // Mode 0600 limits access to the owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw ESpoolError(SystemError("cannot create page spool file", path));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the data, so the loop goes on from done. A call interrupted
        // by a signal is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string message = SystemError("cannot write page spool file", path);
            ::close(fd);
            ::unlink(path.c_str());
            throw ESpoolError(message);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some write errors show only at close, so a failure here also removes the file and is
    // reported.
    if (::close(fd) != 0) {
        const std::string message = SystemError("cannot write page spool file", path);
        ::unlink(path.c_str());
        throw ESpoolError(message);
    }
}

std::string ReadAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ESpoolError(SystemError("cannot open page spool file", path));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string message = SystemError("cannot read page spool file", path);
            ::close(fd);
            throw ESpoolError(message);
        }
        // Zero bytes mean the end of the file.
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

TPageSwapList::TPageSwapList() {
    const std::string folder = vqbase::MakePrivateTempFolder("vqprint-");
    if (folder.empty()) throw ESpoolError(SystemError("cannot make the spool folder in", vqbase::TempRoot()));
    // The slash is stored with the folder, so FileName only has to append.
    folder_ = folder + "/";
}

TPageSwapList::~TPageSwapList() {
    // Pages that were never written have no file, and that failure is ignored. The files must go
    // first, because rmdir removes only an empty folder.
    for (int i = 0; i < count_; ++i) ::unlink(FileName(i).c_str());
    ::rmdir(folder_.c_str());
}

std::string TPageSwapList::FileName(int index) const {
    char name[32];
    // At least four digits: index 7 gives vqtemppage0007.emf, and 12345 is written in full. The
    // content is the form made by TPageRecord::Serialize.
    std::snprintf(name, sizeof name, "vqtemppage%.4d.emf", index);
    return folder_ + name;
}

// Writes the page in memory unless its file exists already. The flag is set only after WriteAll
// has returned, so a failed write can be tried again.
void TPageSwapList::SpoolOut() {
    if (!page_ || index_ < 0) return;
    if (!spooled_[static_cast<std::size_t>(index_)]) {
        WriteAll(FileName(index_), page_->Serialize());
        ++writes_;
        spooled_[static_cast<std::size_t>(index_)] = true;
    }
}

int TPageSwapList::Add(std::unique_ptr<TPageRecord> page) {
    // The old page is saved before it is replaced. If that throws, the list is unchanged.
    SpoolOut();
    page_ = std::move(page);
    index_ = count_++;
    spooled_.push_back(false);
    return index_;
}

// The returned reference holds only until Add or a GetPage for another index replaces the page in
// memory.
const TPageRecord& TPageSwapList::GetPage(int index) {
    if (index < 0 || index >= count_)
        throw ESpoolError("no page " + std::to_string(index) + " in a store of " + std::to_string(count_));
    if (index == index_ && page_) return *page_;
    SpoolOut();
    // The new page is read completely before the old one is given up, so a missing or damaged file
    // leaves the current page in place.
    auto loaded = std::make_unique<TPageRecord>(TPageRecord::Parse(ReadAll(FileName(index))));
    ++reads_;
    page_ = std::move(loaded);
    index_ = index;
    return *page_;
}

// Gives the last page for further drawing, but only while it is in memory and unwritten. SpoolOut
// does not write a page twice, so later changes would be lost.
TPageRecord* TPageSwapList::Recording() {
    if (!page_ || index_ != count_ - 1 || spooled_[static_cast<std::size_t>(index_)]) return nullptr;
    return page_.get();
}

}  // namespace vqprint
