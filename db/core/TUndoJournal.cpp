// The undo journal and the journaled files.
#include "db/core/TUndoJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Saves old bytes and committed sizes in a checksummed journal before files change, and puts them
// back after an unfinished change. TJournaledFile compares each write or resize with its committed
// size, passes what would be lost through SaveBytes or SaveSize to Append, and then calls the file
// it wraps. Commit removes the journal and has the attached files take their present sizes as
// committed. Recover must run before the first new entry, because Append truncates a journal it
// finds.
constexpr char kMagic[8] = {'V', 'Q', 'U', 'N', 'D', 'O', '1', 0};
constexpr std::uint32_t kTag = 0x454C4E4Au;
constexpr std::uint8_t kBytesEntry = 1;
constexpr std::uint8_t kSizeEntry = 2;
// Tag, kind, name length, two zeros, offset, count, checksum.
constexpr std::size_t kEntryHead = 4 + 1 + 1 + 2 + 8 + 4 + 4;

// Takes the running hash, so pieces that lie apart can be hashed as one sequence: the head fields
// first, then the name and bytes behind the checksum.
std::uint32_t Fnv(std::uint32_t hash, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Writes at explicit offsets and carries on after an interrupted or short write. A result of 0
// counts as failure, so the loop cannot spin without progress.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t n, std::int64_t at) {
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, bytes, n, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
        at += done;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    bytes.resize(ok ? static_cast<std::size_t>(st.st_size) : 0);
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

template <class T>
T Take(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The bytes point into the buffer Recover read the journal into, so an entry must not outlive that
// buffer.
struct TEntry {
    std::uint8_t kind = 0;
    std::string name;
    std::int64_t at = 0;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t count = 0;
};

}  // namespace

TUndoJournal::TUndoJournal(std::string prefix, std::string suffix) : path_(std::move(prefix) + suffix) {}

TUndoJournal::~TUndoJournal() {
    if (fd_ >= 0) ::close(fd_);
}

// Collects the whole entries first, since they have to be applied in reverse. Putting the same
// entries back twice gives the same files, so an interrupted recovery can be repeated; that is why
// the journal is removed last.
bool TUndoJournal::Recover(const std::string& prefix, const std::string& suffix) {
    const std::string path = prefix + suffix;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (errno == ENOENT || ::access(path.c_str(), F_OK) != 0) return false;
        FatalError(Err::BaseCorrupted, path.c_str());
    }
    std::vector<TEntry> entries;
    std::size_t pos = sizeof kMagic;
    if (bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
        // The whole head must lie in the buffer before its fields are read; this also keeps the
        // subtraction in the payload test from wrapping below zero.
        while (pos + kEntryHead <= bytes.size()) {
            const std::uint8_t* head = bytes.data() + pos;
            if (Take<std::uint32_t>(head) != kTag) break;
            TEntry e;
            e.kind = head[4];
            const std::size_t nameLength = head[5];
            e.at = Take<std::int64_t>(head + 8);
            e.count = Take<std::uint32_t>(head + 16);
            const std::uint32_t sum = Take<std::uint32_t>(head + 20);
            const std::size_t payload = nameLength + (e.kind == kBytesEntry ? e.count : 0);
            if (bytes.size() - pos - kEntryHead < payload) break;
            // The hash covers bytes 4 to 19 of the head, kind to count, and then the payload;
            // bytes 20 to 23 hold the sum itself.
            std::uint32_t hash = Fnv(2166136261u, head + 4, 16);
            hash = Fnv(hash, head + kEntryHead, payload);
            if (hash != sum || (e.kind != kBytesEntry && e.kind != kSizeEntry) || e.at < 0) break;
            e.name.assign(reinterpret_cast<const char*>(head + kEntryHead), nameLength);
            e.bytes = head + kEntryHead + nameLength;
            entries.push_back(std::move(e));
            pos += kEntryHead + payload;
        }
    }
    // Newest first: the oldest bytes of each place are the last put back.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const std::string file = prefix + e->name;
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) FatalError(Err::BaseCorrupted, file.c_str());
        bool ok = true;
        if (e->kind == kBytesEntry) {
            ok = WriteAll(fd, e->bytes, e->count, e->at);
        } else {
            struct stat st {};
            ok = ::fstat(fd, &st) == 0;
            // Cuts but does not extend: a file shorter than its committed size gets its end back
            // from byte entries, whose writes lengthen it.
            if (ok && st.st_size > e->at) ok = ::ftruncate(fd, static_cast<off_t>(e->at)) == 0;
        }
        ::close(fd);
        if (!ok) FatalError(Err::BaseCorrupted, file.c_str());
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) FatalError(Err::BaseCorrupted, path.c_str());
    return true;
}

