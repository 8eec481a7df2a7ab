// Faults injected under the drivers of stored bases, for the tests of their
// failure paths: a record array that counts the writes made through it and
// fails the chosen one, and an opener and renamer (FileOpener.h) that wrap
// every file a driver opens in one and fail the chosen rename.
//
// One plan is shared by every file it wraps, so "the n-th write" counts
// across the files of an operation, in the order they reach the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/core/FileOpener.h"
#include "db/core/TArrayFile.h"

namespace vqdb {

struct TFaultPlan {
    // Writes and renames are counted only while armed.
    bool armed = false;
    // The 1-based number of the write (rename) that fails; 0 for none.
    std::int64_t failWrite = 0;
    std::int64_t failRename = 0;
    // Every write (rename) after the failing one fails too, as on a disk
    // that went away; else only the one.
    bool sticky = false;
    // The failing write puts the first half of its records down first (the
    // writes failing after it put nothing down).
    bool torn = true;
    // Called at the failing write instead of failing it (after its torn
    // half), with the file's name; the write then goes on as asked if it
    // returns. A test kills the process here, or limits the file size.
    std::function<void(const std::string& file)> atFault;

    std::int64_t writes = 0;
    std::int64_t renames = 0;
    // Faults injected so far.
    std::int32_t faults = 0;
    // The file of each counted write, then of each counted rename (its new
    // name), without the folder.
    std::vector<std::string> writeFiles;
    std::vector<std::string> renameFiles;

    // Counts a write to or rename of the named file; true when it is to
    // fail.
    bool NextWriteFails(const std::string& file);
    bool NextRenameFails(const std::string& file);
};

class TFaultyFile final : public TArrayFile {
public:
    TFaultyFile(std::unique_ptr<TArrayFile> file, std::shared_ptr<TFaultPlan> plan);
    ~TFaultyFile() override = default;

    void SetRecordSize(std::uint16_t size) override;
    TArrayFile* BaseFile() override { return file_->BaseFile(); }
    TString GetName() const override { return file_->GetName(); }
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    // A failing write reports 513 with the file's name, as a failed disk
    // write does.
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    void Flush() override { file_->Flush(); }
    void Close() override { file_->Close(); }
    std::int32_t PreferredBlock() override { return file_->PreferredBlock(); }
    std::int64_t Capacity() override { return file_->Capacity(); }
    void Resize(std::int32_t delta) override;

private:
    // Takes the wrapped file's size and count.
    void Follow();

    std::unique_ptr<TArrayFile> file_;
    std::shared_ptr<TFaultPlan> plan_;
};

// Installs an opener that wraps every disk file in a TFaultyFile of the
// plan, and a renamer that fails the plan's rename (EIO); the destructor
// restores the defaults.
class TFaultInjection {
public:
    explicit TFaultInjection(std::shared_ptr<TFaultPlan> plan);
    ~TFaultInjection();
    TFaultInjection(const TFaultInjection&) = delete;
    TFaultInjection& operator=(const TFaultInjection&) = delete;
};

}  // namespace vqdb
