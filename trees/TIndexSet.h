// Index set: the opening-code indexes 0..501 of a tree record, shown as
// opening codes (A00 to E99); 500 and 501 have no code.
#pragma once

#include <string>

#include "trees/TNumSet.h"

namespace vqtrees {

// "A" + i div 100 and the two digits of i mod 100; empty outside 0..499.
std::string EcoIndexToText(int32_t i);

class TIndexSet : public TNumSet {
public:
    static constexpr int32_t kRange = 501;

    TIndexSet() : TNumSet(kRange) {}
    // Runs of consecutive codes within a letter, joined by " ": "A00-02 B05 B99".
    std::string ToEcoText() const;
};

}  // namespace vqtrees
