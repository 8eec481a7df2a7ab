// Version-4 tree memory and building: push-out targets and order, freeing
// deleted entries, the log lines, builds with and without partial trees,
// their join (merged records, copied N.ido records) and a stopped join;
// element numbers and marks.
#include <dirent.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "testing/Files.h"
#include "testing/TempFolder.h"
#include "trees/TByteTree.h"
#include "trees/TPath4.h"
#include "trees/tests/TBlobData4.h"
#include "trees/tests/Tree4TestUtil.h"

namespace {

using vqtesting::TempFolder;
using vqtrees::TByteTree;
using vqtrees::TDiskBlocks;
using vqtrees::TNode4;
using vqtrees::TPath4;
using namespace vqtrees::testing;

// A budget these small trees never reach, so leaves go to disk only when a test asks for it or
// lowers the budget.
constexpr int32_t kBig = 100000000;

// Passes on the result of TPath4::Insert; the callers below count a key as new only when it is 1.
int Insert(TPath4& path, const Bytes& key) {
    return path.Insert(key.data(), static_cast<int>(key.size()));
}

using vqtesting::Exists;

// Names starting with a dot are left out, which drops "." and ".." as well. A folder that cannot
// be opened gives an empty list too, and the order is whatever the directory returns.
std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST(TByteTreeMemory, PushOutTargets) {
    // Small budgets give half, rounded down: 6999999 becomes 3499999. From 7000000 on the target
    // is a fixed step that changes at 16, 32 and 64 million, and each limit is tested together
    // with the value just below it.
    const struct {
        int32_t budget, target;
    } cases[] = {{10000000, 3500000},  {6000000, 3000000},   {6999999, 3499999},  {7000000, 3500000},
                 {15999999, 3500000},  {16000000, 7000000},  {31999999, 7000000}, {32000000, 12000000},
                 {63999999, 12000000}, {64000000, 40000000}, {1000, 500}};
    for (const auto& c : cases) EXPECT_EQ(TByteTree::PushOutTarget(c.budget), c.target) << c.budget;
}

// One key per key length: one leaf per root, in address order of the roots.
TEST(TByteTreeMemory, PushOutGoesOnFromTheCursorAndWrapsAround) {
    TempFolder folder;
    TByteTree tree(kBig);
    tree.SetName(folder / "t");
    TPath4 path(tree);
    std::vector<Bytes> keys;
    for (int n = 1; n <= 6; ++n) {
        keys.push_back(Bytes(static_cast<size_t>(n), 'k'));
        Insert(path, keys.back());
    }
    tree.Flush(false);
    // A target of one byte frees one leaf per push-out.
    tree.SetBudget(2);
    // One digit per root, for key lengths 1 to 6: 1 while its leaf is in memory, 0 once it has
    // been pushed out.
    auto inMemory = [&] {
        std::string s;
        for (int n = 1; n <= 6; ++n) s += tree.Root(n).leaf ? '1' : '0';
        return s;
    };
    tree.PushOut();
    EXPECT_EQ(inMemory(), "011111");
    tree.PushOut();
    EXPECT_EQ(inMemory(), "001111");
    // The search reads leaf 1 back in, behind the cursor. The next push-out must therefore take
    // leaf 3 and not start again with leaf 1.
    ASSERT_TRUE(path.Search(keys[0].data(), 1));
    EXPECT_EQ(inMemory(), "101111");
    tree.PushOut();
    EXPECT_EQ(inMemory(), "100111") << "the cursor, not the first leaf";
    // These three take leaves 4, 5 and 6, which leaves only the reloaded leaf 1 for the
    // wrap-around.
    tree.PushOut();
    tree.PushOut();
    tree.PushOut();
    EXPECT_EQ(inMemory(), "100000");
    tree.PushOut();
    EXPECT_EQ(inMemory(), "000000") << "after the last address, the first";
    // With all leaves gone from memory, each key can be found only by reading its leaf back from
    // the file.
    for (const Bytes& k : keys) EXPECT_TRUE(path.Search(k.data(), static_cast<int>(k.size())));
}

TEST(TByteTreeMemory, PurgeDeletedFreesEmptiedLeavesAndKeepsAddresses) {
    TempFolder folder;
    const std::string name = folder / "t";
    // Lives outside the block because it collects the lines of both the first tree and the one
    // opened later.
    TRecordingDisplay display;
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        tree.SetDisplay(&display);
        TPath4 path(tree);
        for (const char* k : {"ab", "ac", "ad", "xyz"}) Insert(path, Key(k));
        tree.Flush(false);
        // Kept as a number, since the leaf may be rebuilt by the purge while its place in the file
        // has to stay the same.
        const int32_t address = tree.Root(2).leaf->address;
        // "ac" shares its leaf with two other keys, while "xyz" is the only key of length 3. One
        // leaf therefore shrinks from 3 entries to 2 and the other disappears.
        for (const char* k : {"ac", "xyz"}) {
            ASSERT_TRUE(path.Search(Key(k).data(), static_cast<int>(std::strlen(k))));
            path.MarkDeleted();
            // Marking an entry does not lower the element count, so the caller does it; the
            // reopened tree must report 4 - 2 = 2.
            tree.DecElementCount();
        }
        EXPECT_GT(tree.PurgeDeleted(), 0);
        EXPECT_TRUE(tree.Root(3).IsEmpty());
        ASSERT_TRUE(tree.Root(2).leaf);
        EXPECT_EQ(tree.Root(2).leaf->entries, 2);
        EXPECT_EQ(tree.Root(2).leaf->address, address);
        tree.SetPurgeDeleted(true);
        tree.PushOut();
        tree.Close();
    }
    for (const char* line : {" Flushing start ", " Flushing finish ", " Pushing out start ",
                             "Delete Elements:", "K free", "Push Out:", " Pushing out finish ", " Closed "})
        EXPECT_TRUE(display.Saw(line)) << line;
    TByteTree tree(kBig);
    tree.SetDisplay(&display);
    ASSERT_EQ(tree.Open(name, false), 0);
    EXPECT_TRUE(display.Saw(" Open: " + name));
    EXPECT_EQ(tree.ElementCount(), 2);
    TPath4 path(tree);
    const auto scan = ScanAll(path);
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(scan[0].first, Key("ab"));
    EXPECT_EQ(scan[1].first, Key("ad"));
    tree.DeleteFiles();
    EXPECT_TRUE(display.Saw(" Destroying: " + name));
    EXPECT_FALSE(Exists(name + ".hsh"));
}

