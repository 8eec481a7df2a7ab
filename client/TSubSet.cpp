// Subsets of the trainer and the subset archive.
#include "client/TSubSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/Files.h"
#include "chess/CommonX.h"
#include "client/TRecord.h"
#include "client/TVolume.h"

namespace vqclient {
namespace {

// Wraps the library's subset handles and decides what becomes of the file behind each one. The
// creating functions record a name, a volume and a temporary flag, and Close reads these three to
// choose between deleting, keeping and archiving. Archiving appends a length-prefixed record to a
// single file, whose path is the string below or, when that is empty, is derived from the running
// program. A volume passed in is held as a bare pointer, so it must outlive the subset.
std::string archiveOverride;

constexpr std::size_t kArchiveChunk = 65520;

[[noreturn]] void IoError(const std::string& what, const std::string& name) {
    throw std::runtime_error("I/O error " + std::to_string(errno) + ": " + what + " \"" + name + "\"");
}

// Closes a descriptor on every way out.
struct TFd {
    // May be negative after a failed open; the destructor then closes nothing.
    int fd;
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
};

// A write may take fewer bytes than asked, so the loop advances by what was taken until nothing is
// left. An interrupted call is repeated, and a result of zero counts as an error so that the loop
// cannot spin.
void WriteAll(int fd, const void* data, std::size_t size, const std::string& name) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) IoError("cannot write", name);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Lowest byte first, whatever the machine's own order: 300 becomes 44, 1, 0, 0.
void PutLE32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::string SubsetArchiveName() {
    if (!archiveOverride.empty()) return archiveOverride;
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    const vqchess::TFileNameParts parts =
        vqchess::SplitFileName(n > 0 ? std::string_view(buf.data(), static_cast<std::size_t>(n)) : "");
    return (parts.Folder.empty() ? std::string("/") : parts.Folder) + parts.Name + ".dbs";
}

void SetSubsetArchiveName(const std::string& name) {
    archiveOverride = name;
}

void AppendToSubsetArchive(const std::string& fileName, const std::string& archiveName) {
    TFd source{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) IoError("cannot open", fileName);
    struct stat st {};
    // Both lengths are checked before the archive is opened, so a refused file neither creates nor
    // touches it.
    if (::fstat(source.fd, &st) != 0 || st.st_size > INT32_MAX) IoError("cannot size", fileName);
    if (fileName.size() > INT32_MAX) IoError("name too long", fileName);

    TFd archive{::open(archiveName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (archive.fd < 0) IoError("cannot open", archiveName);
    // This also places the descriptor at the end, where the writes below continue; the offset is
    // kept for cutting the archive back.
    const off_t oldLength = ::lseek(archive.fd, 0, SEEK_END);
    if (oldLength < 0) IoError("cannot seek", archiveName);
    try {
        std::uint8_t le[4];
        PutLE32(le, static_cast<std::uint32_t>(fileName.size()));
        WriteAll(archive.fd, le, 4, archiveName);
        WriteAll(archive.fd, fileName.data(), fileName.size(), archiveName);
        // The size goes ahead of the content, so exactly this many bytes must follow. A 5-byte
        // name with 100 bytes of content makes a record of 4 + 5 + 4 + 100 = 113 bytes.
        PutLE32(le, static_cast<std::uint32_t>(st.st_size));
        WriteAll(archive.fd, le, 4, archiveName);
        std::vector<char> buffer(kArchiveChunk);
        off_t left = st.st_size;
        while (left > 0) {
            // With full reads, 150000 bytes go as 65520, 65520 and 18960. Bytes added to the
            // source after it was sized are not copied.
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, kArchiveChunk));
            const ssize_t got = ::read(source.fd, buffer.data(), want);
            if (got < 0 && errno == EINTR) continue;
            // Zero here means the source ended before its recorded size, which would leave a short
            // record, so it fails too.
            if (got <= 0) IoError("cannot read", fileName);
            WriteAll(archive.fd, buffer.data(), static_cast<std::size_t>(got), archiveName);
            left -= got;
        }
        // Close removes the source as soon as this function returns, so the data must have reached
        // the disk by then.
        if (::fsync(archive.fd) != 0) IoError("cannot write", archiveName);
    } catch (...) {
        // The archive holds whole records only.
        if (::ftruncate(archive.fd, oldLength) != 0) {}
        throw;
    }
}

std::unique_ptr<TSubSet> TSubSet::CreateTemporary(std::int32_t length) {
    auto s = std::make_unique<TSubSet>();
    s->handle_ = Subset_CreateTmp(length);
    return s;
}

std::unique_ptr<TSubSet> TSubSet::CreateCopy(const TSubSet& source, const std::string& fileName) {
    auto s = std::make_unique<TSubSet>();
    if (fileName.empty()) {
        s->handle_ = Subset_CreateTmpCopy(source.handle_);
    } else {
        s->handle_ = Subset_CreateCopyInAFile(source.handle_, fileName.c_str());
        // The temporary flag keeps its default of true, so Close removes this file without
        // archiving it.
        s->fileName_ = fileName;
    }
    return s;
}

std::unique_ptr<TSubSet> TSubSet::CreateCopyInVolume(const TSubSet& source, TVolume& volume,
                                                     std::int32_t folder, const std::string& name) {
    // An empty name leaves the volume untouched, and the result belongs to no volume.
    if (name.empty()) return CreateCopy(source);
    auto s = std::make_unique<TSubSet>();
    s->handle_ = Subset_CreateCopyInAVolume(source.handle_, name.c_str(), folder, volume.Handle());
    s->fileName_ = name;
    s->volume_ = &volume;
    s->folder_ = folder;
    // Makes Close leave the file in the volume.
    s->temporary_ = false;
    // Rereads the volume's listing so that the new file shows up in it.
    volume.Update();
    return s;
}

std::unique_ptr<TSubSet> TSubSet::OpenInVolume(const std::string& name, std::int32_t length, TVolume& volume,
                                               std::int32_t folder) {
    auto s = std::make_unique<TSubSet>();
    s->handle_ = Subset_OpenInAVolume(length, name.c_str(), folder, volume.Handle());
    s->fileName_ = name;
    s->volume_ = &volume;
    s->folder_ = folder;
    s->temporary_ = false;
    volume.Update();
    return s;
}

std::unique_ptr<TSubSet> TSubSet::OpenForOldBase(const std::string& fileName) {
    auto s = std::make_unique<TSubSet>();
    s->handle_ = Subset_OpenForOldBase(fileName.c_str());
    s->fileName_ = fileName;
    // Lasting but without a volume: this is the combination that sends the file through the
    // archive in Close.
    s->temporary_ = false;
    return s;
}

TSubSet::~TSubSet() {
    ShowLibraryErrors([this] { Close(); });
}

void TSubSet::Close() {
    if (!handle_) return;
    TDbSubsetHandle* h = handle_;
    // Cleared before the library call, so a second Close returns at once and the handle is not
    // destroyed twice.
    handle_ = nullptr;
    // Has its own error display so that a failure here does not skip the file handling below.
    ShowLibraryErrors([h] { Subset_Destroy(h); });
    if (fileName_.empty()) return;
    if (volume_) {
        if (temporary_) {
            // DeleteFile works in the volume's current folder, which may have moved since the
            // subset was made. The volume stays in this folder afterwards.
            volume_->SetCurrentDir(folder_);
            volume_->DeleteFile(fileName_, 2);
        }
        volume_->Update();
        return;
    }
    if (!vqbase::PathExists(fileName_)) return;
    // A failed append throws past the removal below, which is what keeps the file.
    if (!temporary_) AppendToSubsetArchive(fileName_);
    std::remove(fileName_.c_str());
}

std::string TSubSet::GetComment() const {
    const std::int32_t length = Subset_GetCommentLength(handle_);
    // One extra zeroed byte holds the terminator, so a length of zero or less still yields an
    // empty string.
    std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    Subset_GetComment(handle_, buffer.data());
    return std::string(buffer.data());
}

std::int32_t TSubSet::Count() const {
    return Subset_CurLength(handle_);
}

std::int32_t TSubSet::MaxLength() const {
    return Subset_MaxLength(handle_);
}

void TSubSet::IncludeRange(std::int32_t first, std::int32_t number) {
    Subset_IncludeRange(handle_, first, number);
}

void TSubSet::ExcludeRange(std::int32_t first, std::int32_t number) {
    Subset_ExcludeRange(handle_, first, number);
}

std::int32_t TSubSet::BaseNum(std::int32_t i) const {
    return Subset_BaseNum(handle_, i);
}

void TSubSet::Expand(std::int32_t n) {
    Subset_Expand(handle_, n);
}

}  // namespace vqclient
