// TChessRec5: the version-5 tail and loading from raw bytes.
#include "arbor/TChessRec5.h"

#include <cstring>

namespace arbor {

int32_t TChessRec5::Pack() {
    return PackTail(false);
}

bool TChessRec5::LoadFromBytes(const uint8_t* bytes, int32_t n) {
    if (n <= 0 || !bytes) {
        Reset();
        return false;
    }
    EnsureBufferSize(n);
    std::memset(InputBuffer(), 0, static_cast<size_t>(InputSize()));
    std::memcpy(InputBuffer(), bytes, static_cast<size_t>(n));
    return Unpack();
}

}  // namespace arbor
