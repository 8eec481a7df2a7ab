// Native bases (type 0) through the exports: created, written, closed,
// reopened and read back; updates, deletion marks and the base information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/exports/tests/NativeTestSupport.h"

namespace vqdb::test {
namespace {

// Two round trips through a base on disk, each making its own base in folder_. The first pushes a
// table of games through one reused record, closes the base, then reads the same table back with a
// fresh record, so what is compared has been through the files. The second does the same with a
// rewrite, a deletion mark and an edited information block between writing and reopening. Records
// are reset before their base is destroyed, and the error text is expected to be empty after each
// full close.
TEST_F(NativeExportTest, CreatedWrittenReopenedAndReadBack) {
    const std::string b = folder_ / "Games";
    TPatternBuilder p;
    // Fields are reached by the order of the Add calls, since the record below is built from this
    // same pattern: 0 the string, 1 the number, 2 the date, 3 the result, 4 the game.
    p.Add(1, "Event").Add(2, "Elo", "2").Add(3, "Date", "YM").Add(5, "Result").Add(4, "~22");
    TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(base), 0);

    // The middle row is blank in every field and the last has Elo -1, so empty text, zeros and the
    // sign must all survive storage.
    struct Game {
        const char* event;
        int elo;
        int year, month;
        int result;
        const char* moves;
        int plies;
    } games[] = {
        {"Open", 2500, 1999, 4, 2, "1. e4 e5 2. Nf3 Nc6 3. Bb5", 5},
        {"", 0, 0, 0, 0, "", 0},
        {"Memorial with a longer name", -1, 2024, 12, 3, "1. d4 d5 2. c4", 3},
    };
    TRecord record(p.Get());
    for (const Game& g : games) {
        StringField_SetStr(record.Field(0), g.event);
        IntField_SetValue(record.Field(1), g.elo);
        DateField_SetYear(record.Field(2), g.year);
        DateField_SetMonth(record.Field(2), g.month);
        ResultField_SetValue(record.Field(3), g.result);
        SetGame(record.Field(4), g.moves);
        // Writing at the current length appends, and the return value is the new record's index:
        // 0, 1 and 2 for the three rows.
        EXPECT_EQ(Base_Write(base, Base_GetBaseLength(base), record.Get()), &g - games) << g.event;
    }
    EXPECT_EQ(Base_GetBaseLength(base), 3);
    record.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");

    base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseLength(base), 3);
    TRecord back(p.Get());
    for (const Game& g : games) {
        ASSERT_EQ(Base_Read(base, static_cast<int>(&g - games), back.Get()), 1) << LastError();
        EXPECT_STREQ(StringField_GetStrPtr(back.Field(0)), g.event);
        EXPECT_EQ(IntField_GetValue(back.Field(1)), static_cast<short>(g.elo)) << g.event;
        EXPECT_EQ(DateField_GetYear(back.Field(2)), g.year) << g.event;
        EXPECT_EQ(DateField_GetMonth(back.Field(2)), g.month) << g.event;
        EXPECT_EQ(ResultField_GetValue(back.Field(3)), g.result) << g.event;
        EXPECT_EQ(Plies(back.Field(4)), g.plies) << g.event;
    }
    // With three records the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(Base_Read(base, 3, back.Get()), 0);
    EXPECT_EQ(LastError(), "Error # 903\nBASE: Invalid record number");
    back.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

TEST_F(NativeExportTest, InformationDeletionAndRewrites) {
    const std::string b = folder_ / "Info";
    TPatternBuilder p;
    p.Add(1, "Name");
    TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    TRecord record(base);
    for (const char* name : {"one", "two", "three"}) {
        StringField_SetStr(record.Field(0), name);
        // An index far beyond the length also appends; the count of 3 checked after closing
        // confirms it.
        Base_Write(base, 0x10000000, record.Get());
    }
    StringField_SetStr(record.Field(0), "TWO, rewritten longer");
    // The new text has 21 characters against the 3 of "two", so it cannot fit in the old text's
    // place, yet the record must keep index 1.
    EXPECT_EQ(Base_Write(base, 1, record.Get()), 1);
    Base_ToggleDelete(base, 2);
    char info[784] = {};
    Base_GetBaseInfo(base, info);
    // In the 784-byte block the base's path starts at byte 4 and the title at byte 264.
    EXPECT_EQ(std::string(info + 4), b);
    std::strcpy(info + 264, "My games");
    info[0] = 1;
    Base_SetBaseInfo(base, info);
    record.Reset();
    Base_BaseDestroy(base);

    char shortInfo[264] = {};
    Base_GetShortInfo(0, b.c_str(), shortInfo);
    EXPECT_EQ(std::string(shortInfo + 4), "My games");
    int count = 0;
    std::memcpy(&count, shortInfo, 4);
    // The count still includes record 2, since a deletion mark does not remove a record.
    EXPECT_EQ(count, 3);

    base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    Base_GetBaseInfo(base, info);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(std::string(info + 264), "My games");
    EXPECT_EQ(Base_IsDeleted(base, 2), 1);
    EXPECT_EQ(Base_IsDeleted(base, 1), 0);
    TRecord back(base);
    const char* expected[] = {"one", "TWO, rewritten longer", "three"};
    for (int i = 0; i < 3; ++i) {
        Base_Read(base, i, back.Get());
        // Record 2 is marked deleted and still gives its text, "three".
        EXPECT_STREQ(StringField_GetStrPtr(back.Field(0)), expected[i]) << i;
    }
    back.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
