// Libraries of a native base: the embedded bases made from library-reference
// subpatterns, names stored once, empty references, strings assigned into
// library fields, the stored forms of "no reference" and the verdicts of
// library criteria.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TLibRefSource.h"

namespace vqdb::test {
namespace {

// A "~1" library reference to `library`, whose pattern holds the name "~3".
TFieldDesc WhiteReference(const char* library, std::int32_t flags = 0) {
    TDbRecordPattern sub;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~3");
    sub.Add(name);
    TFieldDesc desc;
    desc.type = kLibRefField;
    desc.name = TString::Copy("~1");
    desc.subtype = TString::Copy(library);
    desc.flags = flags;
    // The descriptor gets its own heap copy of the pattern, so the local one may go out of scope
    // when the function returns.
    desc.subpattern = std::make_unique<TDbRecordPattern>(sub);
    return desc;
}

// Every test starts with a new base "B" whose fields 0 and 1 both refer to the library "Players",
// so one player can turn up in either field and must still share one library record. Field 2
// refers to no library.
class NativeLibrary : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        player_.Add(1, "~3", "", 2).Add(1, "~12");
        games_.Add(0, "~1", "Players", 0, &player_).Add(0, "~2", "Players", 0, &player_).Add(5, "Result");
        name_ = folder_ / "B";
        base_ = Base_BaseCreate(name_.c_str(), games_.Get(), 0);
        ASSERT_NE(base_, nullptr) << LastError();
    }
    void TearDown() override {
        // The base must go before the parent's TearDown, which fails the test if the table of open
        // bases still holds one. A test that closes the base itself has to set base_ to null or
        // reopen it, or it would be destroyed twice here.
        if (base_) Base_BaseDestroy(base_);
        NativeExportTest::TearDown();
    }
    void SetPlayer(TDbFieldHandle* field, const char* name) {
        // Only the name inside the library record is set, not the reference number. The number is
        // settled when the record is written to a base.
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(field), 0), name);
    }
    std::string Player(TDbFieldHandle* field) {
        TDbRecordHandle* library = LibRefField_GetRecord(field);
        // A missing record or a null string comes back as "(null)", which keeps it distinct from
        // an empty name and avoids building a std::string from a null pointer.
        const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
        return name ? name : "(null)";
    }
    int LibraryLength() {
        // The length is read through a second handle, closed again before returning so that it
        // does not count as a base left open.
        TDbBase* library = Base_EmbeddedBaseOpen(base_, "Players");
        const int n = Base_GetBaseLength(library);
        Base_BaseDestroy(library);
        return n;
    }

    // Must be declared before games_, which keeps a pointer to this builder's pattern. Members are
    // destroyed in reverse order, so the pattern outlives its user.
    TPatternBuilder player_;
    TPatternBuilder games_;
    std::string name_;
    TDbBase* base_ = nullptr;
};

TEST_F(NativeLibrary, LibrariesLiveInTheEmbeddedVolume) {
    TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base_);
    EXPECT_EQ(driver.GetEmbeddedCount(), 1);
    EXPECT_EQ(driver.GetEmbeddedName(0).ToStdString(), "Players");
    // With one library registered, index 0 is the last valid one and index 1 must raise an error
    // instead of returning a name.
    EXPECT_EQ(ErrorOf([&] { driver.GetEmbeddedName(1); }), 908u);
    TExportPattern* pattern = Base_GetRecordPattern(base_);
    ASSERT_EQ(pattern->count, 3);
    ASSERT_NE(pattern->entries[0].subpattern, nullptr) << "a library field carries the library's pattern";
    EXPECT_EQ(pattern->entries[0].subpattern->count, 2);
    EXPECT_STREQ(pattern->entries[0].subpattern->entries[0].name, "~3");
    Core_DestroyRP(pattern);
    EXPECT_TRUE(TLibRefSource::IsLibRefSource(&driver)) << "a native base serves library records";
    Base_BaseDestroy(base_);
    base_ = nullptr;
    char info[264] = {};
    Base_GetShortInfo(0, (name_ + ",Players").c_str(), info);
    int count = -2;
    std::memcpy(&count, info, 4);
    EXPECT_EQ(count, 0) << "the closed library's short information";

    TDbVolume* volume = Volume_Open((name_ + ".emb").c_str());
    ASSERT_NE(volume, nullptr) << LastError();
    std::vector<std::string> names;
    // Each name is copied into a string before the search handle is passed on for the next step.
    // The order in which the volume returns its files is not relied on, hence the sort before the
    // comparison.
    for (TDbVolumeSearch* s = Volume_FindFirst(volume, 2, 0); s; s = Volume_FindNext(volume, s))
        names.push_back(Volume_GetFileName(s));
    Volume_Close(volume);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Players.a01", "Players.axx", "Players.d00", "Players.d01",
                                               "Players.dxx", "Players.iii", "Players.rvx"}));
}

