// Sorting subsets by chosen fields: empty patterns and subsets, equal and
// descending keys, scan numbers, library references in their library's key
// order, the disk space questions, and a large random subset against the
// outside `sort`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db/bases/SubsetSort.h"
#include "db/core/FileUtils.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

// Bytes that FakeFreeSpace reports. The value ~0ull is the largest 64-bit number, so space is
// short only in a test that lowers one of the two. SetUp puts both back, because they are globals
// that outlive a test.
std::uint64_t tempFree = ~0ull;
std::uint64_t baseFree = ~0ull;

// Answers by the kind of disk alone and ignores the path, so the real disks have no say in the
// result.
std::uint64_t FakeFreeSpace(bool temporary, std::string_view) {
    return temporary ? tempFree : baseFree;
}

class SubsetSort : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        HostRecorder::RegisterProgress();
        tempFree = baseFree = ~0ull;
        SetFreeSpaceSource(FakeFreeSpace);
    }
    // The source is taken out before the base class tears down, so that no later test meets the
    // fake numbers.
    void TearDown() override {
        SetFreeSpaceSource(nullptr);
        NativeExportTest::TearDown();
    }
    TDbBase* Create(const std::string& leaf, TPatternBuilder& p) {
        TDbBase* base = Base_BaseCreate((folder_ / leaf).c_str(), p.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    }
    // A base of int values.
    TDbBase* Numbers(const std::vector<int>& values) {
        // The fields are added to the fixture's own builder at every call, so a test calls Numbers
        // once at most. GoogleTest builds a new fixture for each test, which starts the pattern
        // afresh.
        numbers_.Add(2, "N", "4").Add(2, "M", "4");
        TDbBase* base = Create("N", numbers_);
        TRecord r(numbers_.Get());
        for (std::size_t i = 0; i < values.size(); ++i) {
            IntField_SetValue(r.Field(0), values[i]);
            // M is 0 for even records and 1 for odd ones, which gives groups of equal keys beside
            // the values in N.
            IntField_SetValue(r.Field(1), static_cast<int>(i % 2));
            EXPECT_EQ(Base_Write(base, 0x10000000, r.Get()), static_cast<int>(i));
        }
        return base;
    }
    // Each member goes in as a run of one record. The caller owns the handle and destroys it.
    TDbSubsetHandle* Subset(int count, const std::vector<int>& members) {
        TDbSubsetHandle* s = Subset_CreateTmp(count);
        for (int m : members) Subset_IncludeRange(s, m, 1);
        return s;
    }

    TPatternBuilder numbers_;
};

