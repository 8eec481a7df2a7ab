// Whole DOS-format bases from outside (the header, the games' index and
// bodies, the name lists, the comments' descriptors and bodies, the deleted
// set and the sorted index): see ForeignBase.h for what is done and promised.
#include <cstdint>

#include "ForeignBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vqfuzz_foreign::Run(data, size, 1,
                               {".BFI", ".BGH", ".BBA", ".BGB", ".NDX", ".DSC", ".BDY", ".LIB", ".BID"});
}
