// Version-5 tree files: exact bytes of new trees, opening, and damaged files.
#include "arbor/TByteTree5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "arbor/TPath5.h"
#include "arbor/tests/TreeTestUtil.h"

namespace arbor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Drives a version-5 tree through create, fill, close and reopen, and looks at its two files, the
// index in .hsh and the elements in .elm, as raw bytes. A TPath5 does the adding by way of the
// helper Put, and Close brings the files to their final state. OpenTree answers 0 for a good pair
// of files, 1 where a file is absent or the name is empty, and 2 where the contents are damaged.
// Some trees get a budget of 20000, so that 3000 small elements overflow it.
TEST(TByteTree5, EmptyTreeLeavesHeaderOnlyFiles) {
    TempFolder dir;
    TByteTree5 tree(1 << 20);
    ASSERT_TRUE(tree.CreateTree(dir / "t"));
    tree.Close();
    const Bytes index = ReadFile(dir / "t.hsh");
    const Bytes elements = ReadFile(dir / "t.elm");
    ASSERT_EQ(index.size(), 144u);
    ASSERT_EQ(elements.size(), 128u);
    // Apart from the eight bytes of the magic at offset 24 an empty index is zeros throughout, so
    // the whole file can be compared at once.
    Bytes expected(144, 0);
    std::memcpy(expected.data() + 24, "ZBLK0005", 8);
    EXPECT_EQ(index, expected);
    EXPECT_EQ(0, std::memcmp(elements.data() + 24, "ZBLK0005", 8));
    EXPECT_EQ(0, LoadLE32(elements.data() + 4));
}

TEST(TByteTree5, OneElementIsWrittenByteExact) {
    TempFolder dir;
    TByteTree5 tree(1 << 20);
    ASSERT_TRUE(tree.CreateTree(dir / "t"));
    {
        // The path ends with this block, before the tree is closed.
        TPath5 path(tree);
        EXPECT_EQ(1, Put(path, {1, 2, 3, 4}, {0xAA, 0xBB, 0xCC, 0xDD}));
    }
    tree.Close();
    const Bytes elements = ReadFile(dir / "t.elm");
    // The 128 bytes of the header and one page of 64.
    ASSERT_EQ(elements.size(), 192u);
    Bytes page = {2, 0, 7, 7, 0x0F, 0x18, 4, 1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0xDD};
    // The 15 bytes of content are filled up with zeros to 24, and the other 40 bytes of the page
    // with the letter A. Both fillers are part of the expected format.
    page.resize(24, 0);
    page.resize(64, 'A');
    EXPECT_EQ(Bytes(elements.begin() + 128, elements.end()), page);
    // The number of elements stands at offset 4 of the header, little-endian.
    EXPECT_EQ(1u, LoadLE32(elements.data() + 4));
    const Bytes index = ReadFile(dir / "t.hsh");
    ASSERT_EQ(index.size(), 144u);
    // The last 8 bytes of the index are the root entry. Its first four give 0x80 = 128, the offset
    // at which the page checked above begins.
    EXPECT_EQ(Bytes(index.end() - 8, index.end()), (Bytes{0x80, 0, 0, 0, 0xFF, 0x40, 2, 6}));
}