TEST(TByteTreeMemory, InsertsStayWithinTheBudget) {
    TempFolder folder;
    TByteTree tree(200000);
    tree.SetName(folder / "t");
    TPath4 path(tree);
    std::mt19937 random(3);
    std::vector<Bytes> keys;
    // The peak is sampled after every insertion, so room has to be made during the inserts and not
    // at some later flush.
    int64_t most = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes k(4 + random() % 20);
        for (auto& b : k) b = static_cast<uint8_t>(random());
        if (Insert(path, k) == 1) keys.push_back(k);
        most = std::max(most, tree.BytesHeld());
    }
    // The budget may be exceeded for a moment, but by less than a tenth.
    EXPECT_LT(most, 200000 + 20000);
    for (const Bytes& k : keys) ASSERT_TRUE(path.Search(k.data(), static_cast<int>(k.size())));
}

// Temporary mode: the leaves and records live in two temporary block files
// while the tree is open; there is never an N.hsh, nothing is written at
// close and no file is left, also for a build or a deletion.
TEST(TByteTreeMemory, TemporaryTreeLeavesNoFiles) {
    TempFolder folder;
    const std::string name = folder / "t";
    // The plain tree ends with Close and the building one with DeleteFiles; neither may leave
    // anything behind.
    for (const bool build : {false, true}) {
        SCOPED_TRACE(build ? "building" : "plain");
        TByteTree tree(60000);
        tree.SetName(name);
        // Set before the first insertion, so that the tree is temporary from its first leaf on.
        tree.SetTreeFlags(TByteTree::kFlagTemporary);
        if (build) tree.BeginUpdate(&TBlobData4::Make);
        TPath4 path(tree);
        std::mt19937 random(5);
        std::map<Bytes, Bytes> oracle, records;
        int32_t writes = 0;
        for (int i = 0; i < 8000; ++i) {
            Bytes k(3 + random() % 12);
            for (auto& b : k) b = static_cast<uint8_t>(random() % 40);
            // Repeated keys are skipped, so the oracle holds exactly one reference for each key in
            // the tree.
            if (Insert(path, k) != 1) continue;
            Bytes d(path.Data(), path.Data() + 5);
            if (i % 50 == 0) {
                Bytes record(40 + static_cast<size_t>(i % 3000), static_cast<uint8_t>(i));
                tree.WriteRecord(path.Data(), record);
                // Records come back padded with zeros to a multiple of 8, so the expectation is
                // padded the same way: for i = 50 the length 90 becomes 96.
                record.resize((record.size() + 7) & ~size_t{7});
                records[k] = record;
                // WriteRecord changes the reference directly in the leaf. Without the mark the
                // tree would not know that the leaf differs from its copy on disk.
                path.MarkDirty();
                // Taken again because WriteRecord has replaced the five bytes copied above.
                d.assign(path.Data(), path.Data() + 5);
            }
            oracle[k] = d;
        }
        tree.Elements().SetWriteObserver([&](int32_t, int32_t) { ++writes; });
        EXPECT_GT(tree.Elements().FileEnd(), TDiskBlocks::kHeaderSize) << "leaves were pushed out";
        EXPECT_TRUE(Exists(name + ".elm"));
        EXPECT_TRUE(Exists(name + ".ido"));
        EXPECT_FALSE(Exists(name + ".hsh"));
        if (build) {
            EXPECT_TRUE(tree.EndUpdate());
        }
        // The budget is small enough to push leaves out, yet a temporary build uses its block
        // files and creates no partial trees.
        EXPECT_EQ(tree.PartialCount(), 0);
        tree.Flush(false);
        EXPECT_FALSE(Exists(name + ".hsh"));
        for (const auto& [k, d] : oracle) {
            ASSERT_TRUE(path.Search(k.data(), static_cast<int>(k.size())));
            ASSERT_EQ(Bytes(path.Data(), path.Data() + 5), d);
            const auto record = records.find(k);
            // An entry without a record must read as empty, not as an error or as someone else's
            // bytes.
            ASSERT_EQ(tree.ReadRecord(path.Data()), record == records.end() ? Bytes() : record->second);
        }
        EXPECT_EQ(ScanAll(path).size(), oracle.size());
        // Reset only here, because the searches and the scan above may themselves push out changed
        // leaves and so cause writes.
        writes = 0;
        path.Leave();
        if (build)
            tree.DeleteFiles();
        else
            tree.Close();
        EXPECT_EQ(writes, 0) << "nothing written at close";
        EXPECT_TRUE(List(folder.Path()).empty());
    }
}

