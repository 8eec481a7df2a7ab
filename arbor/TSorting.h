// In-place sort of numbered items through a virtual key and swap, with the two
// sorts of the push-out list: by size (pages that have a disk address count as
// 0) and by disk address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arbor {

struct TRef;

class TSorting {
public:
    virtual ~TSorting() = default;
    virtual int32_t Key(int32_t item) { return item; }
    virtual void Swap(int32_t, int32_t) {}

    void QuickSort(int32_t first, int32_t last);
    void ExchangeSort(int32_t first, int32_t last);
};

// One page of a push-out: its reference, disk address (0 = none yet), size on
// disk and whether it was written.
struct TPushOutEntry {
    TRef* ref = nullptr;
    int32_t address = 0;
    int32_t size = 0;
    int32_t space = 0;  // bytes taken at the address
    bool written = false;
    bool hadAddress = false;
};

class TListSorting : public TSorting {
public:
    explicit TListSorting(std::vector<TPushOutEntry>& list) : list_(list) {}
    void Swap(int32_t i, int32_t j) override;

protected:
    std::vector<TPushOutEntry>& list_;
};

class TSizeSorting : public TListSorting {
public:
    using TListSorting::TListSorting;
    int32_t Key(int32_t i) override {
        const TPushOutEntry& e = list_[static_cast<size_t>(i)];
        return e.address != 0 ? 0 : e.size;
    }
};

class TAddrSorting : public TListSorting {
public:
    using TListSorting::TListSorting;
    int32_t Key(int32_t i) override { return list_[static_cast<size_t>(i)].address; }
};

}  // namespace arbor
