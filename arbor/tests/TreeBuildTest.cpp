// Building U and full trees: spills into temporary pairs, the joins at the
// close (the order of numbers, the U tree's single-number keys, passes over
// more than 32 pairs), progress through the join display, a stopped join,
// and two trees spilling in one folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "arbor/TJoinDisplay.h"
#include "arbor/TTreeHandler.h"
#include "arbor/TreeClosing.h"
#include "arbor/tests/PackedKeys.h"
#include "arbor/tests/TreeTestUtil.h"
#include "testing/Files.h"

namespace arbor::test {
namespace {

// Far more than the few hundred adds of a test need, so the spills come from the explicit
// SpillToTemporary calls alone and their number is known in advance.
constexpr int32_t kBudget = 1 << 24;
using TOracle = std::map<Bytes, std::vector<uint32_t>>;

// Built on the first call and shared, so an index means the same key in each test. The expected
// counts need the keys to be distinct: 250 indexes must give 250 elements.
const std::vector<Bytes>& Keys() {
    static const std::vector<Bytes> keys = RandomGameKeys(2, 1000);
    return keys;
}

using vqtesting::FilesIn;

// Every element of a closed tree in key order, read through a sorted scan.
TOracle ReadTree(TTreeHandler& handler, const std::string& name, int n = 0) {
    TOracle out;
    auto* data = static_cast<TFullDllData*>(handler.OpenTree(kBudget, name, n, true));
    // ASSERT_NE needs a function returning void, so a failed open is recorded here and the empty
    // map is returned by hand.
    EXPECT_NE(nullptr, data) << name;
    if (!data) return out;
    for (bool more = data->Path()->First(); more; more = data->Next()) {
        const auto numbers = NumbersOf(*data);
        // The map sorts by itself, so comparing it with an oracle doesn't check the order of the
        // scan. A key met twice would overwrite its earlier numbers.
        out[Bytes(data->Path5().Key(), data->Path5().Key() + data->Path5().KeyLength())] = numbers;
    }
    handler.CloseData(data);
    return out;
}

// A display that keeps its log lines and forwards progress to the tick.
class TLoggingJoinDisplay : public TJoinDisplay {
public:
    using TJoinDisplay::TJoinDisplay;
    // Lines pile up over successive joins, so a test that reuses the display clears them first.
    void LogLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Numbers are counted over all parts: key 10 has one in each part and stays, keys 0 to 9 have one
// in total and go. Its list is {100, 5}, because numbers follow the order of the parts and not
// their value.
TEST(TreeBuild, UTreeKeepsOnlyKeysWithTwoNumbersInPartOrder) {
    TempFolder folder;
    TUTreeHandler handler;
    auto* data = static_cast<TDllData*>(handler.CreateTree(kBudget, folder / "u", 0, 0));
    ASSERT_NE(nullptr, data);
    data->BeginUpdate();
    // Part 0: keys 0..9 once each, key 10 with number 100.
    for (uint32_t i = 0; i < 10; ++i) AddNumber(*data, Keys()[i], i);
    AddNumber(*data, Keys()[10], 100);
    // Part 1 starts with an empty tree, so key 10 is new to it and its two numbers meet only in
    // the join.
    data->Tree().SpillToTemporary(true);
    // Part 1: key 10 again with 5, key 11 twice.
    AddNumber(*data, Keys()[10], 5);
    AddNumber(*data, Keys()[11], 7);
    AddNumber(*data, Keys()[11], 8);
    std::vector<std::string> told;
    ASSERT_TRUE(CloseUTreeData(handler, data, nullptr, [&](const std::string& t) { told.push_back(t); }));
    // One pair and the part in memory need a single pass, so the callback hears only the text of
    // the last one.
    EXPECT_EQ(std::vector<std::string>{kUTreeLastPass}, told);
    EXPECT_EQ((TOracle{{Keys()[10], {100, 5}}, {Keys()[11], {7, 8}}}), ReadTree(handler, folder / "u"));

    // Keys that each have one number leave an empty tree.
    data = static_cast<TDllData*>(handler.CreateTree(kBudget, folder / "single", 0, 0));
    data->BeginUpdate();
    // Nothing is spilled here: keys with one number must be dropped at the close even without
    // temporary pairs.
    for (uint32_t i = 0; i < 20; ++i) AddNumber(*data, Keys()[i], i);
    ASSERT_TRUE(CloseUTreeData(handler, data, nullptr, {}));
    EXPECT_TRUE(ReadTree(handler, folder / "single").empty());
    EXPECT_EQ((std::vector<std::string>{"single.ue0", "single.uh0", "u.ue0", "u.uh0"}),
              FilesIn(folder.Path()));
}

TEST(TreeBuild, FullTreeKeepsEveryKeyAndTheOrderOfItsNumbers) {
    TempFolder folder;
    TFullTreeHandler handler;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "f", 0, 0));
    ASSERT_NE(nullptr, data);
    data->BeginUpdate();
    TOracle oracle;
    uint32_t n = 0;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 30; ++i) {
            // The factor makes keys repeat within a part and between parts. Key 0 gets 0 in part
            // 0, 30 and 50 in part 1 (i = 0 and 20, as 40 % 40 is 0) and 60 in part 2.
            const Bytes& key = Keys()[static_cast<size_t>(i * (part + 1) % 40)];
            AddNumber(*data, key, n);
            oracle[key].push_back(n++);
        }
        // The third part is left in memory, so the close has to put its numbers behind those of
        // two pairs.
        if (part < 2) data->Tree().SpillToTemporary(true);
    }
    ASSERT_TRUE(CloseFullTreeData(handler, data, nullptr, {}));
    // The oracle also holds keys with a single number, such as key 33, which only part 2 adds (i =
    // 11, number 71).
    EXPECT_EQ(oracle, ReadTree(handler, folder / "f"));
}