// A tree whose element file says temporary is an ordinary tree once opened:
// closing it keeps its files.
TEST(TByteTreeMemory, OpenedTreeIsNeverTemporary) {
    TempFolder folder;
    const std::string name = folder / "t";
    {
        TByteTree tree(kBig);
        tree.SetName(name);
        TPath4 path(tree);
        Insert(path, Key("abc"));
        tree.Close();
    }
    // The file is edited between closing and opening, so the flag can reach the second tree only
    // through the disk.
    Bytes elm = ReadFile(name + ".elm");
    elm[11] |= 0x80;
    WriteFile(name + ".elm", elm);
    TByteTree tree(kBig);
    ASSERT_EQ(tree.Open(name, false), 0);
    EXPECT_FALSE(tree.IsTemporary());
    tree.Close();
    EXPECT_EQ(List(folder.Path()).size(), 3u);
}

// A build through a handle: each insertion counts one, blobs of some keys
// go to N.ido in the short or the long form.
struct TBuild {
    explicit TBuild(const std::string& name, int32_t budget) : tree(budget), data(tree, false, 1, 1) {
        tree.SetName(name);
        tree.SetMaster(&data);
        tree.SetDisplay(&display);
    }
    // Mirrors TBlobRec::MergeFrom for a single insertion: the count grows by one and the first
    // blob that is not empty stays. LocateKey finds the key or creates it, and LoadRecord must
    // come before the change so that an earlier count is added to and not overwritten.
    void Add(const Bytes& key, const Bytes& blob) {
        const int r = data.LocateKey(key.data(), static_cast<int>(key.size()));
        ASSERT_LE(r, 1);
        data.LoadRecord();
        data.Blob(0).count += 1;
        if (data.Blob(0).blob.empty()) data.Blob(0).blob = blob;
        // WriteRecord encodes only slots that are marked as modified; without this call the new
        // count would be lost.
        data.Blob(0).SetModified();
        data.UnloadRecord();
    }
    // The order matters: members are destroyed in reverse, so data detaches while the tree still
    // exists, and the tree goes before the display it reports to.
    TRecordingDisplay display{10};
    TByteTree tree;
    TBlobData4 data;
};

