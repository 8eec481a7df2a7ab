// The volume container: header, directory operations and the checks of an
// opened volume.
#include "db/core/TVolumeContainer.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "base/ByteOrder.h"
#include "db/core/FileOpener.h"
#include "db/core/MessageTable.h"
#include "db/core/TCachedFile.h"
#include "db/core/TDiskFile.h"

namespace vqdb {
namespace {

// Keeps a small file system inside one host file: a header with the root entry, a directory array
// that is itself a file of the volume, and file data in extents named by tables. Opening checks
// the directory and works out the free spans, which are held in memory alone. The directory
// operations check their arguments, decide on a copy from LoadDirectory, and change the stored
// array through WriteEntry or MoveRange. New space is claimed by advancing endOfData_ or from the
// free spans. Settle brings directory, header and host length into line, and Update then writes
// the host out.
constexpr std::int32_t kRootEntryOffset = 128;
// The format text has the 64 bytes from here up to the root entry at 128, which is why the
// constructor looks no further than 64 characters.
constexpr std::int32_t kFormatOffset = 64;

std::uint32_t Kind(const TVolumeDirEntry& e) {
    return e.flags & kVolumeKinds;
}
// A parent of -1 marks a free slot, and 0 is the root directory, which has no entry of its own in
// the array.
bool InUse(const TVolumeDirEntry& e) {
    return e.parent >= 0;
}
bool IsDirectory(const TVolumeDirEntry& e) {
    return InUse(e) && Kind(e) == kVolumeKindDirectory;
}
// Refuses flags that name neither kind as well as flags that name both.
bool OneKind(std::uint32_t flags) {
    return (flags & kVolumeKinds) == kVolumeKindDirectory || (flags & kVolumeKinds) == kVolumeKindFile;
}

// The result points into the entry, so it must not be used once the entry is gone or its name is
// rewritten.
std::string_view NameOf(const TVolumeDirEntry& e) {
    return {e.name, ::strnlen(e.name, sizeof e.name)};
}

// Clears the whole field first, so nothing of a longer old name stays behind the new one. The new
// name must therefore not be a view of this same field.
void SetName(TVolumeDirEntry& e, std::string_view name) {
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, name.data(), std::min(name.size(), kMaxVolumeName));
}

// An entry of the directory with every wanted flag and that name.
bool Matches(const TVolumeDirEntry& e, std::int32_t directoryId, std::uint32_t flags, std::string_view name) {
    return e.parent == directoryId && (e.flags & flags) == flags && NameOf(e) == name;
}

// Directory id -> parent id of every directory in use.
std::unordered_map<std::int32_t, std::int32_t> ParentsOf(const std::vector<TVolumeDirEntry>& entries) {
    std::unordered_map<std::int32_t, std::int32_t> parentOf;
    for (const TVolumeDirEntry& e : entries)
        if (IsDirectory(e)) parentOf.emplace(e.sizeOrId, e.parent);
    return parentOf;
}

// Entries go only into the root or a directory in use, so that no
// directory can become its own ancestor.
void CheckDirectoryExists(const std::unordered_map<std::int32_t, std::int32_t>& parentOf,
                          std::int32_t directoryId) {
    // The map is built from entries, so it lacks the root; id 0 has to be let through separately.
    if (directoryId != 0 && !parentOf.contains(directoryId)) FatalError(Err::ArrayInvalidVolumeDirectoryID);
}

// Names are stored in at most 227 characters; a longer one would be cut
// and could meet another entry's name.
void CheckName(std::string_view name) {
    if (name.empty() || name.size() > kMaxVolumeName) FatalError(Err::ArrayEmptyFileName);
}

// The cache layer also decides what the container can do later: HeldWhole and KeepWhole look for
// it, and without it TakeFree hands out no free span.
std::unique_ptr<TArrayFile> OpenHost(std::string_view name, std::int32_t cacheBytes, bool create) {
    std::unique_ptr<TArrayFile> file = OpenDiskFile(create ? 0 : -1, name, kAccessReadWrite, kShareNone);
    if (cacheBytes > 0) file = std::make_unique<TCachedFile>(std::move(file), cacheBytes, false);
    return file;
}

}  // namespace

