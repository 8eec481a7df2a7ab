// Version-4 tree files and leaves: the bytes of the three files, opening and
// its results, damaged files, leaf capacities and sizes, insertion, leaf
// splits and dense nodes, sorting of unsorted leaves, skipped runs and the
// address order of a flush after reading.
#include "trees/TByteTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "base/ByteOrder.h"
#include "testing/TempFolder.h"
#include "trees/TPath4.h"
#include "trees/tests/TBlobData4.h"
#include "trees/tests/Tree4TestUtil.h"

namespace {

using vqbytes::LoadLE32;
using vqbytes::StoreLE32;
using vqtesting::TempFolder;
using vqtrees::TByteTree;
using vqtrees::TNode4;
using vqtrees::TPath4;
using namespace vqtrees::testing;

// A budget far above what these tests store, so no leaves are pushed out while they run.
constexpr int32_t kBig = 100000000;

// Gives 1 for a key added, 0 for one already there and 3 for one refused: too long, tree opened
// read-only, its leaf out of reach or a skipped run that differs.
int Insert(TPath4& path, const Bytes& key) {
    return path.Insert(key.data(), static_cast<int>(key.size()));
}

bool Search(TPath4& path, const Bytes& key) {
    return path.Search(key.data(), static_cast<int>(key.size()));
}

TEST(TByteTreeFiles, EmptyTreeAndOneKeyAreByteExact) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        tree.Close();
    }
    Bytes hsh = ReadFile(name + ".hsh");
    // 128 bytes of header, 8 bytes before the nodes and 128 roots of 8 bytes: 128 + 8 + 1024.
    ASSERT_EQ(hsh.size(), 1160u);
    EXPECT_EQ(std::string(hsh.begin() + 24, hsh.begin() + 32), "VQT00004");
    EXPECT_TRUE(std::all_of(hsh.begin() + 32, hsh.end(), [](uint8_t b) { return b == 0; }));
    Bytes elm = ReadFile(name + ".elm");
    ASSERT_EQ(elm.size(), 128u);
    EXPECT_EQ(LoadLE32(elm.data()), 5u);
    EXPECT_EQ(LoadLE32(elm.data() + 4), 0u);
    EXPECT_EQ(LoadLE32(elm.data() + 12), 0u);
    EXPECT_EQ(std::string(elm.begin() + 24, elm.begin() + 32), "VQT00004");
    Bytes ido = ReadFile(name + ".ido");
    ASSERT_EQ(ido.size(), 128u);
    EXPECT_EQ(std::string(ido.begin() + 24, ido.begin() + 32), "VQT00004");

    {
        TByteTree tree(kBig);
        ASSERT_EQ(tree.Open(name, false), 0);
        tree.SetTreeFlags(0x41);
        tree.SetRange(300);
        TPath4 path(tree);
        EXPECT_EQ(Insert(path, Key("abc")), 1);
        path.Data()[1] = 0x77;
        path.MarkDirty();
        tree.Close();
    }
    hsh = ReadFile(name + ".hsh");
    ASSERT_EQ(hsh.size(), 1160u);
    for (int r = 0; r < 128; ++r) {
        // One root for each key length from 0 to 127, so the three bytes of "abc" may fill root 3
        // alone.
        const uint8_t* root = hsh.data() + 136 + 8 * r;
        if (r != 3) {
            EXPECT_TRUE(std::all_of(root, root + 8, [](uint8_t b) { return b == 0; })) << "root " << r;
            continue;
        }
        EXPECT_EQ(LoadLE32(root), 128u);
        EXPECT_EQ(root[5], 0x40);
        // The suffix length: a leaf directly under a root keeps the whole key.
        EXPECT_EQ(root[6], 3);
        EXPECT_EQ(root[7], 0);
    }
    elm = ReadFile(name + ".elm");
    ASSERT_EQ(elm.size(), 192u);
    EXPECT_EQ(LoadLE32(elm.data() + 4), 1u);
    EXPECT_EQ(LoadLE32(elm.data() + 8), 0x41u);
    EXPECT_EQ(LoadLE32(elm.data() + 16), 300u);
    EXPECT_EQ(std::string(elm.begin() + 128, elm.begin() + 131), "abc");
    // Key at 128 to 130, reference from 131, so its byte 1 is at 132; 3 + 5 bytes end at 136,
    // where the filling begins.
    EXPECT_EQ(elm[132], 0x77);
    EXPECT_TRUE(std::all_of(elm.begin() + 136, elm.end(), [](uint8_t b) { return b == 'A'; }));
}

