// Paths: insertion, range entries, element data, key limits, minimum key,
// numbering, marks, locks, damaged element files and rewritten pages.
#include "arbor/TPath5.h"

#include <gtest/gtest.h>

#include "arbor/TByteTree5.h"
#include "arbor/TSortPath5.h"
#include "arbor/tests/TreeTestUtil.h"
#include "trees/TTreeDataLink.h"

namespace arbor::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Key3(int b, int i) {
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
}

TEST(TPath5, FirstInsertMakesOnePageWithTwoItems) {
    TByteTree5 tree(1 << 20);
    TPath5 path(tree);
    EXPECT_EQ(1, path.Insert(Bytes{1, 2, 3}.data(), 3));
    const TRef& root = tree.Root();
    ASSERT_TRUE(root.IsPageInMemory());
    EXPECT_EQ(2, root.ItemCount());
    EXPECT_EQ(2, root.SlotCount());
    EXPECT_EQ(255, root.key);
    EXPECT_EQ(0, path.Insert(Bytes{1, 2, 3}.data(), 3));
    EXPECT_EQ(1, tree.ElementCount());
}

TEST(TPath5, BranchWithoutTheByteGainsRangeEntry) {
    TByteTree5 tree(1 << 20);
    TPath5 path(tree);
    for (int i = 0; i < 231; ++i) Put(path, Key3(5, i), {});
    const TRef& root = tree.Root();
    ASSERT_TRUE(root.IsBranch());
    ASSERT_EQ(1, root.EntryCount());
    ASSERT_EQ(0, root.RangeCount());
    EXPECT_EQ(1, Put(path, Key3(9, 1), {7}));
    ASSERT_EQ(2, root.EntryCount());
    EXPECT_EQ(1, root.RangeCount());
    EXPECT_EQ(255, root.Table()[1].key);
    EXPECT_EQ(2, root.Table()[1].ItemCount());
    Bytes data;
    EXPECT_TRUE(Get(path, Key3(9, 1), data));
    EXPECT_TRUE(Get(path, Key3(5, 230), data));
}

TEST(TPath5, BranchEntryIsTheOneAPlainBisectionMeets) {
    // Single-byte entries in order, out of order (a damaged table) and
    // repeated: each key byte leads to the entry that a plain bisection over
    // the entry keys meets first, or to none.
    auto bisection = [](const Bytes& keys, uint8_t x) {
        int lo = 0;
        int hi = static_cast<int>(keys.size()) - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (keys[static_cast<size_t>(mid)] == x) return mid;
            if (keys[static_cast<size_t>(mid)] < x)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    };
    const Bytes tables[] = {{5},
                            {1, 3, 5, 7, 9, 11},
                            {9, 3, 7, 1, 200, 4, 4, 0},
                            {2, 2, 2, 2, 2},
                            {255, 0, 128, 64, 32, 16, 8, 4, 2, 1, 0, 255, 77}};
    for (const Bytes& keys : tables) {
        TByteTree5 tree(1 << 20);
        const int n = static_cast<int>(keys.size());
        auto* table = new TRef[static_cast<size_t>(n)]();
        for (int i = 0; i < n; ++i) table[i].key = keys[static_cast<size_t>(i)];
        tree.Root().InitBranch(table, n, 0, false);
        TPath5 path(tree);
        for (int x = 0; x < 256; ++x) {
            const uint8_t key[2] = {static_cast<uint8_t>(x), 1};
            EXPECT_FALSE(path.Search(key, 2));
            const int e = bisection(keys, static_cast<uint8_t>(x));
            if (e < 0) {
                EXPECT_EQ(TPath::kNoEntry, path.SearchResult()) << x;
                continue;
            }
            EXPECT_EQ(TPath::kEmptySlot, path.SearchResult()) << x;
            EXPECT_EQ(e, path.LevelRecord(0).index) << x;
        }
    }
}