// The host is opened with records of one byte, so its counts and positions are byte offsets. The
// header and endOfData_ are set before the directory file is opened, because that file is given
// this container to work on.
TVolumeContainer::TVolumeContainer(std::string_view hostName, std::int32_t cacheBytes, bool create)
    : hostName_(hostName), host_(OpenHost(hostName, cacheBytes, create), 1) {
    if (create) {
        std::memcpy(header_, kVolumeBanner, sizeof kVolumeBanner - 1);
        std::memcpy(header_ + kFormatOffset, kVolumeFormat, sizeof kVolumeFormat - 1);
        host_.File().WriteAt(0, header_, kVolumeHeaderSize);
        endOfData_ = kVolumeHeaderSize;
        directory_ = std::make_unique<TArray>(TVolumeEntryFile::Open(0, "", *this, kRootDirectoryFile),
                                              sizeof(TVolumeDirEntry));
        return;
    }
    if (host_.Count() < kVolumeHeaderSize) FatalError(Err::ArrayInvalidVolumeVersion);
    host_.Read(0, header_, kVolumeHeaderSize);
    const char* format = reinterpret_cast<const char*>(header_ + kFormatOffset);
    // The length is compared too, so a format text that merely begins with the expected one is
    // refused.
    if (::strnlen(format, 64) != sizeof kVolumeFormat - 1 ||
        std::memcmp(format, kVolumeFormat, sizeof kVolumeFormat - 1) != 0)
        FatalError(Err::ArrayInvalidVolumeVersion);
    endOfData_ = host_.Count();
    directory_ = std::make_unique<TArray>(TVolumeEntryFile::Open(-1, "", *this, kRootDirectoryFile),
                                          sizeof(TVolumeDirEntry));
    // Comes before any use of the entries: the later operations rely on unique directory ids and
    // on parent chains without cycles.
    Validate();
    CollectFree();
}

// Adds the extent tables themselves as well as the runs they list, since both occupy the host. The
// runs are not compared with the host's length here, so the callers limit them to endOfData_.
void TVolumeContainer::SpansOf(const TVolumeDirEntry& entry,
                               std::vector<std::pair<std::int64_t, std::int64_t>>& spans) {
    for (int t = 0; t < 4 && entry.tables[t] != 0; ++t) {
        const std::int64_t at = entry.tables[t];
        // A table outside the host is the file's open to refuse.
        if (at < kVolumeHeaderSize || at + kExtentTableSize > host_.Count()) return;
        spans.emplace_back(at, at + kExtentTableSize);
        std::uint8_t table[kExtentTableSize];
        host_.File().ReadAt(static_cast<std::int32_t>(at), table, kExtentTableSize);
        for (int r = 0; r < kExtentsPerTable; ++r) {
            const std::uint32_t offset = vqbytes::LoadLE32(table + 8 * r);
            const std::uint32_t length = vqbytes::LoadLE32(table + 8 * r + 4);
            // A zero length ends the file's whole list, not just this table, so later tables are
            // not looked at.
            if (length == 0) return;
            spans.emplace_back(offset, std::int64_t{offset} + length);
        }
    }
}

// Sorts the spans held by the root entry and the directory's entries, then takes the gaps between
// them as free. Starting at 1000 with an end of data of 2500, held spans 1000-1200, 1100-1500 and
// 1800-2000 leave 1500-1800 and 2000-2500.
void TVolumeContainer::CollectFree() {
    std::vector<std::pair<std::int64_t, std::int64_t>> held;
    SpansOf(RootEntry(), held);
    // A slot emptied by FreeEntry has no kind left, and its old extents count as free. A free slot
    // that still has a kind keeps its extents, because CreateEntry may reuse it together with its
    // tables.
    for (const TVolumeDirEntry& e : LoadDirectory())
        if (InUse(e) || Kind(e) != 0) SpansOf(e, held);
    std::sort(held.begin(), held.end());
    free_.clear();
    std::int64_t at = kVolumeHeaderSize;
    for (const auto& [from, to] : held) {
        if (from > at) AddFree(at, std::min(from, endOfData_));
        // The maximum matters where held spans overlap: a short span inside a longer one must not
        // pull the position back.
        at = std::max(at, to);
        if (at >= endOfData_) break;
    }
    if (at < endOfData_) AddFree(at, endOfData_);
}