TEST(TByteTreeFiles, OpenResultsAndReadOnly) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        Insert(path, Key("key"));
        tree.Close();
    }
    const Bytes hsh = ReadFile(name + ".hsh"), elm = ReadFile(name + ".elm"), ido = ReadFile(name + ".ido");
    {
        TByteTree tree(kBig);
        EXPECT_EQ(tree.Open("", false), 1);
        EXPECT_EQ(tree.Open(folder / "none", false), 1);
    }
    for (const char* ext : {".hsh", ".elm", ".ido"}) {
        const std::string file = name + ext;
        const Bytes keep = ReadFile(file);
        std::remove(file.c_str());
        TByteTree tree(kBig);
        EXPECT_EQ(tree.Open(name, false), 1) << ext;
        WriteFile(file, keep);
    }
    for (const char* ext : {".hsh", ".elm", ".ido"}) {
        const std::string file = name + ext;
        const Bytes keep = ReadFile(file);
        Bytes bad = keep;
        // The first letter of the signature, which stands at byte 24 in all three files.
        bad[24] = 'X';
        WriteFile(file, bad);
        TByteTree tree(kBig);
        EXPECT_EQ(tree.Open(name, false), 2) << ext;
        EXPECT_EQ(ReadFile(file), bad) << ext << ": a damaged tree is not written";
        WriteFile(file, keep);
    }
    {
        TByteTree tree(kBig);
        ASSERT_EQ(tree.Open(name, true), 0);
        EXPECT_EQ(tree.TreeFlags() & 0x30, 0x30u);
        TPath4 path(tree);
        EXPECT_TRUE(Search(path, Key("key")));
        EXPECT_EQ(Insert(path, Key("new")), 3);
        // Neither the refused insert nor this mark may reach the files, which are compared byte by
        // byte below.
        path.MarkDeleted();
        tree.Close();
    }
    EXPECT_EQ(ReadFile(name + ".hsh"), hsh);
    EXPECT_EQ(ReadFile(name + ".elm"), elm);
    EXPECT_EQ(ReadFile(name + ".ido"), ido);
}

TEST(TByteTreeLeaves, CapacityAndBlockSize) {
    // Each capacity lies above its entry count, so a leaf just laid out has room for another key:
    // 23 entries get 24 places, 24 get 32. 255 entries reach 256, the largest here.
    const struct {
        int32_t n, capacity;
    } cases[] = {{1, 2},   {5, 6},   {6, 8},     {8, 12},    {23, 24},
                 {24, 32}, {64, 80}, {240, 248}, {252, 254}, {255, 256}};
    for (const auto& c : cases) EXPECT_EQ(TByteTree::LeafCapacity(c.n), c.capacity) << c.n << " entries";
    TByteTree tree(kBig);
    // An entry is its suffix and 5 bytes of data; the entries are rounded up to a multiple of 8
    // and 8 more bytes are added. For 3 entries with suffix 4: 3 * 9 = 27, rounded to 32, plus 8
    // is 40.
    const struct {
        int32_t capacity, suffix, size;
    } sizes[] = {{2, 3, 16 + 8}, {6, 0, 32 + 8}, {1, 2, 8 + 8}, {8, 1, 48 + 8}, {3, 4, 32 + 8}};
    for (const auto& s : sizes)
        EXPECT_EQ(tree.LeafBlockSize(s.capacity, s.suffix), s.size) << s.capacity << " x " << s.suffix;
}

