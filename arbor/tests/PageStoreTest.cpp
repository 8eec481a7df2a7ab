// Page store: page sizes, growth, the unsorted part, splits, direct tables,
// large pages, vanishing pages and the push-out.
#include <gtest/gtest.h>

#include <algorithm>

#include "arbor/PageStore.h"
#include "arbor/TByteTree5.h"
#include "arbor/TPath5.h"
#include "arbor/tests/TreeTestUtil.h"

namespace arbor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Items 1.. of an in-memory page as byte strings.
std::vector<Bytes> Items(const TRef& r) {
    // Slot 0 holds the prefix item and is left out, so out[0] is item 1. The end of the last item
    // is read as the offset at ItemCount(), which is where the item data ends.
    std::vector<Bytes> out;
    for (int i = 1; i < r.ItemCount(); ++i) {
        const int32_t a = ItemOffset(r.Page(), r.SlotCount(), i);
        const int32_t b = ItemOffset(r.Page(), r.SlotCount(), i + 1);
        out.emplace_back(r.Page() + a, r.Page() + b);
    }
    return out;
}

TEST(PageStore, PageSizes) {
    struct Case {
        int slots;
        int32_t data;
        int32_t size;
    };
    // What the page adds to the data depends on the slots alone: with 2 slots both 8 and 40 data
    // bytes grow by 16, with 232 slots 10000 bytes grow by 552.
    for (const Case& c : {Case{2, 8, 24}, Case{2, 40, 56}, Case{232, 10000, 10552}})
        EXPECT_EQ(c.size, PageSizeFor(c.slots, c.data)) << c.slots << " slots, " << c.data << " bytes";
}

