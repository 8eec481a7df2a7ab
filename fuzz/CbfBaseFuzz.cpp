// Whole .cbf bases from outside (the index and the games file with its
// record framing and name texts): see ForeignBase.h for what is done and
// promised.
#include <cstdint>

#include "ForeignBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vqfuzz_foreign::Run(data, size, 3, {".CBI", ".CBF"});
}