TEST(TByteTreeLeaves, InsertTwiceCountsOnce) {
    TByteTree tree(kBig);
    TPath4 path(tree);
    EXPECT_EQ(Insert(path, Key("ab")), 1);
    EXPECT_EQ(Insert(path, Key("ab")), 0);
    EXPECT_EQ(Insert(path, Key("")), 1);
    EXPECT_EQ(Insert(path, Key("")), 0);
    EXPECT_EQ(tree.ElementCount(), 2);
    const Bytes tooLong(128, 'x');
    EXPECT_EQ(Insert(path, tooLong), 3);
    EXPECT_EQ(tree.ElementCount(), 2);
}

TEST(TByteTreeLeaves, SplitGivesExactChildForSixteenKeysOnOneByte) {
    TByteTree tree(kBig);
    TPath4 path(tree);
    std::vector<Bytes> keys;
    // Sixteen keys share 'x' as first byte and the other 216 have one of their own: 0 to 216 is
    // 217 values, less 'x'.
    for (int j = 0; j < 16; ++j) keys.push_back({'x', static_cast<uint8_t>(j)});
    for (int b = 0; b <= 216; ++b)
        if (b != 'x') keys.push_back({static_cast<uint8_t>(b), 7});
    ASSERT_EQ(keys.size(), 232u);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(Insert(path, keys[i]), 1);
        if (i == 230) {
            EXPECT_FALSE(tree.Root(2).IsInner()) << "231 entries stay in one leaf";
        }
    }
    const TNode4& root = tree.Root(2);
    ASSERT_TRUE(root.IsInner());
    ASSERT_EQ(root.inner->children.size(), 2u);
    // The 16 keys on 'x' earn an exact child, whose byte is dropped from the suffix; the rest go
    // into one range child, which must keep both bytes because its keys differ in the first. Exact
    // children come before range children.
    EXPECT_EQ(root.RangeCount(), 1);
    EXPECT_EQ(root.inner->children[0].keyByte, 'x');
    EXPECT_EQ(root.inner->children[0].Entries(), 16);
    EXPECT_EQ(root.inner->children[0].Suffix(), 1);
    // The last range child reaches up to byte 255, though the greatest byte inserted is 216.
    EXPECT_EQ(root.inner->children[1].keyByte, 255);
    EXPECT_EQ(root.inner->children[1].Entries(), 216);
    EXPECT_EQ(root.inner->children[1].Suffix(), 2);
    for (const Bytes& k : keys) EXPECT_TRUE(Search(path, k));
    EXPECT_FALSE(Search(path, Bytes{'x', 99}));
}

TEST(TByteTreeLeaves, SplitWithoutExactByteCutsTwoRangeChildren) {
    TByteTree tree(kBig);
    TPath4 path(tree);
    // With each first byte used once there is no group for an exact child, so the 232 entries are
    // halved: bytes 0 to 115 and 116 to 231, with 115 and 255 as the upper bounds of the ranges.
    for (int b = 0; b < 232; ++b) ASSERT_EQ(Insert(path, Bytes{static_cast<uint8_t>(b), 1}), 1);
    const TNode4& root = tree.Root(2);
    ASSERT_TRUE(root.IsInner());
    ASSERT_EQ(root.inner->children.size(), 2u);
    EXPECT_EQ(root.RangeCount(), 2);
    EXPECT_EQ(root.inner->children[0].keyByte, 115);
    EXPECT_EQ(root.inner->children[0].Entries(), 116);
    EXPECT_EQ(root.inner->children[1].keyByte, 255);
    EXPECT_EQ(root.inner->children[1].Entries(), 116);
    // Bytes 232 to 255 lead into the second range and must still be reported as absent.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(Search(path, Bytes{static_cast<uint8_t>(b), 1}), b < 232) << b;
}