TEST(TreeBuild, ASpillLeavesAnEmptyTreeAndPairZeroInAPrivateFolder) {
    TempFolder folder;
    TFullTreeHandler handler;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "f", 0, 0));
    data->BeginUpdate();
    for (uint32_t i = 0; i < 50; ++i) AddNumber(*data, Keys()[i], i);
    TByteTree5& tree = data->Tree();
    tree.SpillToTemporary(true);
    EXPECT_EQ(1, tree.TemporaryNumber());
    EXPECT_EQ(144u, ReadFile(folder / "f.fh0").size());
    EXPECT_EQ(128u, ReadFile(folder / "f.fe0").size());
    {
        // A second tree object reads the files while the first is still building. The extensions
        // must be set before OpenTree, which gets the name without them.
        TByteTree5 own(kBudget);
        own.SetExtensions("fh0", "fe0");
        ASSERT_EQ(0, own.OpenTree(folder / "f", true));
        EXPECT_EQ(0, own.ElementCount());
        EXPECT_TRUE(own.Root().IsEmpty());
    }
    const std::string spill = tree.SpillFolder();
    // The spill folder lies below the tree's own folder, and its name ends in a slash because file
    // names are appended to it directly.
    ASSERT_EQ(folder.Path() + "/", spill.substr(0, folder.Path().size() + 1));
    EXPECT_EQ((std::vector<std::string>{"elm00000.tmp", "hsh00000.tmp"}), FilesIn(spill));
    // The number of a pair is written as five upper-case hex digits, so 10 gives 0000A and 31
    // gives 0001F.
    EXPECT_EQ(spill + "hsh0000A.tmp", TByteTree5::TemporaryName(spill, "hsh", 10));
    EXPECT_EQ(spill + "elm0001F.tmp", TByteTree5::TemporaryName(spill, "elm", 31));
    {
        TByteTree5 pair(kBudget);
        ASSERT_EQ(0, pair.OpenTemporary(spill, 0, true));
        EXPECT_EQ(50, pair.ElementCount());
        pair.Close();
        // Only pair 0 was written; opening a pair that doesn't exist returns 1, where success
        // returns 0.
        EXPECT_EQ(1, pair.OpenTemporary(spill, 1, true));
    }
    // The last part stays in memory until the close.
    AddNumber(*data, Keys()[0], 50);
    ASSERT_TRUE(CloseFullTreeData(handler, data, nullptr, {}));
    EXPECT_EQ((std::vector<std::string>{"f.fe0", "f.fh0"}), FilesIn(folder.Path()));
    const TOracle read = ReadTree(handler, folder / "f");
    EXPECT_EQ(50u, read.size());
    // Key 0 has 0 in the pair and 50 in memory. The join merges them into one element, so the
    // count stays at 50.
    EXPECT_EQ((std::vector<uint32_t>{0, 50}), read.at(Keys()[0]));
}

