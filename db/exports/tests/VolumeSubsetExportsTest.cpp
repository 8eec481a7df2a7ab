// The Volume_ and Subset_ exports over the volume container and subsets, and
// the Record_/Field_ accessors.
#include "db/core/MoveByteTable.h"
#include "db/exports/tests/ExportTestSupport.h"
#include "vq20gm.h"

namespace vqdb::test {
namespace {

using VolumeExports = ExportTest;
using SubsetExports = ExportTest;
using FieldExports = ExportTest;

// One container goes through its whole life here, and the half after the reopen relies on entries
// made, moved and deleted in the first half, so a step removed early changes what later checks
// find.
TEST_F(VolumeExports, FilesFoldersAndSearches) {
    const std::string name = folder_ / "v.vol";
    TDbVolume* volume = Volume_Create(name.c_str());
    ASSERT_NE(volume, nullptr) << LastError();
    // Kind 1 makes a folder and kind 2, used further down, stands for files. The last argument is
    // the id of the parent directory, with 0 for the root.
    Volume_CreateEntry(volume, "games", 1, 0);
    const int games = Volume_ChangeDir(volume, "games", 0);
    EXPECT_GT(games, 0);
    Volume_CreateEntry(volume, "deep", 1, games);
    const int deep = Volume_ChangeDir(volume, "deep", games);
    EXPECT_EQ(Volume_ChangeDir(volume, "", deep), games) << "an empty name goes up";
    EXPECT_EQ(Volume_ChangeDir(volume, "", games), 0);
    // Going up from the root stays at 0, so 0 is an ordinary result as well as the one a refusal
    // gives.
    EXPECT_EQ(Volume_ChangeDir(volume, "", 0), 0);
    // A directory id not in use is refused (541), for a name and for going up.
    for (const char* name : {"games", ""}) {
        // Since a refusal also returns 0, only the error text tells the two apart. Clearing the
        // list first keeps the second pass from being satisfied by the error of the first.
        HostRecorder::errors.clear();
        EXPECT_EQ(Volume_ChangeDir(volume, name, 12345), 0);
        EXPECT_EQ(LastError().rfind("Error # 541", 0), 0u) << LastError();
    }

    TDbVolumeFile* file = Volume_CreateFile(volume, "a", 6, games);
    // The buffer starts with nines so that the zeros checked below must have come from the read.
    std::uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
    Volume_BlockReadFile(file, bytes, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 6), std::vector<std::uint8_t>(6, 0)) << "zero-filled";
    // This write follows a read of all six bytes with no seek between them, yet the size stays 6
    // and "abcdef" is later read from the start. Block calls therefore begin at the start of the
    // file, not where the last one ended.
    Volume_BlockWriteFile(file, "abcdef", 6);
    Volume_CloseFile(file);
    Volume_SetFlags(volume, 0x12, "a", 2, games);
    Volume_CreateFile(volume, "b", 0, games);
    Volume_CloseFile(Volume_OpenFile(volume, "b", games));

    std::vector<std::string> found;
    // The loop runs until Volume_FindNext gives null, which leaves no handle to close. The folder
    // search below stops at its first hit and is closed by hand.
    for (TDbVolumeSearch* s = Volume_FindFirst(volume, 2, games); s; s = Volume_FindNext(volume, s)) {
        found.push_back(std::string(Volume_GetFileName(s)) + " " + std::to_string(Volume_GetFileFlags(s)) +
                        " " + std::to_string(Volume_GetFlags(s)) + " " +
                        std::to_string(Volume_GetFileSize(s)));
    }
    // The columns are name, kind, flags and size. For "a" the flags 0x12 print as 18 and the size
    // is 6; "b" was given neither. The folder "deep" sits in the same directory but is kept out by
    // asking for kind 2.
    EXPECT_EQ(found, (std::vector<std::string>{"a 2 18 6", "b 2 0 0"}));
    TDbVolumeSearch* folders = Volume_FindFirst(volume, 1, 0);
    EXPECT_EQ(Volume_GetFileSize(folders), 0) << "a folder has no size";
    Volume_FindClose(volume, folders);

    // The move changes directory and name in one call, from "a" in games to "moved" in the root,
    // which is why the reopened volume is asked for it under directory 0.
    Volume_MoveRename(volume, "a", 2, games, "moved", 0);
    Volume_DeleteFile(volume, "b", 2, games);
    EXPECT_EQ(Volume_OpenFile(volume, "b", games), nullptr);
    EXPECT_EQ(LastError(), "Error # 503\nARRAY: File not found");
    Volume_Update(volume);
    Volume_Close(volume);

