// Appending to a user index: base A (fixture games, with its tree and user
// index) takes the games of base B, and UTree_Append rebuilds A's tree and
// index; the new index holds every repeated position of A's new tree with
// its whole list, anything else only positions of B. Then the failures: no
// tree data, cancels in each pass, B without a full index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeIndexOracle.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"

namespace vqdb::test {
namespace {

// A user index of `elements` positions (two kings and a knight), each listed
// at nodes 0 and 1 of the tree.
void WriteUserIndex(const std::string& name, int elements) {
    ARBOR_Tree* tree = CreateTree(name.c_str(), 5000000, 0);
    ASSERT_NE(tree, nullptr);
    const std::uint32_t list[2] = {0, 1 | kLast};
    int added = 0;
    for (int white = 0; white < 64 && added < elements; ++white)
        for (int black = 0; black < 64 && added < elements; ++black)
            for (int knight = 0; knight < 64 && added < elements; ++knight) {
                if (white == black || knight == white || knight == black) continue;
                std::int8_t board[128] = {};
                auto square = [](int s) { return (s / 8) * 16 + s % 8; };
                board[square(white)] = 6;
                board[square(black)] = -6;
                board[square(knight)] = 2;
                ARBOR_Position p{};
                p.board = board;
                std::uint8_t key[64] = {};
                const int n = PackPosition(&p, key);
                if (n <= 0 || Add(tree, key, n) != 1) continue;
                AddInfo(tree, reinterpret_cast<const std::uint8_t*>(list), sizeof list);
                ++added;
            }
    CloseTree(tree);
}

// Progress that cancels in the pass whose text holds `cancelIn`.
struct PassCancel {
    static inline std::string cancelIn, current;
    static int OnStart(const char* text, int) {
        current = text;
        return 0;
    }
    static void OnStartCursor(const char*, int) {}
    static inline int cancels = 0;
    static int OnStep(int, int) {
        const bool cancel = !cancelIn.empty() && current.find(cancelIn) != std::string::npos;
        cancels += cancel;
        return cancel;
    }
    static int OnEnd() { return 0; }
    static int OnValue(int, int, int) { return 0; }
};

class UTreeAppend : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        PassCancel::cancelIn.clear();
        SetMessageFunctions(PassCancel::OnStart, PassCancel::OnStartCursor, PassCancel::OnStep,
                            PassCancel::OnEnd, PassCancel::OnValue);
        const std::vector<TFixtureGame> games = SmallFixtureGames();
        const std::size_t split = games.size() * 3 / 4;
        aGames_.assign(games.begin(), games.begin() + static_cast<std::ptrdiff_t>(split));
        bGames_.assign(games.begin() + static_cast<std::ptrdiff_t>(split), games.end());
        pattern_.Add(5, "~14").Add(4, "~22");
        a_ = Native("A", aGames_);
        b_ = Native("B", bGames_);
        ASSERT_EQ(Base_BuildTree(a_), 1) << LastError();
        ASSERT_EQ(Base_BuildTree(b_), 1) << LastError();
        ASSERT_EQ(Base_BuildUTree(a_), 1) << LastError();
        TDbSubsetHandle* all = Subset_CreateTmp(static_cast<int>(bGames_.size()));
        Subset_IncludeRange(all, 0, -1);
        ASSERT_EQ(Base_AppendAnother(b_, a_, all, 0, 0, nullptr), static_cast<int>(bGames_.size()));
        Subset_Destroy(all);
    }
    void TearDown() override {
        for (TDbBase* base : {a_, b_})
            if (base) Base_BaseDestroy(base);
        NativeExportTest::TearDown();
    }
    TDbBase* Native(const std::string& leaf, const std::vector<TFixtureGame>& games) {
        std::ofstream(folder_ / (leaf + "src.pgn"), std::ios::binary) << FixturePgn(games);
        TDbBase* pgn = Base_BaseOpen((folder_ / (leaf + "src")).c_str(), 2);
        TDbBase* native = Base_BaseCreate((folder_ / leaf).c_str(), pattern_.Get(), 0);
        TDbSubsetHandle* all = Subset_CreateTmp(static_cast<int>(games.size()));
        Subset_IncludeRange(all, 0, -1);
        EXPECT_EQ(Base_AppendAnother(pgn, native, all, 0, 0, nullptr), static_cast<int>(games.size()))
            << LastError();
        Subset_Destroy(all);
        Base_BaseDestroy(pgn);
        return native;
    }
    std::string A(const char* extension) const { return folder_ / ("A" + std::string(extension)); }

