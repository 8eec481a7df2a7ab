// TChessRec5: the version-5 tail and loading from raw bytes.
#include "arbor/TChessRec5.h"

namespace arbor {

int32_t TChessRec5::Pack() {
    return PackTail(false);
}

bool TChessRec5::LoadFromBytes(const uint8_t* bytes, int32_t n) {
    if (n <= 0 || !bytes) {
        Reset();
        return false;
    }
    LoadInput(bytes, n);
    return Unpack();
}

}  // namespace arbor
