// The page store: one page in memory, every other page in a spool file of
// the store's own folder, made with mkdtemp (mode 0700) in the private
// temporary folder ($TMPDIR, else /tmp). Page i is the file
// "vqtemppage" + "%.4d" + ".emf" there, made exclusively and written once:
// a page that was already spooled is not written again when it leaves
// memory. Freeing the store removes its files and its folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/TPageRecord.h"

namespace vqprint {

class TPageSwapList {
public:
    // Throws ESpoolError when the folder cannot be made.
    TPageSwapList();
    ~TPageSwapList();
    TPageSwapList(const TPageSwapList&) = delete;
    TPageSwapList& operator=(const TPageSwapList&) = delete;

    // Spools the page in memory (when not yet spooled) and makes the given
    // page the one in memory; returns its index.
    int Add(std::unique_ptr<TPageRecord> page);
    // The page of an index, loaded from its spool file when not in memory.
    // Throws ESpoolError for an index outside 0 … Count() − 1 or a file that
    // cannot be written or read.
    const TPageRecord& GetPage(int index);
    // The page in memory while it is being recorded (the last added).
    TPageRecord* Recording();

    int Count() const { return count_; }
    int InMemory() const { return index_; }
    const std::string& Folder() const { return folder_; }
    std::string FileName(int index) const;
    std::uint64_t FilesRead() const { return reads_; }
    std::uint64_t FilesWritten() const { return writes_; }

private:
    void SpoolOut();

    std::string folder_;
    std::unique_ptr<TPageRecord> page_;
    int index_ = -1;
    int count_ = 0;
    std::vector<bool> spooled_;
    std::uint64_t reads_ = 0, writes_ = 0;
};

}  // namespace vqprint
