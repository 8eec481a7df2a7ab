// Version-4 trees from outside: the three files carved out of the input,
// opened read-only, scanned and searched; a damaged tree is refused.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "trees/TByteTree.h"
#include "trees/TDiskBlocks.h"
#include "trees/TPath4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput input(data, size);
    const std::vector<std::uint8_t> hsh = input.Bytes(input.Take<std::uint16_t>());
    const std::vector<std::uint8_t> elm = input.Bytes(input.Take<std::uint16_t>());
    // The remainder keeps the key to at most 127 bytes; a length byte of 200 asks for 72.
    const std::vector<std::uint8_t> key = input.Bytes(input.Take<std::uint8_t>() % 128);
    const std::vector<std::uint8_t> ido = input.Bytes(input.Left());
    vqfuzz::WriteInputFile("t4.hsh", hsh.data(), hsh.size());
    vqfuzz::WriteInputFile("t4.elm", elm.data(), elm.size());
    const std::string path = vqfuzz::WriteInputFile("t4.ido", ido.data(), ido.size());
    try {
        vqtrees::TByteTree tree(1 << 24);
        // Open takes the common name without an extension, so the four characters of ".ido" are
        // cut off and "t4.ido" becomes "t4". A nonzero result means the files were refused.
        if (tree.Open(path.substr(0, path.size() - 4), true) != 0) return 0;
        vqtrees::TPath4 path4(tree);
        // No step count bounds this scan, so a Next that kept returning true would show up as a
        // hang.
        for (bool more = path4.First(); more; more = path4.Next()) {}
        if (!key.empty()) path4.Search(key.data(), static_cast<int>(key.size()));
        tree.Close();
    } catch (const vqtrees::EDiskBlocksError&) {}
    return 0;
}