TEST(PageStore, FindItemInSortedAndUnsortedItemsOverManySegments) {
    // Items are two key bytes and a filler of up to 599 bytes, so offsets lie in
    // many 256-byte segments, some without any. Sorted items 1..30 have keys
    // {1, 2i}; items 8 and 20 are deleted and key {1, 16} comes again unsorted.
    const int sorted = 31;
    // These keys take slots 31 to 34 in this order. {1, 91} comes before {1, 16} and {1, 3}, so a
    // search that took them for sorted would miss some of them.
    const Bytes unsortedKeys[] = {{1, 91}, {1, 16}, {1, 3}, {1, 200}};
    const int count = sorted + 4;
    const int slots = count + 1;
    std::vector<uint8_t> page(static_cast<size_t>(PageSizeFor(slots, 600 * count)));
    InitPage(page.data(), slots, static_cast<int32_t>(page.size()));
    // Slot 0 is the prefix item, empty here, so the other items hold their keys whole and their
    // indexes begin at 1. It counts in the item count: 30 sorted keys make sorted = 31.
    AppendRawItem(page.data(), slots, 0, nullptr, 0, nullptr, 0, 0);
    const Bytes filler(600, 0xEE);
    for (int i = 1; i < count; ++i) {
        const Bytes key = i < sorted ? Bytes{1, static_cast<uint8_t>(2 * i)} : unsortedKeys[i - sorted];
        const uint8_t flag = i == 8 || i == 20 ? kItemDeleted : 0;
        // The filler length (i * 97) % 600 spreads the items unevenly over the segments: item 2
        // gets 194 bytes, item 30 gets 510 and item 31 only 7.
        AppendRawItem(page.data(), slots, i, key.data(), 2, filler.data(), (i * 97) % 600, flag);
    }
    struct Case {
        Bytes key;
        int index;
    };
    // A key matches an item that begins with it, whatever follows in the item. {1, 16} must pass
    // over the deleted item 8 and be found at 32, while {1, 40} has only the deleted item 20 and
    // is a miss. {1, 2, 0} is a miss because the third byte of item 1 is filler, 0xEE.
    const Case cases[] = {{{1, 2}, 1},
                          {{1, 30}, 15},
                          {{1, 60}, 30},
                          {{1, 40}, -1},
                          {{1, 16}, 32},
                          {{1, 91}, 31},
                          {{1, 3}, 33},
                          {{1, 200}, 34},
                          {{1, 0}, -1},
                          {{1, 61}, -1},
                          {{0, 255}, -1},
                          {{2, 0}, -1},
                          {{1, 2, 0}, -1},
                          // Longer keys: item 31 is 9 bytes, item 33 goes on with filler bytes.
                          {{1, 91, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 31},
                          {{1, 91, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, -1},
                          {{1, 3, 0xEE}, 33},
                          {{1, 3, 0xEF}, -1},
                          {{1, 4, 0xEE}, 2}};
    for (const Case& c : cases) {
        // The argument 4 is the number of unsorted items at the end of the page. It must agree
        // with how the page was filled: slots 0 to 30 are in key order, slots 31 to 34 are not.
        const TFoundItem found =
            FindItemSpan(page.data(), slots, count, 4, c.key.data(), static_cast<int32_t>(c.key.size()));
        EXPECT_EQ(c.index, found.index) << int(c.key[0]) << " " << int(c.key[1]);
        if (found.index < 0) {
            // A miss tells where an appended item would go: the data end and the page end.
            EXPECT_EQ(ItemOffset(page.data(), slots, count), found.start) << int(c.key[1]);
            EXPECT_EQ(PageEnd(page.data(), slots, count), found.end) << int(c.key[1]);
            EXPECT_EQ(static_cast<int32_t>(page.size()), found.end);
            continue;
        }
        // A found item comes with its offsets.
        EXPECT_EQ(ItemOffset(page.data(), slots, found.index), found.start) << found.index;
        EXPECT_EQ(ItemOffset(page.data(), slots, found.index + 1), found.end) << found.index;
    }
    // FindItem must give the same index as the span search for the live sorted items. Items 8 and
    // 20 are skipped because they are deleted, and the key of item 8 now belongs to item 32.
    for (int i = 1; i < sorted; ++i) {
        if (i == 8 || i == 20) continue;
        const uint8_t key[2] = {1, static_cast<uint8_t>(2 * i)};
        EXPECT_EQ(i, FindItem(page.data(), slots, count, 4, key, 2)) << i;
    }
}

TEST(PageStore, UnsortedItemsOfAnyLengthMatchTheFirstLiveItemWithTheKeyAsPrefix) {
    // Unsorted items of 1..14 bytes share their first bytes and differ in
    // the last one; item 5 is deleted. Every key of 1..15 bytes taken from
    // an item, as it is or with its last byte changed, finds what a plain
    // scan in slot order finds.
    const int count = 16;
    const int slots = count + 1;
    const auto size = PageSizeFor(slots, 16 * count);
    Bytes page(static_cast<size_t>(size));
    InitPage(page.data(), slots, size);
    AppendRawItem(page.data(), slots, 0, nullptr, 0, nullptr, 0, 0);
    // The empty entry 0 stands for the prefix item, so that indexes here equal slot numbers. As a
    // source of keys it still yields two one-byte keys, 0x61 and 0x62.
    std::vector<Bytes> items(1);
    for (int i = 1; i < count; ++i) {
        // The factor 5 shares no divisor with 14, so items 1 to 14 have the lengths 1 to 14 once
        // each, in mixed order: item 1 has 6 bytes, item 2 has 11, item 14 has 1. Item 15 has 6
        // bytes again and differs from item 1 only in its last byte.
        Bytes item(static_cast<size_t>((i * 5) % 14 + 1), 0x61);
        item.back() = static_cast<uint8_t>(i % 3);
        AppendRawItem(page.data(), slots, i, item.data(), static_cast<int32_t>(item.size()), nullptr, 0,
                      i == 5 ? kItemDeleted : 0);
        items.push_back(item);
    }
    std::vector<int32_t> off(slots + 2);
    DecodeOffsets(page.data(), slots, count, off.data());
    for (const Bytes& from : items) {
        // The length goes one past the end of the source item, where resize supplies the byte
        // 0x61. That tries keys longer than the item they came from, which that item itself can no
        // longer match.
        for (size_t length = 1; length <= from.size() + 1; ++length) {
            for (const int change : {0, 1}) {
                Bytes key(from.begin(), from.begin() + static_cast<long>(std::min(length, from.size())));
                key.resize(length, 0x61);
                key.back() = static_cast<uint8_t>(key.back() + change);
                // The expected index comes from a plain scan that stops at the first match, so
                // among several items with the same beginning the lowest live slot wins. The size
                // check has to come before std::equal, which would otherwise read past the end of
                // a shorter item.
                int expected = -1;
                for (int i = 1; i < count && expected < 0; ++i)
                    if (i != 5 && items[static_cast<size_t>(i)].size() >= length &&
                        std::equal(key.begin(), key.end(), items[static_cast<size_t>(i)].begin()))
                        expected = i;
                // With count - 1 unsorted items only the prefix item is left in the sorted part,
                // so the whole search runs through the unsorted scan.
                const TFoundItem found = FindItemSpan(page.data(), slots, count, count - 1, key.data(),
                                                      static_cast<int32_t>(length));
                ASSERT_EQ(expected, found.index) << length << " bytes, change " << change;
                // A found item comes with its offsets, a miss with the data end and the page end.
                const size_t at = expected >= 0 ? static_cast<size_t>(expected) : count;
                EXPECT_EQ(off[at], found.start);
                EXPECT_EQ(expected >= 0 ? off[at + 1] : size, found.end);
            }
        }
    }
}

TEST(PageStore, FillerLaysOutTheBytesOfItemsAppendedOneByOne) {
    // Items of 0..299 bytes cross many 256-byte segments. The filler writes
    // into a dirty buffer and copies runs of items (with their flags) from a
    // page built item by item; both pages must come out byte for byte equal.
    const int count = 40;
    const int slots = count + 3;
    // A size is stored in one byte, hence the % 256 below: item 5 gets 265, which becomes 9. The
    // sum adds the stored values, so it agrees with the bytes that are really appended. Item 0 has
    // size 0.
    Bytes sizes(count);
    int32_t data = 0;
    for (int i = 0; i < count; ++i)
        data += sizes[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 53) % 300 % 256);
    // Three spare slots and 100 spare data bytes leave unused areas in the page, and the
    // comparison at the end covers these as well.
    const auto size = PageSizeFor(slots, data + 100);
    Bytes source(static_cast<size_t>(size));
    InitPage(source.data(), slots, size);
    const Bytes bytes(300, 0x5A);
    for (int i = 0; i < count; ++i)
        AppendRawItem(source.data(), slots, i, bytes.data(), sizes[static_cast<size_t>(i)], nullptr, 0,
                      static_cast<uint8_t>(i % 3 == 0 ? kItemMarked : 0));
    std::vector<int32_t> off(static_cast<size_t>(count + 1));
    DecodeOffsets(source.data(), slots, count, off.data());
    for (const int run : {1, 3, 7, count}) {
        // The 0xCC bytes make everything the filler leaves unwritten show up as a difference,
        // since the source page began as zeros.
        Bytes page(static_cast<size_t>(size), 0xCC);
        TPageFiller fill(page.data(), slots, size);
        // Item 0 is appended alone, with the first byte of the source page as its flag argument.
        // The runs then start at item 1, and their upper bound is exclusive: runs of 7 copy items
        // 1 to 7, 8 to 14 and so on, the last one being 36 to 39.
        fill.Append(bytes.data(), sizes[0], nullptr, 0, source[0]);
        for (int first = 1; first < count; first += run)
            fill.AppendItems(source.data(), off.data(), first, std::min(first + run, count));
        fill.Finish();
        EXPECT_EQ(source, page) << "runs of " << run;
    }
}

TEST(PageStore, GrowthTakesSlotsAndReservePerNewSlot) {
    struct Case {
        int count;
        int slots;
        int reserve;
    };
    // The counts lie at both sides of the steps in the reserve, which goes from 15 to 20 bytes per
    // new slot at 32 items and to 25 at 128. They include the prefix item, so count 1 is a page
    // without keys. Near the top the growth is cut short: 253 items get just 2 more slots.
    const Case cases[] = {{1, 3, 15},     {6, 8, 15},     {7, 12, 15},    {31, 40, 15},  {32, 40, 20},
                          {127, 144, 20}, {128, 144, 25}, {240, 248, 25}, {253, 255, 25}};
    for (const Case& c : cases) {
        TByteTree5 tree(1 << 24);
        TRef& root = tree.Root();
        uint8_t* page = tree.NewPage(root, c.count, 4 * c.count, 0);
        const uint8_t prefix[1] = {0};
        AppendRawItem(page, c.count, 0, prefix, 0, nullptr, 0, 0);
        for (int i = 1; i < c.count; ++i) {
            const uint8_t item[4] = {static_cast<uint8_t>(i), 1, 2, 3};
            AppendRawItem(page, c.count, i, item, 4, nullptr, 0, 0);
        }
        // The items were written straight into the page without going through the reference, so
        // the item count has to be set here by hand before the tree works on the page.
        root.b7 = static_cast<uint8_t>(c.count);
        ASSERT_EQ(0, FreeBytes(root));
        tree.GrowPage(root, 4);
        EXPECT_EQ(c.slots, root.SlotCount()) << "count " << c.count;
        // For count 32 the 31 real items take 124 bytes and the 8 new slots reserve 20 bytes each,
        // so the new page is sized for 40 slots and 284 data bytes.
        const int32_t used = 4 * (c.count - 1);
        EXPECT_EQ(PageSizeFor(c.slots, (c.slots - c.count) * c.reserve + used), AllocatedSize(root.Page()))
            << "count " << c.count;
        EXPECT_EQ(c.count, root.ItemCount()) << "count " << c.count;
        EXPECT_GE(FreeBytes(root), 4) << "count " << c.count;
        tree.FreeMemory();
    }
}

TEST(PageStore, GrowthSizesThePageByItsLiveItems) {
    // Items of 4 bytes with rising keys, every third one deleted: growth for
    // one more item or for new data counts only the live items and their
    // bytes, and keeps them in order.
    struct Case {
        int count;
        int32_t needed;
        bool forData;
    };
    // The needed sizes are chosen on both sides of the reserve. For count 10 the reserve covers 4
    // more bytes but not 100, so the second case must make the page larger than the slots alone
    // would ask for.
    const Case cases[] = {{4, 4, false},   {10, 4, false},  {10, 100, false}, {40, 4, true},
                          {40, 300, true}, {130, 4, false}, {200, 500, true}};
    for (const Case& c : cases) {
        TByteTree5 tree(1 << 24);
        TRef& root = tree.Root();
        uint8_t* page = tree.NewPage(root, c.count, 4 * c.count, 0);
        AppendRawItem(page, c.count, 0, nullptr, 0, nullptr, 0, 0);
        std::vector<Bytes> kept;
        for (int i = 1; i < c.count; ++i) {
            const Bytes item = {static_cast<uint8_t>(i), 1, 2, 3};
            const bool deleted = i % 3 == 0;
            if (!deleted) kept.push_back(item);
            AppendRawItem(page, c.count, i, item.data(), 4, nullptr, 0, deleted ? kItemDeleted : 0);
        }
        root.b7 = static_cast<uint8_t>(c.count);
        // Room for a new item may come out of the slot reserve, while room for new data is added
        // on top of it. The expected size below follows the same distinction.
        if (c.forData)
            tree.GrowPageForData(root, c.needed);
        else
            tree.GrowPage(root, c.needed);
        // The prefix item is live too. Count 10 has items 1 to 9, of which 3, 6 and 9 are deleted,
        // so 6 are kept and live is 7.
        const int live = static_cast<int>(kept.size()) + 1;
        const int slots = SlotGrowth(live + 1);
        const int32_t used = 4 * (live - 1);
        // With live 7 there are 12 slots, so 5 free slots reserve 75 bytes, and the kept items use
        // 24. Needing 4 bytes gives max(99, 28) = 99 data bytes, needing 100 gives max(99, 124) =
        // 124.
        const int32_t reserve = (slots - live) * SlotReserve(live);
        const int32_t data =
            c.forData ? reserve + used + c.needed : std::max(reserve + used, used + c.needed);
        EXPECT_EQ(slots, root.SlotCount()) << "count " << c.count;
        EXPECT_EQ(PageSizeFor(slots, data), AllocatedSize(root.Page())) << "count " << c.count;
        EXPECT_EQ(live, root.ItemCount()) << "count " << c.count;
        EXPECT_EQ(0, root.UnsortedCount()) << "count " << c.count;
        EXPECT_EQ(kept, Items(root)) << "count " << c.count;
    }
}

TEST(PageStore, SixteenthUnsortedItemForcesSortedRebuild) {
    TByteTree5 tree(1 << 24);
    TRef& root = tree.Root();
    root.key = 255;
    // The page has 40 slots and 2000 data bytes for 16 items of 3 bytes, so it does not run out of
    // room. What triggers the rebuild is the number of unsorted items alone.
    uint8_t* page = tree.NewPage(root, 40, 2000, 0);
    AppendRawItem(page, 40, 0, nullptr, 0, nullptr, 0, 0);
    root.b7 = 1;
    TPath5 path(tree);
    for (int i = 0; i < 16; ++i) {
        // The second byte falls from 200 to 185, so each new key sorts before all earlier ones and
        // slot order is the reverse of key order until the rebuild.
        const Bytes key = {3, static_cast<uint8_t>(200 - i), 7};
        ASSERT_EQ(1, Put(path, key, {}));
        if (i < 15) {
            EXPECT_EQ(i + 1, root.UnsortedCount());
            EXPECT_EQ(40, root.SlotCount());
        }
    }
    // The sixteenth put first sorts the 15 waiting items into the sorted part and then appends its
    // own, so the unsorted count starts again at 1. That last item has the smallest key, which is
    // why the order check below stops before it.
    EXPECT_EQ(1, root.UnsortedCount());
    const auto items = Items(root);
    ASSERT_EQ(16u, items.size());
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end() - 1));
    for (int i = 0; i < 16; ++i) {
        Bytes data;
        EXPECT_TRUE(Get(path, {3, static_cast<uint8_t>(200 - i), 7}, data)) << i;
    }
}