TEST_F(SubsetSort, PatternsSubsetsEqualAndDescendingKeys) {
    TDbBase* base = Numbers({50, 30, 70, 10, 20, 30});
    TDbSubsetHandle* all = Subset(6, {0, 1, 2, 3, 4, 5});
    // The -7 is a marker no sort can produce, so any write to the array shows. A pattern without
    // fields succeeds, writes nothing and reports no progress.
    std::vector<int> order(6, -7);
    TPatternBuilder none;
    EXPECT_EQ(Base_SortSubset(base, order.data(), all, none.Get()), 1);
    EXPECT_EQ(order, std::vector<int>(6, -7)) << "untouched";
    EXPECT_TRUE(HostRecorder::progress.empty());

    TPatternBuilder byN;
    byN.Add(2, "N", "4");
    TDbSubsetHandle* empty = Subset(6, {});
    EXPECT_EQ(Base_SortSubset(base, order.data(), empty, byN.Get()), 1);
    // An empty subset with a real key still opens and closes the progress display once, unlike the
    // pattern without fields.
    EXPECT_EQ(HostRecorder::progress, (std::vector<std::string>{"start Sorting. Pass 1 of 2 ... 1", "end"}));
    EXPECT_EQ(order, std::vector<int>(6, -7));

    // The result lists scan numbers, that is places within the subset, not record numbers. Members
    // 1, 3, 4 hold 30, 10, 20: the smallest is at place 1, then 2, then 0, hence {1, 2, 0}. Flag 4
    // on the key turns this into {0, 2, 1}. Over all six, the two 30s at 1 and 5 stay in that
    // order.
    struct Case {
        const char* name;
        std::vector<int> members;
        int flags;
        std::vector<int> order;
    } cases[] = {
        // Scan numbers: the records 1, 3, 4 hold 30, 10, 20.
        {"scan numbers", {1, 3, 4}, 0, {1, 2, 0}},
        {"descending", {1, 3, 4}, 4, {0, 2, 1}},
        {"equal keys", {1, 5}, 0, {0, 1}},
        {"all", {0, 1, 2, 3, 4, 5}, 0, {3, 4, 1, 5, 0, 2}},
    };
    for (const Case& c : cases) {
        TPatternBuilder p;
        p.Add(2, "N", "4", c.flags);
        TDbSubsetHandle* s = Subset(6, c.members);
        std::vector<int> out(c.members.size(), -1);
        EXPECT_EQ(Base_SortSubset(base, out.data(), s, p.Get()), 1) << c.name << LastError();
        EXPECT_EQ(out, c.order) << c.name;
        Subset_Destroy(s);
    }
    // Three equal keys keep their scan order.
    TPatternBuilder byM;
    byM.Add(2, "M", "4");
    TDbSubsetHandle* evens = Subset(6, {0, 2, 4});
    std::vector<int> out(3, -1);
    EXPECT_EQ(Base_SortSubset(base, out.data(), evens, byM.Get()), 1);
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2}));

    for (TDbSubsetHandle* s : {all, empty, evens}) Subset_Destroy(s);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

TEST_F(SubsetSort, LibraryReferencesSortInTheirLibrarysKeyOrder) {
    TPatternBuilder keyed, plain, games;
    // The two libraries get the same names and differ in the flag 2 on the name field. With it the
    // library has a key order to take ranks from; without it there is none.
    keyed.Add(1, "~3", "", 2);
    plain.Add(1, "~3");
    games.Add(0, "~1", "Players", 0, &keyed).Add(0, "~2", "Others", 0, &plain);
    TDbBase* base = Create("L", games);
    TRecord r(games.Get());
    Record_LinkToBase(r.Get(), base);
    // Stored out of alphabetical order, so that a library record number differs from its rank:
    // Lind is record 0 but rank 1.
    for (const char* name : {"Lind", "Adler", "Stern"}) {
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(0)), 0), name);
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(1)), 0), name);
        Base_Write(base, 0x10000000, r.Get());
    }
    r.Reset();
    TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
    TDbBase* others = Base_EmbeddedBaseOpen(base, "Others");
    std::vector<std::uint32_t> table;
    // The table is indexed by library record number and holds the rank: Lind 1, Adler 0, Stern 2.
    // The return value is the number of ranks.
    EXPECT_EQ(BuildRankTable(*reinterpret_cast<TBaseDriver*>(library), table), 3);
    EXPECT_EQ(table, (std::vector<std::uint32_t>{1, 0, 2}));
    // A library without a key order gives -1. The vector still holds three ranks from the call
    // above, so the empty check shows that they are dropped.
    EXPECT_EQ(BuildRankTable(*reinterpret_cast<TBaseDriver*>(others), table), -1);
    EXPECT_TRUE(table.empty());
    Base_BaseDestroy(library);
    Base_BaseDestroy(others);

    TDbSubsetHandle* all = Subset(3, {0, 1, 2});
    std::vector<int> order(3, -1);
    TPatternBuilder byWhite;
    byWhite.Add(0, "~1", "Players", 0, &keyed);
    EXPECT_EQ(Base_SortSubset(base, order.data(), all, byWhite.Get()), 1) << LastError();
    EXPECT_EQ(order, (std::vector<int>{1, 0, 2})) << "Adler, Lind, Stern";
    Subset_Destroy(all);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

