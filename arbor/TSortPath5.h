// Path whose scan yields the elements in ascending key order: at each branch
// the single-byte entries (in byte order) and the items of the range pages are
// merged by their next key byte. The order is exact when every page's items
// are sorted, as in a tree read from its files and not changed since.
#pragma once

#include "arbor/TPath5.h"

namespace arbor {

class TSortPath5 : public TPath5 {
public:
    explicit TSortPath5(TByteTree5& tree) : TPath5(tree) {}
    ~TSortPath5() override;

    bool First() override;
    bool Next() override;
    bool Up() override;
    void Down() override;

private:
    // Prepares the node at the deepest level for the merge.
    void Enter();
    // First byte of the next live range item at the deepest (branch) level, 256 when none.
    int NextRangeByte();
};

}  // namespace arbor