TEST(PageStore, SplitMakesSingleByteEntriesAndOneRangeEntry) {
    TByteTree5 tree(1 << 24);
    TPath5 path(tree);
    // Sixteen keys share the byte 0x10, enough for an entry of its own. The 215 keys that follow
    // have a different first byte each and stay together in the range entry.
    for (int i = 0; i < 16; ++i) Put(path, {0x10, static_cast<uint8_t>(i), 1}, {});
    int added = 16;
    for (int b = 0x20; added < 231; ++b, ++added) Put(path, {static_cast<uint8_t>(b), 0, 1}, {});
    const TRef& root = tree.Root();
    ASSERT_TRUE(root.IsBranch());
    ASSERT_EQ(2, root.EntryCount());
    EXPECT_EQ(1, root.RangeCount());
    EXPECT_EQ(0x10, root.Table()[0].key);
    // Both pages have their own prefix item: 16 keys give 17 items and 215 keys give 216. The last
    // range ends at 255, although the highest first byte put here is 246.
    EXPECT_EQ(17, root.Table()[0].ItemCount());
    EXPECT_EQ(255, root.Table()[1].key);
    EXPECT_EQ(216, root.Table()[1].ItemCount());
    Bytes data;
    EXPECT_TRUE(Get(path, {0x10, 15, 1}, data));
    EXPECT_TRUE(Get(path, {0x20, 0, 1}, data));
}