TEST(TPath5, ReplaceElementData) {
    TByteTree5 tree(1 << 20);
    TPath5 path(tree);
    for (int i = 0; i < 5; ++i) Put(path, Key3(1, i), {10, 11, 12, 13});
    const TRef& root = tree.Root();
    auto find = [&](int i) { return path.Search(Key3(1, i).data(), 3); };

    // More bytes: the old item is deleted and the element moves to the end.
    ASSERT_TRUE(find(1));
    const int countBefore = root.ItemCount();
    const Bytes longer = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    path.ReplaceElementData(longer.data(), 9);
    EXPECT_EQ(root.ItemCount() - 1, path.LevelRecord(path.Level()).index);
    EXPECT_TRUE(root.ItemCount() == countBefore + 1 || root.UnsortedCount() == 1);
    path.Leave();
    Bytes data;
    ASSERT_TRUE(Get(path, Key3(1, 1), data));
    EXPECT_EQ(longer, data);

    // Fewer bytes on the last item: the page's free space grows.
    ASSERT_TRUE(find(1));
    const int32_t room = RoomAfterData(root);
    path.ReplaceElementData(Bytes{9, 9}.data(), 2);
    EXPECT_EQ(room + 7, RoomAfterData(root));
    path.Leave();
    ASSERT_TRUE(Get(path, Key3(1, 1), data));
    EXPECT_EQ((Bytes{9, 9}), data);

    // Fewer bytes on an item that is not last: its length stays, the rest is zeroed.
    ASSERT_TRUE(find(2));
    ASSERT_LT(path.LevelRecord(path.Level()).index, root.ItemCount() - 1);
    path.ReplaceElementData(Bytes{7}.data(), 1);
    path.Leave();
    ASSERT_TRUE(Get(path, Key3(1, 2), data));
    EXPECT_EQ((Bytes{7, 0, 0, 0}), data);
}

TEST(TPath5, KeysOfLengthZeroOrAbove32AreRefused) {
    TByteTree5 tree(1 << 20);
    TPath5 path(tree);
    Bytes key(33, 1);
    EXPECT_EQ(3, path.Insert(key.data(), 0));
    EXPECT_EQ(3, path.Insert(key.data(), 33));
    EXPECT_FALSE(path.Search(key.data(), 33));
    EXPECT_EQ(TPath::kRefused, path.SearchResult());
    EXPECT_EQ(1, path.Insert(key.data(), 32));
    EXPECT_TRUE(path.Search(key.data(), 32));
    EXPECT_EQ(1, tree.ElementCount());
}

TEST(TPath5, PickMinimumKeyPrefersTheFirstOfEqualKeys) {
    struct Case {
        const char* name;
        Bytes keys[3];
        int expected;
    };
    const Case cases[] = {
        {"three equal keys", {{3, 4, 9}, {3, 4, 9}, {3, 4, 9}}, 0},
        {"smaller key later", {{3, 5, 5}, {3, 4, 9}, {3, 4, 9}}, 1},
        {"smallest last", {{3, 5, 5}, {3, 4, 9}, {3, 0, 9}}, 2},
        {"a source without element", {{}, {3, 4, 9}, {3, 4, 9}}, 1},
    };
    for (const Case& c : cases) {
        TByteTree5 a(1 << 20), b(1 << 20), d(1 << 20);
        TPath5 pa(a), pb(b), pd(d), picker(a);
        TPath5* paths[] = {&pa, &pb, &pd};
        for (int i = 0; i < 3; ++i) {
            if (c.keys[i].empty()) continue;
            Put(*paths[i], c.keys[i], {});
            ASSERT_TRUE(paths[i]->First());
            paths[i]->SetKeyLength(3);
        }
        TPath* sources[] = {&pa, &pb, &pd};
        int index = -1;
        ASSERT_TRUE(picker.PickMinimumKey(sources, 3, index)) << c.name;
        EXPECT_EQ(c.expected, index) << c.name;
        EXPECT_EQ(c.keys[c.expected], Bytes(picker.Key(), picker.Key() + picker.KeyLength())) << c.name;
    }
    TByteTree5 empty(1 << 20);
    TPath5 idle(empty), picker(empty);
    TPath* none[] = {&idle};
    int index = -1;
    EXPECT_FALSE(picker.PickMinimumKey(none, 1, index));
}