TEST(TByteTreeLeaves, ParentOfManyChildrenBecomesDenseAndKeepsEveryKey) {
    TempFolder folder;
    TByteTree tree(kBig);
    tree.SetName(folder / "t");
    TPath4 path(tree);
    std::vector<Bytes> keys;
    // 64 keys for each of the 256 first bytes, 16384 in all. 37 is odd, so b * 37 modulo 256 meets
    // each byte once, but out of order: 0, 37, 74 and so on.
    for (int j = 0; j < 64; ++j)
        for (int b = 0; b < 256; ++b)
            keys.push_back({static_cast<uint8_t>((b * 37) & 255), static_cast<uint8_t>(j), 5});
    for (const Bytes& k : keys) ASSERT_EQ(Insert(path, k), 1);
    const TNode4& root = tree.Root(3);
    ASSERT_TRUE(root.IsInner());
    EXPECT_TRUE(root.IsDense());
    EXPECT_EQ(root.inner->children.size(), 256u);
    // In a dense node the child for a byte stands at that byte's index.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(root.inner->children[static_cast<size_t>(b)].keyByte, b);
    for (const Bytes& k : keys) EXPECT_TRUE(Search(path, k));
    EXPECT_EQ(tree.ElementCount(), static_cast<int32_t>(keys.size()));
    const auto scan = ScanAll(path);
    EXPECT_EQ(scan.size(), keys.size());
    tree.Close();
    TByteTree again(kBig);
    ASSERT_EQ(again.Open(folder / "t", true), 0);
    EXPECT_TRUE(again.Root(3).IsDense());
    TPath4 read(again);
    EXPECT_EQ(ScanAll(read), scan);
}

TEST(TByteTreeLeaves, FlushAndReopenKeepScanAndData) {
    TempFolder folder;
    const std::string name = folder / "t";
    std::mt19937 random(7);
    std::map<Bytes, uint8_t> keys;
    std::vector<std::pair<Bytes, Bytes>> before;
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        for (int i = 0; i < 5000; ++i) {
            Bytes k(1 + random() % 6);
            for (auto& b : k) b = static_cast<uint8_t>(random() % 40);
            // The three low bits stay 0, clear of the marks in a reference's first byte.
            const uint8_t v = static_cast<uint8_t>(random() & 0xF8);
            // Keys of one byte under 40 soon repeat; only the first insert writes a value, so tree
            // and map keep the same one.
            if (Insert(path, k) == 1) {
                path.Data()[0] = v;
                keys[k] = v;
            }
        }
        before = ScanAll(path);
        tree.Flush(false);
        EXPECT_EQ(ScanAll(path), before) << "a flush keeping leaves";
        tree.Close();
    }
    TByteTree tree(kBig);
    ASSERT_EQ(tree.Open(name, false), 0);
    EXPECT_EQ(tree.ElementCount(), static_cast<int32_t>(keys.size()));
    TPath4 path(tree);
    EXPECT_EQ(ScanAll(path), before);
    for (const auto& [k, v] : keys) {
        ASSERT_TRUE(Search(path, k));
        EXPECT_EQ(path.Data()[0], v);
    }
}

TEST(TByteTreeLeaves, UnsortedLeafIsSortedWhenEntered) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        for (const char* k : {"a", "b", "c"}) Insert(path, Key(k));
        tree.Close();
    }
    Bytes elm = ReadFile(name + ".elm");
    ASSERT_EQ(elm[128], 'a');
    // Entries of 6 bytes: c, a, b.
    elm[128] = 'c';
    elm[134] = 'a';
    elm[140] = 'b';
    WriteFile(name + ".elm", elm);
    TByteTree tree(kBig);
    ASSERT_EQ(tree.Open(name, true), 0);
    TPath4 path(tree);
    const auto scan = ScanAll(path);
    ASSERT_EQ(scan.size(), 3u);
    EXPECT_EQ(scan[0].first, Key("a"));
    EXPECT_EQ(scan[1].first, Key("b"));
    EXPECT_EQ(scan[2].first, Key("c"));
    for (const char* k : {"a", "b", "c"}) EXPECT_TRUE(Search(path, Key(k))) << k;
}

