// Whole .cbh bases from outside (the game index, the game blocks, the
// annotation blocks and the name lists with their trees): see ForeignBase.h
// for what is done and promised.
#include <cstdint>

#include "ForeignBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vqfuzz_foreign::Run(data, size, 5, {".cbh", ".cbg", ".cba", ".cbp", ".cbt", ".cbc", ".cbs"});
}