TEST(TreeBuild, AJoinTicksEveryHundredKeysAndAtTheEnd) {
    TempFolder folder;
    TFullTreeHandler handler;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "f", 0, 0));
    data->BeginUpdate();
    for (uint32_t i = 0; i < 250; ++i) AddNumber(*data, Keys()[i], i);
    data->Tree().SpillToTemporary(true);
    std::vector<std::pair<int32_t, int32_t>> ticks;
    // Returning 0 lets the join go on. The 250 keys give ticks at 0, 100 and 200, and the closing
    // one at 250 although that is no multiple of 100.
    TJoinDisplay display([&](int32_t done, int32_t total) {
        ticks.emplace_back(done, total);
        return 0;
    });
    std::vector<std::string> told;
    ASSERT_TRUE(CloseFullTreeData(handler, data, &display, [&](const std::string& t) { told.push_back(t); }));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 250}, {100, 250}, {200, 250}, {250, 250}}),
              ticks);
    EXPECT_EQ(std::vector<std::string>{kFullTreeLastPass}, told);
    EXPECT_EQ(250u, ReadTree(handler, folder / "f").size());
}

TEST(TreeBuild, AStoppedJoinRemovesTheTreeAndTheNextBuildRuns) {
    TempFolder folder;
    int32_t answer = 0;
    // The lambda holds answer by reference, so one display can stop a join and let the next one
    // through. The tick at 0 still passes; the stop comes at 100 of 150 keys, in the middle of the
    // join.
    TLoggingJoinDisplay display([&](int32_t done, int32_t) { return done >= 100 ? answer : 0; });
    const struct {
        const char* name;
        bool full;
    } cases[] = {{"U tree", false}, {"full tree", true}};
    for (const auto& c : cases) {
        TUTreeHandler uHandler;
        TFullTreeHandler fullHandler;
        TTreeHandler& handler = c.full ? static_cast<TTreeHandler&>(fullHandler) : uHandler;
        auto close = [&](TFullDllData* d) {
            return c.full ? CloseFullTreeData(fullHandler, d, &display, {})
                          : CloseUTreeData(uHandler, static_cast<TDllData*>(d), &display, {});
        };
        auto build = [&] {
            auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "t", 0, 0));
            data->BeginUpdate();
            // Each of the 150 keys is added twice per part: key 0 gets 0 and 150 before the spill,
            // 300 and 450 after it.
            for (uint32_t i = 0; i < 300; ++i) AddNumber(*data, Keys()[i % 150], i);
            data->Tree().SpillToTemporary(true);
            for (uint32_t i = 0; i < 300; ++i) AddNumber(*data, Keys()[i % 150], 300 + i);
            return data;
        };
        answer = 1;
        display.lines.clear();
        EXPECT_FALSE(close(build())) << c.name;
        // A stopped close removes the tree's own two files as well as the temporary pair.
        EXPECT_TRUE(FilesIn(folder.Path()).empty()) << c.name;
        EXPECT_NE(display.lines.end(), std::find(display.lines.begin(), display.lines.end(), "aborted"))
            << c.name;
        // The stop value is still set in the display after the close, and the next build uses that
        // same display.
        EXPECT_EQ(1, display.AbortValue()) << c.name;
        // The stop request of the last build does not stop the next one.
        answer = 0;
        ASSERT_TRUE(close(build())) << c.name;
        const TOracle read = ReadTree(handler, folder / "t");
        EXPECT_EQ(150u, read.size()) << c.name;
        EXPECT_EQ((std::vector<uint32_t>{0, 150, 300, 450}), read.at(Keys()[0])) << c.name;
        // Both kinds of name can be listed because remove just returns false for a missing file.
        // The folder must be empty again, since the next case checks that its stopped join leaves
        // nothing.
        std::filesystem::remove(folder / "t.uh0");
        std::filesystem::remove(folder / "t.ue0");
        std::filesystem::remove(folder / "t.fh0");
        std::filesystem::remove(folder / "t.fe0");
    }
}

