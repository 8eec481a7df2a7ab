// Tree handlers and the handles of U and full trees: file names by kind and
// number, sharing of a tree opened twice, failed opens, the table's limit,
// and the element data of a number list.
#include "arbor/TTreeHandler.h"

#include <gtest/gtest.h>

#include "arbor/TFullDllData.h"
#include "arbor/TreeClosing.h"
#include "arbor/tests/PackedKeys.h"
#include "arbor/tests/TreeTestUtil.h"
#include "testing/Files.h"

namespace arbor::test {
namespace {

// Drives the U-tree and full-tree handlers through whole life cycles on files in a private folder.
// A handler gives out data objects through CreateTree or OpenTree, and each stands on a tree that
// several handles can share. Records go in by key, and the close calls take the handles back.
// OpenCount counts trees, not handles, so the tests use it to tell sharing from a second open.
constexpr int32_t kBudget = 1 << 24;

using vqtesting::FilesIn;

// Built on the first call and kept for the whole run, so references into it stay valid. The tests
// take entries 0 to 3.
const std::vector<Bytes>& Keys() {
    static const std::vector<Bytes> keys = RandomGameKeys(1, 400);
    return keys;
}

// Both trees have the base name "t" in one folder and must not clash. The third argument of
// CreateTree ends up in the extension: 0 gives ".ue0" and ".uh0", 12 gives ".fe12" and ".fh12".
TEST(TreeHandler, FileNamesFollowTheKindAndNumber) {
    TempFolder folder;
    TUTreeHandler uHandler;
    TFullTreeHandler fullHandler;
    auto* u = static_cast<TDllData*>(uHandler.CreateTree(kBudget, folder / "t", 0, 0));
    auto* full = static_cast<TFullDllData*>(fullHandler.CreateTree(kBudget, folder / "t", 12, 0));
    ASSERT_TRUE(u && full);
    u->BeginUpdate();
    full->BeginUpdate();
    for (uint32_t n : {1u, 2u}) {
        AddNumber(*u, Keys()[0], n);
        AddNumber(*full, Keys()[0], n);
    }
    EXPECT_TRUE(CloseUTreeData(uHandler, u, nullptr, {}));
    EXPECT_TRUE(CloseFullTreeData(fullHandler, full, nullptr, {}));
    // The vectors are compared element by element, so the expected names stand in sorted order.
    EXPECT_EQ((std::vector<std::string>{"t.fe12", "t.fh12", "t.ue0", "t.uh0"}), FilesIn(folder.Path()));
    EXPECT_EQ(0, uHandler.OpenCount());
    EXPECT_EQ(0, fullHandler.OpenCount());
}

// Makes a closed full tree of one key with number 1.
void MakeFullTree(const std::string& name) {
    // The handler is local, so the tree is closed and on disk before a caller opens it with a
    // handler of its own. A failed ASSERT here leaves only this helper, and the caller runs on to
    // its own checks.
    TFullTreeHandler handler;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, name, 0, 0));
    ASSERT_NE(nullptr, data);
    data->BeginUpdate();
    AddNumber(*data, Keys()[1], 1);
    ASSERT_TRUE(CloseFullTreeData(handler, data, nullptr, {}));
}

TEST(TreeHandler, TheSameTreeOpenedTwiceIsShared) {
    TempFolder folder;
    MakeFullTree(folder / "t");
    TFullTreeHandler handler;
    auto* first = handler.OpenTree(kBudget, folder / "t", 0, true);
    // The "/./" spells the same file differently, so sharing cannot rest on comparing the name
    // strings.
    auto* second = handler.OpenTree(kBudget, folder.Path() + "/./t", 0, true);
    ASSERT_TRUE(first && second);
    // Two handles, one tree: the pointers differ while TreeOf agrees, and the first handle is the
    // master of the second.
    EXPECT_NE(first, second);
    EXPECT_EQ(1, handler.OpenCount());
    EXPECT_EQ(handler.TreeOf(first), handler.TreeOf(second));
    EXPECT_EQ(first, second->Master());
    handler.CloseData(first);
    EXPECT_EQ(1, handler.OpenCount());
    // Closing the master leaves the tree open for the other handle, which becomes its own master
    // and must still find and load the record.
    EXPECT_EQ(second, second->Master());
    ASSERT_TRUE(second->SeekKey(Keys()[1].data(), static_cast<int>(Keys()[1].size())));
    EXPECT_EQ(std::vector<uint32_t>{1}, NumbersOf(*static_cast<TFullDllData*>(second)));
    handler.CloseData(second);
    EXPECT_EQ(0, handler.OpenCount());
}

// Needs a file system that tells "t" from "T"; elsewhere the second half could not make two trees.
TEST(TreeHandler, NamesDifferingInCaseAreOneTreeOnlyWhenOneFileExists) {
    TempFolder folder;
    MakeFullTree(folder / "T");
    TFullTreeHandler handler;
    // Only "T" exists: "t" finds its files.
    auto* upper = handler.OpenTree(kBudget, folder / "T", 0, true);
    auto* lower = handler.OpenTree(kBudget, folder / "t", 0, true);
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(1, handler.OpenCount());
    // One handle is enough to close the tree under both, so neither pointer may be used until it
    // is assigned again below.
    handler.CloseAllData(lower);
    EXPECT_EQ(0, handler.OpenCount());
    // With both present they are two trees.
    MakeFullTree(folder / "t");
    upper = handler.OpenTree(kBudget, folder / "T", 0, true);
    lower = handler.OpenTree(kBudget, folder / "t", 0, true);
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(2, handler.OpenCount());
    EXPECT_NE(handler.TreeOf(upper), handler.TreeOf(lower));
}