    volume = Volume_Open(name.c_str());
    file = Volume_OpenFile(volume, "moved", 0);
    // Seven zeroed bytes for a read of six leave a terminator for the string comparison.
    char back[7] = {};
    Volume_BlockReadFile(file, back, 6);
    EXPECT_STREQ(back, "abcdef");
    Volume_Close(volume);
    // The 503 was already read above, so an empty text here means that nothing after it reported
    // an error.
    EXPECT_EQ(LastError(), "");
}

TEST_F(VolumeExports, ANonVolumeIsRefusedAndLeftFree) {
    const std::string name = folder_ / "not.vol";
    WriteWholeFile(name, std::vector<std::uint8_t>(600, 'x'));
    EXPECT_EQ(Volume_Open(name.c_str()), nullptr);
    EXPECT_EQ(LastError(), "Error # 539\nARRAY: Invalid volume version");
    // Creating a volume under the same name is the probe for whether the refused open let go of
    // the file.
    TDbVolume* volume = Volume_Create(name.c_str());
    ASSERT_NE(volume, nullptr) << LastError();
    Volume_Close(volume);
}

TEST_F(SubsetExports, SetsScansAndComments) {
    TDbSubsetHandle* a = Subset_CreateTmp(10);
    EXPECT_EQ(Subset_MaxLength(a), 10);
    // The last argument is a count, not an end: from 2, three records give 2, 3 and 4. Toggling 3
    // then takes it out and including 9 leaves {2, 4, 9}.
    Subset_IncludeRange(a, 2, 3);
    Subset_Toggle(a, 3);
    Subset_Include(a, 9);
    EXPECT_EQ(Subset_CurLength(a), 3);
    // Positions within the set count from zero, so position 2 of {2, 4, 9} is record 9.
    EXPECT_EQ(Subset_BaseNum(a, 2), 9);
    std::vector<int> seen;
    // This scan starts from a record number, and a negative result marks its end. Record 0 is a
    // valid result, hence the test for >= 0.
    for (int r = Subset_SeqAccessInitBase(a, 0); r >= 0; r = Subset_SeqNext(a)) seen.push_back(r);
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 9}));
    Subset_SeqStop(a);
    // This start takes a position in the set instead of a record number: position 1 is record 4.
    EXPECT_EQ(Subset_SeqAccessInitSet(a, 1), 4);
    // The step removes the record the scan stands on, 4, before going on to 9, and leaves {2, 9}.
    EXPECT_EQ(Subset_SeqNextExclude(a), 9);
    Subset_SeqStop(a);
    EXPECT_EQ(Subset_Item(a, 4), 0) << "dropped by the scan";

    TDbSubsetHandle* b = Subset_CreateTmpCopy(a);
    // A count of -1 reaches to the end of the subset. Toggling all ten turns the copy {2, 9} into
    // the other eight records, so joining a gives 10; subtracting a leaves those eight again, and
    // they share nothing with a.
    Subset_ToggleRange(b, 0, -1);
    Subset_Join(b, a);
    EXPECT_EQ(Subset_CurLength(b), 10);
    Subset_Subtract(b, a);
    Subset_Intersect(b, a);
    EXPECT_EQ(Subset_CurLength(b), 0);
    Subset_ExcludeRange(a, 0, -1);
    Subset_CopySubset(b, a);
    // The argument is the number of records to add, not the new length: 10 + 6 = 16.
    Subset_Expand(b, 6);
    EXPECT_EQ(Subset_MaxLength(b), 16);

    const std::string file = folder_ / "s.sub";
    TDbSubsetHandle* onDisk = Subset_CreateInAFile(10, file.c_str());
    Subset_SetComment(onDisk, "marked games");
    Subset_Include(onDisk, 7);
    EXPECT_EQ(Subset_GetCommentLength(onDisk), 12);
    // The reported length of 12 leaves out the terminator, so the buffer needs one byte more.
    char comment[13];
    Subset_GetComment(onDisk, comment);
    EXPECT_STREQ(comment, "marked games");
    Subset_Update(onDisk);
    Subset_Destroy(onDisk);
    TDbSubsetHandle* reopened = Subset_OpenInAFile(10, file.c_str());
    EXPECT_EQ(Subset_Item(reopened, 7), 1);
    TDbSubsetHandle* copy = Subset_CreateCopyInAFile(reopened, (folder_ / "c.sub").c_str());
    EXPECT_EQ(Subset_CurLength(copy), 1);
    for (TDbSubsetHandle* s : {a, b, reopened, copy}) Subset_Destroy(s);
    EXPECT_EQ(LastError(), "");
}

