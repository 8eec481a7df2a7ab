// Number set: non-negative integers up to a fixed largest value (the range),
// kept as a sorted list while that is smaller than a bitmap and as a bitmap
// afterwards, with a bit-stream form and a text form ("1-3,5,7,8").
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "trees/TBitStream.h"

namespace vqtrees {

class TNumSet {
public:
    explicit TNumSet(int32_t range) { Init(range); }

    // Empty, for values 0..range: width BitWidthOf(range), list up to range / width members.
    void Init(int32_t range);
    void Reinit(int32_t range) { Init(range); }
    void Clear();

    bool Contains(int32_t v) const;
    // Values outside 0..range are ignored, and so is a value already present,
    // whatever the flag says.
    void Include(int32_t v, bool onlyIfAbsent = true);
    // The i-th smallest member (from 1); -1 when there is none.
    int32_t GetMember(int32_t i) const;
    // Adds the other set's members. The other set is converted to a bitmap when
    // this one is a bitmap or when the union outgrows a list.
    void Union(TNumSet& other);

    int32_t PackedSize() const;
    // False when the stream has overrun or the count does not fit its field.
    bool WriteToStream(vqtrees::TBitStream& stream) const;
    // False, with an empty set, when the stream holds a count or a member that
    // the range does not allow, or ends early.
    bool ReadFromStream(vqtrees::TBitStream& stream);
    std::string ToText() const;

    int32_t Count() const { return count_; }
    int32_t Width() const { return width_; }
    int32_t Range() const { return range_; }
    int32_t Threshold() const { return threshold_; }
    bool IsBitmap() const { return !bitmap_.empty(); }
    int32_t BitmapBytes() const { return range_ / 8 + 1; }
    // Bytes held for the bitmap: a whole number of words with room to spare.
    int32_t BitmapAllocation() const { return (BitmapBytes() & ~3) + 4; }

protected:
    // Calls f(v) for each member in increasing order.
    template <class F>
    void ForEachMember(F&& f) const;

private:
    void ToBitmap();
    void OrBitmap(const TNumSet& other);

    int32_t count_ = 0;
    int32_t width_ = 1;
    int32_t range_ = 0;
    int32_t threshold_ = 0;
    std::vector<int32_t> list_;
    std::vector<uint8_t> bitmap_;
    std::vector<int32_t> scratch_;
};

template <class F>
void TNumSet::ForEachMember(F&& f) const {
    if (!IsBitmap()) {
        for (int32_t v : list_) f(v);
        return;
    }
    for (int32_t byte = 0; byte < BitmapBytes(); ++byte)
        for (uint32_t bits = bitmap_[static_cast<size_t>(byte)]; bits; bits &= bits - 1)
            f(8 * byte + std::countr_zero(bits));
}

}  // namespace vqtrees
