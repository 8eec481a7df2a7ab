// Number set.
#include "trees/TNumSet.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vqtrees {

using vqtrees::BitWidthOf;
using vqtrees::TBitStream;

namespace {

// Set bits of each byte value.
constexpr auto kBitCount = [] {
    // The struct is there because a lambda cannot return a plain array.
    struct {
        uint8_t n[256];
    } t{};
    for (int b = 0; b < 256; ++b) t.n[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(b)));
    return t;
}();

}  // namespace

void TNumSet::Init(int32_t range) {
    if (range < 0) throw std::invalid_argument("number set range below 0");
    range_ = range;
    width_ = static_cast<int32_t>(BitWidthOf(static_cast<uint32_t>(range)));
    // The longest list allowed: range 501 with width 9 gives 55 members.
    threshold_ = range / width_;
    Clear();
}

void TNumSet::Clear() {
    list_.clear();
    bitmap_.clear();
    count_ = 0;
}

bool TNumSet::Contains(int32_t v) const {
    if (v < 0 || v > range_) return false;
    if (IsBitmap()) return bitmap_[static_cast<size_t>(v / 8)] >> (v % 8) & 1;
    return std::find(list_.begin(), list_.end(), v) != list_.end();
}

// Leaves count_ alone, as the members stay the same. The allocation is at least 4 bytes, so even
// an empty set counts as a bitmap afterwards, because IsBitmap only tests whether bitmap_ is
// empty.
void TNumSet::ToBitmap() {
    bitmap_.assign(static_cast<size_t>(BitmapAllocation()), 0);
    for (int32_t v : list_) bitmap_[static_cast<size_t>(v / 8)] |= static_cast<uint8_t>(1u << (v % 8));
    list_.clear();
}

void TNumSet::Include(int32_t v, bool) {
    if (v < 0 || v > range_) return;
    if (!IsBitmap()) {
        // The list must stay sorted: GetMember indexes it, Union merges it and ReadFromStream
        // accepts only increasing members.
        const auto at = std::lower_bound(list_.begin(), list_.end(), v);
        if (at != list_.end() && *at == v) return;
        if (count_ < threshold_) {
            list_.insert(at, v);
            ++count_;
            return;
        }
        // Reached only by a new member when the list is full; with a threshold of 55 that is the
        // 56th. The code below then sets its bit and counts it.
        ToBitmap();
    }
    uint8_t& byte = bitmap_[static_cast<size_t>(v / 8)];
    const auto bit = static_cast<uint8_t>(1u << (v % 8));
    if (byte & bit) return;
    byte |= bit;
    ++count_;
}

int32_t TNumSet::GetMember(int32_t i) const {
    if (i < 1 || i > count_) return -1;
    if (!IsBitmap()) return static_cast<size_t>(i) <= list_.size() ? list_[static_cast<size_t>(i - 1)] : -1;
    int32_t before = 0;
    for (int32_t b = 0; b < BitmapBytes(); ++b) {
        const uint8_t byte = bitmap_[static_cast<size_t>(b)];
        // The i-th member lies in the first byte where the running total reaches i. For members 3,
        // 9 and 12 and i = 3, byte 0 holds one, so k is 2 and the second set bit of byte 1 gives 8
        // + 4 = 12.
        if (before + kBitCount.n[byte] >= i) {
            int32_t k = i - before;
            for (int bit = 0; bit < 8; ++bit)
                if ((byte >> bit & 1) && --k == 0) return 8 * b + bit;
        }
        before += kBitCount.n[byte];
    }
    return -1;  // a count read from a stream may exceed the bits present
}

// Both sets must be bitmaps of the same range, since the other is indexed by this one's size. The
// count is taken afresh because shared members must count once.
void TNumSet::OrBitmap(const TNumSet& other) {
    int32_t count = 0;
    for (size_t k = 0; k < bitmap_.size(); ++k) {
        bitmap_[k] |= other.bitmap_[k];
        count += kBitCount.n[bitmap_[k]];
    }
    count_ = count;
}

