// Page primitives: offset tables, appending, searching and counting items.
#include "arbor/PageStore.h"

#include <algorithm>

namespace arbor {

void DecodeOffsets(const uint8_t* page, int n, int last, int32_t* out) {
    const uint8_t* low = page + n;
    const uint8_t* run = page + 2 * n + 2;
    // Segment by segment: entry k of the run table counts the next offsets.
    for (int i = 0, k = 0; i <= last; ++k) {
        const int end = std::min(i + run[k], last + 1);
        const int32_t base = 256 * k;
        for (; i < end; ++i) out[i] = base + low[i];
    }
}

bool AnyDeleted(const uint8_t* page, int from, int to) {
    constexpr uint64_t kDeletedBits = 0x0101010101010101ull * kItemDeleted;
    uint64_t seen = 0;
    int i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t w;
        std::memcpy(&w, page + i, 8);
        seen |= w;
    }
    for (; i < to; ++i) seen |= page[i];
    return (seen & kDeletedBits) != 0;
}

int32_t ItemOffset(const uint8_t* page, int n, int i) {
    const uint8_t* run = page + 2 * n + 2;
    int k = 0;
    int seen = run[0];
    while (seen <= i) seen += run[++k];
    return 256 * k + page[n + i];
}

int32_t PageEnd(const uint8_t* page, int n, int count) {
    const uint8_t* run = page + 2 * n + 2;
    int k = 0;
    int seen = run[0];
    while (seen <= count + 1) seen += run[++k];
    return 256 * k + page[2 * n + 1];
}

bool ValidPageLayout(const uint8_t* page, int n, int32_t s) {
    if (n < 1 || n > kMaxSlots || s <= 0) return false;
    const int32_t header = PageHeaderLength(n, s);
    if (header > s) return false;
    const uint8_t* low = page + n;
    const uint8_t* run = page + 2 * n + 2;
    const int segments = s / 256 + 1;
    int k = 0;
    int left = run[0];
    int32_t previous = 0;
    for (int i = 0; i < n + 2; ++i) {
        while (left == 0) {
            if (++k >= segments) return false;
            left = run[k];
        }
        const int32_t offset = 256 * k + low[i];
        if (offset < previous) return false;
        if (i == 0 && offset != header) return false;
        if (i == n + 1 && offset != s) return false;
        previous = offset;
        --left;
    }
    // Every counted offset is used: the run table sums to n + 2.
    int sum = 0;
    for (int j = 0; j < segments; ++j) sum += run[j];
    return sum == n + 2;
}

int32_t LargePageSize(const uint8_t* header, int n, int32_t z) {
    if (n < 1 || n > kMaxSlots || 2 * n + 2 >= z) return 0;
    const uint8_t* low = header + n;
    const uint8_t* run = header + 2 * n + 2;
    // Offset n + 1 (the page size) is the last one the run table counts.
    int counted = 0;
    for (int k = 0; 2 * n + 2 + k < z; ++k) {
        counted += run[k];
        if (counted >= n + 2) {
            const int32_t s = 256 * k + low[n + 1];
            return PageHeaderLength(n, s) <= z ? s : 0;
        }
    }
    return 0;
}

void InitPage(uint8_t* page, int n, int32_t s) {
    std::memset(page, 0, static_cast<size_t>(s));
    const int32_t header = PageHeaderLength(n, s);
    uint8_t* low = page + n;
    uint8_t* run = page + 2 * n + 2;
    low[0] = static_cast<uint8_t>(header & 255);
    low[n + 1] = static_cast<uint8_t>(s & 255);
    ++run[header >> 8];
    ++run[s >> 8];
}

void SetItemEnd(uint8_t* page, int n, int i, int32_t oldValue, int32_t value) {
    uint8_t* run = page + 2 * n + 2;
    --run[oldValue >> 8];
    ++run[value >> 8];
    page[n + i] = static_cast<uint8_t>(value & 255);
}