TEST(TPath5, GoToNumberFollowsTheSerialScanAndMarks) {
    TByteTree5 tree(1 << 20);
    TPath5 path(tree);
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 300; ++i) Put(path, Key3(b * 40, i), {static_cast<uint8_t>(i)});
    for (int i = 0; i < 300; i += 7) {
        ASSERT_TRUE(path.Search(Key3(40, i).data(), 3));
        path.MarkDeleted();
        path.Leave();
    }
    std::vector<Bytes> serial;
    TPath5 scan(tree);
    for (bool more = scan.First(); more; more = scan.Next()) serial.emplace_back(scan.Key(), scan.Key() + 3);
    TPath5 counter(tree);
    ASSERT_EQ(static_cast<int32_t>(serial.size()), counter.CountElements());
    for (size_t n = 0; n < serial.size(); n += 37) {
        ASSERT_TRUE(counter.GoToNumber(static_cast<int32_t>(n)));
        EXPECT_EQ(serial[n], Bytes(counter.Key(), counter.Key() + 3)) << n;
    }
    EXPECT_FALSE(counter.GoToNumber(static_cast<int32_t>(serial.size())));

    // Marks: set on every third element of one scan, seen by the next.
    scan.BuildMarks();
    int i = 0;
    for (bool more = scan.First(); more; more = scan.Next(), ++i)
        if (i % 3 == 0) scan.SetMark();
    i = 0;
    for (bool more = scan.First(); more; more = scan.Next(), ++i) {
        ASSERT_EQ(i % 3 == 0, scan.GetMark()) << i;
        scan.ClearMark();
        EXPECT_FALSE(scan.GetMark());
    }
    // The element mark is a flag of the item and goes to disk with it.
    ASSERT_TRUE(path.Search(Key3(80, 3).data(), 3));
    EXPECT_FALSE(path.IsElementMarked());
    path.SetElementMark();
    path.Leave();
    ASSERT_TRUE(path.Search(Key3(80, 3).data(), 3));
    EXPECT_TRUE(path.IsElementMarked());
    path.ClearElementMark();
    EXPECT_FALSE(path.IsElementMarked());
}

class RecordingLink : public TTreeDataLink {
public:
    void RefreshClonesOf(const uint8_t* page) override { pages.push_back(page); }
    void RefreshClones() override { ++refreshes; }
    void UnloadAll() override { ++unloads; }
    std::vector<const uint8_t*> pages;
    int refreshes = 0;
    int unloads = 0;
};

TEST(TPath5, LockedPageTellsTheTreeDataBeforeItChanges) {
    TempFolder dir;
    TByteTree5 tree(1 << 20);
    tree.CreateTree(dir / "t");
    RecordingLink link;
    tree.AttachTreeData(&link);
    TPath5 writer(tree), reader(tree);
    Put(writer, {2, 1, 1}, {1});
    EXPECT_EQ(1, link.refreshes);
    ASSERT_TRUE(reader.Search(Bytes{2, 1, 1}.data(), 3));
    const uint8_t* page = tree.Root().Page();
    EXPECT_TRUE(IsLocked(tree.Root().Page()));
    Put(writer, {2, 2, 2}, {1});
    ASSERT_FALSE(link.pages.empty());
    EXPECT_EQ(page, link.pages.front());
    // The reader's element is gone with the rebuilt page: it leaves quietly.
    reader.Leave();
    EXPECT_EQ(nullptr, reader.CurrentPage());
    ASSERT_TRUE(reader.Search(Bytes{2, 2, 2}.data(), 3));
    link.pages.clear();
    tree.Flush(true);
    EXPECT_EQ(1u, link.pages.size());
    tree.Reopen(false);
    EXPECT_EQ(1, link.unloads);
    tree.AttachTreeData(nullptr);
    tree.Close();
}

// A cut element file is refused at the open; damaged pages are reported by
// the search or scan that reaches them, and the tree then refuses writes.
TEST(TPath5, DamagedElementFilesAreReportedNeverReadShort) {
    TempFolder dir;
    {
        TByteTree5 tree(1 << 20);
        tree.CreateTree(dir / "t");
        TPath5 path(tree);
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < 300; ++i) Put(path, Key3(b, i), {1, 2, 3});
        tree.Close();
    }
    const Bytes elements = ReadFile(dir / "t.elm");
    Bytes scrambled = elements;
    for (size_t i = 128; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;
    auto cut = [&](size_t n) { return Bytes(elements.begin(), elements.end() - static_cast<long>(n)); };
    struct Case {
        const char* name;
        Bytes bytes;
        int open;  // 2: refused at the open
    };
    const Case cases[] = {
        {"cut to half", Bytes(elements.begin(), elements.begin() + static_cast<long>(elements.size() / 2)),
         2},
        {"short by 1 byte", cut(1), 2},
        {"short by 9 bytes", cut(9), 2},
        {"short by one block", cut(64), 2},
        {"scrambled pages", scrambled, 0},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "t.elm", c.bytes);
        for (bool readOnly : {true, false}) {
            TByteTree5 tree(1 << 20);
            ASSERT_EQ(c.open, tree.OpenTree(dir / "t", readOnly)) << c.name;
            if (c.open != 0) continue;
            TPath5 path(tree);
            EXPECT_THROW(
                {
                    for (bool more = path.First(); more; more = path.Next()) {}
                },
                vqtrees::EDiskBlocksError)
                << c.name;
            EXPECT_TRUE(tree.Damaged()) << c.name;
            EXPECT_THROW(path.Insert(Key3(0, 5).data(), 3), vqtrees::EDiskBlocksError)
                << c.name << ": a write";
            tree.Close();
        }
        EXPECT_EQ(ReadFile(dir / "t.elm"), c.bytes) << c.name << ": left as it was";
    }
}