// The pattern of a base opened anew takes each library field's subpattern
// from the registered library as it stands; it is the pattern that the
// library, opened through a handle of its own, gives.
TEST_F(NativeLibrary, AReopenedBaseCarriesEachLibrarysOwnPattern) {
    // Closing and opening by name makes the pattern come from the stored base and not from the
    // builder used to create it. If the open fails, base_ is null and TearDown skips it.
    Base_BaseDestroy(base_);
    base_ = Base_BaseOpen(name_.c_str(), 0);
    ASSERT_NE(base_, nullptr) << LastError();
    TDbBase* library = Base_EmbeddedBaseOpen(base_, "Players");
    ASSERT_NE(library, nullptr) << LastError();
    TExportPattern* own = Base_GetRecordPattern(library);
    TExportPattern* pattern = Base_GetRecordPattern(base_);
    ASSERT_EQ(pattern->count, 3);
    // Fields 0 and 1 name the same library, so both subpatterns are held against the same
    // reference pattern, entry by entry.
    for (int field : {0, 1}) {
        const TExportPattern* sub = pattern->entries[field].subpattern;
        ASSERT_NE(sub, nullptr) << "field " << field;
        ASSERT_EQ(sub->count, own->count) << "field " << field;
        for (int i = 0; i < own->count; ++i) {
            const TExportPatternEntry& a = sub->entries[i];
            const TExportPatternEntry& b = own->entries[i];
            EXPECT_EQ(a.type, b.type) << "field " << field << ", entry " << i;
            EXPECT_STREQ(a.name, b.name) << "field " << field << ", entry " << i;
            EXPECT_EQ(a.flags, b.flags) << "field " << field << ", entry " << i;
            EXPECT_STREQ(a.subtype, b.subtype) << "field " << field << ", entry " << i;
        }
    }
    Core_DestroyRP(pattern);
    Core_DestroyRP(own);
    Base_BaseDestroy(library);
}

