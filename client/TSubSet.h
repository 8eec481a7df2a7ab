// TSubSet: one subset of the database library (a set of record numbers of a
// base), temporary, in a plain file, inside a volume, or in the family's
// older subset format. A subset opened from an older-format file is, when
// closed, appended to the program's subset archive and its file removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vq41db.h"

namespace vqclient {

class TVolume;

class TSubSet {
public:
    // No library subset: its owner sets the handle and clears it again
    // before the wrapper goes.
    TSubSet() = default;
    static std::unique_ptr<TSubSet> CreateTemporary(std::int32_t length);
    // A temporary copy; with a file name, in that file.
    static std::unique_ptr<TSubSet> CreateCopy(const TSubSet& source, const std::string& fileName = {});
    // A lasting copy in the volume's folder; without a name a temporary copy.
    static std::unique_ptr<TSubSet> CreateCopyInVolume(const TSubSet& source, TVolume& volume,
                                                       std::int32_t folder, const std::string& name);
    static std::unique_ptr<TSubSet> OpenInVolume(const std::string& name, std::int32_t length,
                                                 TVolume& volume, std::int32_t folder);
    static std::unique_ptr<TSubSet> OpenForOldBase(const std::string& fileName);

    // Closes the library subset; a temporary file is removed, an older-format
    // file archived first (and kept when archiving fails). Errors are shown,
    // never thrown.
    ~TSubSet();
    TSubSet(const TSubSet&) = delete;
    TSubSet& operator=(const TSubSet&) = delete;

    TDbSubsetHandle* Handle() const { return handle_; }
    void SetHandle(TDbSubsetHandle* handle) { handle_ = handle; }
    const std::string& FileName() const { return fileName_; }
    bool Temporary() const { return temporary_; }

    std::string GetComment() const;
    std::int32_t Count() const;
    std::int32_t MaxLength() const;
    void IncludeRange(std::int32_t first, std::int32_t number);
    void ExcludeRange(std::int32_t first, std::int32_t number);
    std::int32_t BaseNum(std::int32_t i) const;
    void Expand(std::int32_t n);

private:
    void Close();

    TDbSubsetHandle* handle_ = nullptr;
    std::string fileName_;
    bool temporary_ = true;
    TVolume* volume_ = nullptr;
    std::int32_t folder_ = 0;
};

// The archive of older-format subsets: the program's folder and name with
// ".dbs", unless set otherwise (empty: back to that default).
std::string SubsetArchiveName();
void SetSubsetArchiveName(const std::string& name);

// Appends one record to the archive (made when missing): the name's length
// (LE32), the name, the file's size (LE32) and its content, copied in chunks
// of 65520 bytes. Throws std::runtime_error when a file cannot be opened,
// read or written; the archive is then cut back to its old length.
void AppendToSubsetArchive(const std::string& fileName, const std::string& archiveName = SubsetArchiveName());

}  // namespace vqclient