// A failed open returns null and leaves the reason in LastResult: 1 when a file is missing, 2 when
// the files carry another version's tag. No failure may leave an entry in the table.
TEST(TreeHandler, FailedOpensGiveNilAndTheResult) {
    TempFolder folder;
    TUTreeHandler handler;
    EXPECT_EQ(nullptr, handler.OpenTree(kBudget, folder / "none", 0, true));
    EXPECT_EQ(1, handler.LastResult());
    // Files of a version-4 tree under the U-tree names.
    std::vector<uint8_t> header(144, 0);
    std::memcpy(header.data() + 24, "VQT00004", 8);
    WriteFile(folder / "old.uh0", header);
    // Cutting the buffer to 128 bytes keeps the tag at offsets 24 to 31, so both files carry it.
    header.resize(128);
    WriteFile(folder / "old.ue0", header);
    EXPECT_EQ(nullptr, handler.OpenTree(kBudget, folder / "old", 0, true));
    EXPECT_EQ(2, handler.LastResult());
    // Only the index file.
    WriteFile(folder / "half.uh0", std::vector<uint8_t>(144, 0));
    // The index file is all zeros, yet the result is 1 and not 2: the missing element file
    // decides.
    EXPECT_EQ(nullptr, handler.OpenTree(kBudget, folder / "half", 0, true));
    EXPECT_EQ(1, handler.LastResult());
    EXPECT_EQ(nullptr, handler.OpenTree(kBudget, "", 0, true));
    EXPECT_EQ(nullptr, handler.CreateTree(kBudget, "", 0, 0));
    EXPECT_EQ(0, handler.OpenCount());
}

TEST(TreeHandler, AThirtyThirdTreeIsRefused) {
    TempFolder folder;
    TFullTreeHandler handler;
    for (int i = 0; i < TTreeHandler::kMaxTrees; ++i)
        ASSERT_NE(nullptr, handler.CreateTree(kBudget, folder / ("t" + std::to_string(i)), 0, 0)) << i;
    // The name must be new to the handler. The loop opens t0 up to kMaxTrees - 1, so a limit above
    // 32 would make "t32" a shared tree and this check would fail.
    EXPECT_EQ(nullptr, handler.CreateTree(kBudget, folder / "t32", 0, 0));
    // A name already open is still shared.
    EXPECT_NE(nullptr, handler.CreateTree(kBudget, folder / "t3", 0, 0));
    EXPECT_EQ(TTreeHandler::kMaxTrees, handler.OpenCount());
}

// Marking or deleting the element a handle stands on changes its locked
// page: the handle stands on the element again afterwards.
TEST(FullDllData, MarksAndDeletionThroughALockedPage) {
    TempFolder folder;
    TFullTreeHandler handler;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "t", 0, 0));
    ASSERT_NE(nullptr, data);
    const Bytes& key = Keys()[3];
    const int length = static_cast<int>(key.size());
    // The result 1 marks a key that was not in the tree, as the tree is fresh.
    ASSERT_EQ(1, data->LocateKey(key.data(), length));
    const uint32_t numbers[] = {9};
    data->SetNumbers(numbers, 1);
    data->UnloadRecord();
    ASSERT_TRUE(data->SeekKey(key.data(), length));
    // A reference to the handle's own path, so the later SeekKey on the handle moves it too.
    TPath5& path = data->Path5();
    path.SetElementMark();
    EXPECT_TRUE(path.IsElementMarked());
    path.ClearElementMark();
    EXPECT_FALSE(path.IsElementMarked());
    ASSERT_TRUE(data->SeekKey(key.data(), length));
    path.MarkDeleted();
    EXPECT_TRUE(path.IsDeleted());
    handler.CloseData(data);
}

TEST(FullDllData, NumbersAreLittleEndianWithBit31OnTheLast) {
    TempFolder folder;
    TFullTreeHandler handler;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(kBudget, folder / "t", 0, 0));
    ASSERT_NE(nullptr, data);
    const Bytes& key = Keys()[2];
    const int length = static_cast<int>(key.size());
    ASSERT_EQ(1, data->LocateKey(key.data(), length));
    const uint32_t numbers[] = {5, 7};
    data->SetNumbers(numbers, 2);
    data->UnloadRecord();
    ASSERT_TRUE(data->SeekKey(key.data(), length));
    // 5 is stored as 05 00 00 00; 7 is last and gets bit 31, giving 07 00 00 80. Only these 8
    // bytes are compared, as the element may be longer.
    EXPECT_EQ((Bytes{0x05, 0, 0, 0, 0x07, 0, 0, 0x80}),
              Bytes(data->Path5().Data(), data->Path5().Data() + 8));
    EXPECT_EQ((std::vector<uint32_t>{5, 7}), NumbersOf(*data));

    // A list without bit 31 ends at the element's end.
    const Bytes open = {1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_TRUE(data->SeekKey(key.data(), length));
    data->Path5().ReplaceElementData(open.data(), 8);
    ASSERT_TRUE(data->SeekKey(key.data(), length));
    const auto loaded = NumbersOf(*data);
    // Without an end mark the loader also takes the slack as numbers, so the count may exceed 2.
    // The check also keeps begin() + 2 within the vector.
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), std::vector<uint32_t>(loaded.begin(), loaded.begin() + 2));
    for (size_t i = 2; i < loaded.size(); ++i) EXPECT_EQ(0u, loaded[i]);  // the element's slack
    // An empty list writes nothing.
    data->SetNumbers(nullptr, 0);
    EXPECT_FALSE(data->WriteRecord());
    handler.CloseData(data);
}

}  // namespace
}  // namespace arbor::test