    TPatternBuilder pattern_;
    std::vector<TFixtureGame> aGames_, bGames_;
    TDbBase* a_ = nullptr;
    TDbBase* b_ = nullptr;
};

TEST_F(UTreeAppend, IndexOfTheNewTree) {
    ASSERT_EQ(UTree_Append(a_, b_, 5000000), 1) << LastError();
    EXPECT_FALSE(FileExists(A(".tod")));
    EXPECT_TRUE(FileExists(folder_ / "B.fe0")) << "B's full index, built for the append";
    const auto brute = BruteIndex(A(".td0"), static_cast<std::int32_t>(aGames_.size() + bGames_.size()));
    const auto inB = BruteIndex(folder_ / "B.td0", static_cast<std::int32_t>(bGames_.size()));
    ASSERT_FALSE(brute.empty());
    ARBOR_Tree* tree = OpenTree(A("").c_str(), 5000000, 1, 0);
    ASSERT_NE(tree, nullptr);
    int repeated = 0, others = 0;
    for (const auto& [key, offsets] : brute) {
        const std::vector<std::uint32_t> listed = Listed(tree, key);
        if (offsets.size() > 1) {
            ++repeated;
            EXPECT_EQ(listed, Flagged(offsets));
        } else if (!listed.empty()) {
            ++others;
            EXPECT_EQ(listed, Flagged(offsets));
            EXPECT_TRUE(inB.count(key)) << "a single node whose position is not B's";
        }
    }
    EXPECT_EQ(StartSerialScanning(tree), repeated + others);
    CloseTree(tree);
    EXPECT_GT(repeated, 0);

    // As a fresh build of A's user index, for the repeated positions.
    ASSERT_EQ(Base_BuildUTree(a_), 1);
    tree = OpenTree(A("").c_str(), 5000000, 1, 0);
    ASSERT_NE(tree, nullptr);
    for (const auto& [key, offsets] : brute) {
        if (offsets.size() > 1) {
            EXPECT_EQ(Listed(tree, key), Flagged(offsets));
        }
    }
    CloseTree(tree);
}

std::uint64_t NoFreeSpace(bool, std::string_view) {
    return 0;
}