// Creates the journal at the first entry after a commit, then builds each entry in one buffer and
// writes it at end_. That offset moves on only after a complete write, so a failed entry is not
// counted as part of the journal.
void TUndoJournal::Append(std::uint8_t kind, const std::string& name, std::int64_t at,
                          const std::uint8_t* bytes, std::uint32_t count) {
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) FatalError(Err::ArrayCannotOpenFile, ("NEW: " + path_).c_str());
        end_ = 0;
        if (!WriteAll(fd_, reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic, 0)) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(path_.c_str());
            FatalError(Err::ArrayErrorWritingFile, path_.c_str());
        }
        end_ = sizeof kMagic;
    }
    const std::size_t nameLength = std::min<std::size_t>(name.size(), 255);
    const std::uint32_t stored = kind == kBytesEntry ? count : 0;
    std::vector<std::uint8_t> entry(kEntryHead + nameLength + stored);
    std::memcpy(entry.data(), &kTag, 4);
    entry[4] = kind;
    entry[5] = static_cast<std::uint8_t>(nameLength);
    std::memcpy(entry.data() + 8, &at, 8);
    std::memcpy(entry.data() + 16, &count, 4);
    std::memcpy(entry.data() + kEntryHead, name.data(), nameLength);
    if (stored > 0) std::memcpy(entry.data() + kEntryHead + nameLength, bytes, stored);
    std::uint32_t hash = Fnv(2166136261u, entry.data() + 4, 16);
    hash = Fnv(hash, entry.data() + kEntryHead, nameLength + stored);
    std::memcpy(entry.data() + 20, &hash, 4);
    // A failed entry is cut off again, so that later entries follow whole
    // ones; the write it was to cover does not happen.
    if (!WriteAll(fd_, entry.data(), entry.size(), end_)) {
        if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0) {
            // The cut entry fails its checksum and ends the journal anyway.
        }
        FatalError(Err::ArrayErrorWritingFile, path_.c_str());
    }
    end_ += static_cast<std::int64_t>(entry.size());
    if (kind == kBytesEntry) ++entries_;
}

void TUndoJournal::SaveBytes(const std::string& name, std::int64_t offset, const std::uint8_t* bytes,
                             std::uint32_t count) {
    Append(kBytesEntry, name, offset, bytes, count);
}

void TUndoJournal::SaveSize(const std::string& name, std::int64_t size) {
    Append(kSizeEntry, name, size, nullptr, 0);
}

// Must come after the changes have been written to the files: once the journal is gone, the old
// state cannot be brought back. The next Append then starts a new journal.
void TUndoJournal::Commit() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
            FatalError(Err::ArrayErrorWritingFile, path_.c_str());
    }
    entries_ = 0;
    end_ = 0;
    for (TJournaledFile* f : files_) f->Committed();
}

void TUndoJournal::Attach(TJournaledFile* file) {
    files_.push_back(file);
}

void TUndoJournal::Detach(TJournaledFile* file) {
    files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
}

TJournaledFile::TJournaledFile(std::unique_ptr<TArrayFile> file, std::shared_ptr<TUndoJournal> journal,
                               std::string name)
    : file_(std::move(file)), journal_(std::move(journal)), name_(std::move(name)) {
    autoExtend_ = file_->AutoExtend(3);
    Follow();
    // The size found here counts as committed, so Recover has to run before a file is wrapped, or
    // leftovers of an unfinished change would pass for committed bytes.
    committed_ = SizeInBytes();
    journal_->Attach(this);
}

