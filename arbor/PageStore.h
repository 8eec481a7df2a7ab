// Page store of the version-5 tree: references, branch tables and pages.
//
// A reference names a branch table, a page in memory or a page on disk. In
// memory it carries a pointer; in the index file and in an on-disk parent it is
// 8 bytes:
//   byte  branch (flag bit 7)        page in memory        page on disk (flag bit 6)
//   0..3  table relative offset      -                     disk address (multiple of 64)
//   4     key byte                   key byte              key byte
//   5     flags                      flags                 flags
//   6     range entries              slot count            item count
//   7     entries - 1                item count            size code bits 2..9
//
// A page of n slots and size s (the same bytes in memory and on disk):
//   n bytes        slot flags (2 deleted, 4 element mark, bits 3..7 the key's
//                  length while building, see kKeyLengthBits); on disk byte 0
//                  = item count
//   n + 2 bytes    low bytes of offsets 0..n+1 (item starts, data end, page end)
//   s / 256 + 1    run table: entry k counts the offsets in 256k..256k+255
//   items          item 0 = the prefix consumed above; items 1.. = key rest + data
// The run table counts offsets 0..count and n + 1 (the page end); offsets of
// unused slots are not counted, so offset(i) for i <= count is found by the
// running sum and the page end is the counted entry after offset(count).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ByteOrder.h"

namespace arbor {

constexpr uint8_t kRefBranch = 0x80;
constexpr uint8_t kRefOnDisk = 0x40;  // page on disk; on a branch: direct table
constexpr uint8_t kRefDirect = 0x40;
constexpr uint8_t kRefInBlock = 0x20;  // branch: table in the table block; disk page: large size code
constexpr uint8_t kRefLarge = 0x20;

constexpr uint8_t kItemDeleted = 2;
constexpr uint8_t kItemMarked = 4;
// Bits 3..7 of an element's slot flags may hold the length of its whole key
// (1..31; 0 when unknown). They live in memory and in temporary pairs only:
// a tree's own files never hold them.
constexpr int kKeyLengthShift = 3;
constexpr uint8_t kKeyLengthBits = 0xF8;
inline uint8_t KeyLengthFlag(int length) {
    return length >= 1 && length <= 31 ? static_cast<uint8_t>(length << kKeyLengthShift) : uint8_t{0};
}
inline int FlagKeyLength(uint8_t flag) {
    return flag >> kKeyLengthShift;
}

constexpr int kMaxUnsorted = 15;
constexpr int kMaxSlots = 255;
constexpr int32_t kLargePage = 32768;

struct TRef {
    void* ptr = nullptr;   // branch table (TRef*) or page bytes in memory
    uint32_t address = 0;  // disk address of a page on disk
    uint8_t key = 0;
    uint8_t flags = 0;
    uint8_t b6 = 0;
    uint8_t b7 = 0;

    bool IsEmpty() const { return ptr == nullptr && address == 0; }
    bool IsBranch() const { return (flags & kRefBranch) != 0; }
    bool IsOnDisk() const { return !IsBranch() && (flags & kRefOnDisk) != 0; }
    bool IsPageInMemory() const { return !IsBranch() && ptr != nullptr; }
    bool IsDirectTable() const { return IsBranch() && (flags & kRefDirect) != 0; }
    bool IsInTableBlock() const { return IsBranch() && (flags & kRefInBlock) != 0; }

    TRef* Table() const { return static_cast<TRef*>(ptr); }
    uint8_t* Page() const { return static_cast<uint8_t*>(ptr); }

    int EntryCount() const { return b7 + 1; }
    int RangeCount() const { return b6; }
    int SingleCount() const { return EntryCount() - RangeCount(); }
    int SlotCount() const { return b6; }
    int ItemCount() const { return IsOnDisk() ? b6 : b7; }
    int UnsortedCount() const { return flags & 0x0F; }
    void NoteAppended() {
        if (UnsortedCount() < kMaxUnsorted) ++flags;
    }
    void ClearUnsorted() { flags &= 0xF0; }

