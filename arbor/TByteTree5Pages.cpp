// The page store and page cache of a version-5 tree: loading, changing,
// splitting and writing pages, branch tables, and the push-out that keeps the
// tree within its memory budget.
#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "arbor/TByteTree5.h"
#include "arbor/TSorting.h"

namespace arbor {

namespace {

using TOffsets = std::array<int32_t, kMaxSlots + 2>;

// Space in the element file is counted in whole blocks of this size, and LoadPage treats an
// address that is not a multiple of it as damage.
constexpr int32_t kBlock = vqtrees::TDiskBlocks::kBlockSize;

}  // namespace

// The returned pointer lies kPageHeader bytes inside the allocation, so the memory must be freed
// through FreePageMemory, which steps back by the same amount. Just the header is zeroed: the
// page's own bytes stay undefined until InitPage, a page filler or a read from the file sets them.
// The generation grows here too, which tells holders of item offsets to find them again.
uint8_t* TByteTree5::AllocPage(int32_t size) {
    auto* raw = new uint8_t[static_cast<size_t>(size + kPageHeader)];
    std::memset(raw, 0, kPageHeader);
    uint8_t* page = raw + kPageHeader;
    AllocatedSize(page) = size;
    pageBytes_ += size + kPageHeaderCounted;
    bytesHeld_ += size + kPageHeaderCounted;
    ++pageCount_;
    ++pageGeneration_;
    return page;
}

// A path of the attached data object may stand in a locked page: it is told
// before the page goes.
void TByteTree5::FreePageMemory(uint8_t* page) {
    // The lock is cleared and the data object told while the bytes are still valid; after the
    // delete a path standing in the page would read freed memory.
    if (IsLocked(page)) {
        ClearLock(page);
        if (treeData_) treeData_->RefreshClonesOf(page);
    }
    // These two subtractions mirror AllocPage and the SumMemory sum in PageOp. All three must
    // count a page alike, or the budget drifts. The page's disk space is not touched here; a
    // caller that abandons the page for good uses DropPage.
    const int32_t size = AllocatedSize(page);
    pageBytes_ -= size + kPageHeaderCounted;
    bytesHeld_ -= size + kPageHeaderCounted;
    --pageCount_;
    ++pageGeneration_;
    delete[](page - kPageHeader);
}

// Gives up the page together with its disk space, whether it is in memory or on disk. The
// reference keeps its key, so the entry still covers its bytes in the branch table. Any space the
// page has is returned in whole blocks, as it was taken.
void TByteTree5::DropPage(TRef& ref) {
    if (ref.IsPageInMemory()) {
        uint8_t* page = ref.Page();
        if (GetAddress(page) != 0) GiveBack(GetAddress(page), DiskSpace(page));
        FreePageMemory(page);
    } else if (ref.IsOnDisk()) {
        GiveBack(static_cast<int32_t>(ref.address), RoundUp(DiskSizeCode(ref), kBlock));
    }
    ref.ptr = nullptr;
    ref.address = 0;
}

// Space given up goes to the block file and, while the tree is open, to a
// list from which pages that outgrow their space take new space, so a tree
// changed at a small budget does not grow its file without end.
void TByteTree5::GiveBack(int32_t address, int32_t space) {
    elements_.FreeSpace(address, space);
    // Addresses inside the file header are refused, so a zero address can never be handed out as
    // page space. A read-only file takes no new pages and collects no list.
    if (address >= kHeaderSize && space > 0 && !elements_.IsReadOnly()) freeBlocks_.emplace(space, address);
}

bool TByteTree5::TakeFreeBlock(int32_t size, int32_t& address, int32_t& space) {
    const int32_t need = RoundUp(size, kBlock);
    const auto it = freeBlocks_.lower_bound(need);
    // The smallest block that fits is taken, unless it is more than half as large again as the
    // need, which would waste too much. A rounded need of 4096 accepts blocks of up to 6144. The
    // block is not cut: its whole size is returned as the page's space, so the page may later grow
    // into the rest without moving.
    if (it == freeBlocks_.end() || it->first > need + need / 2) return false;
    address = it->second;
    space = it->first;
    freeBlocks_.erase(it);
    return true;
}

std::pair<int32_t, int32_t> TByteTree5::TakeSpace(int32_t size) {
    std::pair<int32_t, int32_t> block;
    if (TakeFreeBlock(size, block.first, block.second)) return block;
    return {elements_.AllocateSpace(size).address, RoundUp(size, kBlock)};
}

TRef* TByteTree5::NewTable(int entries) {
    bytesHeld_ += entries * kRefBytes;
    return new TRef[static_cast<size_t>(entries)]();
}

// Must run while the branch still has its entry count, since the memory count is reduced by it.
// Tables inside the shared table block are not deleted one by one. The entries themselves are not
// followed: pages below must have been copied to another table or freed before.
void TByteTree5::FreeTable(TRef& branch) {
    if (!branch.IsInTableBlock()) {
        bytesHeld_ -= branch.EntryCount() * kRefBytes;
        delete[] branch.Table();
    }
    branch.ptr = nullptr;
    ++tableEpoch_;
}

// Makes a page with no items yet; the caller must append the shared prefix as item 0 before the
// keys. The entry's key is carried around SetPage so that the branch table stays in order. The
// page counts as modified from the start, so a push-out writes it instead of merely releasing it.
uint8_t* TByteTree5::NewPage(TRef& ref, int slots, int32_t dataSize, int unsorted) {
    const int32_t size = PageSizeFor(slots, dataSize);
    uint8_t* page = AllocPage(size);
    InitPage(page, slots, size);
    const uint8_t key = ref.key;
    ref.SetPage(page, slots, 0, unsorted);
    ref.key = key;
    SetPageModified(page);
    return page;
}

// False means there is no page to work on: a branch, an empty entry, or a closed element file. The
// budget is checked before the load, so the wanted page is in memory on return whatever the check
// released. Page pointers taken earlier from other references may no longer hold after this call.
bool TByteTree5::TouchPage(TRef& ref) {
    if (ref.IsBranch() || ref.IsEmpty()) return false;
    if (ref.IsPageInMemory()) return true;
    CheckBudget();
    return LoadPage(ref);
}

bool TByteTree5::ReadPageBytes(int32_t address, uint8_t* buffer, int32_t n) {
    try {
        elements_.ReadAt(address, buffer, n);
    } catch (const vqtrees::EDiskBlocksError& e) {
        // A non-zero code is a system error and goes on to the caller; it says nothing about the
        // file's contents, so the tree is not marked damaged for it.
        if (e.Code() != 0) throw;
        return false;  // the file ends early
    }
    return true;
}

bool TByteTree5::LoadPage(TRef& ref) {
    if (!elements_.IsOpen()) return false;
    const int n = ref.b6;
    const int64_t address = ref.address;
    const int32_t code = DiskSizeCode(ref);
    // Pages lie below the allocation end; one that does not, or does not
    // read back as a page, is damage: reported, never taken for a missing page.
    const int64_t fileSize = elements_.FileEnd();
    if (n < 1 || address < kHeaderSize || address % kBlock != 0) FailDamaged();
    int32_t size = code;
    // The reference of a large page has no room for its size and gives the length of the page's
    // header instead. That header is read first, the full size is worked out from it, and then the
    // whole page is read again from its start.
    if (ref.flags & kRefLarge) {
        if (code <= 0 || address + code > fileSize) FailDamaged();
        std::vector<uint8_t> header(static_cast<size_t>(code));
        if (!ReadPageBytes(static_cast<int32_t>(address), header.data(), code)) FailDamaged();
        size = LargePageSize(header.data(), n, code);
    }
    if (size <= 0 || address + size > fileSize) FailDamaged();
    uint8_t* page = AllocPage(size);
    if (!ReadPageBytes(static_cast<int32_t>(address), page, size) || page[0] != n ||
        !ValidPageLayout(page, n, size)) {
        FreePageMemory(page);
        FailDamaged();
    }
    // On disk byte 0 holds the item count, which was just compared with the reference. In memory
    // that byte belongs to item 0, the prefix, and is kept zero; WritePage puts the count there
    // for the length of the write.
    page[0] = 0;
    const uint8_t key = ref.key;
    // Slots and items are both n, so a loaded page is full: adding an item to it needs a rebuild
    // with more slots first.
    ref.SetPage(page, n, n, 0);
    ref.key = key;
    // The page equals its disk image: a push-out releases it without a write.
    SetAddress(page, static_cast<int32_t>(address), RoundUp(size, kBlock));
    return true;
}

// Call this before changing bytes of a page in memory. Without the modified mark a push-out would
// release the page and lose the change, and paths that share a locked page would go on using it as
// it was.
void TByteTree5::ChangePage(TRef& ref) {
    uint8_t* page = ref.Page();
    SetPageModified(page);
    if (IsLocked(page)) {
        ClearLock(page);
        if (treeData_) treeData_->RefreshClonesOf(page);
    }
}

// Changes not yet written are lost, and the page's disk space is not given back, which suits a
// source that is read once and then deleted.
void TByteTree5::ReleasePage(TRef& ref) {
    if (!ref.IsPageInMemory()) return;
    FreePageMemory(ref.Page());
    ref.Clear();
}

void TByteTree5::RebuildPage(TRef& ref, int slots, int32_t dataSize, bool keepAddress,
                             const int32_t* offsets) {
    RebuildPageSized(ref, keepAddress, offsets, [&](int, int32_t) { return std::pair{slots, dataSize}; });
}

// Item 0 is the shared prefix and stays first, outside the sorting. The sorted items follow up to
// sortedEnd and the recently added ones come last. Both ways below merge the two groups into one
// sorted run with no unsorted items, leave the deleted items out, and copy from the old page,
// which therefore lives until the end.
template <class TSize>
void TByteTree5::RebuildPageSized(TRef& ref, bool keepAddress, const int32_t* offsets, TSize sizeFor) {
    uint8_t* old = ref.Page();
    const int n = ref.SlotCount();
    const int count = ref.ItemCount();
    const int sortedEnd = count - ref.UnsortedCount();
    TOffsets decoded;
    if (!offsets) {
        DecodeOffsets(old, n, count, decoded.data());
        offsets = decoded.data();
    }
    const int32_t* off = offsets;
    auto less = [&](int a, int b) {
        return CompareItems(old + off[a], off[a + 1] - off[a], old + off[b], off[b + 1] - off[b]) < 0;
    };
    // std::upper_bound's probes over items first..last-1 for item x.
    auto upperBound = [&](int first, int last, int x) {
        for (int len = last - first; len > 0;) {
            const int half = len >> 1;
            if (less(x, first + half)) {
                len = half;
            } else {
                first += half + 1;
                len -= half + 1;
            }
        }
        return first;
    };
    // The unsorted items: a stable insertion sort, then each goes in after
    // the sorted items not above it, found by bisection (a merge's order).
    auto sortRecent = [&](int* recent, int nr) {
        for (int j = 1; j < nr; ++j) {
            const int x = recent[j];
            int h = j;
            for (; h > 0 && less(x, recent[h - 1]); --h) recent[h] = recent[h - 1];
            recent[h] = x;
        }
    };
    std::array<int, kMaxSlots> recent;
    int nr = 0;
    uint8_t* page = nullptr;
    int items = 0;
    // Lays out the new page once the used bytes and the item count are known.
    int slots = 0;
    auto newPage = [&](int32_t used) {
        // The wanted sizes are limits to aim at, not promises: slots are raised to the number of
        // live items and capped at kMaxSlots, and the data room is raised to the bytes in use. A
        // caller asking for too little still gets a page that holds everything.
        const auto [wanted, dataSize] = sizeFor(items, used);
        slots = std::clamp(wanted, items, kMaxSlots);
        const int32_t size = PageSizeFor(slots, std::max(dataSize, used));
        page = AllocPage(size);
        return TPageFiller(page, slots, size);
    };
    if (count >= 1 && !AnyDeleted(old, 1, count)) {
        // Every item is live: the sorted ones keep their run, the unsorted
        // ones go in between.
        const int firstRecent = std::max(sortedEnd, 1);
        for (int i = firstRecent; i < count; ++i) recent[nr++] = i;
        sortRecent(recent.data(), nr);
        items = count;
        TPageFiller fill = newPage(off[count] - off[0]);
        fill.Append(old + off[0], off[1] - off[0], nullptr, 0, 0);
        // The recent items are already in order, so each search can begin where the last one
        // ended. With sorted items 1 to 4 being b, d, f, h and recent items 5 and 6 being g and c,
        // the recent order is 6, 5. The output is b, then c, then d and f in one copy, then g,
        // then h.
        int from = 1;
        for (int j = 0; j < nr; ++j) {
            const int at = upperBound(from, firstRecent, recent[j]);
            fill.AppendItems(old, off, from, at);
            fill.AppendItems(old, off, recent[j], recent[j] + 1);
            from = at;
        }
        fill.AppendItems(old, off, from, firstRecent);
        fill.Finish();
    } else {
        std::array<int, kMaxSlots> sorted;
        int ns = 0;
        // The prefix is counted even if every item is deleted, so the new page always has room for
        // it.
        int32_t used = off[1] - off[0];
        for (int i = 1; i < count; ++i) {
            if ((old[i] & kItemDeleted) != 0) continue;
            used += off[i + 1] - off[i];
            if (i < sortedEnd)
                sorted[ns++] = i;
            else
                recent[nr++] = i;
        }
        sortRecent(recent.data(), nr);
        std::array<int, kMaxSlots> order;
        const int* from = sorted.data();
        const int* const last = sorted.data() + ns;
        int* out = order.data();
        for (int j = 0; j < nr; ++j) {
            const int* at = std::upper_bound(from, last, recent[j], less);
            out = std::copy(from, at, out);
            *out++ = recent[j];
            from = at;
        }
        std::copy(from, last, out);
        items = 1 + ns + nr;
        TPageFiller fill = newPage(used);
        fill.Append(old + off[0], off[1] - off[0], nullptr, 0, 0);
        // Runs of neighbouring items keep their bytes together.
        for (int k = 0, e = 1; k < ns + nr; k = e++) {
            while (e < ns + nr && order[e] == order[e - 1] + 1) ++e;
            // With order 1, 2, 3, 7, 4, 5 this makes three copies: items 1 to 3, item 7, and items
            // 4 to 5. A following item joins the run when its old number is exactly one higher.
            fill.AppendItems(old, off, order[k], order[e - 1] + 1);
        }
        fill.Finish();
    }
    // The disk space passes to the new page or is given back, so it has one owner at any time.
    // Without an address the new page takes fresh space when it is written.
    if (keepAddress) {
        SetAddress(page, GetAddress(old), DiskSpace(old));
    } else if (GetAddress(old) != 0) {
        GiveBack(GetAddress(old), DiskSpace(old));
    }
    // The layout differs from the disk image even when no item changed, so WritePage must not take
    // the image at the kept address as current.
    SetPageModified(page);
    FreePageMemory(old);
    const uint8_t key = ref.key;
    ref.SetPage(page, slots, items, 0);
    ref.key = key;
}

void TByteTree5::GrowPageTo(TRef& ref, int32_t needed, bool reserveAndNeeded) {
    // The rebuild counts the live items and their bytes on its way.
    RebuildPageSized(ref, false, nullptr, [&](int live, int32_t used) {
        const int slots = SlotGrowth(live + 1);
        // The live count includes the prefix, as it does in the rebuild. The reserve is room for
        // the slots that are still free after it.
        const int32_t reserve = (slots - live) * SlotReserve(std::min(live, 255));
        // For a new item the reserve may cover the item itself; for new data of an element it
        // comes on top. With 600 bytes used, a reserve of 200 and 300 needed, an item gives 900
        // and data gives 1100.
        const int32_t dataSize =
            reserveAndNeeded ? reserve + used + needed : std::max(reserve + used, used + needed);
        return std::pair{slots, dataSize};
    });
}

// Expects at least two different bytes in totals; with fewer, one side of the cut would be empty.
// If the running total never passes h1, the last present byte alone goes above the cut.
int TByteTree5::SplitCut(const int32_t* totals, int32_t threshold) {
    const int32_t h1 = (threshold + 1) / 2;
    const int32_t h2 = threshold / 2 + 1;
    int firstPresent = -1;
    int lastPresent = -1;
    for (int b = 0; b < 256; ++b)
        if (totals[b] > 0) {
            if (firstPresent < 0) firstPresent = b;
            lastPresent = b;
        }
    int cut = lastPresent;
    int32_t t = 0;
    for (int b = 0; b < 256; ++b) {
        if (totals[b] == 0) continue;
        const int32_t t0 = t;
        t += totals[b];
        if (t > h1) {
            // The byte that crosses the middle goes to the side that leaves the halves more even.
            // For a threshold of 232, h1 is 116 and h2 is 117. If byte 40 raises the total from
            // 110 to 120, 3 is less than 6 and it stays below, so the cut is 41. From 112 to 122,
            // 5 is not less than 4 and the cut is 40.
            cut = (t - h2 < h1 - t0) ? b + 1 : b;
            break;
        }
    }
    // Both entries keep at least one byte.
    if (cut <= firstPresent) cut = firstPresent + 1;
    if (cut > lastPresent) cut = lastPresent;
    return cut;
}

// Turns the page into a branch in two passes: the first counts items and bytes by first byte, so
// that the entries and their exact page sizes are known, and the second hands the items out. The
// old page is read until the end and dropped last.
void TByteTree5::SplitPage(TRef& ref) {
    uint8_t* page = ref.Page();
    const int n = ref.SlotCount();
    const int count = ref.ItemCount();
    const int sortedEnd = count - ref.UnsortedCount();
    TOffsets off;
    DecodeOffsets(page, n, count, off.data());
    const int32_t prefixLength = off[1] - off[0];
    std::array<int32_t, 256> total{};
    std::array<int32_t, 256> recent{};
    std::array<int32_t, 256> bytes{};
    int distinct = 0;
    for (int i = 1; i < count; ++i) {
        const int32_t size = off[i + 1] - off[i];
        if (size == 0) continue;
        const uint8_t b = page[off[i]];
        distinct += total[b] == 0 ? 1 : 0;
        ++total[b];
        bytes[b] += size;
        if (i >= sortedEnd) ++recent[b];
    }
    if (distinct == 0) return;

    struct TEntry {
        uint8_t key;
        bool single;
        int items = 0;
        int unsorted = 0;
        int32_t bytes = 0;
        uint8_t* page = nullptr;
        int count = 0;
    };
    std::vector<TEntry> entries;
    std::array<int, 256> entryOf{};
    entryOf.fill(-1);
    // A byte with 16 or more items gets a single-byte entry. If any byte does, all rarer bytes
    // share one range entry: 20 items under a, 3 under b and 5 under c give a single entry for a
    // and one range for b and c. If no byte is that frequent, the page becomes one single entry
    // when it has just one first byte, else two ranges.
    for (int b = 0; b < 256; ++b)
        if (total[b] >= 16) {
            entryOf[b] = static_cast<int>(entries.size());
            entries.push_back({static_cast<uint8_t>(b), true});
        }
    // Bytes that already have a single-byte entry are passed over. The key of a range entry is the
    // highest byte it takes, which is why the last one is made with 255: a byte not yet seen still
    // finds a place.
    auto addRange = [&](uint8_t key, int from, int to) {
        entries.push_back({key, false});
        for (int b = from; b < to; ++b)
            if (total[b] > 0 && entryOf[b] < 0) entryOf[b] = static_cast<int>(entries.size()) - 1;
    };
    if (!entries.empty()) {
        bool small = false;
        for (int b = 0; b < 256; ++b) small |= total[b] > 0 && total[b] < 16;
        if (small) addRange(255, 0, 256);
    } else if (distinct == 1) {
        for (int b = 0; b < 256; ++b)
            if (total[b] > 0) {
                entryOf[b] = 0;
                entries.push_back({static_cast<uint8_t>(b), true});
            }
    } else {
        const int cut = SplitCut(total.data(), splitThreshold_);
        // The first range ends at its highest byte present, not at the cut. With bytes 10, 20 and
        // 40 and a cut of 40 its key is 20, so a later byte 30 belongs to the second range. The
        // loop ends because SplitCut leaves a present byte below the cut.
        int lastBelow = cut - 1;
        while (total[lastBelow] == 0) --lastBelow;
        addRange(static_cast<uint8_t>(lastBelow), 0, cut);
        addRange(255, cut, 256);
    }
    for (int b = 0; b < 256; ++b) {
        if (entryOf[b] < 0) continue;
        TEntry& e = entries[static_cast<size_t>(entryOf[b])];
        e.items += total[b];
        e.unsorted += recent[b];
        e.bytes += bytes[b];
    }
    std::vector<TPageFiller> fills;
    fills.reserve(entries.size());
    for (TEntry& e : entries) {
        // One slot more than the items, for the prefix; the new pages have no free slot.
        const int slots = e.items + 1;
        const int32_t size = PageSizeFor(slots, e.bytes + prefixLength + (e.single ? 1 : 0));
        e.page = AllocPage(size);
        fills.emplace_back(e.page, slots, size);
        // Under a single-byte entry the byte is the same for the whole page, so it moves into the
        // page's prefix and is cut from the front of each item below. Pages of range entries keep
        // it in their items.
        fills.back().Append(page + off[0], prefixLength, &e.key, e.single ? 1 : 0, 0);
        e.count = 1;
    }
    // Items are handed out in page order, so within each new page the sorted ones still come
    // before the unsorted ones, and the counts gathered above describe them. The flags byte
    // travels with its item, so deletion marks survive the split.
    for (int i = 1; i < count; ++i) {
        const int32_t size = off[i + 1] - off[i];
        if (size == 0) continue;
        const auto k = static_cast<size_t>(entryOf[page[off[i]]]);
        TEntry& e = entries[k];
        const int skip = e.single ? 1 : 0;
        fills[k].Append(page + off[i] + skip, size - skip, nullptr, 0, page[i]);
        ++e.count;
    }
    for (TPageFiller& fill : fills) fill.Finish();
    const int entryCount = static_cast<int>(entries.size());
    int ranges = 0;
    TRef* table = NewTable(entryCount);
    for (int k = 0; k < entryCount; ++k) {
        const TEntry& e = entries[static_cast<size_t>(k)];
        table[k].SetPage(e.page, e.items + 1, e.count, std::min(e.unsorted, kMaxUnsorted));
        table[k].key = e.key;
        SetPageModified(e.page);
        ranges += e.single ? 0 : 1;
    }
    // The new pages hold copies and have no disk address yet, so the old page's memory and disk
    // space can both go now.
    DropPage(ref);
    ref.InitBranch(table, entryCount, ranges, false);
    // No table was freed, so the epoch is raised here: a path that stood at this entry as a page
    // must notice that it is now a branch.
    ++tableEpoch_;
}

void TByteTree5::MakeSingleBytePage(TRef& ref, uint8_t byte) {
    uint8_t* old = ref.Page();
    const int n = ref.SlotCount();
    const int count = ref.ItemCount();
    TOffsets off;
    DecodeOffsets(old, n, count, off.data());
    const int32_t size = PageSizeFor(n, off[count] - off[0] + 1);
    uint8_t* page = AllocPage(size);
    TPageFiller fill(page, n, size);
    fill.Append(&byte, 1, old + off[0], off[1] - off[0], 0);
    int items = 1;
    // Items left out are taken off the unsorted count if they were in the unsorted tail, so that
    // the count still marks the end of the sorted run.
    int unsorted = ref.UnsortedCount();
    for (int i = 1; i < count; ++i) {
        const int32_t itemSize = off[i + 1] - off[i];
        // Every item of a range entry that becomes a direct entry starts with its byte.
        if (itemSize == 0 || old[off[i]] != byte) {
            if (i >= count - ref.UnsortedCount()) --unsorted;
            continue;
        }
        fill.Append(old + off[i] + 1, itemSize - 1, nullptr, 0, old[i]);
        ++items;
    }
    fill.Finish();
    SetPageModified(page);
    DropPage(ref);
    ref.SetPage(page, n, items, std::max(unsorted, 0));
    ref.key = byte;
}

void TByteTree5::DissolveIntoParent(TRef& parent, int a) {
    TRef* p = parent.Table();
    const int cp = parent.EntryCount();
    const int sp = parent.SingleCount();
    TRef& child = p[a];
    TRef* c = child.Table();
    const int cc = child.EntryCount();
    const int sc = child.SingleCount();
    // A split ends its last range at 255, but the child covers bytes only up to its own key in the
    // parent. Left at 255 in the middle of the merged table, that range would hide the ones after
    // it.
    if (child.RangeCount() > 0) c[cc - 1].key = child.key;
    const int total = cp + cc - 1;
    // Below a single-byte entry the child sorts by the following key byte, so it has to stay a
    // level of its own; only a child that replaces a range entry can be merged.
    if (total > 256 || parent.IsDirectTable() || a < sp) return;

    if (total == 256) {
        // Every byte has its entry: each range entry holds the one byte that no
        // single-byte entry takes in its interval.
        std::array<bool, 256> used{};
        for (int i = 0; i < sp; ++i) used[p[i].key] = true;
        for (int i = 0; i < sc; ++i) used[c[i].key] = true;
        std::vector<TRef*> ranges;
        for (int i = sp; i < a; ++i) ranges.push_back(&p[i]);
        for (int i = sc; i < cc; ++i) ranges.push_back(&c[i]);
        for (int i = a + 1; i < cp; ++i) ranges.push_back(&p[i]);
        std::vector<int> byteOf(ranges.size(), -1);
        int low = 0;
        // Ranges are visited in ascending order, each starting just above the previous key. If the
        // single entries take every byte but 5 and 9, and the ranges end at 7 and 255, the first
        // range gets byte 5 and the second, searching from 8, gets 9.
        for (size_t k = 0; k < ranges.size(); ++k) {
            for (int b = low; b <= ranges[k]->key; ++b)
                if (!used[b]) {
                    byteOf[k] = b;
                    used[b] = true;
                    break;
                }
            low = ranges[k]->key + 1;
        }
        for (size_t k = 0; k < ranges.size(); ++k) {
            if (byteOf[k] < 0) return;  // tables that do not cover the bytes: left as they are
        }
        for (size_t k = 0; k < ranges.size(); ++k) {
            TRef& r = *ranges[k];
            const auto b = static_cast<uint8_t>(byteOf[k]);
            // TouchPage is false for an empty entry or a branch, and then only the key changes.
            // For a page, the rebuild is needed because items under a direct entry no longer carry
            // their first byte.
            if (TouchPage(r)) MakeSingleBytePage(r, b);
            r.key = b;
        }
        TRef* table = NewTable(256);
        for (int b = 0; b < 256; ++b) table[b].key = static_cast<uint8_t>(b);
        for (int i = 0; i < sp; ++i) table[p[i].key] = p[i];
        for (int i = 0; i < sc; ++i) table[c[i].key] = c[i];
        for (TRef* r : ranges) table[r->key] = *r;
        // The references were copied, so the pages now belong to the new table and only the two
        // arrays go. The child is an element of the parent's array and must be freed first.
        FreeTable(child);
        FreeTable(parent);
        parent.InitBranch(table, 256, 0, true);
        return;
    }

    TRef* table = NewTable(total);
    int k = 0;
    int i = 0;
    int j = 0;
    // Both lists of single entries are in key order, and this merge keeps the result so.
    while (i < sp || j < sc) {
        if (j < sc && (i >= sp || c[j].key < p[i].key))
            table[k++] = c[j++];
        else
            table[k++] = p[i++];
    }
    const int singles = k;
    // The child's ranges take the exact place of the entry they came from, which keeps the range
    // keys ascending.
    for (i = sp; i < a; ++i) table[k++] = p[i];
    for (j = sc; j < cc; ++j) table[k++] = c[j];
    for (i = a + 1; i < cp; ++i) table[k++] = p[i];
    // If the child replaced the last range and brought only single entries, the range before it
    // becomes the last and must reach 255. Ranges ending at 100 and 255, the second dissolved into
    // singles, leave the first to take every remaining byte.
    if (total > singles && table[total - 1].key != 255) table[total - 1].key = 255;
    FreeTable(child);
    FreeTable(parent);
    parent.InitBranch(table, total, total - singles, false);
}

// Appends an empty range entry that takes the bytes without an entry of their own. A table with
// 256 entries has no such byte. The old array is freed, so references into it must be looked up
// again.
void TByteTree5::AddRangeEntry(TRef& branch) {
    const int entries = branch.EntryCount();
    if (entries >= 256 || branch.IsDirectTable()) return;
    TRef* table = NewTable(entries + 1);
    std::copy(branch.Table(), branch.Table() + entries, table);
    table[entries] = TRef{};
    table[entries].key = 255;
    const int ranges = branch.RangeCount() + 1;
    FreeTable(branch);
    branch.InitBranch(table, entries + 1, ranges, false);
}

TRef TByteTree5::DiskRefOf(const TRef& ref, int32_t address, int32_t size, int count) const {
    TRef d;
    d.address = static_cast<uint32_t>(address);
    d.key = ref.key;
    d.flags = kRefOnDisk;
    d.b6 = static_cast<uint8_t>(count);
    int32_t code = size;
    if (size >= kLargePage) {
        code = RoundUp(PageHeaderLength(count, size), kBlock);
        d.flags |= kRefLarge;
    }
    // The size code is split over two fields in steps of 4 bytes: its lower bits go to b7, the
    // next five to the flags. A size of 5000 gives 226 in b7 and 4 in the flags, and 4 * 1024 +
    // 226 * 4 is 5000 again. Larger pages store their header length instead.
    d.b7 = static_cast<uint8_t>(code >> 2);
    d.flags |= static_cast<uint8_t>((code >> 10) & 0x1F);
    return d;
}

TRef TByteTree5::WritePage(TRef& ref, bool release) {
    if (ref.IsEmpty()) {
        TRef zero;
        zero.key = ref.key;
        return zero;
    }
    if (!ref.IsPageInMemory()) return ref;
    TRef disk;
    uint8_t* page = ref.Page();
    if (GetAddress(page) != 0 && !IsModified(page)) {
        disk = DiskRefOf(ref, GetAddress(page), PageEnd(page, ref.SlotCount(), ref.ItemCount()),
                         ref.ItemCount());
    } else {
        ChangePage(ref);
        TOffsets off;
        const int live = LiveCount(page, ref.SlotCount(), ref.ItemCount(), off.data());
        // Only the prefix is left, so nothing is written: the disk space goes back and the entry
        // becomes empty.
        if (live <= 1) {
            DropPage(ref);
            ref.Clear();
            return ref;
        }
        const int32_t liveBytes = LiveBytes(page, ref.SlotCount(), ref.ItemCount(), off.data());
        // Rebuilding to the exact live count and bytes drops deleted items and reserves from the
        // image. It also gives what LoadPage relies on: slots equal items, and all of them sorted.
        // The old pointer is dead afterwards and must be fetched again.
        RebuildPage(ref, live, liveBytes, true);
        page = ref.Page();
        const int32_t size = PageSize(page, live);
        int32_t address = GetAddress(page);
        int32_t space = DiskSpace(page);
        // A page rewritten at its address stays within the space taken there.
        if (address == 0 || RoundUp(size, kBlock) > space) {
            if (address != 0) GiveBack(address, space);
            std::tie(address, space) = TakeSpace(size);
        }
        SetAddress(page, address, space);
        // The key length marks stay in memory unless the file is a temporary pair.
        std::array<uint8_t, kMaxSlots> marks;
        const bool strip = lengthMarks_ && !marksOnDisk_;
        // The marks are cleared in the page for the write and put back after it, because a page
        // that is not released stays in use by the build.
        if (strip) {
            for (int i = 1; i < live; ++i) {
                marks[static_cast<size_t>(i)] = page[i];
                page[i] = static_cast<uint8_t>(page[i] & ~kKeyLengthBits);
            }
        }
        page[0] = static_cast<uint8_t>(live);
        elements_.WriteAt(address, page, size);
        page[0] = 0;
        if (strip)
            for (int i = 1; i < live; ++i) page[i] = marks[static_cast<size_t>(i)];
        ClearModified(page);
        disk = DiskRefOf(ref, address, size, live);
    }
    if (release) {
        FreePageMemory(ref.Page());
        ref = disk;
    }
    return disk;
}

// Children are written first, since a table must contain their offsets; the table's own bytes
// therefore wait in a buffer until all of them are out. Offsets leave out the 128 header bytes:
// after the header and 8 zero bytes the first table is at 8, and if it has 3 entries the next one
// is at 32.
int32_t TByteTree5::WriteTables(TRef& branch, std::vector<uint8_t>& out, bool release) {
    const int entries = branch.EntryCount();
    std::vector<uint8_t> copies(static_cast<size_t>(entries) * kRefBytes, 0);
    for (int i = 0; i < entries; ++i) {
        TRef& e = branch.Table()[i];
        uint8_t* copy = copies.data() + i * kRefBytes;
        if (e.IsBranch()) {
            const int32_t offset = WriteTables(e, out, release);
            // A copy gets the flags for the file, which mark the table as part of a block; the
            // live reference must keep its own, as FreeTable decides by them whether to delete the
            // array.
            TRef form = e;
            form.flags = static_cast<uint8_t>(kRefBranch | (e.flags & kRefDirect) | kRefInBlock);
            SaveRef(form, static_cast<uint32_t>(offset), copy);
        } else {
            const TRef disk = WritePage(e, release);
            SaveRef(disk, disk.address, copy);
        }
    }
    const auto offset = static_cast<int32_t>(out.size()) - kHeaderSize;
    out.insert(out.end(), copies.begin(), copies.end());
    return offset;
}

void TByteTree5::PageOp(TRef& ref, TPageOp op, int depth, std::vector<TPushOutEntry>* list, int64_t* sum) {
    if (ref.IsBranch()) {
        for (int i = 0; i < ref.EntryCount(); ++i) PageOp(ref.Table()[i], op, depth + 1, list, sum);
        return;
    }
    if (!ref.IsPageInMemory()) return;
    uint8_t* page = ref.Page();
    TOffsets off;
    switch (op) {
        case TPageOp::Purge: {
            const int live = LiveCount(page, ref.SlotCount(), ref.ItemCount(), off.data());
            if (live < ref.ItemCount())
                RebuildPage(ref, live, LiveBytes(page, ref.SlotCount(), ref.ItemCount(), off.data()), true);
            break;
        }
        case TPageOp::SumMemory:
            *sum += AllocatedSize(page) + kPageHeaderCounted;
            break;
        case TPageOp::ListForPushOut: {
            TPushOutEntry e;
            // The list points into the branch tables, so no table may be replaced or freed until
            // the push-out has finished with it.
            e.ref = &ref;
            e.address = GetAddress(page);
            e.hadAddress = e.address != 0;
            // Only pages without an address need their size on disk.
            if (e.hadAddress) {
                e.size = AllocatedSize(page);
            } else {
                const int live = LiveCount(page, ref.SlotCount(), ref.ItemCount(), off.data());
                // This is the size that WritePage will produce after its rebuild, so the space set
                // aside from it fits the page.
                e.size = PageSizeFor(live, LiveBytes(page, ref.SlotCount(), ref.ItemCount(), off.data()));
            }
            list->push_back(e);
            break;
        }
        case TPageOp::WriteAndRelease:
            WritePage(ref, true);
            break;
    }
}

void TByteTree5::ForAllPages(TPageOp op) {
    std::vector<TPushOutEntry> list;
    int64_t sum = 0;
    PageOp(root_, op, 0, &list, &sum);
}

// Writes and releases the pages below one first byte of the keys. A byte that falls in a range
// entry does nothing, because that page also holds other bytes.
void TByteTree5::PushOutRootBranch(uint8_t byte) {
    if (!root_.IsBranch()) return;
    if (fileState_ == 0 && CreateFiles() != 0) return;
    TRef* table = root_.Table();
    if (root_.IsDirectTable()) {
        PageOp(table[byte], TPageOp::WriteAndRelease, 1, nullptr, nullptr);
        return;
    }
    for (int i = 0; i < root_.SingleCount(); ++i)
        if (table[i].key == byte) PageOp(table[i], TPageOp::WriteAndRelease, 1, nullptr, nullptr);
}

int32_t TByteTree5::PushOutAmount(int32_t budget) {
    if (budget < 7000000) return budget / 2;
    if (budget < 16000000) return 3500000;
    if (budget < 32000000) return 7000000;
    if (budget < 64000000) return 12000000;
    return 40000000;
}

void TByteTree5::PushOut() {
    Log(Now() + " Pushing out start ");
    if (fileState_ == 0 && CreateFiles() != 0) return;
    int32_t amount = PushOutAmount(budget_);
    // Changed pages cannot be written to a read-only file, so the memory of deleted items is won
    // back by rebuilding the pages in place. What that frees counts towards the amount, and may
    // already cover it.
    if (elements_.IsReadOnly() && deletions_) {
        Log("Delete Elements:");
        const int32_t before = bytesHeld_;
        ForAllPages(TPageOp::Purge);
        const int32_t freed = before - bytesHeld_;
        Log(std::to_string(freed / 1024) + "K free");
        amount -= freed;
    }
    amount = std::min(amount, pageBytes_);
    lastRequest_ = amount;
    if (amount > 0) WritePagesOut(amount);
    std::vector<TPushOutEntry> none;
    int64_t sum = 0;
    PageOp(root_, TPageOp::SumMemory, 0, &none, &sum);
    // The recount corrects the page total, and the total of all memory by the same difference, so
    // the tables' share stays as it was.
    if (sum != pageBytes_) {
        bytesHeld_ += static_cast<int32_t>(sum) - pageBytes_;
        pageBytes_ = static_cast<int32_t>(sum);
    }
    ShowState();
    Log(Now() + " Pushing out finish ");
}

void TByteTree5::WritePagesOut(int32_t amount) {
    std::vector<TPushOutEntry> list;
    int64_t sum = 0;
    PageOp(root_, TPageOp::ListForPushOut, 0, &list, &sum);
    if (list.empty()) return;
    const auto count = static_cast<int32_t>(list.size());
    // Pages of equal size must lie side by side for the loop below to ask for their space as one
    // class.
    TSizeSorting(list).QuickSort(0, count - 1);
    std::vector<int32_t> addresses(list.size(), 0);
    std::vector<vqtrees::TBlockClass> classes;
    for (int32_t i = 0; i < count; ++i) {
        TPushOutEntry& e = list[static_cast<size_t>(i)];
        e.space = RoundUp(e.size, kBlock);
        if (e.hadAddress || TakeFreeBlock(e.size, addresses[static_cast<size_t>(i)], e.space)) continue;
        const int32_t size = e.size;
        // A page that needs no allocation breaks a class even between equal sizes. If pages 0, 1
        // and 3 need 400 bytes and page 2 has an address, the classes cover 0 to 1 and 3 alone.
        if (classes.empty() || classes.back().size != size || classes.back().pastLast != i)
            classes.push_back({size, i, i + 1});
        else
            classes.back().pastLast = i + 1;
    }
    elements_.AllocateBlocks(addresses, classes);
    for (int32_t i = 0; i < count; ++i)
        if (!list[static_cast<size_t>(i)].hadAddress)
            list[static_cast<size_t>(i)].address = addresses[static_cast<size_t>(i)];
    TAddrSorting(list).QuickSort(0, count - 1);

    Log("Push Out:");
    // Pages are released in turn by address, starting after the last one pushed out, so the same
    // pages are not hit every time. With pages at 1024, 2048 and 3072 and lastPushed_ at 2048, it
    // begins at 3072 and goes on at 1024.
    int32_t start = 0;
    while (start < count && list[static_cast<size_t>(start)].address <= lastPushed_) ++start;
    if (start == count) start = 0;
    const int32_t before = pageBytes_;
    const bool readOnly = elements_.IsReadOnly();
    for (int32_t k = 0; k < count && before - pageBytes_ < amount; ++k) {
        TPushOutEntry& e = list[static_cast<size_t>((start + k) % count)];
        uint8_t* page = e.ref->Page();
        // A read-only file keeps no changes: such pages stay in memory.
        if (readOnly && (!e.hadAddress || IsModified(page))) continue;
        // WritePage finds the reserved space through the page's address; without it, it would take
        // a second block.
        if (!e.hadAddress) SetAddress(page, e.address, e.space);
        const TRef disk = WritePage(*e.ref, true);
        e.written = true;
        if (disk.address != 0) lastPushed_ = static_cast<int32_t>(disk.address);
    }
    // The loop stops once enough is freed, so space reserved for pages it did not write goes back
    // here. A written page is left out even if it turned out empty, because WritePage has returned
    // its space already.
    for (const TPushOutEntry& e : list)
        if (!e.hadAddress && !e.written) GiveBack(e.address, e.space);
    Log(std::to_string((before - pageBytes_) / 1024) + "K free");
}

// Frees memory alone: changes not written are lost, and the pages keep their space in the element
// file, unlike with DropPage. Children go before their table, as they are reached through it.
void TByteTree5::FreeSubtree(TRef& ref, int depth) {
    if (ref.IsBranch()) {
        if (ref.ptr)
            for (int i = 0; i < ref.EntryCount(); ++i) FreeSubtree(ref.Table()[i], depth + 1);
        FreeTable(ref);
    } else if (ref.IsPageInMemory()) {
        FreePageMemory(ref.Page());
    }
    ref.ptr = nullptr;
    ref.address = 0;
}

}  // namespace arbor