TEST(PageStore, SplitAtThresholdCutsDistinctBytesInHalves) {
    TByteTree5 tree(1 << 24);
    TPath5 path(tree);
    // The prefix item counts: the 231st key brings the page to 232 items.
    for (int b = 0; b < 230; ++b) Put(path, {static_cast<uint8_t>(b), 1}, {});
    EXPECT_FALSE(tree.Root().IsBranch());
    Put(path, {230, 1}, {});
    const TRef& root = tree.Root();
    ASSERT_TRUE(root.IsBranch());
    ASSERT_EQ(2, root.EntryCount());
    EXPECT_EQ(2, root.RangeCount());
    // The 231 keys are cut after byte 115: bytes 0 to 115 are 116 keys and, with the prefix item,
    // 117 items. Bytes 116 to 230 are 115 keys and 116 items. A range entry's key is the highest
    // byte it takes.
    EXPECT_EQ(117, root.Table()[0].ItemCount());
    EXPECT_EQ(115, root.Table()[0].key);
    EXPECT_EQ(116, root.Table()[1].ItemCount());
    EXPECT_EQ(255, root.Table()[1].key);

    int32_t totals[256] = {};
    for (int b = 0; b < 232; ++b) totals[b] = 1;
    EXPECT_EQ(116, TByteTree5::SplitCut(totals, 232));
}