TEST(TByteTreeLeaves, FlushAfterReadingWritesLeavesInAddressOrder) {
    TempFolder folder;
    const std::string name = folder / "t";
    std::vector<Bytes> keys;
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        for (int a = 0; a < 40; ++a)
            for (int b = 0; b < 20; ++b) {
                keys.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(b), 9});
                Insert(path, keys.back());
            }
        tree.Close();
    }
    TByteTree tree(kBig);
    ASSERT_EQ(tree.Open(name, false), 0);
    TPath4 path(tree);
    // Changes in several leaves, the last leaves first.
    for (size_t i = keys.size(); i-- > 0; i -= std::min<size_t>(i, 96)) {
        ASSERT_TRUE(Search(path, keys[i]));
        path.MarkDeleted();
    }
    std::vector<int32_t> writes;
    tree.Elements().SetWriteObserver([&](int32_t address, int32_t) { writes.push_back(address); });
    tree.Flush(true);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_TRUE(std::is_sorted(writes.begin(), writes.end()));
    // In a sorted list equal addresses stand side by side, so this shows that no leaf is written
    // twice.
    EXPECT_EQ(std::adjacent_find(writes.begin(), writes.end()), writes.end());
    writes.clear();
    tree.Flush(true);
    EXPECT_TRUE(writes.empty()) << "clean leaves are not written again";
}

// Damaged files: each is refused with result 2, never read outside a buffer.
TEST(TByteTreeFiles, DamagedFilesAreRefused) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        // 232 keys of two bytes split root 2 into an inner node, while "hello" gives root 5 a
        // leaf; the cases damage one or the other.
        for (int b = 0; b < 232; ++b) Insert(path, Bytes{static_cast<uint8_t>(b), 1});
        Insert(path, Key("hello"));
        tree.Close();
    }
    const Bytes hsh = ReadFile(name + ".hsh"), elm = ReadFile(name + ".elm");
    // The roots are the last 1024 bytes; the node block before them varies in size, so offsets are
    // counted from the end: root 2 at 16, root 5 at 40.
    const size_t roots = hsh.size() - 1024;
    const size_t root2 = roots + 16, root5 = roots + 40;
    ASSERT_EQ(hsh[root2 + 5] & 0x80, 0x80);
    struct TCase {
        const char* what;
        bool hshFile;
        std::function<void(Bytes&)> change;
    };
    // Each case changes one property of whole files. In a root, byte 5 holds flags and, for an
    // inner node, the length of the skipped run in its low bits; byte 6 is the number of range
    // children or the leaf's suffix length, which under root 5 must be 5; byte 7 goes with the
    // number of children or entries.
    const TCase cases[] = {
        {"index under 1160 bytes", true, [](Bytes& b) { b.resize(1159); }},
        {"index of 1160 bytes and an inner root", true,
         [&](Bytes& b) {
             // Cuts the node block out: 136 + 1024 bytes is the size of an index with no nodes,
             // yet root 2 still points to one.
             Bytes small(b.begin(), b.begin() + 136);
             small.insert(small.end(), b.begin() + static_cast<long>(roots), b.end());
             b = small;
         }},
        {"inner offset past the node block", true,
         [&](Bytes& b) { StoreLE32(b.data() + root2, 0x7FFFFFF0); }},
        {"inner offset not a multiple of 8", true,
         [&](Bytes& b) { StoreLE32(b.data() + root2, LoadLE32(b.data() + root2) + 3); }},
        {"inner offset 0", true, [&](Bytes& b) { StoreLE32(b.data() + root2, 0); }},
        {"child count beyond the array", true, [&](Bytes& b) { b[root2 + 7] = 200; }},
        {"range children above the count", true, [&](Bytes& b) { b[root2 + 6] = 9; }},
        {"dense flag on two children", true, [&](Bytes& b) { b[root2 + 5] |= 0x40; }},
        {"skipped run past the key", true, [&](Bytes& b) { b[root2 + 5] |= 7; }},
        {"leaf suffix too long", true, [&](Bytes& b) { b[root5 + 6] = 9; }},
        {"leaf suffix too short", true, [&](Bytes& b) { b[root5 + 6] = 2; }},
        {"data size 6", false, [](Bytes& b) { StoreLE32(b.data(), 6); }},
        {"data size 0", false, [](Bytes& b) { StoreLE32(b.data(), 0); }},
        {"data size 45", false, [](Bytes& b) { StoreLE32(b.data(), 45); }},
        {"negative element count", false, [](Bytes& b) { StoreLE32(b.data() + 4, 0x80000000u); }},
    };
    for (const TCase& c : cases) {
        // A fresh copy each time, with both files restored below, so that damage does not add up
        // over the cases.
        Bytes bytes = c.hshFile ? hsh : elm;
        c.change(bytes);
        WriteFile(name + (c.hshFile ? ".hsh" : ".elm"), bytes);
        TByteTree tree(kBig);
        EXPECT_EQ(tree.Open(name, false), 2) << c.what;
        WriteFile(name + ".hsh", hsh);
        WriteFile(name + ".elm", elm);
    }
    TByteTree tree(kBig);
    EXPECT_EQ(tree.Open(name, true), 0) << "the files are whole again";
}