TEST_F(NativeLibrary, NamesAreStoredOnceAndEmptyReferencesNotAtAll) {
    TRecord record(games_.Get());
    Record_LinkToBase(record.Get(), base_);
    EXPECT_NE(LibRefField_GetBaseBody(record.Field(0)), nullptr) << "linking opens the library";
    EXPECT_EQ(LibRefField_GetRecordLength(record.Field(0)), 2);
    TExportPattern* rp = LibRefField_GetRP(record.Field(0));
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->count, 2);
    Core_DestroyRP(rp);

    SetPlayer(record.Field(0), "Tal");
    SetPlayer(record.Field(1), "Botvinnik");
    // With this position value each write appends: the three writes return 0, 1 and 2.
    EXPECT_EQ(Base_Write(base_, 0x10000000, record.Get()), 0);
    // The same two names in swapped fields: the second write has to find both players already in
    // the library, so its length stays 2 instead of growing to 4.
    SetPlayer(record.Field(0), "Botvinnik");
    SetPlayer(record.Field(1), "Tal");
    EXPECT_EQ(Base_Write(base_, 0x10000000, record.Get()), 1);
    EXPECT_EQ(LibraryLength(), 2) << "one library record per player";
    // Two ways to have no player are written in one record: a library record with an empty name,
    // and a field emptied as a whole. Both must end up as the same stored form.
    SetPlayer(record.Field(0), "");
    Field_SetEmpty(record.Field(1));
    EXPECT_EQ(Base_Write(base_, 0x10000000, record.Get()), 2);
    EXPECT_EQ(LibraryLength(), 2) << "an empty player writes nothing";
    // The data file is read from disk below while the base is still open, so the update has to
    // come first.
    Base_Update(base_);
    const std::vector<std::uint8_t> fixed = ReadWholeFile(name_ + ".d00");
    ASSERT_EQ(fixed.size(), 21u) << "3 records of 7 bytes";
    // Each reference takes 3 bytes, which leaves 1 of the 7 for the third field. Record 2 starts
    // at 2 * 7 = 14, so bytes 14 to 19 are its two references and byte 20 is not compared.
    EXPECT_EQ(std::vector<std::uint8_t>(fixed.begin() + 14, fixed.begin() + 20),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    record.Reset();

    TRecord back(games_.Get());
    int index[3][2];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Base_Read(base_, i, back.Get()), 1) << LastError();
        index[i][0] = LibRefField_GetIndex(back.Field(0));
        index[i][1] = LibRefField_GetIndex(back.Field(1));
        if (i == 0) {
            EXPECT_EQ(Player(back.Field(0)), "Tal");
            EXPECT_EQ(Player(back.Field(1)), "Botvinnik");
        }
    }
    // Record 0 holds Tal and Botvinnik, record 1 the reverse, so the numbers must match crosswise.
    // This checks the sharing without assuming which player got which number.
    EXPECT_EQ(index[0][0], index[1][1]);
    EXPECT_EQ(index[0][1], index[1][0]);
    EXPECT_EQ(index[2][0], -1);
    // The loop leaves record 2 in the fields. An empty reference still offers a library record
    // with an empty name, or the helper would return "(null)".
    EXPECT_EQ(Player(back.Field(0)), "");

    // A number inside the library reads that record; the count empties.
    LibRefField_SetIndex(back.Field(0), index[0][1]);
    EXPECT_EQ(Player(back.Field(0)), "Botvinnik");
    // The library holds records 0 and 1, so 2 is the first number past its end.
    LibRefField_SetIndex(back.Field(0), 2);
    EXPECT_EQ(LibRefField_GetIndex(back.Field(0)), -1);
    EXPECT_EQ(Player(back.Field(0)), "");
    back.Reset();
}

TEST_F(NativeLibrary, AStringGoesIntoTheLibraryFieldOfItsMeaning) {
    TPatternBuilder place;
    place.Add(1, "~3", "", 2).Add(1, "~12");
    TPatternBuilder withSite;
    withSite.Add(0, "~11", "Players", 0, &place);
    TPatternBuilder stringSite;
    stringSite.Add(1, "~11");
    TRecord record(withSite.Get());
    TRecord site(stringSite.Get());
    StringField_SetStr(site.Field(0), "Riga");
    TDbField& libref = *reinterpret_cast<TDbField*>(record.Field(0));
    // The source string field and the library field share the name "~11". The text must land in
    // the library record's second string, "~12", and leave the first one empty.
    libref.Assign(*reinterpret_cast<TDbField*>(site.Field(0)));
    TDbRecordHandle* library = LibRefField_GetRecord(record.Field(0));
    EXPECT_STREQ(StringField_GetStrPtr(Record_GetField(library, 1)), "Riga") << "Site fills City";
    EXPECT_STREQ(StringField_GetStrPtr(Record_GetField(library, 0)), "");
    EXPECT_EQ(LibRefField_GetIndex(record.Field(0)), -1) << "no number before the field is packed";
}

