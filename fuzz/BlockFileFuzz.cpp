// Block files of trees from outside: refused with their error, or opened and
// read across their whole size.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "trees/TDiskBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto flavor =
        data[0] & 1 ? vqtrees::TDiskBlocks::TFlavor::Library : vqtrees::TDiskBlocks::TFlavor::Program;
    const std::string path = vqfuzz::WriteInputFile("blocks.elm", data + 1, size - 1);
    try {
        vqtrees::TDiskBlocks file(flavor);
        file.Open(path, true);
        std::vector<std::uint8_t> buffer(4096);
        for (std::int64_t at = 0; at < file.GetFileSize(); at += 4096)
            file.ReadAt(static_cast<std::int32_t>(at), buffer.data(), 4096);
        file.Close();
    } catch (const vqtrees::EDiskBlocksError&) {}
    return 0;
}