TEST(TByteTreeFiles, LeafPastTheFileEndIsUnreachable) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        for (const char* k : {"a", "hello", "xyz"}) Insert(path, Key(k));
        tree.Close();
    }
    Bytes hsh = ReadFile(name + ".hsh");
    // Root 5, whose leaf held "hello", now points 1 MiB into a far smaller .elm file.
    StoreLE32(hsh.data() + hsh.size() - 1024 + 40, 0x100000);
    WriteFile(name + ".hsh", hsh);
    TByteTree tree(kBig);
    // Open does not fail for such a leaf; only the keys of that length are lost.
    ASSERT_EQ(tree.Open(name, false), 0);
    TPath4 path(tree);
    EXPECT_FALSE(Search(path, Key("hello")));
    EXPECT_TRUE(Search(path, Key("xyz")));
    EXPECT_EQ(Insert(path, Key("hello")), 3);
    EXPECT_EQ(Insert(path, Key("world")), 3);
    const auto scan = ScanAll(path);
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(scan[0].first, Key("a"));
    EXPECT_EQ(scan[1].first, Key("xyz"));
}

// An inner node written elsewhere with a skipped run: root 3 is an inner
// node with one exact child 'a' and one skipped 0xFF byte after it.
TEST(TByteTreeFiles, KeyDifferingInsideSkippedRunIsNotAdded) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        Insert(path, Key("x"));
        tree.Close();
    }
    // Header, 8 bytes, one child of 8 bytes at 136 and the roots from 144.
    Bytes hsh(128 + 8 + 8 + 1024, 0);
    std::memcpy(hsh.data() + 24, "VQT00004", 8);
    uint8_t* child = hsh.data() + 136;
    // The child takes over the leaf written for "x" at address 128; under 'a' and the skipped byte
    // its suffix of one byte now ends a key of three.
    StoreLE32(child, 128);
    child[4] = 'a';
    child[5] = 0x40;
    child[6] = 1;
    uint8_t* root3 = hsh.data() + 144 + 24;
    // Offsets count from byte 128, so 8 is the child at 136; 0 would be refused.
    StoreLE32(root3, 8);
    // 0x80 marks an inner node and the low bits give a run of one byte.
    root3[5] = 0x80 | 0x20 | 0x08 | 1;
    WriteFile(name + ".hsh", hsh);
    TByteTree tree(kBig);
    ASSERT_EQ(tree.Open(name, false), 0);
    TPath4 path(tree);
    EXPECT_TRUE(Search(path, Bytes{'a', 0xFF, 'x'}));
    EXPECT_FALSE(Search(path, Bytes{'a', 0x00, 'x'}));
    // Tells a key that leaves the path inside the run from one merely absent from its leaf.
    EXPECT_EQ(path.SearchResult(), TPath4::kSkippedDiffer);
    EXPECT_EQ(Insert(path, Bytes{'a', 0x00, 'x'}), 3);
    EXPECT_EQ(tree.ElementCount(), 1);
    EXPECT_EQ(Insert(path, Bytes{'a', 0xFF, 'y'}), 1);
    vqtrees::testing::TBlobData4 data(tree, false, 1, 1);
    const Bytes differs{'a', 0x01, 'z'};
    EXPECT_EQ(data.LocateKey(differs.data(), 3), 3);
    const auto scan = ScanAll(path);
    ASSERT_EQ(scan.size(), 2u);
    // The scan must put the skipped 0xFF back into the key, though no leaf holds it.
    EXPECT_EQ(scan[0].first, (Bytes{'a', 0xFF, 'x'}));
    EXPECT_EQ(scan[1].first, (Bytes{'a', 0xFF, 'y'}));
}

}  // namespace