TEST(TPath5, PageRewrittenLargerMovesAndLeavesItsNeighbourIntact) {
    TempFolder dir;
    TByteTree5 tree(1 << 22);
    tree.CreateTree(dir / "t");
    TPath5 path(tree);
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 100; ++i) Put(path, Key3(b, i), {static_cast<uint8_t>(b)});
    tree.Flush(false);
    TRef& first = tree.Root().Table()[0];
    ASSERT_TRUE(first.IsPageInMemory());
    const int32_t before = GetAddress(first.Page());
    for (int i = 100; i < 200; ++i) Put(path, Key3(0, i), Bytes(20, 5));
    tree.Flush(false);
    EXPECT_NE(before, GetAddress(tree.Root().Table()[0].Page()));
    tree.Close();
    ASSERT_EQ(0, tree.OpenTree(dir / "t", true));
    Bytes data;
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(Get(path, Key3(b, i), data)) << b << " " << i;
            EXPECT_EQ(b, data[0]);
        }
    for (int i = 100; i < 200; ++i) ASSERT_TRUE(Get(path, Key3(0, i), data));
}

// A tree built by a join's run or by single steps, as written: its element
// count and its two files.
struct TWrittenTree {
    int32_t count = 0;
    Bytes hsh, elm;
};

TWrittenTree SettleAndWrite(TPath5& path, TByteTree5& tree, const std::string& name) {
    path.SettleRun();
    TWrittenTree written;
    written.count = tree.ElementCount();
    tree.Close();
    written.hsh = ReadFile(name + ".hsh");
    written.elm = ReadFile(name + ".elm");
    return written;
}