TEST_F(FieldExports, AccessorsOfTheTypedFields) {
    // Record_GetField takes the position in this list, not the type in the first column: position
    // 2 is Result, whose type is 5. Reordering the entries would break the index used for each
    // field below.
    const TExportPatternEntry entries[] = {
        {2, const_cast<char*>("Elo"), 0, const_cast<char*>("2"), nullptr},
        {3, const_cast<char*>("Date"), 0, const_cast<char*>("F"), nullptr},
        {5, const_cast<char*>("Result"), 0, const_cast<char*>(""), nullptr},
        {6, const_cast<char*>("Round"), 0, const_cast<char*>(""), nullptr},
        {7, const_cast<char*>("ECO"), 0, const_cast<char*>(""), nullptr},
        {8, const_cast<char*>("Sex"), 0, const_cast<char*>(""), nullptr},
    };
    const TExportPattern pattern{6, const_cast<TExportPatternEntry*>(entries)};
    TDbRecordHandle* record = Record_CreateRecord(&pattern);
    TDbFieldHandle* elo = Record_GetField(record, 0);
    IntField_SetValue(elo, 2450);
    EXPECT_EQ(IntField_GetValue(elo), 2450);
    TExportPatternEntry remarkEntry{1, const_cast<char*>("Remark"), 0, const_cast<char*>(""), nullptr};
    TDbFieldHandle* remark = Field_CreateField(&remarkEntry);
    StringField_SetStr(remark, "Sicilian");
    // A buffer too small, here none at all, makes the pack return the needed size negated, so
    // negating it again gives the length to allocate.
    const int length = -FieldCrit_Pack(remark, nullptr, 0);
    ASSERT_GT(length, 0) << LastError();
    std::vector<std::uint8_t> packed(std::size_t(length), 0xEE);
    EXPECT_EQ(FieldCrit_Pack(remark, packed.data(), length - 1), -length);
    EXPECT_EQ(packed, std::vector<std::uint8_t>(std::size_t(length), 0xEE)) << "too small: nothing copied";
    EXPECT_EQ(FieldCrit_Pack(remark, packed.data(), length), length);
    // Emptying the field first means the text checked afterwards can only come from the packed
    // bytes.
    Field_SetEmpty(remark);
    FieldCrit_UnPack(remark, packed.data(), length);
    EXPECT_STREQ(StringField_GetStrPtr(remark), "Sicilian");
    // This field was created on its own and is destroyed on its own, while those fetched from the
    // record are left to Record_Destroy.
    Field_DestroyField(remark);

    TDbFieldHandle* date = Record_GetField(record, 1);
    DateField_SetYear(date, 1999);
    DateField_SetMonth(date, 3);
    DateField_SetDay(date, 5);
    EXPECT_EQ(DateField_GetYear(date) * 10000 + DateField_GetMonth(date) * 100 + DateField_GetDay(date),
              19990305);
    // Month takes a factor of 13, room for 0 to 12, and day the low five bits, room for 0 to 31,
    // so packed values sort by date. Here 1999 * 13 + 3 = 25990, shifted to 831680, plus 5 is
    // 831685.
    EXPECT_EQ(FieldCrit_PackDate(1999, 3, 5), ((1999 * 13 + 3) << 5) + 5);

    TDbFieldHandle* result = Record_GetField(record, 2);
    ResultField_SetValue(result, 2);
    EXPECT_EQ(ResultField_GetValue(result), 2);
    TDbFieldHandle* round = Record_GetField(record, 3);
    RoundField_SetRoundN(round, 12);
    RoundField_SetGameN(round, 7);
    // The second game number must replace the first and leave the round alone; bits merely ORed in
    // would give 7 | 3 = 7.
    RoundField_SetGameN(round, 3);
    EXPECT_EQ(RoundField_GetRoundN(round), 12);
    EXPECT_EQ(RoundField_GetGameN(round), 3);
    TDbFieldHandle* eco = Record_GetField(record, 4);
    ECOField_SetValue(eco, 112);
    EXPECT_EQ(ECOField_GetValue(eco), 112);
    TDbFieldHandle* sex = Record_GetField(record, 5);
    SexField_SetValue(sex, 1);
    EXPECT_EQ(SexField_GetValue(sex), 1);
    Field_SetFlags(sex, 4);
    EXPECT_EQ(Field_GetFlags(sex), 4);
    // An emptied ECO field reads as -1, not 0.
    Field_SetEmpty(eco);
    EXPECT_EQ(ECOField_GetValue(eco), -1);
    // A getter used on a field of another type returns 0, which could pass for a real value; the
    // error, which names the export called, shows the mismatch.
    EXPECT_EQ(IntField_GetValue(date), 0);
    EXPECT_EQ(LastError(), "Error # 7\nRAM: Illegal pointer\nIntField_GetValue");
    Record_Destroy(record);
}

