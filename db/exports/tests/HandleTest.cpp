// Handles across the exports: unknown, freed and foreign handles, objects
// owned by others, and the text-result buffer.
#include "db/exports/tests/ExportTestSupport.h"

namespace vqdb::test {
namespace {

using Handles = ExportTest;

// The export's name is part of the text, so a match also shows that the refusal was reported under
// the name of the export the host called.
std::string IllegalPointer(const char* exportName) {
    return std::string("Error # 7\nRAM: Illegal pointer\n") + exportName;
}

// LastError() hands an error out once: the empty text expected after the calls with null further
// down relies on the earlier errors having been read.
TEST_F(Handles, NullUnknownFreedAndForeignHandlesAreRefused) {
    TDbSubsetHandle* subset = Subset_CreateTmp(8);
    TExportPattern empty{0, nullptr};
    TDbRecordHandle* record = Record_CreateRecord(&empty);
    // Its address is readable memory that no export ever gave out, so a check for null alone would
    // let it through.
    int local = 0;
    const auto unknown = reinterpret_cast<TDbSubsetHandle*>(&local);
    // A live handle of the wrong kind: being known to the library is not enough, it must also be a
    // subset. The record therefore stays alive until the end of the test.
    const auto foreign = reinterpret_cast<TDbSubsetHandle*>(record);
    struct Case {
        const char* what;
        std::function<int()> call;
        // The failure value differs by export: -1 for Subset_BaseNum, 0 for the other rows.
        int failure;
        const char* exportName;
    } cases[] = {
        {"null", [] { return Subset_Item(nullptr, 0); }, 0, "Subset_Item"},
        {"unknown", [&] { return Subset_CurLength(unknown); }, 0, "Subset_CurLength"},
        {"foreign", [&] { return Subset_BaseNum(foreign, 0); }, -1, "Subset_BaseNum"},
        {"unknown base", [&] { return Base_GetBaseType(reinterpret_cast<TDbBase*>(&local)); }, 0,
         "Base_GetBaseType"},
        {"unknown field", [&] { return Field_GetFlags(reinterpret_cast<TDbFieldHandle*>(&local)); }, 0,
         "Field_GetFlags"},
        {"unknown volume", [&] { return Volume_ChangeDir(reinterpret_cast<TDbVolume*>(&local), "", 0); }, 0,
         "Volume_ChangeDir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.failure) << c.what;
        EXPECT_EQ(LastError(), IllegalPointer(c.exportName)) << c.what;
    }
    Subset_Destroy(subset);
    // The old pointer value is used on purpose. Creating another object before these calls could
    // place it at the same address and make the handle valid again.
    EXPECT_EQ(Subset_MaxLength(subset), 0);
    EXPECT_EQ(LastError(), IllegalPointer("Subset_MaxLength")) << "freed";
    Subset_Destroy(subset);
    EXPECT_EQ(LastError(), IllegalPointer("Subset_Destroy")) << "freed twice";
    Subset_Destroy(nullptr);
    Record_Destroy(nullptr);
    Field_DestroyField(nullptr);
    Volume_CloseFile(nullptr);
    EXPECT_EQ(LastError(), "") << "0 is allowed where an object is freed";
    Volume_Close(nullptr);
    EXPECT_EQ(LastError(), IllegalPointer("Volume_Close")) << "a volume is closed by its handle";
    Record_Destroy(record);
}

TEST_F(Handles, OwnedObjectsLiveAndGoWithTheirOwner) {
    const TExportPatternEntry entries[] = {
        {1, const_cast<char*>("Remark"), 0, const_cast<char*>(""), nullptr},
        {0x10007, const_cast<char*>("ECO"), 0, const_cast<char*>(""), nullptr},
    };
    const TExportPattern pattern{2, const_cast<TExportPatternEntry*>(entries)};
    TDbRecordHandle* record = Record_CreateRecord(&pattern);
    TDbFieldHandle* remark = Record_GetField(record, 0);
    TDbFieldHandle* eco = Record_GetField(record, 1);
    // Two fields have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(Record_GetField(record, 2), nullptr);
    EXPECT_EQ(LastError(), "Error # 12\nRAM: Array bounds violation");
    Field_DestroyField(remark);
    EXPECT_EQ(LastError(), IllegalPointer("Field_DestroyField")) << "the record owns its fields";
    TDbSubsetHandle* codes = ECOFieldCrit_GetSubsetBody(eco);
    ECOFieldCrit_SetItem(eco, 42, 1);
    // The item set through the criterion is seen through the lent handle, so the handle stands for
    // the criterion's own subset and not for a copy.
    EXPECT_EQ(Subset_Item(codes, 42), 1);
    Subset_Destroy(codes);
    EXPECT_EQ(LastError(), IllegalPointer("Subset_Destroy")) << "the criterion owns its subset";
    // Being a valid field handle is not enough either: the kind of field is checked too.
    StringField_SetStr(eco, "x");
    EXPECT_EQ(LastError(), IllegalPointer("StringField_SetStr")) << "a criterion is no string field";

    Record_Destroy(record);
    // Item 42 read 1 above, so this 0 is the failure value. The subset goes with its criterion,
    // and the criterion with the record.
    EXPECT_EQ(Subset_Item(codes, 42), 0);
    EXPECT_EQ(LastError(), IllegalPointer("Subset_Item"));
    EXPECT_EQ(StringField_GetStrPtr(remark), nullptr);
    EXPECT_EQ(LastError(), IllegalPointer("StringField_GetStrPtr"));
}

TEST_F(Handles, ClosingAVolumeClosesWhatLivesInIt) {
    const std::string name = folder_ / "v.vol";
    TDbVolume* volume = Volume_Create(name.c_str());
    TDbVolumeFile* file = Volume_CreateFile(volume, "f", 4, 0);
    TDbVolumeSearch* search = Volume_FindFirst(volume, 2, 0);
    TDbSubsetHandle* subset = Subset_CreateInAVolume(16, "s", 0, volume);
    ASSERT_NE(subset, nullptr) << LastError();
    // Nothing saves the subset explicitly after this; the reopening below depends on Volume_Close
    // writing it.
    Subset_Include(subset, 3);
    Volume_Close(volume);
    EXPECT_EQ(LastError(), "");
    std::uint8_t byte = 0;
    Volume_BlockReadFile(file, &byte, 1);
    EXPECT_EQ(LastError(), IllegalPointer("Volume_BlockReadFile"));
    // The error of this call is not read; LastError() below gives only the latest one, that of
    // Subset_Item.
    EXPECT_EQ(Volume_GetFileName(search), nullptr);
    EXPECT_EQ(Subset_Item(subset, 3), 0);
    EXPECT_EQ(LastError(), IllegalPointer("Subset_Item"));

    volume = Volume_Open(name.c_str());
    TDbSubsetHandle* reopened = Subset_OpenInAVolume(16, "s", 0, volume);
    EXPECT_EQ(Subset_Item(reopened, 3), 1) << "the subset was written when its volume closed";
    // Closes the reopened subset as well, so it needs no Subset_Destroy.
    Volume_Close(volume);
}

TEST_F(Handles, TextResultsShareOneBufferThatHoldsAnyText) {
    const char* first = Core_BaseExtStr(0);
    EXPECT_STREQ(first, ".rvx");
    // The second result overwrites the first: the pointer that read ".rvx" now reads ".pgn". A
    // host has to copy a text before it asks for the next.
    EXPECT_EQ(Core_BaseExtStr(2), first);
    EXPECT_STREQ(first, ".pgn");
    // A text of the greatest length a TString takes must still come back at the same address, so
    // the buffer may not move to make room.
    const std::string longest(TString::kMaxLength, 'n');
    const char* text = Field_UnpackFieldName(longest.c_str());
    EXPECT_EQ(text, first);
    EXPECT_EQ(std::string(text), longest);
}

}  // namespace
}  // namespace vqdb::test