// A join's run (RunAppend, RunReplace, SettleRun) against Insert and
// ReplaceElementData key by key: keys the page holds get records that fit in
// their items or outgrow them, a key may come again right away (the run's
// last item holds it), and pages fill, grow and split. Both trees are written
// with the same bytes and counts.
TEST(TPath5, JoinRunsMergeHeldKeysAsSingleSteps) {
    struct TCase {
        const char* name;
        int base;  // keys put first: every `spacing`-th of 0..base*spacing
        int spacing;
        int keys;      // keys of the join: 0..keys-1 in order
        int repeats;   // every repeats-th key of the join comes twice (0: none)
        int baseSize;  // record bytes of the keys put first
        int sizes;     // record bytes of the join cycle through 1..sizes
    };
    const TCase cases[] = {
        {"merges that fit", 60, 2, 120, 0, 12, 8},
        {"merges that grow", 60, 2, 120, 0, 3, 16},
        {"a key twice", 40, 3, 120, 2, 6, 12},
        {"every key twice, records growing", 20, 5, 100, 1, 4, 24},
        {"full pages that split", 150, 2, 400, 3, 5, 20},
        {"sparse page, long records", 10, 9, 90, 4, 40, 60},
    };
    auto keyOf = [](int i) {
        return Bytes{7, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
    };
    auto recordOf = [](int i, int round, int n) {
        Bytes r(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            r[static_cast<size_t>(k)] = static_cast<uint8_t>(1 + (i + round + k) % 250);
        return r;
    };
    // Held items of the page's own and of the run's last, with records that
    // fit and that outgrow them.
    int held[2][2] = {};
    for (const TCase& c : cases) {
        TempFolder dir;
        TWrittenTree written[2];
        for (int runs = 0; runs < 2; ++runs) {
            const std::string name = dir / (runs ? "r" : "s");
            TByteTree5 tree(1 << 22);
            tree.SetExtensions("hsh", "elm");
            ASSERT_TRUE(tree.CreateTree(name)) << c.name;
            TPath5 path(tree);
            for (int i = 0; i < c.base; ++i)
                Put(path, keyOf(i * c.spacing), recordOf(i, 0, 1 + (i * 5) % c.baseSize));
            for (int i = 0, step = 0; i < c.keys; ++i) {
                const int times = c.repeats > 0 && i % c.repeats == 0 ? 2 : 1;
                // The run's last item holds the key: the key's step before added it
                // or grew it.
                bool lastHolds = false;
                for (int round = 1; round <= times; ++round, ++step) {
                    const Bytes key = keyOf(i);
                    const Bytes record = recordOf(i, round, 1 + (step * 7) % c.sizes);
                    const int length = static_cast<int>(key.size());
                    const auto n = static_cast<int32_t>(record.size());
                    if (runs) {
                        const TPath5::TRunStep s = path.RunAppend(key.data(), length, record.data(), n);
                        if (s == TPath5::TRunStep::Added) {
                            lastHolds = true;
                            continue;
                        }
                        if (s == TPath5::TRunStep::Held) {
                            const bool fits = n <= path.HeldDataLength();
                            ++held[lastHolds ? 1 : 0][fits ? 0 : 1];
                            lastHolds = lastHolds || !fits;
                            path.RunReplace(record.data(), n);
                            continue;
                        }
                    }
                    lastHolds = false;
                    Put(path, key, record);
                }
            }
            written[runs] = SettleAndWrite(path, tree, name);
        }
        EXPECT_EQ(written[0].count, written[1].count) << c.name;
        EXPECT_EQ(written[0].hsh, written[1].hsh) << c.name << " .hsh";
        EXPECT_EQ(written[0].elm, written[1].elm) << c.name << " .elm";
    }
    EXPECT_GT(held[0][0], 0) << "own items, in place";
    EXPECT_GT(held[0][1], 0) << "own items, grown";
    EXPECT_GT(held[1][0], 0) << "last items, in place";
    EXPECT_GT(held[1][1], 0) << "last items, grown";
}

// A run's cursor only moves on through the page's items: a key that comes
// after a higher one (a join's sources need not give the page's order) may
// equal an item behind it. The run leaves such a key to Insert, so the tree
// holds it once, with the bytes of single steps.
TEST(TPath5, JoinRunLeavesAKeyBehindItsCursorToInsert) {
    auto keyOf = [](int i) { return Bytes{7, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 3}; };
    // Keys of the page first: 0, 2, ..., 118. Then the join's, whose
    // records fit in the items that hold them: held keys, a held key behind
    // the cursor, held keys again, a new key behind the cursor, and on.
    const int joined[] = {100, 102, 20, 104, 106, 21, 108, 109};
    TempFolder dir;
    TWrittenTree written[2];
    int refused = 0;
    for (int runs = 0; runs < 2; ++runs) {
        const std::string name = dir / (runs ? "r" : "s");
        TByteTree5 tree(1 << 22);
        tree.SetExtensions("hsh", "elm");
        ASSERT_TRUE(tree.CreateTree(name));
        TPath5 path(tree);
        for (int i = 0; i < 60; ++i) Put(path, keyOf(2 * i), Bytes{1, static_cast<uint8_t>(i), 5, 5});
        for (const int i : joined) {
            const Bytes key = keyOf(i);
            const Bytes record{2, static_cast<uint8_t>(i), 9};
            if (runs) {
                const TPath5::TRunStep s =
                    path.RunAppend(key.data(), static_cast<int>(key.size()), record.data(), 3);
                if (s == TPath5::TRunStep::Added) continue;
                if (s == TPath5::TRunStep::Held) {
                    path.RunReplace(record.data(), 3);
                    continue;
                }
                ++refused;
            }
            Put(path, key, record);
        }
        written[runs] = SettleAndWrite(path, tree, name);
    }
    EXPECT_EQ(written[0].count, 62);
    EXPECT_EQ(written[1].count, 62);
    EXPECT_GE(refused, 2) << "the keys behind the cursor";
    EXPECT_EQ(written[0].hsh, written[1].hsh) << ".hsh";
    EXPECT_EQ(written[0].elm, written[1].elm) << ".elm";
}

}  // namespace
}  // namespace arbor::test