    // Empty slot that keeps its key byte.
    void Clear() {
        const uint8_t k = key;
        *this = TRef{};
        key = k;
    }
    void InitBranch(TRef* table, int entries, int ranges, bool direct) {
        ptr = table;
        address = 0;
        flags = static_cast<uint8_t>(kRefBranch | (direct ? kRefDirect : 0));
        b6 = static_cast<uint8_t>(ranges);
        b7 = static_cast<uint8_t>(entries - 1);
    }
    void SetPage(uint8_t* page, int slots, int count, int unsorted) {
        ptr = page;
        address = 0;
        flags = static_cast<uint8_t>(unsorted);
        b6 = static_cast<uint8_t>(slots);
        b7 = static_cast<uint8_t>(count);
    }
};

constexpr int32_t kRefBytes = 8;

using vqbytes::LoadLE32;
using vqbytes::StoreLE32;

// The 8-byte file form of a reference; bytes 0..3 carry the address or offset.
inline void SaveRef(const TRef& r, uint32_t address, uint8_t* out) {
    StoreLE32(out, address);
    out[4] = r.key;
    out[5] = r.flags;
    out[6] = r.b6;
    out[7] = r.b7;
}
inline TRef LoadRef(const uint8_t* in) {
    TRef r;
    r.address = LoadLE32(in);
    r.key = in[4];
    r.flags = in[5];
    r.b6 = in[6];
    r.b7 = in[7];
    return r;
}

// Size code of a page on disk: its size below 32768, else its header length
// rounded up to 64 with flag bit 5.
inline int32_t DiskSizeCode(const TRef& r) {
    return (int32_t{r.b7} << 2) | (int32_t{r.flags & 0x1F} << 10);
}

// Slot capacity A[k] and reserve per new slot B[k] used when a page grows.
struct TSlotGrowthTable {
    uint8_t a[256]{};
    constexpr TSlotGrowthTable() {
        constexpr uint8_t runs[][2] = {
            {1, 1},    {2, 1},    {3, 1},    {4, 1},    {5, 1},    {6, 1},    {8, 2},    {12, 4},
            {16, 4},   {20, 4},   {24, 4},   {32, 8},   {40, 8},   {48, 8},   {56, 8},   {64, 8},
            {80, 16},  {96, 16},  {112, 16}, {128, 16}, {144, 16}, {160, 16}, {176, 16}, {192, 16},
            {208, 16}, {224, 16}, {240, 16}, {248, 8},  {252, 4},  {254, 2},  {255, 2}};
        int k = 0;
        for (const auto& run : runs)
            for (int i = 0; i < run[1]; ++i) a[k++] = run[0];
    }
};
inline constexpr TSlotGrowthTable kSlotGrowth{};
static_assert(kSlotGrowth.a[255] == 255 && kSlotGrowth.a[6] == 8 && kSlotGrowth.a[8] == 12);
inline int SlotGrowth(int k) {
    return kSlotGrowth.a[k < 0 ? 0 : k > 255 ? 255 : k];
}
inline int SlotReserve(int k) {
    return k < 32 ? 15 : k < 128 ? 20 : 25;
}

inline int32_t RoundUp(int32_t n, int32_t to) {
    return (n + to - 1) / to * to;
}

// Size of a page of n slots and d data bytes.
inline int32_t PageSizeFor(int n, int32_t d) {
    const int32_t m = d + 2 * n + 3 + d / 256;
    return RoundUp(m + m / 256 + 2, 8);
}
inline int32_t PageHeaderLength(int n, int32_t s) {
    return 2 * n + s / 256 + 3;
}

// Offsets of entries 0..last (last <= n + 1) of a page whose offsets are known good.
void DecodeOffsets(const uint8_t* page, int n, int last, int32_t* out);
int32_t ItemOffset(const uint8_t* page, int n, int i);
// Offset n + 1 of a page holding count items.
int32_t PageEnd(const uint8_t* page, int n, int count);
inline int32_t PageSize(const uint8_t* page, int n) {
    return PageEnd(page, n, n);
}

// Checks a page read from a file: n + 2 rising offsets, offset 0 at the header
// end and offset n + 1 at s, the run table inside the s bytes.
bool ValidPageLayout(const uint8_t* page, int n, int32_t s);
// Size of a large page from its header bytes (z bytes read); 0 when they do not
// describe a page.
int32_t LargePageSize(const uint8_t* header, int n, int32_t z);

// Zeroes s bytes and lays out an empty page of n slots (item count 0).
void InitPage(uint8_t* page, int n, int32_t s);
// Stores a new end offset for entry i (at most the item count), moving its
// count in the run table from the old value's segment to the new one.
void SetItemEnd(uint8_t* page, int n, int i, int32_t oldValue, int32_t value);
// Appends an item at slot count (count < n) and returns its start offset; the
// caller updates the count in the reference.
int32_t AppendRawItem(uint8_t* page, int n, int count, const uint8_t* a, int32_t la, const uint8_t* b,
                      int32_t lb, uint8_t flag);
// AppendRawItem for a caller that knows the start offset (offset count).
void AppendRawItemAt(uint8_t* page, int n, int count, int32_t start, const uint8_t* a, int32_t la,
                     const uint8_t* b, int32_t lb, uint8_t flag);

// Lays out an empty page of n slots and size s and appends items one after
// another: the same bytes as InitPage and AppendRawItem at counts 0, 1, 2,
// ... Only the header is zeroed at first; Finish zeroes the bytes after the
// items, which the filler must be given before the page is used.
class TPageFiller {
public:
    TPageFiller(uint8_t* page, int n, int32_t size)
        : page_(page), n_(n), size_(size), end_(PageHeaderLength(n, size)) {
        std::memset(page, 0, static_cast<size_t>(end_));
        page[n] = static_cast<uint8_t>(end_ & 255);
        page[2 * n + 1] = static_cast<uint8_t>(size & 255);
        ++page[2 * n + 2 + (end_ >> 8)];
        ++page[2 * n + 2 + (size >> 8)];
    }
    void Append(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb, uint8_t flag) {
        if (la > 0) std::memcpy(page_ + end_, a, static_cast<size_t>(la));
        if (lb > 0) std::memcpy(page_ + end_ + la, b, static_cast<size_t>(lb));
        end_ += la + lb;
        page_[n_ + count_ + 1] = static_cast<uint8_t>(end_ & 255);
        ++page_[2 * n_ + 2 + (end_ >> 8)];
        page_[count_++] = flag;
    }
    // Append of items first..end-1 of another page, whose offsets are off,
    // with their flags: their bytes are copied at once, the flags and offsets
    // item by item (runs are short), the run table counts a segment at a time.
    void AppendItems(const uint8_t* page, const int32_t* off, int first, int end) {
        if (end <= first) return;
        if (off[end] > off[first])
            std::memcpy(page_ + end_, page + off[first], static_cast<size_t>(off[end] - off[first]));
        const int32_t shift = end_ - off[first];
        uint8_t* flag = page_ + count_;
        uint8_t* low = page_ + n_ + count_ + 1;
        uint8_t* run = page_ + 2 * n_ + 2;
        int32_t segment = (off[first + 1] + shift) >> 8;
        int inSegment = 0;
        for (int i = first; i < end; ++i) {
            const int32_t value = off[i + 1] + shift;
            *flag++ = page[i];
            *low++ = static_cast<uint8_t>(value & 255);
            if ((value >> 8) != segment) {
                run[segment] = static_cast<uint8_t>(run[segment] + inSegment);
                segment = value >> 8;
                inSegment = 0;
            }
            ++inSegment;
        }
        run[segment] = static_cast<uint8_t>(run[segment] + inSegment);
        end_ = off[end] + shift;
        count_ += end - first;
    }
    // Zeroes the bytes between the last item and the page end.
    void Finish() {
        if (size_ > end_) std::memset(page_ + end_, 0, static_cast<size_t>(size_ - end_));
    }

private:
    uint8_t* page_;
    int n_;
    int32_t size_;
    int32_t end_;
    int count_ = 0;
};

// memcmp's order of n bytes, byte by byte: the plain form of CompareBytes
// (arbor/tests/ArborKernelsTest.cpp compares the two).
inline int CompareBytesPlain(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

// memcmp's order of n bytes (keys are short: a word at a time, no call);
// the first word that differs is read again big-endian, which orders words
// as their bytes. Bytes past the whole words are compared as the last 8
// bytes, whose first ones were found equal already (4 to 7 bytes as two
// overlapping 4-byte words): no byte past the n is read, no loop runs byte
// by byte above 3 bytes.
inline int CompareBytes(const uint8_t* a, const uint8_t* b, int32_t n) {
    if (n >= 8) {
        for (; n >= 8; a += 8, b += 8, n -= 8) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x == y) continue;
            return vqbytes::LoadBE64(a) < vqbytes::LoadBE64(b) ? -1 : 1;
        }
        if (n == 0) return 0;
        // The last 8 bytes: 8 - n of them lie in the last whole word, equal.
        const uint64_t x = vqbytes::LoadBE64(a + n - 8), y = vqbytes::LoadBE64(b + n - 8);
        return x == y ? 0 : x < y ? -1 : 1;
    }
    if (n >= 4) {
        uint32_t x = vqbytes::LoadBE32(a), y = vqbytes::LoadBE32(b);
        if (x == y) x = vqbytes::LoadBE32(a + n - 4), y = vqbytes::LoadBE32(b + n - 4);
        return x == y ? 0 : x < y ? -1 : 1;
    }
    return CompareBytesPlain(a, b, n);
}