TEST_F(SubsetSort, DiskSpaceQuestions) {
    TDbBase* base = Numbers({5, 4, 3, 2, 1, 0, 9, 8, 7, 6});
    const std::uint64_t n = 10;
    TDbSubsetHandle* all = Subset(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    TPatternBuilder byN;
    byN.Add(2, "N", "4");
    std::vector<int> order(10, -1);
    // The size is cut to whole KB. For ten records both 120 and 930 bytes give 0 KB, so the two
    // questions read alike and the cases differ by their space limits.
    const auto question = [](std::uint64_t bytes) {
        return "0 20 Possibly no sufficient free space in Windows temporary directory.\n" +
               std::to_string(bytes / 1024) +
               " KB required\n\nPress OK to try anyway\nPress Abort to cancel action";
    };
    const std::string si = folder_ / "N.#si";
    const std::string sd = folder_ / "N.#sd";
    // With n = 10 the limits are 120 and 930 bytes, each tried at the edge. At 119 temporary bytes
    // the sort asks, and OK (1) puts its files beside the base. At 120 it needs 930 on the base's
    // disk: 930 is enough without a question, 929 asks. Abort (3) makes the sort return 0.
    struct Case {
        const char* name;
        std::uint64_t temp, disk;
        int answer;
        int result;
        std::vector<std::string> dialogs;
        bool besideBase;
    } cases[] = {
        {"under 12 N, Abort", 12 * n - 1, ~0ull, 3, 0, {question(12 * n)}, false},
        {"under 12 N, OK", 12 * n - 1, ~0ull, 1, 1, {question(12 * n)}, true},
        {"93 N on the base's disk", 12 * n, 93 * n, 3, 1, {}, true},
        {"93 N nowhere, OK", 12 * n, 93 * n - 1, 1, 1, {question(93 * n)}, false},
        {"93 N nowhere, Abort", 12 * n, 93 * n - 1, 3, 0, {question(93 * n)}, false},
    };
    // The files of a finished sort stay on disk, so they are removed first; otherwise one case's
    // files would count for the next.
    for (const Case& c : cases) {
        std::remove(si.c_str());
        std::remove(sd.c_str());
        tempFree = c.temp;
        baseFree = c.disk;
        HostRecorder::answer = c.answer;
        HostRecorder::dialogs.clear();
        HostRecorder::progress.clear();
        std::fill(order.begin(), order.end(), -1);
        EXPECT_EQ(Base_SortSubset(base, order.data(), all, byN.Get()), c.result) << c.name;
        HostRecorder::answer = 0;
        EXPECT_EQ(HostRecorder::dialogs, c.dialogs) << c.name;
        EXPECT_EQ(std::ifstream(si).good(), c.besideBase) << c.name;
        EXPECT_EQ(std::ifstream(sd).good(), c.besideBase) << c.name;
        if (c.result == 1) {
            // Value 0 is at place 5 and value 9 at place 6; the order reads like the stored values
            // because this permutation is its own inverse.
            EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0, 9, 8, 7, 6})) << c.name;
        } else {
            // An aborted sort closes the progress it opened and never reaches a sorting pass.
            EXPECT_EQ(HostRecorder::progress, (std::vector<std::string>{"start  1", "end"})) << c.name;
        }
    }
    Subset_Destroy(all);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