TEST_F(UTreeAppend, Failures) {
    // The rebuild fails (no disk space): -1, the old tree files come back.
    {
        const std::string td = FileText(A(".td0")), ti = FileText(A(".ti0"));
        SetFreeSpaceSource(&NoFreeSpace);
        HostRecorder::answer = 3;
        HostRecorder::dialogs.clear();
        EXPECT_EQ(UTree_Append(a_, b_, 5000000), -1);
        EXPECT_EQ(HostRecorder::dialogs.size(), 1u) << "the rebuild's disk space question";
        SetFreeSpaceSource(nullptr);
        HostRecorder::answer = 0;
        EXPECT_TRUE(FileText(A(".td0")) == td && FileText(A(".ti0")) == ti) << "the old tree files";
        EXPECT_FALSE(FileExists(A(".tod")) || FileExists(A(".toi")));
    }

    // A cancel in pass 2 or 3: the tree is new, no user index stays.
    for (const char* pass : {"pass 2 of 3", "pass 3 of 3"}) {
        PassCancel::cancelIn.clear();
        ASSERT_EQ(Base_BuildTree(a_), 1);
        ASSERT_EQ(Base_BuildUTree(a_), 1) << LastError();
        PassCancel::cancelIn = std::string("Appending Velmarquistovan 5.0 Tree, ") + pass;
        EXPECT_EQ(UTree_Append(a_, b_, 5000000), std::string(pass) == "pass 2 of 3" ? -1 : -2)
            << pass << " " << LastError();
        EXPECT_FALSE(FileExists(A(".ue0")) || FileExists(A(".uh0"))) << pass;
        EXPECT_FALSE(FileExists(A(".tod"))) << pass;
        EXPECT_EQ(Base_CheckUTree(a_), 0) << pass;
        EXPECT_EQ(Base_CheckTree(a_), 1) << pass;
    }
    PassCancel::cancelIn.clear();

    // No tree data: -1, nothing changed.
    ASSERT_EQ(Base_BuildTree(a_), 1);
    ASSERT_EQ(Base_BuildUTree(a_), 1);
    ::unlink(A(".td0").c_str());
    EXPECT_EQ(UTree_Append(a_, b_, 5000000), -1);
    EXPECT_TRUE(FileExists(A(".ti0")) && FileExists(A(".ue0")));
}

// Pass 1 reports every 10,000 elements of the old user index: an index of
// more than that is cancelled at its first report. Nothing has changed yet:
// the old tree and its own index stay as they were.
TEST_F(UTreeAppend, CancelInPass1) {
    ::unlink(A(".ue0").c_str());
    ::unlink(A(".uh0").c_str());
    WriteUserIndex(A(""), 10050);
    ARBOR_Tree* tree = OpenTree(A("").c_str(), 5000000, 1, 0);
    ASSERT_NE(tree, nullptr);
    ASSERT_GE(StartSerialScanning(tree), 10000);
    CloseTree(tree);
    const std::string td = FileText(A(".td0")), ti = FileText(A(".ti0"));
    const std::string ue = FileText(A(".ue0")), uh = FileText(A(".uh0"));
    PassCancel::cancelIn = "Appending Velmarquistovan 5.0 Tree, pass 1 of 3";
    PassCancel::cancels = 0;
    EXPECT_EQ(UTree_Append(a_, b_, 5000000), -1) << LastError();
    EXPECT_EQ(PassCancel::cancels, 1);
    EXPECT_TRUE(FileText(A(".td0")) == td && FileText(A(".ti0")) == ti) << "the old tree";
    EXPECT_TRUE(FileText(A(".ue0")) == ue && FileText(A(".uh0")) == uh) << "the old tree's own index";
    EXPECT_FALSE(FileExists(A(".tod")) || FileExists(A(".toi")));
    EXPECT_FALSE(FileExists(folder_ / "B.fe0")) << "nothing done past pass 1";
}

// The new tree lacks moves of the old one (its games deleted): the marks
// cannot be carried over. Error 0 ends the export, and the old user index,
// which names nodes of the old tree, goes.
TEST_F(UTreeAppend, OldTreeNotInTheNewOneIsError0) {
    for (int record = 0; record < static_cast<int>(aGames_.size()); ++record) Base_ToggleDelete(a_, record);
    HostRecorder::errors.clear();
    EXPECT_EQ(UTree_Append(a_, b_, 5000000), -1);
    ASSERT_EQ(HostRecorder::errors.size(), 1u);
    EXPECT_EQ(HostRecorder::errors[0].rfind("Error # 0", 0), 0u) << HostRecorder::errors[0];
    EXPECT_FALSE(FileExists(A(".ue0")) || FileExists(A(".uh0")));
    EXPECT_FALSE(FileExists(A(".tod")) || FileExists(A(".toi")));
    EXPECT_EQ(Base_CheckUTree(a_), 0);
    EXPECT_EQ(Base_CheckTree(a_), 1);
}

}  // namespace
}  // namespace vqdb::test