TEST(PageStore, ParentReachingAllBytesBecomesDirectTable) {
    TByteTree5 tree(1 << 24);
    TPath5 path(tree);
    int keys = 0;
    // Byte 255 stays below 16 keys, so the last split leaves a range entry
    // that becomes a single-byte entry of the direct table.
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < (b == 255 ? 5 : 16); ++i, ++keys)
            Put(path, {static_cast<uint8_t>(b), static_cast<uint8_t>(i), 0}, {});
    // Each round adds one key to every byte below 255 that still lies in a range, until further
    // splits have given all of them their own entry. The round limit ends the loop if that does
    // not happen, and the assertion after it then reports the state of the table.
    for (int round = 16; round < 250 && !tree.Root().IsDirectTable(); ++round) {
        const TRef& r = tree.Root();
        // Single-byte entries stand before the range entries in the table, so the first
        // SingleCount() entries are enough. The list is made before the puts of the round, because
        // a put can split a page and change the table.
        std::vector<bool> single(256);
        for (int i = 0; i < r.SingleCount(); ++i) single[r.Table()[i].key] = true;
        for (int b = 0; b < 255; ++b)
            if (!single[b]) {
                // A second byte from 16 up and a third byte of 1 keep these keys apart from the
                // first series, so each put is a new key and the counter stays exact.
                Put(path, {static_cast<uint8_t>(b), static_cast<uint8_t>(round), 1}, {});
                ++keys;
            }
    }
    const TRef& root = tree.Root();
    ASSERT_TRUE(root.IsDirectTable()) << root.EntryCount() << " entries, " << root.RangeCount() << " ranges";
    EXPECT_EQ(256, root.EntryCount());
    for (int b = 0; b < 256; ++b) EXPECT_EQ(b, root.Table()[b].key);
    Bytes data;
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < (b == 255 ? 5 : 16); ++i)
            ASSERT_TRUE(Get(path, {static_cast<uint8_t>(b), static_cast<uint8_t>(i), 0}, data))
                << b << " " << i;
    // A full scan has to meet exactly the number of keys put. It would show keys lost or visited
    // twice in the splits, which the lookups of the first series alone would not.
    TPath5 scan(tree);
    int seen = 0;
    for (bool more = scan.First(); more; more = scan.Next()) ++seen;
    EXPECT_EQ(keys, seen);
}