TEST(TreeBuild, MoreThanThirtyTwoPairsAreJoinedInPasses) {
    TempFolder folder;
    const struct {
        const char* name;
        bool full;
    } cases[] = {{"U tree", false}, {"full tree", true}};
    for (const auto& c : cases) {
        TUTreeHandler uHandler;
        TFullTreeHandler fullHandler;
        TTreeHandler& handler = c.full ? static_cast<TTreeHandler&>(fullHandler) : uHandler;
        auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "t", 0, 0));
        data->BeginUpdate();
        // 70 parts: key 0 in each, key 1 in parts 33 and 69, one key of its own per part.
        TOracle oracle;
        for (uint32_t part = 0; part < 70; ++part) {
            AddNumber(*data, Keys()[0], part);
            oracle[Keys()[0]].push_back(part);
            if (part == 33 || part == 69) {
                // In the U tree, a pass that joins part 33 without part 69 sees key 1 with one
                // number and must keep it; single numbers can be dropped only when all parts are
                // together.
                AddNumber(*data, Keys()[1], part);
                oracle[Keys()[1]].push_back(part);
            }
            AddNumber(*data, Keys()[2 + part], 1000 + part);
            if (c.full) oracle[Keys()[2 + part]].push_back(1000 + part);
            // Parts 0 to 68 become pairs and part 69 stays in memory, which gives the 69 checked
            // below.
            if (part < 69) data->Tree().SpillToTemporary(true);
        }
        EXPECT_EQ(69, data->Tree().TemporaryNumber());
        ASSERT_TRUE(c.full ? CloseFullTreeData(fullHandler, data, nullptr, {})
                           : CloseUTreeData(uHandler, static_cast<TDllData*>(data), nullptr, {}))
            << c.name;
        EXPECT_EQ(oracle, ReadTree(handler, folder / "t")) << c.name;
        // The U tree's two files are still there when the full tree is built under the same name
        // with other extensions, so the second case finds four and subtracts two.
        EXPECT_EQ(2u, FilesIn(folder.Path()).size() - (c.full ? 2 : 0)) << c.name;
    }
}

TEST(TreeBuild, TwoTreesSpillingInOneFolderKeepTheirPairs) {
    TempFolder folder;
    TFullTreeHandler handler;
    auto* a = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "a", 0, 0));
    auto* b = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "b", 0, 0));
    a->BeginUpdate();
    b->BeginUpdate();
    TOracle oa, ob;
    for (uint32_t i = 0; i < 200; ++i) {
        AddNumber(*a, Keys()[i], i);
        oa[Keys()[i]].push_back(i);
        // Tree b takes keys 999 down to 800 and tree a keys 0 to 199. With no key in common, a
        // pair joined into the wrong tree would show up as foreign keys.
        AddNumber(*b, Keys()[999 - i], i);
        ob[Keys()[999 - i]].push_back(i);
        // Spills fall at i = 49, 99, 149 and 199, so both trees write pairs 0 to 3 under equal
        // file names and need separate folders. The last spill leaves nothing in memory for the
        // close.
        if (i % 50 == 49) {
            a->Tree().SpillToTemporary(true);
            b->Tree().SpillToTemporary(true);
        }
    }
    EXPECT_NE(a->Tree().SpillFolder(), b->Tree().SpillFolder());
    // Tree a is closed while b's pairs still wait, so clearing a's spill folder must leave b's
    // alone.
    ASSERT_TRUE(CloseFullTreeData(handler, a, nullptr, {}));
    ASSERT_TRUE(CloseFullTreeData(handler, b, nullptr, {}));
    EXPECT_EQ(oa, ReadTree(handler, folder / "a"));
    EXPECT_EQ(ob, ReadTree(handler, folder / "b"));
    EXPECT_EQ((std::vector<std::string>{"a.fe0", "a.fh0", "b.fe0", "b.fh0"}), FilesIn(folder.Path()));
}

}  // namespace
}  // namespace arbor::test