// Gives 20 to 69 bytes, 2100 to 2399 bytes, or none. The first test wins where both match: 197
// leaves 1 when divided by 7 and 3 when divided by 97, and gets the small blob.
Bytes BlobFor(int i) {
    if (i % 7 == 1) return Bytes(20 + i % 50, static_cast<uint8_t>(i));
    if (i % 97 == 3) return Bytes(2100 + i % 300, static_cast<uint8_t>(i));
    return {};
}

// Bytes 1 and 2 hold i itself, so keys differ for every i below 65536, while i % 5 in front
// scatters neighbouring numbers over the key order. For 300 the key starts 0, 1, 44, 0x5A and is
// padded to 7 bytes with 0x34.
Bytes KeyFor(int i) {
    Bytes k{static_cast<uint8_t>(i % 5), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0x5A};
    k.resize(4 + static_cast<size_t>(i % 9), static_cast<uint8_t>(i * 7));
    return k;
}

TEST(TByteTreeBuild, UnderTheBudgetNoPartialTree) {
    TempFolder folder;
    TBuild build(folder / "t", kBig);
    build.tree.BeginUpdate(&TBlobData4::Make);
    for (int i = 0; i < 2000; ++i) build.Add(KeyFor(i), BlobFor(i));
    EXPECT_EQ(build.tree.PartialCount(), 0);
    EXPECT_TRUE(build.tree.EndUpdate());
    EXPECT_FALSE(build.display.Saw("Joining"));
    // The keys are all different, so the count equals the number of insertions.
    EXPECT_EQ(build.tree.ElementCount(), 2000);
    EXPECT_EQ(List(folder.Path()).size(), 3u);
}