TEST(PageStore, LargePageIsWrittenWithHeaderLengthAndReadBack) {
    TempFolder dir;
    Bytes big(40000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 1);
    {
        TByteTree5 tree(1 << 24);
        tree.CreateTree(dir / "t");
        TPath5 path(tree);
        Put(path, {4, 1, 2, 3}, big);
        tree.Close();
    }
    const Bytes index = ReadFile(dir / "t.hsh");
    // The index file ends with the 8-byte reference of the root, so the root's flags can be
    // checked without opening the tree.
    const TRef root = LoadRef(index.data() + index.size() - 8);
    EXPECT_TRUE(root.flags & kRefOnDisk);
    EXPECT_TRUE(root.flags & kRefLarge);
    const int32_t size = PageSizeFor(2, 4 + 40000);
    // For a large page the size code in the reference covers just the page header, rounded up to
    // 64 bytes, and not the 40000 bytes of data.
    EXPECT_EQ(RoundUp(PageHeaderLength(2, size), 64), DiskSizeCode(root));
    TByteTree5 tree(1 << 24);
    ASSERT_EQ(0, tree.OpenTree(dir / "t", true));
    TPath5 path(tree);
    Bytes data;
    ASSERT_TRUE(Get(path, {4, 1, 2, 3}, data));
    // The comparison is limited to the length that was put, so extra bytes after the data do not
    // count as a difference.
    data.resize(big.size());
    EXPECT_EQ(big, data);
}