void TNumSet::Union(TNumSet& other) {
    if (other.range_ != range_) {
        // Bitmaps of different ranges differ in size, so members go in one at a time; those above
        // this range are dropped and the other set stays unchanged.
        other.ForEachMember([this](int32_t v) { Include(v); });
        return;
    }
    if (!IsBitmap() && !other.IsBitmap()) {
        scratch_.clear();
        auto a = list_.begin();
        auto b = other.list_.begin();
        while (a != list_.end() && b != other.list_.end()) {
            // Both lists still have a member larger than all those merged, so the union is sure to
            // exceed the threshold. list_ is still untouched, so the partial merge can be
            // abandoned.
            if (static_cast<int32_t>(scratch_.size()) >= threshold_) {
                ToBitmap();
                other.ToBitmap();
                OrBitmap(other);
                return;
            }
            if (*a < *b) {
                scratch_.push_back(*a++);
            } else if (*b < *a) {
                scratch_.push_back(*b++);
            } else {
                scratch_.push_back(*a++);
                ++b;
            }
        }
        scratch_.insert(scratch_.end(), a, list_.end());
        scratch_.insert(scratch_.end(), b, other.list_.end());
        list_.swap(scratch_);
        count_ = static_cast<int32_t>(list_.size());
        // The tails can also push the list over the threshold; here only this set is converted.
        if (count_ > threshold_) ToBitmap();
        return;
    }
    if (!IsBitmap())
        ToBitmap();
    else if (!other.IsBitmap())
        other.ToBitmap();
    OrBitmap(other);
}

int32_t TNumSet::PackedSize() const {
    if (IsBitmap()) return range_ / 8 + width_ + 1;
    // Bits for the count field and each member, turned into bytes with one to spare: width 9 and 3
    // members make 36 bits, so 5 bytes.
    return width_ * (count_ + 1) / 8 + 1;
}

bool TNumSet::WriteToStream(TBitStream& stream) const {
    const auto width = static_cast<uint32_t>(width_);
    // A full set of a range of 2^k - 1 has a count that its field cannot hold.
    if (static_cast<uint32_t>(count_) > vqtrees::kLowBitMask.m[width]) return false;
    if (stream.EnsureRoom(PackedSize()) == 2) return false;
    stream.WriteBits(static_cast<uint32_t>(count_), width);
    if (IsBitmap())
        stream.WriteBytes(bitmap_.data(), BitmapBytes());
    else
        for (int32_t v : list_) stream.WriteBits(static_cast<uint32_t>(v), width);
    return !stream.Overrun();
}

bool TNumSet::ReadFromStream(TBitStream& stream) {
    Clear();
    const auto width = static_cast<uint32_t>(width_);
    const uint32_t count = stream.ReadBits(width);
    // A set holds at most range + 1 members (0..range).
    if (stream.Overrun() || count > static_cast<uint32_t>(range_) + 1) return false;
    // The count alone picks the form to read: with a threshold of 55, a count of 55 is read as a
    // list and 56 as a bitmap.
    if (count > static_cast<uint32_t>(threshold_)) {
        const uint8_t* bytes = stream.ReserveBytes(BitmapBytes());
        if (!bytes) return false;
        bitmap_.assign(static_cast<size_t>(BitmapAllocation()), 0);
        std::memcpy(bitmap_.data(), bytes, static_cast<size_t>(BitmapBytes()));
        // The count must be the bits present, none above the range.
        uint32_t present = 0;
        for (int32_t k = 0; k < BitmapBytes(); ++k) present += kBitCount.n[bitmap_[static_cast<size_t>(k)]];
        // The shift brings the bit of the largest value to position 0, so a result above 1 means a
        // bit beyond the range. For range 501 that is byte 62 shifted by 5, where bits 6 and 7
        // must be clear.
        if (present != count || (bitmap_[static_cast<size_t>(range_ / 8)] >> (range_ % 8)) > 1) {
            Clear();
            return false;
        }
        count_ = static_cast<int32_t>(count);
        return true;
    }
    list_.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t v = stream.ReadBits(width);
        // Members stand in increasing order, each once.
        if (v > static_cast<uint32_t>(range_) ||
            (!list_.empty() && static_cast<int32_t>(v) <= list_.back())) {
            Clear();
            return false;
        }
        list_.push_back(static_cast<int32_t>(v));
    }
    // Tested once after the loop; the members read so far are discarded if the stream ended early.
    if (stream.Overrun()) {
        Clear();
        return false;
    }
    count_ = static_cast<int32_t>(count);
    return true;
}

std::string TNumSet::ToText() const {
    std::string text;
    int32_t first = -1, last = -1;
    auto flush = [&] {
        if (first < 0) return;
        if (!text.empty()) text += ',';
        text += std::to_string(first);
        if (last > first) {
            // A run of two is written with a comma, as in "7,8"; a dash needs at least three
            // members.
            text += last == first + 1 ? ',' : '-';
            text += std::to_string(last);
        }
    };
    ForEachMember([&](int32_t v) {
        if (first >= 0 && v == last + 1) {
            last = v;
            return;
        }
        flush();
        first = last = v;
    });
    // The loop flushes a run only when the next one starts, so the last run is still pending here.
    // For an empty set `first` is -1 and nothing is added.
    flush();
    return text;
}

}  // namespace vqtrees