// Keeps free_ sorted, with no two spans overlapping or touching. Adding 200-300 to 100-200 and
// 300-400 first joins the span before, giving 100-300, then the one after, and leaves the single
// span 100-400. Empty or reversed spans, which the callers' limits can produce, are ignored.
void TVolumeContainer::AddFree(std::int64_t from, std::int64_t to) {
    if (to <= from) return;
    auto it = std::lower_bound(free_.begin(), free_.end(), std::make_pair(from, to));
    // Joined with the span before and the spans after that it touches.
    if (it != free_.begin() && std::prev(it)->second >= from) {
        --it;
        from = it->first;
        to = std::max(to, it->second);
        it = free_.erase(it);
    }
    while (it != free_.end() && it->first <= to) {
        to = std::max(to, it->second);
        it = free_.erase(it);
    }
    free_.insert(it, {from, to});
}

bool TVolumeContainer::HeldWhole() {
    auto* cached = dynamic_cast<TCachedFile*>(&host_.File());
    return cached && cached->CachedLength() == cached->Count();
}

std::int64_t TVolumeContainer::FreeBytes() const {
    std::int64_t bytes = 0;
    for (const auto& [from, to] : free_) bytes += to - from;
    return bytes;
}

// Gives the start of a zeroed piece of free space, or -1 when none fits. Reuse is limited to a
// host held whole in memory, since its changes reach the disk as a new file; elsewhere the writes
// could land on bytes that the volume on disk still refers to.
std::int64_t TVolumeContainer::TakeFree(std::int64_t length) {
    if (length <= 0 || free_.empty() || !HeldWhole()) return -1;
    // The smallest span that fits keeps the large ones for large files.
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->second - it->first >= length &&
            (best == free_.end() || it->second - it->first < best->second - best->first))
            best = it;
    if (best == free_.end()) return -1;
    const std::int64_t at = best->first;
    // Taken from the front, so the rest stays in its place and the order of free_ holds. A request
    // for 30 from spans 100-200 and 300-340 returns 300 and leaves 330-340.
    best->first += length;
    if (best->first == best->second) free_.erase(best);
    // The space may still hold bytes of a released file, so it is overwritten before the caller
    // gets it.
    static const std::uint8_t zeros[4096] = {};
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t n = std::min<std::int64_t>(length - done, sizeof zeros);
        host_.File().WriteAt(static_cast<std::int32_t>(at + done), zeros, static_cast<std::uint32_t>(n));
        done += n;
    }
    return at;
}

// Asks the cache to make room for growth by that many bytes. The larger of the two ends counts,
// because the host's own length lags behind endOfData_ until ExtendHost runs.
bool TVolumeContainer::KeepWhole(std::int64_t more) {
    auto* cached = dynamic_cast<TCachedFile*>(&host_.File());
    const std::int64_t wanted = std::max<std::int64_t>(endOfData_, host_.File().Count()) + more;
    return cached && wanted <= INT32_MAX && cached->Reserve(static_cast<std::int32_t>(wanted));
}

TVolumeContainer::~TVolumeContainer() {
    RunInDestructor([this] { Update(); });
}

// The directory is a file inside this volume and its root entry lies in the header, so it is
// flushed first; the header and the host's length then follow what that flush left.
void TVolumeContainer::Settle() {
    directory_->File().Flush();
    if (headerDirty_) {
        host_.File().WriteAt(0, header_, kVolumeHeaderSize);
        headerDirty_ = false;
    }
    ExtendHost();
}

void TVolumeContainer::Update() {
    Settle();
    // A volume held whole in memory is written to a new file renamed over
    // the host, so that a write cut short leaves the old volume whole.
    auto* cached = dynamic_cast<TCachedFile*>(&host_.File());
    if (cached && cached->WholeAndDirty()) {
        const std::string fresh = hostName_ + ".new";
        // The rename is passed to MoveTo as a step of the move. If anything throws, the new file
        // is removed and the error goes on to the caller.
        try {
            cached->MoveTo(OpenDiskFile(0, fresh, kAccessReadWrite, kShareNone), [&] {
                if (!RenameFile(fresh, hostName_))
                    FatalError(Err::ArrayRenameOrMoveFileError, hostName_.c_str());
            });
        } catch (...) {
            ::unlink(fresh.c_str());
            throw;
        }
        return;
    }
    host_.File().Flush();
}

// Claims space by moving the end in memory; the host grows later in ExtendHost. The limit is there
// because host positions are passed as 32-bit signed numbers.
void TVolumeContainer::AdvanceEndOfData(std::int64_t bytes) {
    if (bytes < 0 || endOfData_ + bytes > INT32_MAX) FatalError(Err::ArrayCannotExpandFile);
    endOfData_ += bytes;
}

