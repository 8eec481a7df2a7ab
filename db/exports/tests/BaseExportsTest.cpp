// The driver operations that the Base_ exports serve: the default binary
// search, deletion, the flags, base information and record patterns.
#include "db/exports/tests/ExportTestSupport.h"

namespace vqdb::test {
namespace {

using BaseExports = ExportTest;

// The keys are planned in ascending order because the search compares keys by position. The answer
// is the first position whose key is not below the one sought.
TEST_F(BaseExports, DefaultFindSearchesTheFirstKeyField) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).keys = {10, 20, 20, 30};
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    const TExportPatternEntry entry{2, const_cast<char*>("Key"), 2, const_cast<char*>("4"), nullptr};
    const TExportPattern pattern{1, const_cast<TExportPatternEntry*>(&entry)};
    TDbRecordHandle* key = Record_CreateRecord(&pattern);
    TDbFieldHandle* field = Record_GetField(key, 0);
    // With the keys 10, 20, 20, 30, looking for 20 gives 1, the first of the two equal keys. 25
    // gives 3, the place where it would go, with the flag 0, and 40 gives 4, one past the last
    // position.
    const struct {
        int key, position, exact;
    } cases[] = {{5, 0, 0}, {10, 0, 1}, {20, 1, 1}, {25, 3, 0}, {30, 3, 1}, {40, 4, 0}};
    for (const auto& c : cases) {
        IntField_SetValue(field, c.key);
        // Starts at -1, which is neither answer, so a search that leaves the flag unwritten fails
        // the check.
        int exact = -1;
        EXPECT_EQ(Base_Find(base, key, nullptr, &exact), c.position) << c.key;
        EXPECT_EQ(exact, c.exact) << c.key;
    }

    // Over a subset, positions are the subset's and records go through BaseNum.
    TDbSubsetHandle* subset = Subset_CreateTmp(4);
    Subset_Include(subset, 1);
    Subset_Include(subset, 3);
    // The subset holds records 1 and 3 with the keys 20 and 30, so 25 falls at subset position 1
    // and not at base position 3.
    IntField_SetValue(field, 25);
    TTestBases::reads.clear();
    int exact = -1;
    EXPECT_EQ(Base_Find(base, key, subset, &exact), 1);
    EXPECT_EQ(exact, 0);
    for (std::int32_t r : TTestBases::reads) EXPECT_TRUE(r == 1 || r == 3) << r;

    // Empty: 0, not exact, nothing read.
    Subset_Exclude(subset, 1);
    Subset_Exclude(subset, 3);
    TTestBases::reads.clear();
    exact = -1;
    EXPECT_EQ(Base_Find(base, key, subset, &exact), 0);
    EXPECT_EQ(exact, 0);
    EXPECT_TRUE(TTestBases::reads.empty());
    EXPECT_EQ(Base_Find(base, key, subset, nullptr), 0) << "the exact flag is optional";

    Subset_Destroy(subset);
    Record_Destroy(key);
    Base_BaseDestroy(base);
}

TEST_F(BaseExports, FlagsDeletionAndDefaults) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).keys = {1, 2};
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseLength(base), 2);
    EXPECT_EQ(Base_GetOEMCoding(base), 0);
    Base_SetOEMCoding(base, 5);
    EXPECT_EQ(Base_GetOEMCoding(base), 1);
    // Both setters turn a nonzero value into 1: the 5 above and the -3 here read back as 1.
    Base_SetCopyEventToSite(base, -3);
    EXPECT_EQ(Base_GetCopyEventToSite(base), 1);
    Base_SetCopyEventToSite(base, 0);
    EXPECT_EQ(Base_GetCopyEventToSite(base), 0);

    Base_ToggleDelete(base, 1);
    EXPECT_EQ(LastDialog(), "1 4 Error # 907\nBASE: Unsupported action") << "not fatal";
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Base_IsDeleted(base, 1), 0);
    EXPECT_EQ(Base_GetDeletedSubset(base), nullptr);
    EXPECT_EQ(Base_UnsortedFromSorted(base, 1), 1);

    TExportPattern empty{0, nullptr};
    TDbRecordHandle* record = Record_CreateRecord(&empty);
    EXPECT_EQ(Base_Write(base, 0x10000000, record), -1);
    EXPECT_EQ(LastError(), "Error # 907\nBASE: Unsupported action");
    Base_SetBaseInfo(base, std::vector<char>(784, 0).data());
    // The same text as after the failed write, yet a new error: LastError empties the message when
    // it is read, as the empty answer further down shows after calls that raise nothing.
    EXPECT_EQ(LastError(), "Error # 907\nBASE: Unsupported action");
    Base_Update(base);
    Base_EnableFastAccess(base, record);
    Base_DisableFastAccess(base);
    EXPECT_EQ(LastError(), "");
    Record_Destroy(record);
    Base_BaseDestroy(base);
}

TEST_F(BaseExports, InformationAndPattern) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).description = std::string(400, 'x');
    TTestBases::Plan(b).keys = {42};
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    // The block is 784 bytes: four of flags, then three texts of 260 bytes at 4, 264 and 524. The
    // 400 x's are cut to 259 plus the closing zero, and the first # behind the block shows whether
    // a write ran past the end.
    std::vector<char> info(784 + 16, '#');
    Base_GetBaseInfo(base, info.data());
    std::int32_t flags;
    std::memcpy(&flags, info.data(), 4);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(std::string(info.data() + 4), CanonicalBaseName(b));
    EXPECT_EQ(std::string(info.data() + 264), std::string(259, 'x'));
    EXPECT_EQ(std::string(info.data() + 524), CanonicalBaseName(b) + ".tree");
    EXPECT_EQ(info[784], '#');

    EXPECT_EQ(Base_GetRecordLength(base), 1);
    TExportPattern* pattern = Base_GetRecordPattern(base);
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->count, 1);
    EXPECT_STREQ(pattern->entries[0].name, "Key");
    TDbRecordHandle* record = Record_CreateRecord(pattern);
    EXPECT_EQ(Base_Read(base, 0, record), 1);
    EXPECT_EQ(IntField_GetValue(Record_GetField(record, 0)), 42);
    EXPECT_EQ(Base_Read(base, 1, record), 0) << "the driver's error ends the read";
    // Takes the read error away, so the check at the end sees only what the second Core_DestroyRP
    // raises.
    LastError();
    Record_Destroy(record);
    Core_DestroyRP(pattern);
    Core_DestroyRP(pattern);
    EXPECT_EQ(LastError(), "Error # 7\nRAM: Illegal pointer\nCore_DestroyRP") << "freed once";
    Base_BaseDestroy(base);
}

}  // namespace
}  // namespace vqdb::test