int32_t AppendRawItem(uint8_t* page, int n, int count, const uint8_t* a, int32_t la, const uint8_t* b,
                      int32_t lb, uint8_t flag) {
    const int32_t start = ItemOffset(page, n, count);
    AppendRawItemAt(page, n, count, start, a, la, b, lb, flag);
    return start;
}

void AppendRawItemAt(uint8_t* page, int n, int count, int32_t start, const uint8_t* a, int32_t la,
                     const uint8_t* b, int32_t lb, uint8_t flag) {
    if (la > 0) std::memcpy(page + start, a, static_cast<size_t>(la));
    if (lb > 0) std::memcpy(page + start + la, b, static_cast<size_t>(lb));
    const int32_t end = start + la + lb;
    page[n + count + 1] = static_cast<uint8_t>(end & 255);
    ++page[2 * n + 2 + (end >> 8)];
    page[count] = flag;
}

namespace {

// Place of an entry in the run table: segment k and the entries counted
// through it. Walking on from the place of one entry finds any later one.
struct TRunPlace {
    int k = 0;
    int seen;
};

inline int32_t OffsetFrom(const uint8_t* page, int n, TRunPlace& p, int i) {
    const uint8_t* run = page + 2 * n + 2;
    while (p.seen <= i) p.seen += run[++p.k];
    return 256 * p.k + page[n + i];
}

}  // namespace

TFoundItem FindItemSpan(const uint8_t* page, int n, int count, int unsorted, const uint8_t* key,
                        int32_t length) {
    // Each probe walks the run table on from the place of the lowest candidate,
    // which only rises: the whole bisection passes over the table about once.
    // The flags, offsets and run table are asked for at once, not miss by miss.
    for (int at = 64; at < 2 * n + 2 + 16; at += 64) __builtin_prefetch(page + at);
    TRunPlace atLo{0, page[2 * n + 2]};
    int lo = 1;
    int hi = count - unsorted - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        TRunPlace p = atLo;
        const int32_t start = OffsetFrom(page, n, p, mid);
        const int32_t end = OffsetFrom(page, n, p, mid + 1);
        const int c = CompareItem(page + start, end - start, key, length);
        if (c == 0) {
            if ((page[mid] & kItemDeleted) != 0) break;
            return {mid, start, end};
        }
        if (c < 0) {
            lo = mid + 1;
            atLo = p;
        } else {
            hi = mid - 1;
        }
    }
    const int first = count - unsorted < 1 ? 1 : count - unsorted;
    TRunPlace p = first >= lo ? atLo : TRunPlace{0, page[2 * n + 2]};
    int32_t start = OffsetFrom(page, n, p, first);
    // Only an equal item counts here: one shorter than the key or with
    // another first byte is passed over at once.
    for (int i = first; i < count; ++i) {
        const int32_t end = OffsetFrom(page, n, p, i + 1);
        if (end - start >= length && (length < 1 || page[start] == key[0]) && (page[i] & kItemDeleted) == 0 &&
            CompareBytes(page + start, key, length) == 0)
            return {i, start, end};
        start = end;
    }
    // start is now offset count; the page end is the counted entry after it.
    const uint8_t* run = page + 2 * n + 2;
    while (p.seen <= count + 1) p.seen += run[++p.k];
    return {-1, start, 256 * p.k + page[2 * n + 1]};
}

int LiveCount(const uint8_t* page, int, int count, int32_t*) {
    if (count < 1) return 0;
    if (!AnyDeleted(page, 1, count)) return count;
    int live = 1;
    for (int i = 1; i < count; ++i) live += (page[i] & kItemDeleted) == 0 ? 1 : 0;
    return live;
}

int32_t LiveBytes(const uint8_t* page, int n, int count, int32_t* work) {
    DecodeOffsets(page, n, count, work);
    if (count < 1) return 0;
    if (!AnyDeleted(page, 1, count)) return work[count] - work[0];
    int32_t bytes = work[1] - work[0];
    for (int i = 1; i < count; ++i)
        if ((page[i] & kItemDeleted) == 0) bytes += work[i + 1] - work[i];
    return bytes;
}

}  // namespace arbor