TEST_F(NativeLibrary, StoredFormsOfNoReferenceAndVerdicts) {
    const TFieldDesc desc = WhiteReference("Players");
    const auto field = CreateField(desc);
    TFieldDesc critDesc = desc;
    critDesc.type = kCritTypeBit | kLibRefField;
    const auto empty = CreateField(critDesc);
    const auto full = CreateField(critDesc);
    auto& fullSubset = static_cast<TDbLibRefFieldCrit&>(*full).GetSubsetBody();
    fullSubset.Expand(3);
    // An end of -1 takes in the whole expanded subset, here the numbers 0 to 2. The other subset
    // is expanded to the same size but gets nothing included.
    fullSubset.IncludeRange(0, -1);
    auto& emptySubset = static_cast<TDbLibRefFieldCrit&>(*empty).GetSubsetBody();
    emptySubset.Expand(3);
    const TString library = TString::Copy(CanonicalBaseName(name_) + ",Players");
    // A native base stores a reference in three bytes, low byte first, with all bits set for none.
    // The DOS form is four bytes, where 0 means none. Both are read back as -1.
    const std::uint8_t none[3] = {0xFF, 0xFF, 0xFF};
    const std::uint8_t dosNone[4] = {0, 0, 0, 0};
    const std::uint8_t one[3] = {1, 0, 0};
    const std::uint8_t beyond[3] = {7, 0, 0};

    field->UnpackFromBase(kNativeBase, none, 3, library);
    EXPECT_EQ(field->GetInt(), -1);
    field->UnpackFromBase(kDosBase, dosNone, 4, library);
    EXPECT_EQ(field->GetInt(), -1);
    EXPECT_EQ(ErrorOf([&] { field->UnpackFromBase(kPgnBase, one, 3, library); }), 805u);

    // An unbound field passes even without a reference, while a bound empty subset rejects it and
    // a full one accepts it. Number 7 lies outside the range 0 to 2, so even the full subset
    // rejects it.
    struct Case {
        const char* what;
        TDbField* criterion;
        TBaseType type;
        const std::uint8_t* bytes;
        std::int32_t length;
        bool verdict;
    } cases[] = {
        {"no reference, empty subset", empty.get(), kNativeBase, none, 3, false},
        {"no reference, nothing bound", nullptr, kNativeBase, none, 3, true},
        {"DOS 0, full subset", full.get(), kDosBase, dosNone, 4, true},
        {"DOS 0, empty subset", empty.get(), kDosBase, dosNone, 4, false},
        {"reference in the subset", full.get(), kNativeBase, one, 3, true},
        {"reference outside the subset", empty.get(), kNativeBase, one, 3, false},
        {"reference beyond the subset", full.get(), kNativeBase, beyond, 3, false},
    };
    for (const Case& c : cases) {
        // The criterion has to be bound before unpacking, because the verdict is formed while the
        // bytes are unpacked and tested.
        field->BindCriterion(c.criterion);
        field->UnpackAndTest(c.type, c.bytes, c.length, library);
        EXPECT_EQ(field->Verdict1(), c.verdict) << c.what;
        EXPECT_TRUE(field->Verdict2()) << c.what;
    }
    // The criteria were created after the field and are therefore destroyed before it. Unbinding
    // keeps the field from holding a pointer to a criterion that is gone.
    field->BindCriterion(nullptr);
}