// 25,000 of 30,000 records in three runs of keys, by (White, Date): the keys
// in output order are those of `LC_ALL=C sort` over the same keys as hex.
TEST_F(SubsetSort, ARandomSubsetAgainstTheOutsideSort) {
    const std::string sort = "/usr/bin/sort";
    if (!vqtesting::RequireTool(sort)) return;
    TPatternBuilder keyed, games;
    keyed.Add(1, "~3", "", 2);
    games.Add(0, "~1", "Players", 0, &keyed).Add(3, "Date", "Y");
    TDbBase* base = Create("S", games);
    // The seed fixes names and years, but how std::shuffle draws is left to the library, so the
    // members may vary by platform. The checks therefore compare with the tool, not with stored
    // results.
    std::mt19937 random(27);
    constexpr int kRecords = 30000;
    {
        TRecord r(games.Get());
        Record_LinkToBase(r.Get(), base);
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = "P" + std::to_string(random() % 300);
            StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(0)), 0), name.c_str());
            DateField_SetYear(r.Field(1), 1900 + static_cast<int>(random() % 100));
            ASSERT_EQ(Base_Write(base, 0x10000000, r.Get()), i) << LastError();
        }
    }
    std::vector<int> members(kRecords);
    for (int i = 0; i < kRecords; ++i) members[static_cast<std::size_t>(i)] = i;
    std::shuffle(members.begin(), members.end(), random);
    members.resize(25000);
    // The subset is scanned in ascending record order, so after this sort members[j] is the record
    // of scan number j. keyOf relies on it.
    std::sort(members.begin(), members.end());
    TDbSubsetHandle* subset = Subset(kRecords, members);
    std::vector<int> order(25000, -1);
    EXPECT_EQ(Base_SortSubset(base, order.data(), subset, games.Get()), 1) << LastError();

    // Each record's key as hex: the player's rank in the library (the
    // record's own key order), then the date.
    TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
    std::vector<std::uint32_t> ranks;
    ASSERT_EQ(BuildRankTable(*reinterpret_cast<TBaseDriver*>(library), ranks), 300);
    Base_BaseDestroy(library);
    TRecord back(games.Get());
    TDbRecord& keys = *reinterpret_cast<TDbRecord*>(back.Get());
    auto& white = static_cast<TDbLibRefField&>(keys.GetField(0));
    white.SetFlags(kFlagRefOnly);
    white.SetRankTable(ranks.data(), 300);
    ASSERT_EQ(white.GetInt(), -1);
    // Takes a scan number and reads its record into the shared `back`, so each call replaces the
    // last record. Two digits per byte, zero-padded, make text order equal byte order: 0a comes
    // before 10.
    const auto keyOf = [&](int scan) {
        EXPECT_EQ(Base_Read(base, members[static_cast<std::size_t>(scan)], back.Get()), 1);
        std::uint8_t key[16];
        const std::int32_t n = keys.PackKey(key, 16);
        std::string text;
        char hex[3];
        for (std::int32_t i = 0; i < n; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", key[i]);
            text += hex;
        }
        return text;
    };
    // The keys in output order stay in memory, while the file gets them in scan order for the tool
    // to sort. The block closes the file before the tool reads it.
    std::vector<std::string> sorted;
    const std::string lines = folder_ / "keys.txt";
    {
        std::ofstream out(lines);
        for (int j = 0; j < 25000; ++j) {
            sorted.push_back(keyOf(order[static_cast<std::size_t>(j)]));
            out << keyOf(j) << "\n";
        }
    }
    int code = -1;
    // The C locale compares plain bytes; another locale could order the lines differently.
    const std::string expected = vqtesting::Capture({"/usr/bin/env", "LC_ALL=C", sort, lines}, &code);
    ASSERT_EQ(code, 0);
    std::string got;
    for (const std::string& k : sorted) got += k + "\n";
    EXPECT_EQ(got, expected);
    // Equal keys give equal lines, so the text comparison would miss one scan number written twice
    // in place of another with the same key. Sorted, the numbers must be exactly 0 to 24999.
    std::vector<int> scans(order);
    std::sort(scans.begin(), scans.end());
    for (int j = 0; j < 25000; ++j)
        ASSERT_EQ(scans[static_cast<std::size_t>(j)], j) << "every scan number once";
    back.Reset();
    Subset_Destroy(subset);
    Base_BaseDestroy(base);
}

}  // namespace
}  // namespace vqdb::test
