// TChessRec5: the tree record of the version-5 trees: a TChessRec of the
// library's flavour whose tail is the version-5 form (no squares offset, no
// padding to 8 bytes), loaded from the raw bytes of a tree element.
#pragma once

#include <cstdint>

#include "trees/TChessRec.h"

namespace arbor {

class TChessRec5 : public vqtrees::TChessRec {
public:
    TChessRec5(uint32_t partFlags, bool ownGenerator, int32_t range, uint32_t readMask)
        : TChessRec(partFlags, ownGenerator, range, readMask, TFlavor::Library) {}

    // The version-5 tail after PackHead; the size in bytes, 0 when the
    // record cannot be packed.
    int32_t Pack() override;
    // n = 0 gives an empty record and false; otherwise the bytes are unpacked
    // from a zeroed input buffer (Unpack's result).
    bool LoadFromBytes(const uint8_t* bytes, int32_t n);
};

}  // namespace arbor