void TVolumeContainer::ExtendHost() {
    if (host_.Count() < endOfData_)
        host_.File().Resize(static_cast<std::int32_t>(endOfData_ - host_.Count()));
}

// Returns a copy, so a change takes effect only through SetRootEntry, and reaches the host when
// Settle next writes the header.
TVolumeDirEntry TVolumeContainer::RootEntry() const {
    TVolumeDirEntry entry;
    std::memcpy(&entry, header_ + kRootEntryOffset, sizeof entry);
    return entry;
}

void TVolumeContainer::SetRootEntry(const TVolumeDirEntry& entry) {
    std::memcpy(header_ + kRootEntryOffset, &entry, sizeof entry);
    headerDirty_ = true;
}

TVolumeDirEntry TVolumeContainer::ReadEntry(std::int32_t index) {
    TVolumeDirEntry entry;
    directory_->Read(index, &entry, 1);
    return entry;
}

// CreateEntry also passes an index equal to the count, which adds an entry at the end.
void TVolumeContainer::WriteEntry(std::int32_t index, const TVolumeDirEntry& entry) {
    directory_->File().WriteAt(index, &entry, 1);
}

// The result is a snapshot. Code that goes on using it after a change has to update both the copy
// and the stored entry, as FreeEntry does.
std::vector<TVolumeDirEntry> TVolumeContainer::LoadDirectory() {
    std::vector<TVolumeDirEntry> entries(static_cast<std::size_t>(directory_->Count()));
    if (!entries.empty()) directory_->Read(0, entries.data(), static_cast<std::uint32_t>(entries.size()));
    return entries;
}

void TVolumeContainer::Validate() {
    const std::vector<TVolumeDirEntry> entries = LoadDirectory();
    std::unordered_map<std::int32_t, std::int32_t> parentOf;  // directory id -> parent id
    for (const TVolumeDirEntry& e : entries) {
        if (::strnlen(e.name, sizeof e.name) == sizeof e.name || e.parent < -1)
            FatalError(Err::ArrayInvalidVolumeVersion);
        if (!InUse(e)) continue;
        // Directory ids start at 1 because 0 is the root, while a file's size may be 0.
        if (!OneKind(e.flags) || e.sizeOrId < (IsDirectory(e) ? 1 : 0))
            FatalError(Err::ArrayInvalidVolumeVersion);
        // A repeated id would make the parent of a directory ambiguous, so it is refused.
        if (IsDirectory(e) && !parentOf.emplace(e.sizeOrId, e.parent).second)
            FatalError(Err::ArrayInvalidVolumeVersion);
    }
    // Every chain of parents ends at the root or at a missing directory.
    // Each directory is walked once: a walk stops at a directory already
    // known to end well, and one that meets its own path again is a cycle.
    std::unordered_map<std::int32_t, bool> endsWell;  // false: on the current path
    std::vector<std::int32_t> path;
    for (const auto& [id, parent] : parentOf) {
        path.clear();
        for (std::int32_t at = id; at != 0;) {
            const auto up = parentOf.find(at);
            if (up == parentOf.end()) break;
            // For 3 below 2 below 3, the walk marks 3 and 2 as false and then meets 3 again, still
            // false, which is the cycle. For 3 below 2 below the root it ends at 0 and both become
            // true.
            const auto [mark, first] = endsWell.emplace(at, false);
            if (!first) {
                if (!mark->second) FatalError(Err::ArrayInvalidVolumeVersion);
                break;
            }
            path.push_back(at);
            at = up->second;
        }
        for (const std::int32_t walked : path) endsWell[walked] = true;
    }
}

// Takes over the search object and returns it filled in, or destroys it and returns null at the
// end. The position is a slot number, so entries that are moved between two calls can be skipped
// or met twice.
std::unique_ptr<TVolumeFind> TVolumeContainer::Scan(std::unique_ptr<TVolumeFind> find) {
    const std::int32_t count = directory_->Count();
    for (std::int32_t i = find->next; i < count; ++i) {
        const TVolumeDirEntry e = ReadEntry(i);
        if (e.parent != find->directoryId || (e.flags & find->wanted) != find->wanted) continue;
        find->next = i + 1;
        find->flags = e.flags;
        find->sizeOrId = e.sizeOrId;
        find->name = TString::Copy(NameOf(e));
        return find;
    }
    return nullptr;
}