TEST_F(NativeLibrary, ReferenceOnlyFieldsAndRankKeys) {
    const TFieldDesc desc = WhiteReference("Nowhere", kFlagRefOnly);
    const auto field = CreateField(desc);
    auto& ref = static_cast<TDbLibRefField&>(*field);
    EXPECT_TRUE(field->IsEmpty());
    // Three different bytes make the stored order visible: 0x123456 must be packed as 56 34 12.
    field->SetInt(0x123456);
    EXPECT_FALSE(field->IsEmpty());
    const TByteBuffer packed = field->PackForBase(kNativeBase, TString::Copy("no such library"));
    EXPECT_EQ(std::vector<std::uint8_t>(packed.Data(), packed.Data() + packed.Length()),
              (std::vector<std::uint8_t>{0x56, 0x34, 0x12}));
    EXPECT_EQ(ref.OpenLibraryBase(), nullptr) << "a reference-only field opens no base";
    std::uint8_t key[4];
    // A key needs 4 bytes. With room for only 3, the result is the needed size negated; with
    // enough room it is the length written.
    EXPECT_EQ(field->PackKey(key, 3), -4);
    EXPECT_EQ(field->PackKey(key, 4), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(key, key + 4), (std::vector<std::uint8_t>{0x56, 0x34, 0x12, 0x00}));

    const std::uint32_t ranks[] = {7, 0x01020304};
    // With a rank table the key is built from the rank found at the reference number, so number 1
    // gives 0x01020304. Its high byte comes first, so comparing keys byte by byte follows the
    // order of the ranks.
    ref.SetRankTable(ranks, 2);
    field->SetInt(1);
    EXPECT_EQ(field->PackKey(key, 4), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(key, key + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}))
        << "big-endian rank";
    // Descending order inverts every key byte, 01 to FE, 02 to FD and so on, which reverses the
    // result of a bytewise comparison.
    field->SetFlags(kFlagRefOnly | kFlagDescending);
    EXPECT_EQ(field->PackKey(key, 4), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(key, key + 4), (std::vector<std::uint8_t>{0xFE, 0xFD, 0xFC, 0xFB}));
    // This is the smallest number that needs a fourth byte.
    field->SetInt(0x1000000);
    const TByteBuffer tooBig = field->PackForBase(kNativeBase, TString());
    EXPECT_EQ(std::vector<std::uint8_t>(tooBig.Data(), tooBig.Data() + tooBig.Length()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}))
        << "a number beyond three bytes is stored as no reference";
    EXPECT_EQ(ErrorOf([&] { field->PackForBase(kPgnBase, TString()); }), 805u);
    EXPECT_EQ(ErrorOf([&] { field->SetText(TString()); }), 803u);
}

TEST_F(NativeLibrary, CriterionSubsetsInStoredNumbers) {
    TRecord record(games_.Get());
    Record_LinkToBase(record.Get(), base_);
    // The names are written out of alphabetical order on purpose: Tal, Botvinnik and Smyslov
    // become records 0, 1 and 2, but sort as 1, 2, 0. Stored numbers and sorted positions
    // therefore differ.
    for (const char* name : {"Tal", "Botvinnik", "Smyslov"}) {
        SetPlayer(record.Field(0), name);
        Base_Write(base_, 0x10000000, record.Get());
    }
    record.Reset();
    TDbBase* library = Base_EmbeddedBaseOpen(base_, "Players");
    ASSERT_EQ(Base_GetBaseLength(library), 3);
    TExportPatternEntry entry = {0x10000, const_cast<char*>("~1"), 0, const_cast<char*>("Players"),
                                 player_.Get()};
    TDbFieldHandle* criterion = Field_CreateField(&entry);
    ASSERT_NE(criterion, nullptr) << LastError();
    // Sorted positions 0 and 1: Botvinnik (record 1) and Smyslov (record 2).
    TDbSubsetHandle* sorted = Subset_CreateTmp(3);
    // The end is exclusive, so 0 and 2 select positions 0 and 1.
    Subset_IncludeRange(sorted, 0, 2);
    // The criterion translates sorted positions into record numbers through the library: positions
    // 0 and 1 become records 1 and 2. An untranslated subset would contain items 0 and 1 and fail
    // the checks on items 0 and 2.
    LibRefFieldCrit_SetSubsetBody(criterion, sorted, library);
    TDbSubsetHandle* stored = LibRefFieldCrit_GetSubsetBody(criterion);
    EXPECT_EQ(Subset_Item(stored, 0), 0);
    EXPECT_EQ(Subset_Item(stored, 1), 1);
    EXPECT_EQ(Subset_Item(stored, 2), 1);
    LibRefFieldCrit_SetBase(criterion, library);
    EXPECT_EQ(FieldCrit_Pack(criterion, nullptr, 0), 0) << "a criterion packs nothing for a base";
    // The subset passed in still belongs to the caller and is destroyed here. The one obtained
    // from the criterion is not destroyed separately.
    Subset_Destroy(sorted);
    Field_DestroyField(criterion);
    Base_BaseDestroy(library);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