TEST(PageStore, PageWhoseItemsAreAllDeletedVanishesAtWrite) {
    TempFolder dir;
    TByteTree5 tree(1 << 24);
    tree.CreateTree(dir / "t");
    TPath5 path(tree);
    for (int b : {0x30, 0x40})
        for (int i = 0; i < 200; ++i) Put(path, {static_cast<uint8_t>(b), static_cast<uint8_t>(i), 9}, {1});
    TRef& root = tree.Root();
    ASSERT_TRUE(root.IsBranch());
    ASSERT_EQ(0x30, root.Table()[0].key);
    // The deletion goes through the path: Search has to find the key first, MarkDeleted then acts
    // on the item found, and Leave ends the visit before the next search. The items stay in the
    // page, marked, until it is written.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(path.Search(Bytes{0x30, static_cast<uint8_t>(i), 9}.data(), 3));
        path.MarkDeleted();
        path.Leave();
    }
    tree.Flush(false);
    // The entry keeps its key byte, so the table stays sorted.
    EXPECT_TRUE(root.Table()[0].IsEmpty());
    EXPECT_EQ(0x30, root.Table()[0].key);
    Bytes data;
    EXPECT_TRUE(Get(path, {0x40, 5, 9}, data));
    EXPECT_FALSE(Get(path, {0x30, 5, 9}, data));
    // The result 1 says the key counts as new, although it was there before the deletion. The put
    // fills the empty entry again and adds no second one for 0x30.
    EXPECT_EQ(1, Put(path, {0x30, 5, 9}, {2}));
    EXPECT_EQ(0x30, root.Table()[0].key);
    tree.Close();
    // After reopening, only the key put again is found under 0x30. Its neighbour {0x30, 6, 9} must
    // not come back from the file.
    ASSERT_EQ(0, tree.OpenTree(dir / "t", true));
    EXPECT_TRUE(Get(path, {0x30, 5, 9}, data));
    EXPECT_FALSE(Get(path, {0x30, 6, 9}, data));
    EXPECT_TRUE(Get(path, {0x40, 199, 9}, data));
}