std::unique_ptr<TVolumeFind> TVolumeContainer::FindFirst(std::uint32_t wanted, std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    auto find = std::make_unique<TVolumeFind>();
    find->wanted = wanted;
    find->next = 0;
    find->directoryId = directoryId;
    return Scan(std::move(find));
}

std::unique_ptr<TVolumeFind> TVolumeContainer::FindNext(std::unique_ptr<TVolumeFind> find) {
    if (!find) return nullptr;
    return Scan(std::move(find));
}

std::int32_t TVolumeContainer::CreateEntry(std::string_view name, std::uint32_t flags,
                                           std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    if (!OneKind(flags)) FatalError(Err::ArrayIllegalVolumeEntryFlags);
    CheckName(name);
    const std::vector<TVolumeDirEntry> entries = LoadDirectory();
    CheckDirectoryExists(ParentsOf(entries), directoryId);
    const auto count = static_cast<std::int32_t>(entries.size());
    std::int32_t again = -1, free = -1;
    // A new directory's id is above every id in use and every id that an
    // entry names as its parent (an entry left behind by a re-created or
    // deleted directory), so it starts empty and closes no loop.
    std::int64_t largestId = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const TVolumeDirEntry& e = entries[std::size_t(i)];
        if (IsDirectory(e)) largestId = std::max<std::int64_t>(largestId, e.sizeOrId);
        largestId = std::max<std::int64_t>(largestId, e.parent);
        // An entry of the same name in that directory wins over a free slot. The free slots
        // accepted here still carry the wanted kind; those emptied by FreeEntry have none and are
        // left to CreateFileEntry.
        if (again < 0 && Matches(e, directoryId, flags, name)) again = i;
        if (free < 0 && e.parent == -1 && Kind(e) == (flags & kVolumeKinds)) free = i;
    }
    const bool directory = (flags & kVolumeKinds) == kVolumeKindDirectory;
    if (directory && largestId >= INT32_MAX) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    std::int32_t slot = again >= 0 ? again : free >= 0 ? free : count;
    // A re-created or reused slot keeps its extent tables, so the new file
    // writes into the old extents.
    TVolumeDirEntry entry{};
    if (slot < count) {
        entry = entries[std::size_t(slot)];
        // Moved to the end, so a re-created entry is listed last like a new one. With 5 entries
        // and slot 2, the shift is 2 and the entry is then written at index 4.
        if (slot < count - 1) directory_->MoveRange(slot, 1, count - 1 - slot);
        slot = count - 1;
    }
    entry.parent = directoryId;
    entry.flags = flags;
    entry.sizeOrId = directory ? static_cast<std::int32_t>(largestId + 1) : 0;
    SetName(entry, name);
    WriteEntry(slot, entry);
    return slot;
}

// Changes the copy and the stored entry together, so a caller still looping over the copy sees the
// slot as free. The extent tables stay as they are unless the caller has cleared them.
void TVolumeContainer::FreeEntry(std::vector<TVolumeDirEntry>& entries, std::size_t index,
                                 std::string_view name) {
    TVolumeDirEntry& e = entries[index];
    e.parent = -1;
    e.flags = 0;
    e.sizeOrId = 0;
    SetName(e, name);
    WriteEntry(static_cast<std::int32_t>(index), e);
}

void TVolumeContainer::FreeBelow(std::vector<std::int32_t> work, std::vector<TVolumeDirEntry>& entries) {
    if (work.empty()) return;
    // Groups the entries by parent once, so that freeing a deep tree does not scan the whole
    // directory again for each level. Entries of the root are left out, as directory ids on the
    // work list are above 0.
    std::unordered_map<std::int32_t, std::vector<std::size_t>> children;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].parent > 0) children[entries[i].parent].push_back(i);
    // A work list rather than recursion, so that no depth of directories
    // can exhaust the stack. Each entry is freed once and only a freed
    // directory joins the list, so even a cycle ends.
    while (!work.empty()) {
        const std::int32_t directoryId = work.back();
        work.pop_back();
        const auto found = children.find(directoryId);
        if (found == children.end()) continue;
        for (const std::size_t i : found->second) {
            if (entries[i].parent != directoryId) continue;  // freed already
            if (IsDirectory(entries[i])) work.push_back(entries[i].sizeOrId);
            FreeEntry(entries, i, "");
        }
    }
}