TEST_F(FieldExports, ChessFieldsHandTheirGameOver) {
    TExportPatternEntry entry{4, const_cast<char*>("~0"), 0, const_cast<char*>(""), nullptr};
    TDbFieldHandle* a = Field_CreateField(&entry);
    TDbFieldHandle* b = Field_CreateField(&entry);
    ASSERT_NE(a, nullptr) << LastError();
    // The game belongs to the field: it is filled in place, never handed back or freed here, and
    // the comparisons and the pack below see the changes.
    VQGM_Game* game = ChessField_GetBody(a);
    ASSERT_NE(game, nullptr);
    const std::string text = "1. e4 e5 (1... c5) 2. Nf3";
    ASSERT_TRUE(GameReadPgn(game, text.data(), static_cast<std::uint32_t>(text.size())));
    GameFinish(game);
    EXPECT_EQ(ChessField_EqualTo(a, b), 0);
    EXPECT_EQ(ChessField_EqualTo(b, a), 0);
    const std::string main = "1. e4 e5 2. Nf3";
    GameReadPgn(ChessField_GetBody(b), main.data(), static_cast<std::uint32_t>(main.size()));
    GameFinish(ChessField_GetBody(b));
    // Only a has the variation 1... c5, yet the two count as equal, so the comparison goes by the
    // main line.
    EXPECT_EQ(ChessField_EqualTo(a, b), 1);
    EXPECT_EQ(LastError(), "");
    // The packed value is the native body.
    std::uint8_t body[8] = {};
    EXPECT_EQ(FieldCrit_Pack(a, body, 8), 6);
    EXPECT_EQ(std::vector<std::uint8_t>(body, body + 6),
              (std::vector<std::uint8_t>{0x13, 0xE7, 0x0B, 0xE8, 0x13, 0x2B}));

    TExportPatternEntry textEntry{1, const_cast<char*>("Remark"), 0, const_cast<char*>(""), nullptr};
    TDbFieldHandle* remark = Field_CreateField(&textEntry);
    EXPECT_EQ(ChessField_GetBody(remark), nullptr);
    EXPECT_NE(LastError(), "");
    // 0 is the answer both for different games and for a field that holds no game; error 803 marks
    // the second case.
    EXPECT_EQ(ChessField_EqualTo(a, remark), 0);
    EXPECT_EQ(LastError(), "Error # 803\nRECORD: Cannot convert field to type");
    for (TDbFieldHandle* f : {a, b, remark}) Field_DestroyField(f);
    // The start-up built the inverse of the tree data's substitution.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(GetMoveByteInverse()[GetMoveByteTable()[c]], c);
}

