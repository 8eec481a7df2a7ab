// A volume file from outside: refused with a numbered error, or opened so
// that every entry of every directory is listed and every file reads to its
// end.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "db/core/MessageTable.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"

// Only a vqdb::fException raised while opening, listing or reading counts as a refusal. An entry
// that is listed but not found by FindFile is reported through Broken instead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = vqfuzz::WriteInputFile("volume.vol", data, size);
    try {
        vqdb::TVolumeContainer volume(path, 0, false);
        // The work list of folder ids starts at 0 and grows while it is walked, so the loop goes
        // by index: push_back may reallocate and would invalidate iterators. The cap of 10000 ends
        // the walk even when folders refer back to each other.
        std::vector<std::int32_t> folders{0};
        for (std::size_t f = 0; f < folders.size() && f < 10000; ++f) {
            for (auto find = volume.FindFirst(0, folders[f]); find; find = volume.FindNext(std::move(find))) {
                if ((find->flags & 0xFFFF) == 1 && find->sizeOrId > 0) folders.push_back(find->sizeOrId);
                if ((find->flags & 0xFFFF) == 2) {
                    const std::int32_t index = volume.FindFile(find->GetName().Text(), folders[f]);
                    if (index < 0) vqfuzz::Broken("a listed file is not found by name");
                    try {
                        auto file =
                            vqdb::TVolumeEntryFile::Open(-1, find->GetName().Text(), volume, folders[f]);
                        file->SetRecordSize(1);
                        std::uint8_t piece[4096];
                        // With a record size of 1 the count is in bytes: 5000 is read as 4096 and
                        // then 904. No piece is started at or beyond 16 MiB, which bounds the time
                        // spent on one file.
                        for (std::int32_t at = 0; at < file->Count() && at < (1 << 24); at += 4096) {
                            const std::int32_t n = std::min<std::int32_t>(4096, file->Count() - at);
                            file->ReadAt(at, piece, static_cast<std::uint32_t>(n));
                        }
                    } catch (const vqdb::fException&) {}
                }
            }
        }
    } catch (const vqdb::fException&) {}
    return 0;
}