// Frees the files of that name and makes their extents available to TakeFree at once, which
// DeleteEntries does not do.
void TVolumeContainer::ReleaseFiles(std::string_view name, std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    std::vector<TVolumeDirEntry> entries = LoadDirectory();
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TVolumeDirEntry& e = entries[i];
        if (e.parent != directoryId || Kind(e) != kVolumeKindFile || NameOf(e) != name) continue;
        spans.clear();
        SpansOf(e, spans);
        for (const auto& [from, to] : spans)
            AddFree(std::max<std::int64_t>(from, kVolumeHeaderSize), std::min(to, endOfData_));
        // The spans were read just before; the slot must now stop naming extents that may be given
        // to another file.
        std::memset(e.tables, 0, sizeof e.tables);
        FreeEntry(entries, i, name);
    }
}

// Prefers a file of the same name, which keeps its extents, then the first slot without a kind,
// and otherwise lets CreateEntry find or add one. A slot taken here stays where it is instead of
// moving to the end.
std::int32_t TVolumeContainer::CreateFileEntry(std::string_view name, std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    CheckName(name);
    const std::vector<TVolumeDirEntry> entries = LoadDirectory();
    CheckDirectoryExists(ParentsOf(entries), directoryId);
    std::int32_t free = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TVolumeDirEntry& e = entries[i];
        // A file of that name is re-created as CreateEntry does.
        if (Matches(e, directoryId, kVolumeKindFile, name))
            return CreateEntry(name, kVolumeKindFile, directoryId);
        if (free < 0 && e.parent == -1 && Kind(e) == 0) free = static_cast<std::int32_t>(i);
    }
    if (free < 0) return CreateEntry(name, kVolumeKindFile, directoryId);
    // What the slot's tables held was free space since the open, or was
    // left unused for this run.
    TVolumeDirEntry entry{};
    entry.parent = directoryId;
    entry.flags = kVolumeKindFile;
    SetName(entry, name);
    WriteEntry(free, entry);
    return free;
}

// An empty name matches every name. The extents of deleted files are not added to free_; they
// count as free when the volume is next opened and CollectFree passes over slots without a kind.
void TVolumeContainer::DeleteEntries(std::string_view name, std::uint32_t kindFlags,
                                     std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    std::vector<TVolumeDirEntry> entries = LoadDirectory();
    std::vector<std::int32_t> freedDirectories;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TVolumeDirEntry& e = entries[i];
        if (e.parent != directoryId || (e.flags & kindFlags) != kindFlags) continue;
        if (!name.empty() && NameOf(e) != name) continue;
        // The id has to be noted before FreeEntry sets it to 0, or FreeBelow could not find what
        // lies inside.
        if ((kindFlags & kVolumeKindDirectory) && IsDirectory(e)) freedDirectories.push_back(e.sizeOrId);
        FreeEntry(entries, i, name);
    }
    FreeBelow(std::move(freedDirectories), entries);
}

std::int32_t TVolumeContainer::ChangeDir(std::string_view name, std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    const std::vector<TVolumeDirEntry> entries = LoadDirectory();
    // A directory that is not in use is no place to go from.
    CheckDirectoryExists(ParentsOf(entries), directoryId);
    // An empty name goes up: the parent of the directory (0 at the root).
    for (const TVolumeDirEntry& e : entries) {
        if (!IsDirectory(e) || e.parent < 0) continue;
        // With directory 7 named a inside directory 3, an empty name from 7 gives 3, and the name
        // a from 3 gives 7. A name that is not found gives 0, the same value as the root.
        if (name.empty() ? e.sizeOrId == directoryId : e.parent == directoryId && NameOf(e) == name)
            return name.empty() ? e.parent : e.sizeOrId;
    }
    return 0;
}