TEST(TByteTree5, OpenResults) {
    TempFolder dir;
    {
        TByteTree5 tree(1 << 20);
        tree.CreateTree(dir / "t");
        TPath5 path(tree);
        // The key holds i in two bytes, so the 300 keys differ although i passes 255: 299 becomes
        // 43, 1.
        for (int i = 0; i < 300; ++i)
            Put(path, {9, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, {1});
        Put(path, {9, 3, 0}, {1});  // present: not counted again
        tree.Close();
    }
    struct Case {
        const char* name;
        std::function<void()> damage;
        int expected;
    };
    const std::string idx = dir / "t.hsh";
    const std::string elm = dir / "t.elm";
    const Bytes goodIndex = ReadFile(idx);
    const Bytes goodElements = ReadFile(elm);
    // Runs before each case, so one damage cannot hide or add to another, and removed files come
    // back.
    auto restore = [&] {
        WriteFile(idx, goodIndex);
        WriteFile(elm, goodElements);
    };
    // Overwrites bytes in place and keeps the file's length; the patch has to lie inside the file,
    // since the copy does not grow it.
    auto patch = [](const std::string& name, size_t at, Bytes bytes) {
        Bytes b = ReadFile(name);
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        WriteFile(name, b);
    };
    // The last three cases change the root entry in the final 8 bytes of the index: the table
    // offset in its first four bytes, the entry count in its last.
    const Case cases[] = {
        {"intact", [] {}, 0},
        {"element file missing", [&] { std::filesystem::remove(elm); }, 1},
        {"index file missing", [&] { std::filesystem::remove(idx); }, 1},
        {"version-4 magic in the element file",
         [&] {
             patch(elm, 24, {'V', 'Q', 'T', '0', '0', '0', '0', '4'});
         },
         2},
        {"wrong magic in the index file", [&] { patch(idx, 24, {'X'}); }, 2},
        {"index file under 144 bytes",
         [&] { WriteFile(idx, Bytes(goodIndex.begin(), goodIndex.begin() + 140)); }, 2},
        {"element file under its header",
         [&] { WriteFile(elm, Bytes(goodElements.begin(), goodElements.begin() + 60)); }, 2},
        {"root table offset past the block",
         [&] {
             patch(idx, goodIndex.size() - 8, {0xF0, 0xFF, 0, 0});
         },
         2},
        {"root table offset not aligned",
         [&] {
             patch(idx, goodIndex.size() - 8, {9, 0, 0, 0});
         },
         2},
        {"root entry count past the block", [&] { patch(idx, goodIndex.size() - 1, {0xFF}); }, 2},
    };
    for (const Case& c : cases) {
        restore();
        c.damage();
        TByteTree5 tree(1 << 20);
        EXPECT_EQ(c.expected, tree.OpenTree(dir / "t", true)) << c.name;
        if (c.expected == 0) {
            // 300 and not 301: the key that was put twice counts once.
            EXPECT_EQ(300, tree.ElementCount()) << c.name;
        }
    }
}

TEST(TByteTree5, SecondCloseKeepsTheFiles) {
    TempFolder dir;
    TByteTree5 tree(1 << 20);
    tree.CreateTree(dir / "t");
    TPath5 path(tree);
    Put(path, {3, 1, 2}, {5});
    tree.Close();
    const Bytes index = ReadFile(dir / "t.hsh");
    const Bytes elements = ReadFile(dir / "t.elm");
    // The second Close finds nothing open and must leave both files byte for byte as the first one
    // wrote them.
    tree.Close();
    EXPECT_EQ(index, ReadFile(dir / "t.hsh"));
    EXPECT_EQ(elements, ReadFile(dir / "t.elm"));
    ASSERT_EQ(0, tree.OpenTree(dir / "t", false));
    tree.DestroyFiles();
    EXPECT_FALSE(std::filesystem::exists(dir / "t.hsh"));
    EXPECT_FALSE(std::filesystem::exists(dir / "t.elm"));
}

TEST(TByteTree5, EmptyNameIsRefused) {
    TByteTree5 tree(1 << 20);
    EXPECT_FALSE(tree.CreateTree(""));
    // The same result as for a missing file.
    EXPECT_EQ(1, tree.OpenTree("", false));
}

TEST(TByteTree5, DisplayGetsStateAndLogLinesOnlyWhenAttached) {
    TempFolder dir;
    // Declared outside the block, so the display outlives the tree that reports to it.
    RecordingDisplay display;
    {
        TByteTree5 tree(1 << 20);
        tree.AttachDisplay(&display);
        EXPECT_EQ(&tree, display.Tree());
        tree.CreateTree(dir / "t");
        TPath5 path(tree);
        Put(path, {5, 1, 2, 3, 4}, {1, 2});
        tree.Close();
        ASSERT_EQ(0, tree.OpenTree(dir / "t", false));
        tree.Close();
    }
    EXPECT_TRUE(display.Logged(" Create: " + (dir / "t")));
    EXPECT_TRUE(display.Logged(" Open: " + (dir / "t")));
    EXPECT_TRUE(display.Logged(" Flushing start "));
    EXPECT_TRUE(display.Logged(" Flushing finish "));
    EXPECT_TRUE(display.Logged(" Closed "));
    ASSERT_FALSE(display.names.empty());
    EXPECT_EQ(dir / "t", display.names.back());
    // One element was put, and the last state reported must say so.
    EXPECT_EQ(1, display.counts.back());

    // Push-out logs go to the display too.
    RecordingDisplay pushDisplay;
    TByteTree5 small(20000);
    small.AttachDisplay(&pushDisplay);
    small.CreateTree(dir / "p");
    TPath5 path(small);
    for (int i = 0; i < 3000; ++i)
        Put(path, {6, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 1}, {1, 2, 3});
    // Checked before Close, so these lines come from pushing out while elements are added and not
    // from the final flush.
    EXPECT_TRUE(pushDisplay.Logged(" Pushing out start "));
    EXPECT_TRUE(pushDisplay.Logged("Push Out:"));
    EXPECT_TRUE(pushDisplay.Logged(" Pushing out finish "));
    small.Close();

    // Without a display nothing is reported and nothing fails.
    TByteTree5 quiet(20000);
    quiet.CreateTree(dir / "q");
    TPath5 quietPath(quiet);
    for (int i = 0; i < 3000; ++i)
        Put(quietPath, {6, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 1}, {1});
    quiet.Close();
}

TEST(TByteTree5, ReopenReleasesWhatItHolds) {
    TempFolder dir;
    TByteTree5 tree(1 << 20);
    tree.CreateTree(dir / "t");
    TPath5 path(tree);
    for (int i = 0; i < 2000; ++i) Put(path, {7, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, {3});
    tree.Flush(false);
    // A second path, left standing in the middle of the tree while the tables under it are
    // released by Reopen.
    TPath5 scan(tree);
    ASSERT_TRUE(scan.First());
    ASSERT_TRUE(tree.Reopen(false));
    // The scan stood in freed tables: it ends instead of reading them.
    EXPECT_FALSE(scan.Next());
    Bytes data;
    // The older path must work again after Reopen by searching anew from the key.
    EXPECT_TRUE(Get(path, {7, 5, 0}, data));
    EXPECT_EQ(2000, tree.ElementCount());
    tree.Close();
}

// The join reads key lengths alone only while every key added since the
// start was said to be the packer's.
TEST(TByteTree5, PackerKeysHoldWhileEveryAddedKeyIsNoted) {
    struct TCase {
        const char* name;
        bool start;
        int noted, foreign;
        bool expected;
    };
    const TCase cases[] = {
        {"empty", true, 0, 0, true},
        {"all noted", true, 3, 0, true},
        {"one foreign key", true, 3, 1, false},
        {"only foreign", true, 0, 1, false},
        {"not started", false, 2, 0, false},
    };
    for (const TCase& c : cases) {
        TByteTree5 tree(1 << 20);
        // Starts the count, or leaves it off for the case "not started", where even two noted keys
        // give false.
        tree.SetPackerKeys(c.start);
        // A foreign key is an AddElement without the NotePackerKey that should follow it. Three
        // noted keys and one foreign make four elements against three notes, and the answer turns
        // false.
        for (int i = 0; i < c.foreign; ++i) tree.AddElement();
        for (int i = 0; i < c.noted; ++i) {
            tree.AddElement();
            tree.NotePackerKey();
        }
        EXPECT_EQ(tree.PackerKeys(), c.expected) << c.name;
        tree.SetPackerKeys(true);
        EXPECT_TRUE(tree.PackerKeys()) << c.name << ": the counts start anew";
    }
}

}  // namespace
}  // namespace arbor::test