TEST(PageStore, PushOutAmountsByBudget) {
    struct Case {
        int32_t budget;
        int32_t amount;
    };
    // The share pushed out changes with the budget: half of 6000000, 35 percent of 10000000 and
    // 20000000, 30 percent of 40000000 and 40 percent of 100000000.
    for (const Case& c : {Case{6000000, 3000000}, Case{10000000, 3500000}, Case{20000000, 7000000},
                          Case{40000000, 12000000}, Case{100000000, 40000000}})
        EXPECT_EQ(c.amount, TByteTree5::PushOutAmount(c.budget)) << c.budget;

    TempFolder dir;
    TByteTree5 tree(1 << 24);
    tree.CreateTree(dir / "t");
    TPath5 path(tree);
    for (int i = 0; i < 3000; ++i)
        Put(path, {5, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, {1, 2, 3});
    // Read before the push-out, which brings the value to 0. A budget of 6000000 would ask for
    // 3000000 bytes, far more than these 3000 short items fill, so the request is cut to this
    // number.
    const int32_t pageBytes = tree.PageBytes();
    tree.SetBudget(6000000);
    tree.PushOut();
    EXPECT_EQ(pageBytes, tree.LastPushOutRequest());  // never more than the page bytes
    EXPECT_EQ(0, tree.PageBytes());
    tree.Close();
}

// Addresses of the pages under the root, split by whether they are in memory.
void PageAddresses(TByteTree5& tree, std::vector<int32_t>& inMemory, std::vector<int32_t>& onDisk) {
    inMemory.clear();
    onDisk.clear();
    TRef& root = tree.Root();
    for (int i = 0; i < root.EntryCount(); ++i) {
        TRef& e = root.Table()[i];
        // A fatal assertion in a helper leaves the helper only, so after a failure here the
        // calling test goes on with incomplete lists. Entries neither in memory nor on disk go
        // into neither list.
        ASSERT_FALSE(e.IsBranch());
        if (e.IsPageInMemory())
            inMemory.push_back(GetAddress(e.Page()));
        else if (e.IsOnDisk())
            onDisk.push_back(static_cast<int32_t>(e.address));
    }
}

TEST(PageStore, PushOutGoesUpInAddressOrderFromTheLastPushedPage) {
    TempFolder dir;
    TByteTree5 tree(1 << 26);
    tree.CreateTree(dir / "t");
    {
        TPath5 path(tree);
        for (int b = 0; b < 30; ++b)
            for (int i = 0; i < 100; ++i)
                Put(path, {static_cast<uint8_t>(b), static_cast<uint8_t>(i), 1}, {});
    }
    tree.Flush(false);
    ASSERT_EQ(30, tree.Root().EntryCount());
    std::vector<int32_t> inMemory, onDisk;
    int32_t lastPushed = 0;
    for (int round = 0; round < 3; ++round) {
        // A budget this small pushes out half of itself, and half of four fifths is two fifths.
        // Two rounds thus cover about four fifths of the address range, and the third takes the
        // last fifth and goes on from the start.
        tree.SetBudget(tree.PageBytes() * 4 / 5);  // asks for two fifths of the page bytes
        tree.PushOut();
        PageAddresses(tree, inMemory, onDisk);
        ASSERT_FALSE(onDisk.empty());
        std::sort(onDisk.begin(), onDisk.end());
        if (round < 2) {
            // One band of addresses just above the previous push-out.
            EXPECT_GT(onDisk.front(), lastPushed) << round;
            for (int32_t a : inMemory) EXPECT_TRUE(a < onDisk.front() || a > onDisk.back()) << round;
        } else if (round == 2) {
            // The top of the list is reached first, then the push-out wraps to the start.
            EXPECT_LT(onDisk.front(), lastPushed) << round;
        }
        // Kept for the next round, whose pages must lie above this address or, in the third round,
        // begin below it again.
        lastPushed = tree.LastPushedAddress();
        // The budget is raised before the scan so that reading the pages back does not push others
        // out. The scan brings all pages into memory again, and the next round's disk list then
        // holds just the pages of its own push-out.
        tree.SetBudget(1 << 26);
        TPath5 scan(tree);
        for (bool more = scan.First(); more; more = scan.Next()) {}
    }
    tree.Close();
}

}  // namespace
}  // namespace arbor::test
