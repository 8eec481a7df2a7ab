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
    struct {
        uint8_t n[256];
    } t{};
    for (int b = 0; b < 256; ++b) t.n[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(b)));
    return t;
}();

}  // namespace

void TNumSet::Init(int32_t range) {
    if (range < 0) throw std::invalid_argument("number set range below 0");
    fRange = range;
    fWidth = static_cast<int32_t>(BitWidthOf(static_cast<uint32_t>(range)));
    fThreshold = range / fWidth;
    Clear();
}

void TNumSet::Clear() {
    fList.clear();
    fBitmap.clear();
    fCount = 0;
}

bool TNumSet::Contains(int32_t v) const {
    if (v < 0 || v > fRange) return false;
    if (IsBitmap()) return fBitmap[static_cast<size_t>(v / 8)] >> (v % 8) & 1;
    return std::find(fList.begin(), fList.end(), v) != fList.end();
}

void TNumSet::ToBitmap() {
    fBitmap.assign(static_cast<size_t>(BitmapAllocation()), 0);
    for (int32_t v : fList) fBitmap[static_cast<size_t>(v / 8)] |= static_cast<uint8_t>(1u << (v % 8));
    fList.clear();
}

void TNumSet::Include(int32_t v, bool) {
    if (v < 0 || v > fRange) return;
    if (!IsBitmap()) {
        const auto at = std::lower_bound(fList.begin(), fList.end(), v);
        if (at != fList.end() && *at == v) return;
        if (fCount < fThreshold) {
            fList.insert(at, v);
            ++fCount;
            return;
        }
        ToBitmap();
    }
    uint8_t& byte = fBitmap[static_cast<size_t>(v / 8)];
    const auto bit = static_cast<uint8_t>(1u << (v % 8));
    if (byte & bit) return;
    byte |= bit;
    ++fCount;
}

int32_t TNumSet::GetMember(int32_t i) const {
    if (i < 1 || i > fCount) return -1;
    if (!IsBitmap()) return static_cast<size_t>(i) <= fList.size() ? fList[static_cast<size_t>(i - 1)] : -1;
    int32_t before = 0;
    for (int32_t b = 0; b < BitmapBytes(); ++b) {
        const uint8_t byte = fBitmap[static_cast<size_t>(b)];
        if (before + kBitCount.n[byte] >= i) {
            int32_t k = i - before;
            for (int bit = 0; bit < 8; ++bit)
                if ((byte >> bit & 1) && --k == 0) return 8 * b + bit;
        }
        before += kBitCount.n[byte];
    }
    return -1;  // a count read from a stream may exceed the bits present
}

void TNumSet::OrBitmap(const TNumSet& other) {
    int32_t count = 0;
    for (size_t k = 0; k < fBitmap.size(); ++k) {
        fBitmap[k] |= other.fBitmap[k];
        count += kBitCount.n[fBitmap[k]];
    }
    fCount = count;
}

void TNumSet::Union(TNumSet& other) {
    if (other.fRange != fRange) {
        other.ForEachMember([this](int32_t v) { Include(v); });
        return;
    }
    if (!IsBitmap() && !other.IsBitmap()) {
        fScratch.clear();
        auto a = fList.begin();
        auto b = other.fList.begin();
        while (a != fList.end() && b != other.fList.end()) {
            if (static_cast<int32_t>(fScratch.size()) >= fThreshold) {
                ToBitmap();
                other.ToBitmap();
                OrBitmap(other);
                return;
            }
            if (*a < *b) {
                fScratch.push_back(*a++);
            } else if (*b < *a) {
                fScratch.push_back(*b++);
            } else {
                fScratch.push_back(*a++);
                ++b;
            }
        }
        fScratch.insert(fScratch.end(), a, fList.end());
        fScratch.insert(fScratch.end(), b, other.fList.end());
        fList.swap(fScratch);
        fCount = static_cast<int32_t>(fList.size());
        if (fCount > fThreshold) ToBitmap();
        return;
    }
    if (!IsBitmap())
        ToBitmap();
    else if (!other.IsBitmap())
        other.ToBitmap();
    OrBitmap(other);
}

int32_t TNumSet::PackedSize() const {
    if (IsBitmap()) return fRange / 8 + fWidth + 1;
    return fWidth * (fCount + 1) / 8 + 1;
}

bool TNumSet::WriteToStream(TBitStream& stream) const {
    const auto width = static_cast<uint32_t>(fWidth);
    // A full set of a range of 2^k - 1 has a count that its field cannot hold.
    if (static_cast<uint32_t>(fCount) > vqtrees::kLowBitMask.m[width]) return false;
    if (stream.EnsureRoom(PackedSize()) == 2) return false;
    stream.WriteBits(static_cast<uint32_t>(fCount), width);
    if (IsBitmap())
        stream.WriteBytes(fBitmap.data(), BitmapBytes());
    else
        for (int32_t v : fList) stream.WriteBits(static_cast<uint32_t>(v), width);
    return !stream.Overrun();
}

bool TNumSet::ReadFromStream(TBitStream& stream) {
    Clear();
    const auto width = static_cast<uint32_t>(fWidth);
    const uint32_t count = stream.ReadBits(width);
    // A set holds at most range + 1 members (0..range).
    if (stream.Overrun() || count > static_cast<uint32_t>(fRange) + 1) return false;
    if (count > static_cast<uint32_t>(fThreshold)) {
        const uint8_t* bytes = stream.ReserveBytes(BitmapBytes());
        if (!bytes) return false;
        fBitmap.assign(static_cast<size_t>(BitmapAllocation()), 0);
        std::memcpy(fBitmap.data(), bytes, static_cast<size_t>(BitmapBytes()));
        // The count must be the bits present, none above the range.
        uint32_t present = 0;
        for (int32_t k = 0; k < BitmapBytes(); ++k) present += kBitCount.n[fBitmap[static_cast<size_t>(k)]];
        if (present != count || (fBitmap[static_cast<size_t>(fRange / 8)] >> (fRange % 8)) > 1) {
            Clear();
            return false;
        }
        fCount = static_cast<int32_t>(count);
        return true;
    }
    fList.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t v = stream.ReadBits(width);
        // Members stand in increasing order, each once.
        if (v > static_cast<uint32_t>(fRange) ||
            (!fList.empty() && static_cast<int32_t>(v) <= fList.back())) {
            Clear();
            return false;
        }
        fList.push_back(static_cast<int32_t>(v));
    }
    if (stream.Overrun()) {
        Clear();
        return false;
    }
    fCount = static_cast<int32_t>(count);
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
    flush();
    return text;
}

}  // namespace vqtrees
