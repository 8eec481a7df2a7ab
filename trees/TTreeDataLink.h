// What a tree tells the tree data object attached to it. Paths of
// the data object may stand in a page (its lock count is set); before such a
// page changes or leaves memory the tree calls RefreshClonesOf, and before an
// insertion (which may replace branch tables) RefreshClones. UnloadAll asks the
// object to drop everything it holds of the tree's pages.
#pragma once

#include <cstdint>

namespace vqtrees {

class TTreeDataLink {
public:
    virtual ~TTreeDataLink() = default;
    virtual void RefreshClonesOf(const uint8_t* page) = 0;
    virtual void RefreshClones() = 0;
    virtual void UnloadAll() = 0;
};

}  // namespace vqtrees