TEST(TByteTreeBuild, PartialTreesAreJoinedAndRemoved) {
    TempFolder folder;
    const std::string name = folder / "t";
    const int kKeys = 3000;
    {
        TBuild build(name, 16000);
        build.tree.BeginUpdate(&TBlobData4::Make);
        // Every key twice, far apart: in different partial trees.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kKeys; ++i) build.Add(KeyFor(i), BlobFor(i));
        ASSERT_GE(build.tree.PartialCount(), 3);
        // Copied before EndUpdate, because the path is needed afterwards to prove that the folder
        // is gone.
        const std::string partials = build.tree.PartialFolder();
        // rfind with start 0 can match only at the front, so this tests for a prefix.
        EXPECT_EQ(partials.rfind(folder.Path() + "/", 0), 0u) << "beside the tree";
        for (int k = 0; k < build.tree.PartialCount(); ++k)
            for (const char* ext : {".hsh", ".elm", ".ido"})
                EXPECT_TRUE(Exists(partials + "/t$$" + std::to_string(k) + ext)) << k << ext;
        EXPECT_TRUE(build.tree.EndUpdate());
        EXPECT_TRUE(build.display.Saw("Joining"));
        EXPECT_FALSE(Exists(partials)) << "the folder goes with the partial trees";
        EXPECT_EQ(build.tree.PartialCount(), 0);
        build.tree.Close();
    }
    EXPECT_EQ(List(folder.Path()).size(), 3u);
    TByteTree tree(kBig);
    ASSERT_EQ(tree.Open(name, true), 0);
    EXPECT_EQ(tree.ElementCount(), kKeys);
    TBlobData4 data(tree, true, 1, 1);
    int shortForm = 0, longForm = 0;
    for (int i = 0; i < kKeys; ++i) {
        const Bytes key = KeyFor(i);
        ASSERT_TRUE(data.SeekKey(key.data(), static_cast<int>(key.size()))) << i;
        const uint8_t* reference = data.Path4().Data();
        // Bit 0 of the first byte says that the record lies in N.ido; byte 4 is then nonzero in
        // the short form and zero in the long one.
        if (reference[0] & 1) ++(reference[4] ? shortForm : longForm);
        data.LoadRecord();
        // One from each round. A value of 1 would mean that the join replaced a record instead of
        // merging it.
        EXPECT_EQ(data.Blob(0).count, 2u) << i;
        EXPECT_EQ(data.Blob(0).blob, BlobFor(i)) << i;
        data.UnloadRecord();
    }
    // Of the 3000 keys, 429 have a small blob and 26 a large one, so both limits leave a margin
    // while proving that both forms went through the join.
    EXPECT_GT(shortForm, 100);
    EXPECT_GT(longForm, 10);
    TPath4 path(tree);
    EXPECT_EQ(ScanAll(path).size(), static_cast<size_t>(kKeys));
}

// New keys of a partial tree are copied with their N.ido records.
TEST(TByteTreeBuild, JoinCopiesRecordsOfNewKeys) {
    TempFolder folder;
    const std::string name = folder / "t";
    TBuild build(name, kBig);
    build.tree.BeginUpdate(&TBlobData4::Make);
    build.Add(Key("short"), Bytes(30, 's'));
    build.Add(Key("long"), Bytes(3000, 'l'));
    build.Add(Key("inline"), {});
    // Forces the first three keys into a partial tree although the budget is far from used up.
    // "other" is added afterwards, so the two sides of the join have no key in common and nothing
    // is merged.
    build.tree.SpillPartial(true);
    build.Add(Key("other"), Bytes(60, 'o'));
    ASSERT_TRUE(build.tree.EndUpdate());
    const struct {
        const char* key;
        Bytes blob;
        int form;  // 0 inline, 1 short, 2 long
    } cases[] = {{"short", Bytes(30, 's'), 1},
                 {"long", Bytes(3000, 'l'), 2},
                 {"inline", {}, 0},
                 {"other", Bytes(60, 'o'), 1}};
    std::vector<uint32_t> addresses;
    for (const auto& c : cases) {
        const Bytes key = Key(c.key);
        ASSERT_TRUE(build.data.SeekKey(key.data(), static_cast<int>(key.size()))) << c.key;
        const uint8_t* reference = build.data.Path4().Data();
        const int form = (reference[0] & 1) == 0 ? 0 : reference[4] ? 1 : 2;
        EXPECT_EQ(form, c.form) << c.key;
        // The low three bits of the reference are flags and not part of the address, so they are
        // masked off before comparing.
        if (form) addresses.push_back(vqbytes::LoadLE32(reference) & ~7u);
        build.data.LoadRecord();
        EXPECT_EQ(build.data.Blob(0).blob, c.blob) << c.key;
        EXPECT_EQ(build.data.Blob(0).count, 1u) << c.key;
        build.data.UnloadRecord();
    }
    std::sort(addresses.begin(), addresses.end());
    // After sorting, equal addresses would be neighbours; finding none shows that every copied
    // record has its own place in N.ido.
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
}

