// A volume: one host file holding a tree of directories and files of its
// own. Native bases keep their embedded bases in one.
//
// Host file layout (little-endian):
//      0   64  "Velmarquistovan 3.0 database." and zeros
//     64   64  "\nRavelbox Volume format. Version 1.1" and zeros
//    128  256  directory entry of the root directory file
//    384  128  zeros
//    512       extents and extent tables, each placed at the end of data
// The root directory file's records are the 256-byte directory entries
// (TVolumeEntryFile.h).
//
// Opening checks the banner at 64 and the whole directory: names without a
// terminator, bad kinds, repeated directory ids, directory cycles and
// extents outside the host report 539, and the host file is closed again.
//
// Free space: the bytes below the end of data that no file holds (found at
// the open, and the extents and tables of files released since) are taken
// again by new extents and extent tables while the volume is held whole in
// memory, whose Update writes a new file renamed over the old one: the old
// bytes stay on disk until the new volume is whole. Otherwise new extents go
// to the end of data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/core/TArray.h"
#include "db/core/TString.h"
#include "db/core/TVolumeEntryFile.h"

namespace vqdb {

inline constexpr char kVolumeBanner[] = "Velmarquistovan 3.0 database.";
inline constexpr char kVolumeFormat[] = "\nRavelbox Volume format. Version 1.1";
inline constexpr std::int32_t kVolumeHeaderSize = 512;

// A search of a directory, handed to the host.
struct TVolumeFind {
    std::uint32_t wanted;
    std::int32_t next;
    std::int32_t directoryId;
    std::uint32_t flags;
    std::int32_t sizeOrId;
    TString name;

    TString GetName() const { return name; }
};

class TVolumeContainer {
public:
    // Opens (or, with `create`, makes) the host file for reading and writing
    // with no sharing, through a cache of `cacheBytes` bytes when not 0.
    TVolumeContainer(std::string_view hostName, std::int32_t cacheBytes, bool create);
    // Update, quietly, then closes.
    ~TVolumeContainer();
    TVolumeContainer(const TVolumeContainer&) = delete;
    TVolumeContainer& operator=(const TVolumeContainer&) = delete;

    // Flushes the directory, writes the header when changed, extends the
    // host to the end of data and flushes it.
    void Update();
    // The same but the host's flush: the volume's bytes as Update leaves
    // them, held for a later Update to take to the disk.
    void Settle();
    // Keeps a volume held whole in memory so while it grows by up to `more`
    // bytes, so that its Update still goes through a new file; false when
    // it is not held whole.
    bool KeepWhole(std::int64_t more);

    // The first entry of the directory whose flags contain every wanted bit,
    // or null; 541 for a negative directory id.
    std::unique_ptr<TVolumeFind> FindFirst(std::uint32_t wanted, std::int32_t directoryId);
    // The same record with the next match, or null (the record freed).
    std::unique_ptr<TVolumeFind> FindNext(std::unique_ptr<TVolumeFind> find);
    void FindClose(std::unique_ptr<TVolumeFind>) {}

    // The entry index of a new (or re-created, or reused) entry, moved to
    // the end of the directory. Flags need exactly one kind (545); the name
    // must have 1 to 227 characters (540); the directory must be the root
    // or one in use (541). A new directory's id is above every id in use or
    // named as a parent.
    std::int32_t CreateEntry(std::string_view name, std::uint32_t flags, std::int32_t directoryId);
    // Frees every matching entry (an empty name matches all); with the
    // directory kind wanted, the contents of a freed directory go too.
    void DeleteEntries(std::string_view name, std::uint32_t kindFlags, std::int32_t directoryId);
    // Frees the file entries of that exact name in the directory and gives
    // their extents and extent tables back as free space: only for files
    // that no object holds open.
    void ReleaseFiles(std::string_view name, std::int32_t directoryId);
    // A new file entry of that name: a free slot taken where it stands (no
    // entry moves, so the indices of open files stay), else CreateEntry.
    std::int32_t CreateFileEntry(std::string_view name, std::int32_t directoryId);
    // The host offset of `length` free bytes, zeroed, for a new extent or
    // table; -1 when none fit or the volume is not held whole.
    std::int64_t TakeFree(std::int64_t length);
    // The free bytes below the end of data that TakeFree may give.
    std::int64_t FreeBytes() const;
    // The id of the directory of that name in the directory, else 0; for an
    // empty name the directory's parent (0 at the root).
    std::int32_t ChangeDir(std::string_view name, std::int32_t directoryId);
    // Renames the first matching entry and puts it into another directory
    // (at the end of the directory file); a directory moved below itself,
    // or a move into a directory not in use, reports 541.
    void MoveRename(std::string_view newName, std::int32_t newDirectoryId, std::string_view oldName,
                    std::uint32_t kindFlags, std::int32_t oldDirectoryId);
    // Moves the named entry just before the entry called `beforeName`, or to
    // the end when that is empty or missing.
    void ChangeDirEntryPos(std::string_view beforeName, std::uint32_t beforeFlags, std::string_view name,
                           std::uint32_t flags, std::int32_t directoryId);
    // flags = userFlags << 16 | kind for every matching entry.
    void SetFlags(std::uint32_t userFlags, std::string_view name, std::uint32_t kindFlags,
                  std::int32_t directoryId);
    TString GetFileName() const { return TString::Copy(hostName_); }

    // For the files of the volume.
    TArrayFile& Host() { return host_.File(); }
    std::int64_t EndOfData() const { return endOfData_; }
    // Advances the end of data by `bytes`; 518 beyond what the host can
    // address.
    void AdvanceEndOfData(std::int64_t bytes);
    // Extends the host file to the end of data when it is shorter.
    void ExtendHost();
    TVolumeDirEntry RootEntry() const;
    void SetRootEntry(const TVolumeDirEntry& entry);
    std::int32_t EntryCount() { return directory_->Count(); }
    TVolumeDirEntry ReadEntry(std::int32_t index);
    void WriteEntry(std::int32_t index, const TVolumeDirEntry& entry);
    // The index of the file (kind 2) of that exact name, or -1.
    std::int32_t FindFile(std::string_view name, std::int32_t directoryId);

private:
    std::vector<TVolumeDirEntry> LoadDirectory();
    void Validate();
    // Makes the entry a free slot with that name and writes it.
    void FreeEntry(std::vector<TVolumeDirEntry>& entries, std::size_t index, std::string_view name);
    // Frees everything below the directories of the list.
    void FreeBelow(std::vector<std::int32_t> work, std::vector<TVolumeDirEntry>& entries);
    std::unique_ptr<TVolumeFind> Scan(std::unique_ptr<TVolumeFind> find);
    // The host spans [from, to) of the entry's extent tables and extents.
    void SpansOf(const TVolumeDirEntry& entry, std::vector<std::pair<std::int64_t, std::int64_t>>& spans);
    // The free space of an opened volume: what no entry that owns extents
    // (in use, or a free slot whose kind a CreateEntry may take with its
    // tables) and not the root directory file holds.
    void CollectFree();
    void AddFree(std::int64_t from, std::int64_t to);
    bool HeldWhole();

    // The host's name: its file may be a new one renamed over it.
    std::string hostName_;
    TArray host_;
    std::int64_t endOfData_ = kVolumeHeaderSize;
    std::uint8_t header_[kVolumeHeaderSize] = {};
    bool headerDirty_ = false;
    std::unique_ptr<TArray> directory_;
    // Sorted, disjoint, not touching.
    std::vector<std::pair<std::int64_t, std::int64_t>> free_;
};

}  // namespace vqdb
