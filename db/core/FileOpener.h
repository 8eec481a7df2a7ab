// The seam through which the drivers of stored bases open the named disk
// files they write and rename the files they rewrite. By default a file is
// a TDiskFile and a rename is the system's; a test installs its own opener
// or renamer to wrap or fail them (TFaultyFile.h). Installing is for tests
// and is not synchronised with opens on other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/core/TArrayFile.h"

namespace vqdb {

// Opens as TDiskFile::OpenNamed does (its errors and its meaning of the
// arguments).
using TFileOpener = std::function<std::unique_ptr<TArrayFile>(
    std::int32_t initialCount, std::string_view name, std::uint32_t access, std::uint32_t share)>;
// Renames as rename(2) does: false with errno set on failure.
using TFileRenamer = std::function<bool(const std::string& from, const std::string& to)>;

std::unique_ptr<TArrayFile> OpenDiskFile(std::int32_t initialCount, std::string_view name,
                                         std::uint32_t access, std::uint32_t share);
bool RenameFile(const std::string& from, const std::string& to);

// An empty function restores the default.
void SetFileOpener(TFileOpener opener);
void SetFileRenamer(TFileRenamer renamer);

}  // namespace vqdb
