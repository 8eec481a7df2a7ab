// The book dispatcher: version by the index file's magic.
#include "arbor/BookDispatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arbor/FileLookup.h"
#include "arbor/TBookData.h"
#include "arbor/TBookData5.h"

namespace arbor {

namespace {

constexpr int kHeaderSize = 128;
// The magic takes the 8 bytes from here, 24 to 31, well within the header.
constexpr int kMagicAt = 24;

// The first 128 bytes of the file; false when it cannot be read or is shorter.
bool ReadHeader(const std::string& path, uint8_t* header) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int done = 0;
    // A read may deliver fewer bytes than asked for, so it is repeated until the header is full,
    // the file ends or an error other than an interruption occurs.
    while (done < kHeaderSize) {
        const ssize_t got = ::read(fd, header + done, static_cast<size_t>(kHeaderSize - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<int>(got);
    }
    ::close(fd);
    return done == kHeaderSize;
}

}  // namespace

namespace {

TChessData* OpenBookOfVersion(int32_t budget, const std::string& fileName, bool readOnly) {
    const std::string base = BaseOf(fileName);
    const size_t dot = base.rfind('.');
    // The dot is looked for in the base name only, and one at its start does not begin an
    // extension.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    // Cuts the extension off the full name: for "books/main.hsh" the base has 8 characters with
    // the dot at 4, so the last 4 go and "books/main" remains.
    const std::string name =
        hasExtension ? fileName.substr(0, fileName.size() - (base.size() - dot)) : fileName;
    const std::string extension = hasExtension ? base.substr(dot) : ".hsh";
    const std::string folder = FolderOf(name);
    const std::string file = FindFile(folder, BaseOf(name) + extension);
    if (file.empty()) return nullptr;
    uint8_t header[kHeaderSize];
    if (!ReadHeader(folder + "/" + file, header)) return nullptr;
    // Compared as 8 raw bytes, because the header field has no terminating zero.
    if (std::memcmp(header + kMagicAt, TBookData::kMagic, 8) == 0)
        return OpenBookTree4(budget, name, readOnly);
    if (std::memcmp(header + kMagicAt, TBookData5::kMagic, 8) == 0)
        return OpenBookTree5(budget, name, readOnly);
    return nullptr;
}

}  // namespace

TChessData* OpenBook(int32_t budget, const std::string& fileName, bool readOnly) {
    // Whatever the files hold, a book that cannot be opened is nil.
    try {
        return OpenBookOfVersion(budget, fileName, readOnly);
    } catch (...) {
        // Callers therefore see one kind of failure, nil, and need no handler of their own.
        return nullptr;
    }
}

void CloseBook(TChessData* book) {
    if (!book) return;
    // The magic selects the class for the unchecked casts below, so each magic must belong to
    // exactly one handle class.
    const std::string magic = book->GetMagic();
    if (magic == TBookData::kMagic)
        CloseBookTree4(static_cast<TBookData*>(book));
    else if (magic == TBookData5::kMagic)
        CloseBookTree5(static_cast<TBookData5*>(book));
}

// CreateClone takes the mask before the flag, the reverse of the order here. Both types convert to
// each other silently, so swapped arguments would still compile. A nil book fails both casts and
// gives nil.
TChessData* CloneBook(TChessData* book, bool readOnly, uint32_t readMask) {
    // The clone joins the book's list of handles, which CloseBook frees.
    if (auto* v4 = dynamic_cast<TBookData*>(book)) return v4->CreateClone(readMask, readOnly).release();
    if (auto* v5 = dynamic_cast<TBookData5*>(book)) return v5->CreateClone(readMask, readOnly).release();
    return nullptr;
}

}  // namespace arbor