// Compares an item's bytes with a key over the key's length: <0, 0, >0; a
// shorter item compares below.
inline int CompareItem(const uint8_t* item, int32_t itemSize, const uint8_t* key, int32_t length) {
    const int32_t n = itemSize < length ? itemSize : length;
    const int c = CompareBytes(item, key, n);
    if (c != 0) return c;
    return itemSize < length ? -1 : 0;
}
inline int CompareItems(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb) {
    const int32_t n = la < lb ? la : lb;
    const int c = CompareBytes(a, b, n);
    if (c != 0) return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// Bytes free for one more item: none when every slot is used or the unsorted
// part is full (the page must then be rebuilt first).
inline int32_t FreeBytes(const TRef& r) {
    const int n = r.SlotCount();
    const int count = r.ItemCount();
    if (count >= n || r.UnsortedCount() >= kMaxUnsorted) return 0;
    return PageEnd(r.Page(), n, count) - ItemOffset(r.Page(), n, count);
}
// Bytes after the data end, whatever the slots.
inline int32_t RoomAfterData(const TRef& r) {
    const int n = r.SlotCount();
    return PageEnd(r.Page(), n, r.ItemCount()) - ItemOffset(r.Page(), n, r.ItemCount());
}

// The live item whose first length bytes equal the key: its index and its
// start and end offsets; when there is none, index -1, the data end (offset
// count) and the page end, where an appended item would go.
struct TFoundItem {
    int index;
    int32_t start;
    int32_t end;
};
TFoundItem FindItemSpan(const uint8_t* page, int n, int count, int unsorted, const uint8_t* key,
                        int32_t length);
inline int FindItem(const uint8_t* page, int n, int count, int unsorted, const uint8_t* key, int32_t length) {
    return FindItemSpan(page, n, count, unsorted, key, length).index;
}
// True when a slot flag in from..to-1 marks its item deleted.
bool AnyDeleted(const uint8_t* page, int from, int to);

// Live items (item 0 included) and their bytes.
int LiveCount(const uint8_t* page, int n, int count, int32_t* work);
int32_t LiveBytes(const uint8_t* page, int n, int count, int32_t* work);

// Memory header before a page: control word (lock count bits 0..1, modified
// bit 2, disk address bits 3..31), then the space taken at that address.
constexpr int32_t kPageHeader = 16;
constexpr int32_t kPageHeaderCounted = 8;
inline uint32_t& ControlWord(uint8_t* page) {
    return *reinterpret_cast<uint32_t*>(page - kPageHeader);
}
inline int32_t& DiskSpace(uint8_t* page) {
    return *reinterpret_cast<int32_t*>(page - kPageHeader + 4);
}
inline int32_t& AllocatedSize(uint8_t* page) {
    return *reinterpret_cast<int32_t*>(page - kPageHeader + 8);
}
inline bool IsModified(uint8_t* page) {
    return (ControlWord(page) & 4) != 0;
}
inline void SetPageModified(uint8_t* page) {
    ControlWord(page) |= 4;
}
inline void ClearModified(uint8_t* page) {
    ControlWord(page) &= ~4u;
}
inline int LockCount(uint8_t* page) {
    return static_cast<int>(ControlWord(page) & 3);
}
inline bool IsLocked(uint8_t* page) {
    return LockCount(page) != 0;
}
inline void ClearLock(uint8_t* page) {
    ControlWord(page) &= ~3u;
}
inline int32_t GetAddress(uint8_t* page) {
    return static_cast<int32_t>(ControlWord(page) & ~7u);
}
inline void SetAddress(uint8_t* page, int32_t address, int32_t space) {
    ControlWord(page) = (ControlWord(page) & 7u) | (static_cast<uint32_t>(address) & ~7u);
    DiskSpace(page) = space;
}

}  // namespace arbor