// The journal keeps plain pointers to its files, so a file must leave that list before it is gone.
TJournaledFile::~TJournaledFile() {
    journal_->Detach(this);
}

std::int64_t TJournaledFile::SizeInBytes() const {
    return static_cast<std::int64_t>(file_->Count()) * std::max<std::uint16_t>(file_->RecordSize(), 1);
}

// Copies the wrapped file's record size, count and position into this object's own fields, which
// the methods here calculate with.
void TJournaledFile::Follow() {
    recordSize_ = file_->RecordSize();
    count_ = file_->Count();
    position_ = file_->Position();
}

void TJournaledFile::Committed() {
    committed_ = SizeInBytes();
    sizeSaved_ = false;
}

void TJournaledFile::SetRecordSize(std::uint16_t size) {
    // The committed size is in bytes: it stays what it was.
    const bool first = recordSize_ == 0;
    file_->SetRecordSize(size);
    Follow();
    if (first) committed_ = std::max(committed_, SizeInBytes());
}

void TJournaledFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    file_->ReadAt(record, buffer, n);
    Follow();
}

void TJournaledFile::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    file_->AutoExtend(autoExtend_ ? 1 : 0);
    const std::int64_t size = std::max<std::uint16_t>(recordSize_, 1);
    const std::int64_t from = record * size;
    // Limits the comparison to committed bytes that still exist. With 100-byte records, a write of
    // 3 records at record 2, 400 committed bytes and a file of 500, from is 200 and to is 400; the
    // last 100 bytes are growth and need just the size entry.
    const std::int64_t to = std::min({from + n * size, committed_, SizeInBytes()});
    if (to > from) {
        // Only bytes that change are saved: a write-back of a window that
        // holds committed records unchanged costs a read.
        std::vector<std::uint8_t> old(static_cast<std::size_t>(to - from));
        const std::int32_t first = record;
        // Rounded up because the file is read in whole records: 250 bytes of 100-byte records read
        // 3 records, of which the first 250 bytes are kept.
        const auto records = static_cast<std::uint32_t>((to - from + size - 1) / size);
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(records * size));
        file_->ReadAt(first, whole.data(), records);
        std::memcpy(old.data(), whole.data(), old.size());
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        // Trims equal bytes from both ends. Old ABCD against new AXYD gives lo 1 and hi 3, so the
        // two bytes BC are saved at from + 1.
        std::size_t lo = 0;
        std::size_t hi = old.size();
        while (lo < hi && old[lo] == in[lo]) ++lo;
        while (hi > lo && old[hi - 1] == in[hi - 1]) --hi;
        if (hi > lo)
            journal_->SaveBytes(name_, from + static_cast<std::int64_t>(lo), old.data() + lo,
                                static_cast<std::uint32_t>(hi - lo));
    }
    if (!sizeSaved_ && from + n * size > committed_) {
        // Growth is cut back at a rollback.
        journal_->SaveSize(name_, committed_);
        sizeSaved_ = true;
    }
    file_->WriteAt(record, buffer, n);
    Follow();
}

void TJournaledFile::Resize(std::int32_t delta) {
    const std::int64_t size = std::max<std::uint16_t>(recordSize_, 1);
    const std::int64_t after = (static_cast<std::int64_t>(count_) + delta) * size;
    // With 100-byte records, 5 of them committed, and a delta of -2, after is 300 and cut is 200,
    // so records 3 and 4 are read and saved at offset 300. No size entry is needed for a cut,
    // because writing these bytes back lengthens the file again.
    if (after < committed_) {
        // The bytes cut off below the committed end come back at a rollback.
        const std::int64_t cut = committed_ - after;
        std::vector<std::uint8_t> old(static_cast<std::size_t>(cut));
        const auto records = static_cast<std::uint32_t>(cut / size);
        if (records > 0) file_->ReadAt(static_cast<std::int32_t>(after / size), old.data(), records);
        journal_->SaveBytes(name_, after, old.data(), static_cast<std::uint32_t>(records * size));
    } else if (!sizeSaved_ && after > committed_) {
        journal_->SaveSize(name_, committed_);
        sizeSaved_ = true;
    }
    file_->Resize(delta);
    Follow();
}

}  // namespace vqdb
