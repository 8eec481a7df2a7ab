// The undo journal of a set of files that change together: before a write
// changes bytes that the last commit left in one of them, the old bytes go
// to the journal file, and they reach it before the write does. A commit
// (every change written, the new state whole) removes the journal; an open
// that finds one puts the old bytes back, newest first, and so returns the
// files to the state of the last commit, whatever point a killed writer or
// a full disk stopped at. Bytes appended past a file's committed end are not
// journaled: the committed state does not reach them.
//
// Journal file: the 8 bytes "VQUNDO1\0", then entries: tag 0x454C4E4A,
// kind (1: bytes at an offset, 2: the file's size), name length, two zero
// bytes, the offset or size (64 bits), the byte count (32 bits), a checksum
// of everything after the tag but the checksum itself, the file's name
// (relative to the journal's prefix) and the bytes; native byte order. An
// entry cut short or failing its checksum ends the journal: the write it
// covers had not started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/core/TArrayFile.h"

namespace vqdb {

class TJournaledFile;

class TUndoJournal {
public:
    // Files are named `prefix` + their suffix; the journal is `prefix` +
    // `suffix`.
    TUndoJournal(std::string prefix, std::string suffix);
    ~TUndoJournal();
    TUndoJournal(const TUndoJournal&) = delete;
    TUndoJournal& operator=(const TUndoJournal&) = delete;

    const std::string& FileName() const { return path_; }
    // Puts back what an existing journal holds and removes it: true when
    // there was one. A journal that cannot be read or applied reports 945
    // with its name and stays.
    static bool Recover(const std::string& prefix, const std::string& suffix);

    // Records the old bytes of the file named `prefix` + `name` at `offset`
    // (created on the first entry): 513 when they do not reach the journal.
    void SaveBytes(const std::string& name, std::int64_t offset, const std::uint8_t* bytes,
                   std::uint32_t count);
    // Records the file's committed size: a rollback cuts it back to it.
    void SaveSize(const std::string& name, std::int64_t size);
    // The entries of old bytes written since the last commit.
    std::int64_t Entries() const { return entries_; }
    // The new state is whole: the journal goes, and each file's present
    // size becomes its committed size.
    void Commit();

    void Attach(TJournaledFile* file);
    void Detach(TJournaledFile* file);

private:
    void Append(std::uint8_t kind, const std::string& name, std::int64_t at, const std::uint8_t* bytes,
                std::uint32_t count);

    std::string path_;
    int fd_ = -1;
    std::int64_t end_ = 0;
    std::int64_t entries_ = 0;
    std::vector<TJournaledFile*> files_;
};

// A file of the set: writes over its committed bytes, and cuts below its
// committed end, are journaled first.
class TJournaledFile final : public TArrayFile {
public:
    TJournaledFile(std::unique_ptr<TArrayFile> file, std::shared_ptr<TUndoJournal> journal, std::string name);
    ~TJournaledFile() override;

    void SetRecordSize(std::uint16_t size) override;
    TArrayFile* BaseFile() override { return file_->BaseFile(); }
    TString GetName() const override { return file_->GetName(); }
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    std::shared_ptr<TFileMap> MapStored() override { return file_->MapStored(); }
    void Flush() override { file_->Flush(); }
    void Close() override { file_->Close(); }
    std::int32_t PreferredBlock() override { return file_->PreferredBlock(); }
    std::int64_t Capacity() override { return file_->Capacity(); }
    void Resize(std::int32_t delta) override;

    // The journal's commit: the present size is the committed one.
    void Committed();

private:
    void Follow();
    std::int64_t SizeInBytes() const;

    std::unique_ptr<TArrayFile> file_;
    std::shared_ptr<TUndoJournal> journal_;
    std::string name_;
    // In bytes.
    std::int64_t committed_ = 0;
    bool sizeSaved_ = false;
};

}  // namespace vqdb