TEST_F(FieldExports, CriteriaMadeOneByOne) {
    // The three range criteria have the same shape of exports, so one table of function pointers
    // runs the same steps on each. A criterion's type is the field's type plus 0x10000: 2 becomes
    // 0x10002.
    struct {
        int type;
        int (*getLength)(TDbFieldHandle*);
        void (*setLength)(TDbFieldHandle*, int);
        void (*getPair)(TDbFieldHandle*, int, int*, int*);
        void (*setPair)(TDbFieldHandle*, int, int, int);
        const char* name;
    } ranges[] = {
        {0x10002, IntFieldCrit_GetLength, IntFieldCrit_SetLength, IntFieldCrit_GetPair, IntFieldCrit_SetPair,
         "IntFieldCrit"},
        {0x10003, DateFieldCrit_GetLength, DateFieldCrit_SetLength, DateFieldCrit_GetPair,
         DateFieldCrit_SetPair, "DateFieldCrit"},
        {0x10006, RoundFieldCrit_GetLength, RoundFieldCrit_SetLength, RoundFieldCrit_GetPair,
         RoundFieldCrit_SetPair, "RoundFieldCrit"},
    };
    for (const auto& r : ranges) {
        const char* subtype = r.type == 0x10002 ? "4" : (r.type == 0x10003 ? "F" : "");
        TExportPatternEntry entry{r.type, const_cast<char*>("c"), 0, const_cast<char*>(subtype), nullptr};
        TDbFieldHandle* crit = Field_CreateField(&entry);
        ASSERT_NE(crit, nullptr) << r.name << LastError();
        // The length must be set before the pairs, as it decides which indexes exist: with 2,
        // index 1 is the last valid one and index 2 below is refused.
        r.setLength(crit, 2);
        r.setPair(crit, 1, 10, 20);
        int a = 0, b = 0;
        r.getPair(crit, 1, &a, &b);
        // Both ends are checked in one number: 10 * 100 + 20 = 1020.
        EXPECT_EQ(a * 100 + b, 1020) << r.name;
        EXPECT_EQ(r.getLength(crit), 2) << r.name;
        r.getPair(crit, 2, &a, &b);
        EXPECT_EQ(LastError(), "Error # 12\nRAM: Array bounds violation") << r.name;
        r.setLength(crit, -1);
        EXPECT_EQ(LastError(), "Error # 14\nRAM: Size less than zero") << r.name;
        Field_DestroyField(crit);
    }

    TExportPatternEntry text{0x10001, const_cast<char*>("Event"), 0, const_cast<char*>(""), nullptr};
    TDbFieldHandle* crit = Field_CreateField(&text);
    StringFieldCrit_SetStr(crit, "OPEN");
    StringFieldCrit_SetSearchType(crit, 2);
    EXPECT_STREQ(StringFieldCrit_GetStrPtr(crit), "OPEN");
    EXPECT_EQ(StringFieldCrit_GetSearchType(crit), 2);
    Field_DestroyField(crit);

    for (int type : {0x10005, 0x10008}) {
        TExportPatternEntry mask{type, const_cast<char*>("m"), 0, const_cast<char*>(""), nullptr};
        crit = Field_CreateField(&mask);
        if (type == 0x10005) {
            ResultFieldCrit_SetValue(crit, 6);
            EXPECT_EQ(ResultFieldCrit_GetValue(crit), 6);
        } else {
            SexFieldCrit_SetValue(crit, 3);
            EXPECT_EQ(SexFieldCrit_GetValue(crit), 3);
        }
        Field_DestroyField(crit);
    }

    TExportPatternEntry ecoEntry{0x10007, const_cast<char*>("ECO"), 0, const_cast<char*>(""), nullptr};
    crit = Field_CreateField(&ecoEntry);
    TDbSubsetHandle* codes = Subset_CreateTmp(500);
    // 499 is the last record of a subset of 500, so the item calls are tried at the upper edge.
    Subset_Include(codes, 499);
    ECOFieldCrit_SetSubsetBody(crit, codes);
    EXPECT_EQ(ECOFieldCrit_GetItem(crit, 499), 1);
    ECOFieldCrit_SetItem(crit, 499, 0);
    EXPECT_EQ(ECOFieldCrit_GetItem(crit, 499), 0);
    EXPECT_EQ(Subset_Item(codes, 499), 1) << "the criterion keeps a copy";
    Subset_Destroy(codes);
    Field_DestroyField(crit);
    EXPECT_EQ(Field_CreateField(nullptr), nullptr);
    EXPECT_EQ(LastError(), "Error # 7\nRAM: Illegal pointer\nField_CreateField");

    EXPECT_EQ(Field_NMeanings(), 23);
    EXPECT_STREQ(Field_MeaningName(1), "White");
    // A count above zero is what makes pair 0 valid in the two calls that follow.
    EXPECT_GT(Field_NMeaningPairs(1), 0);
    EXPECT_GE(Field_MeaningPairFieldType(1, 0), 0);
    EXPECT_GE(Field_MeaningPairSubtype(1, 0), 0);
    // With a meaning number given, the name "Event" is not kept: the text is just "~16", which
    // unpacks to number 16 and an empty name.
    EXPECT_STREQ(Field_PackMeaningName(16, "Event"), "~16");
    EXPECT_EQ(Field_UnpackFieldMeaning("~16"), 16);
    EXPECT_STREQ(Field_UnpackFieldName("~16"), "");
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