TEST(TByteTreeBuild, StoppedJoinRemovesTheBuildsOutput) {
    TempFolder folder;
    const std::string name = folder / "t";
    TBuild build(name, 16000);
    TRecordingDisplay stopping(10, 3);
    // Replaces the display that TBuild installed; it is this one that makes the join stop.
    build.tree.SetDisplay(&stopping);
    build.tree.BeginUpdate(&TBlobData4::Make);
    for (int i = 0; i < 3000; ++i) build.Add(KeyFor(i), BlobFor(i));
    // There must be partial trees to join, or EndUpdate would have nothing that could be
    // interrupted.
    ASSERT_GE(build.tree.PartialCount(), 2);
    const std::string partials = build.tree.PartialFolder();
    EXPECT_FALSE(build.tree.EndUpdate());
    EXPECT_TRUE(stopping.Saw("aborted"));
    EXPECT_FALSE(Exists(partials));
    EXPECT_TRUE(List(folder.Path()).empty()) << "no tree that looks complete";
}

TEST(TByteTreeCounts, NumbersAndMarksAgreeWithTheScan) {
    TempFolder folder;
    TByteTree tree(kBig);
    tree.SetName(folder / "t");
    TPath4 path(tree);
    std::mt19937 random(11);
    // Keys are short and drawn from 64 byte values, so many repeat: length 1 allows only 64
    // different ones. The scan, not the number of insertions, is therefore the reference for the
    // count.
    for (int i = 0; i < 6000; ++i) {
        Bytes k(1 + random() % 4);
        for (auto& b : k) b = static_cast<uint8_t>(random() % 64);
        Insert(path, k);
    }
    tree.Flush(false);
    // Half the leaves on disk.
    tree.SetBudget(static_cast<int32_t>(tree.BytesHeld() / 2));
    tree.PushOut();
    const auto scan = ScanAll(path);
    EXPECT_EQ(path.CountElements(), static_cast<int32_t>(scan.size()));
    // Numbers start at 0 and follow the scan order, so the last valid one is size - 1 and the size
    // itself is refused.
    for (size_t n = 0; n < scan.size(); ++n) {
        ASSERT_TRUE(path.GoToNumber(static_cast<int32_t>(n))) << n;
        ASSERT_EQ(Bytes(path.KeyBytes(), path.KeyBytes() + path.KeyBytesLength()), scan[n].first) << n;
    }
    EXPECT_FALSE(path.GoToNumber(static_cast<int32_t>(scan.size())));
    ASSERT_TRUE(path.GoToNumber(100));
    // A position reached by number must be as complete as one reached by searching, so that Next
    // carries on to element 101.
    ASSERT_TRUE(path.Next());
    EXPECT_EQ(Bytes(path.KeyBytes(), path.KeyBytes() + path.KeyBytesLength()), scan[101].first);

    path.BuildMarks();
    size_t n = 0;
    // Every mark has to start out clear; then elements 0, 3, 6 and so on are set.
    for (bool ok = path.First(); ok; ok = path.Next(), ++n) {
        EXPECT_FALSE(path.GetMark());
        if (n % 3 == 0) path.SetMark();
    }
    // Clears every second mark through a search by key, so marks must belong to the element
    // however it is reached. Elements 3, 9 and 15 stay marked, while 0, 6 and 12 do not.
    for (size_t i = 0; i < scan.size(); i += 6) {
        ASSERT_TRUE(path.Search(scan[i].first.data(), static_cast<int>(scan[i].first.size())));
        path.ClearMark();
    }
    n = 0;
    for (bool ok = path.First(); ok; ok = path.Next(), ++n)
        ASSERT_EQ(path.GetMark(), n % 3 == 0 && n % 6 != 0) << n;
    path.FreeMarks();
    ASSERT_TRUE(path.First());
    // With the marks freed GetMark may still be called, and answers false.
    EXPECT_FALSE(path.GetMark());
}

}  // namespace