namespace {

TEST(TByteTreeRecords, ReferenceFormsKeepAddressesAndMarks) {
    TempFolder folder;
    TByteTree tree(kBig);
    tree.SetName(folder / "t");
    uint8_t reference[5] = {};
    const Bytes small(30, 's');
    tree.WriteRecord(reference, small);
    EXPECT_EQ(reference[0] & 1, 1);
    EXPECT_EQ(reference[4], 4) << "32 bytes in 8-byte units";
    // The low three bits are kept for marks, which works because addresses are multiples of 8.
    const uint32_t address = LoadLE32(reference) & ~7u;
    reference[0] |= 2;
    // 31 bytes still round up to 32, so the block can be overwritten where it is.
    tree.WriteRecord(reference, Bytes(31, 't'));
    EXPECT_EQ(LoadLE32(reference) & ~7u, address) << "an unchanged size keeps its place";
    EXPECT_EQ(reference[0] & 2, 2) << "the deleted mark stays";
    // The reference knows the size only in units of 8, so the record comes back with its padding.
    Bytes read = tree.ReadRecord(reference);
    ASSERT_EQ(read.size(), 32u);
    EXPECT_EQ(read[30], 't');
    EXPECT_EQ(read[31], 0);
    // 2048 bytes are 256 units, one more than the size byte can hold.
    const Bytes large(2048, 'L');
    tree.WriteRecord(reference, large);
    EXPECT_EQ(reference[4], 0) << "the long form";
    EXPECT_NE(LoadLE32(reference) & ~7u, address);
    EXPECT_EQ(tree.ReadRecord(reference), large);
    const Bytes ido = ReadFile(folder / "t.ido");
    const uint32_t at = LoadLE32(reference) & ~7u;
    EXPECT_EQ(LoadLE32(ido.data() + at), 2048u) << "the size before the record";
    // An empty record needs no block: bit 0 goes and the deleted mark is left.
    tree.WriteRecord(reference, {});
    EXPECT_EQ(reference[0], 2);
    EXPECT_TRUE(tree.ReadRecord(reference).empty());
    reference[0] = 1;
    vqbytes::StoreLE32(reference, 0x7FFFFF01u);
    reference[4] = 3;
    EXPECT_THROW(tree.ReadRecord(reference), vqtrees::EDiskBlocksError) << "a reference past the file end";
}

}  // namespace