// Changes the first match and does nothing without one. A rename within a directory keeps the
// entry's place, while a move to another directory puts it at the end of the array.
void TVolumeContainer::MoveRename(std::string_view newName, std::int32_t newDirectoryId,
                                  std::string_view oldName, std::uint32_t kindFlags,
                                  std::int32_t oldDirectoryId) {
    if (oldDirectoryId < 0 || newDirectoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    if (!OneKind(kindFlags)) FatalError(Err::ArrayIllegalVolumeEntryFlags);
    if (oldName.empty()) FatalError(Err::ArrayEmptyFileName);
    CheckName(newName);
    std::vector<TVolumeDirEntry> entries = LoadDirectory();
    const auto count = static_cast<std::int32_t>(entries.size());
    const auto parentOf = ParentsOf(entries);
    if (newDirectoryId != oldDirectoryId) CheckDirectoryExists(parentOf, newDirectoryId);
    for (std::int32_t i = 0; i < count; ++i) {
        TVolumeDirEntry& e = entries[std::size_t(i)];
        if (!Matches(e, oldDirectoryId, kindFlags, oldName)) continue;
        if (IsDirectory(e) && newDirectoryId != oldDirectoryId) {
            // The new parent must not be the directory itself or below it.
            std::int32_t at = newDirectoryId;
            // Climbs from the new parent towards the root. Moving directory 2 into 5, where 5 is
            // below 3 and 3 below 2, visits 5, 3 and 2 and is refused at 2. The step count bounds
            // the climb whatever the parents say.
            for (std::int32_t steps = 0; at != 0 && steps <= count; ++steps) {
                if (at == e.sizeOrId) FatalError(Err::ArrayInvalidVolumeDirectoryID);
                const auto up = parentOf.find(at);
                if (up == parentOf.end()) break;
                at = up->second;
            }
        }
        e.parent = newDirectoryId;
        SetName(e, newName);
        // Written before the move, because afterwards index i belongs to a different entry.
        WriteEntry(i, e);
        if (newDirectoryId != oldDirectoryId && i < count - 1) directory_->MoveRange(i, 1, count - 1 - i);
        return;
    }
}

void TVolumeContainer::ChangeDirEntryPos(std::string_view beforeName, std::uint32_t beforeFlags,
                                         std::string_view name, std::uint32_t flags,
                                         std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    if (!OneKind(beforeFlags) || !OneKind(flags)) FatalError(Err::ArrayIllegalVolumeEntryFlags);
    if (name.empty()) FatalError(Err::ArrayEmptyFileName);
    const std::vector<TVolumeDirEntry> entries = LoadDirectory();
    const auto count = static_cast<std::int32_t>(entries.size());
    // A target equal to the count means the end of the array; it stays so when beforeName is empty
    // or not found.
    std::int32_t target = count, moved = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const TVolumeDirEntry& e = entries[std::size_t(i)];
        if (target == count && !beforeName.empty() && Matches(e, directoryId, beforeFlags, beforeName))
            target = i;
        if (moved < 0 && Matches(e, directoryId, flags, name)) moved = i;
    }
    if (moved < 0) return;
    // Taking out an earlier entry shifts the target down by one. Moving entry 1 before entry 4
    // shifts it by 2, to index 3, and moving entry 4 before entry 1 shifts it by -3, to index 1.
    if (moved < target)
        directory_->MoveRange(moved, 1, target - 1 - moved);
    else if (moved > target)
        directory_->MoveRange(moved, 1, target - moved);
}

void TVolumeContainer::SetFlags(std::uint32_t userFlags, std::string_view name, std::uint32_t kindFlags,
                                std::int32_t directoryId) {
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    if (!OneKind(kindFlags)) FatalError(Err::ArrayIllegalVolumeEntryFlags);
    if (name.empty()) FatalError(Err::ArrayEmptyFileName);
    std::vector<TVolumeDirEntry> entries = LoadDirectory();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TVolumeDirEntry& e = entries[i];
        if (!Matches(e, directoryId, kindFlags, name)) continue;
        // The user's flags replace the upper 16 bits and the lower 16 stay: 5 on 0x00030001 gives
        // 0x00050001. Bits of userFlags above its low 16 are lost in the shift.
        e.flags = userFlags << 16 | (e.flags & 0xFFFF);
        WriteEntry(static_cast<std::int32_t>(i), e);
    }
}

// Returns a slot number or -1. The number holds until an operation moves entries, as CreateEntry,
// MoveRename and ChangeDirEntryPos can.
std::int32_t TVolumeContainer::FindFile(std::string_view name, std::int32_t directoryId) {
    const std::vector<TVolumeDirEntry> entries = LoadDirectory();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TVolumeDirEntry& e = entries[i];
        if (e.parent == directoryId && Kind(e) == kVolumeKindFile && NameOf(e) == name)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

}  // namespace vqdb
