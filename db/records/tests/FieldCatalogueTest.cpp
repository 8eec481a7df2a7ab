// The catalogue of field types, subtypes and meanings, the native layouts
// and the field factory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/records/fields/FieldCatalogue.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Desc;
using test::ErrorOf;

TString T(std::string_view s) {
    return TString::Copy(s);
}

// Types run from 0 to 8, and a criterion's type is that number plus 0x10000. The two share a name,
// with "criterion" added, but not the subtypes: type 2 has six while 0x10002 counts none, without
// an error.
TEST(FieldCatalogue, TypesAndSubtypes) {
    EXPECT_EQ(FieldTypeCount(), 9);
    EXPECT_EQ(FieldTypeName(2).View(), "integer number");
    EXPECT_EQ(FieldTypeName(0x10002).View(), "integer number criterion");
    EXPECT_EQ(FieldTypeName(8).View(), "Sex");

    EXPECT_EQ(FieldSubtypeCount(2), 6);
    EXPECT_EQ(FieldSubtypeCount(3), 3);
    EXPECT_EQ(FieldSubtypeCount(1), 0);
    EXPECT_EQ(FieldSubtypeCount(0x10002), 0);
    EXPECT_EQ(FieldSubtypeStr(2, 3).View(), "2u");
    EXPECT_EQ(FieldSubtypeStr(3, 1).View(), "YM");
    // Index -1 gives the empty text, while index 6, one past the last integer subtype, is refused
    // with 801 below. A caller may pass -1 without checking, but no number past the end.
    EXPECT_EQ(FieldSubtypeStr(2, -1).View(), "");
    EXPECT_EQ(FieldSubtypeName(2, 5).View(), "4 bytes unsigned");
    EXPECT_EQ(FieldSubtypeName(3, 2).View(), "full date");

    struct Index {
        std::int32_t type;
        const char* text;
        std::int32_t index;
    };
    // Lookup by text ignores case. A text it doesn't find gives 0, which is also the index of the
    // first subtype: for type 2 both "1" and the unknown "8" return 0. The result alone therefore
    // doesn't tell whether the text was valid.
    for (const Index& c : {Index{2, "4u", 5}, Index{2, "4U", 5}, Index{2, "8", 0}, Index{2, "1", 0},
                           Index{2, "2U", 3}, Index{3, "ym", 1}, Index{3, "F", 2}, Index{1, "x", 0}})
        EXPECT_EQ(FieldSubtypeIndex(c.type, T(c.text)), c.index) << c.type << " " << c.text;

    struct Bad {
        const char* what;
        std::function<void()> call;
    };
    // The type is checked in the subtype calls too, so 0x10009 is refused though a valid criterion
    // type would just count 0. In 0x20001 the low part is a valid type, but the bit above it isn't
    // the criterion bit.
    const Bad bad[] = {
        {"name of type 9", [] { FieldTypeName(9); }},
        {"name of 0x20001", [] { FieldTypeName(0x20001); }},
        {"name of -1", [] { FieldTypeName(-1); }},
        {"count of 0x10009", [] { FieldSubtypeCount(0x10009); }},
        {"text index 6", [] { FieldSubtypeStr(2, 6); }},
        {"text of a type without subtypes", [] { FieldSubtypeStr(1, 0); }},
        {"name index 3 of a date", [] { FieldSubtypeName(3, 3); }},
        {"index of type 9", [] { FieldSubtypeIndex(9, T("1")); }},
    };
    for (const Bad& c : bad) EXPECT_EQ(ErrorOf(c.call), 801u) << c.what;
}

TEST(FieldCatalogue, Meanings) {
    EXPECT_EQ(MeaningCount(), 23);
    EXPECT_EQ(MeaningName(0).View(), "Other");
    EXPECT_EQ(MeaningName(22).View(), "Moves");
    EXPECT_EQ(ErrorOf([] { MeaningName(23); }), 814u);
    EXPECT_EQ(ErrorOf([] { MeaningPairCount(-1); }), 814u);

    struct Pair {
        std::int32_t meaning, index, type, subtype;
    };
    // Meaning 0 accepts each integer and date subtype. Its pairs 0 to 5 are the six integer ones
    // and 6 to 8 the three date ones, so pair 8 is type 3, subtype 2.
    for (const Pair& p :
         {Pair{0, 0, 2, 0}, Pair{0, 5, 2, 5}, Pair{0, 6, 3, 0}, Pair{0, 8, 3, 2}, Pair{1, 1, 1, 0},
          Pair{4, 1, 3, 2}, Pair{8, 0, 2, 5}, Pair{15, 2, 3, 2}, Pair{22, 0, 4, 0}}) {
        EXPECT_EQ(MeaningPairFieldType(p.meaning, p.index), p.type) << p.meaning << "/" << p.index;
        EXPECT_EQ(MeaningPairSubtype(p.meaning, p.index), p.subtype) << p.meaning << "/" << p.index;
    }
    const std::int32_t counts[23] = {9, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 2, 1, 1, 2, 2, 2, 1};
    for (std::int32_t n = 0; n < 23; ++n) EXPECT_EQ(MeaningPairCount(n), counts[n]) << n;
    // Error 815 is for an index outside the meaning's pairs, 814 for a meaning outside 0 to 22.
    // Meaning 4 has two pairs, so index 2 is the first one refused.
    EXPECT_EQ(ErrorOf([] { MeaningPairFieldType(4, 2); }), 815u);
    EXPECT_EQ(ErrorOf([] { MeaningPairSubtype(0, 9); }), 815u);
    EXPECT_EQ(ErrorOf([] { MeaningPairSubtype(3, -1); }), 815u);
    EXPECT_EQ(ErrorOf([] { MeaningPairFieldType(23, 0); }), 814u);

    // Only meaning 0 keeps the given name. Any other meaning tried here replaces it with "~" and
    // its number, so "Opening" can't be recovered from "~18".
    EXPECT_EQ(PackMeaningName(0, T("Opening")).View(), "Opening");
    EXPECT_EQ(PackMeaningName(18, T("Opening")).View(), "~18");
    struct Unpack {
        const char* name;
        std::int32_t meaning;
    };
    // The number is read after a leading "~" and ends at the first character that is no digit, so
    // "~3x" gives 3. Without the "~", or without digits after it, the meaning is 0 and no error is
    // raised.
    for (const Unpack& u :
         {Unpack{"~16", 16}, Unpack{"~", 0}, Unpack{"16", 0}, Unpack{"~3x", 3}, Unpack{"", 0}})
        EXPECT_EQ(UnpackFieldMeaning(T(u.name)), u.meaning) << u.name;
    EXPECT_EQ(UnpackFieldName(T("~3")).View(), "");
    EXPECT_EQ(UnpackFieldName(T("Opening")).View(), "Opening");
}

TEST(FieldCatalogue, NativeLayouts) {
    struct Layout {
        std::int32_t type;
        const char* subtype;
        TNativeLayout layout;
    };
    // The three numbers are kind, width in bytes and ownFiles. Rows of kind 2 have width 0. The
    // criterion row gets kind -1 instead of an error, even though its subtype "4U" is refused for
    // a plain integer below.
    const Layout layouts[] = {
        {0, "players", {1, 3, 0}}, {1, "", {2, 0, 0}},   {2, "1u", {1, 1, 0}}, {2, "4", {1, 4, 0}},
        {3, "Y", {1, 2, 0}},       {3, "YM", {1, 3, 0}}, {4, "", {2, 0, 1}},   {5, "", {1, 1, 0}},
        {6, "", {1, 2, 0}},        {7, "", {1, 2, 0}},   {8, "", {1, 1, 0}},   {0x10002, "4U", {-1, 0, 0}},
    };
    for (const Layout& c : layouts) {
        const TNativeLayout l = NativeFieldLayout(kNativeBase, Desc(c.type, "f", c.subtype));
        EXPECT_EQ(l.kind, c.layout.kind) << c.type;
        EXPECT_EQ(l.width, c.layout.width) << c.type;
        EXPECT_EQ(l.ownFiles, c.layout.ownFiles) << c.type;
    }
    EXPECT_EQ(NativeFieldLayout(kPgnBase, Desc(2, "f", "2")).kind, -1);
    // Subtypes must match in exact case here: "4U" and "ym" raise 806, although the factory and
    // FieldSubtypeIndex accept both.
    EXPECT_EQ(ErrorOf([] { NativeFieldLayout(kNativeBase, Desc(2, "f", "4U")); }), 806u);
    EXPECT_EQ(ErrorOf([] { NativeFieldLayout(kNativeBase, Desc(3, "f", "ym")); }), 806u);
    EXPECT_EQ(ErrorOf([] { NativeFieldLayout(kNativeBase, Desc(2, "f", "")); }), 806u);
    EXPECT_EQ(ErrorOf([] { NativeFieldLayout(static_cast<TBaseType>(6), Desc(1, "f")); }), 901u);
    EXPECT_EQ(ErrorOf([] { NativeFieldLayout(kNativeBase, Desc(9, "f")); }), 801u);
}

TEST(FieldFactory, MakesTheClassOfTheTypeOrRefuses) {
    // Types 0 and 0x10000 are left out because they need a subpattern; they are made further down.
    for (std::int32_t type :
         {1, 2, 3, 4, 5, 6, 7, 8, 0x10001, 0x10002, 0x10003, 0x10004, 0x10005, 0x10006, 0x10007, 0x10008}) {
        // The mask drops the criterion bit, so a criterion gets the same subtype as its plain
        // type. Integer and date fields need a valid one, as an empty subtype raises 806.
        const char* subtype = (type & 0xFFFF) == 2 ? "2" : (type & 0xFFFF) == 3 ? "F" : "";
        const auto field = CreateField(Desc(type, "f", subtype, kFlagDescending));
        EXPECT_EQ(field->Type(), type);
        EXPECT_EQ(field->Flags(), kFlagDescending);
        // A new field starts with both verdicts true and no criterion bound, so it rejects nothing
        // before a test has run.
        EXPECT_TRUE(field->Verdict1() && field->Verdict2()) << type;
        EXPECT_EQ(field->UnpackOp(), TUnpackOp::FromBase);
        EXPECT_EQ(field->Criterion1(), nullptr);
    }
    for (std::int32_t type : {9, 0x10009, -1, 0x20001})
        EXPECT_EQ(ErrorOf([&] { CreateField(Desc(type)); }), 801u) << type;
    // Library references need a subpattern.
    TFieldDesc lib = Desc(kLibRefField, "~1", "players");
    EXPECT_EQ(ErrorOf([&] { CreateField(lib); }), 804u);
    lib.subpattern = std::make_unique<TDbRecordPattern>();
    for (std::int32_t type : {0, 0x10000}) {
        lib.type = type;
        EXPECT_EQ(CreateField(lib)->Type(), type);
    }
    // The whole text has to match: "12", "2x" and "4uu" each begin with a valid subtype and are
    // still refused.
    for (const char* subtype : {"3", "", "2x", "12", "4uu"})
        EXPECT_EQ(ErrorOf([&] { CreateField(Desc(kIntField, "f", subtype)); }), 806u) << subtype;
    for (const char* subtype : {"", "D", "YMD"})
        EXPECT_EQ(ErrorOf([&] { CreateField(Desc(kDateField, "f", subtype)); }), 806u) << subtype;
    EXPECT_EQ(ErrorOf([] { CreateField(Desc(kIntField, "f", "4U")); }), 0u);
    EXPECT_EQ(ErrorOf([] { CreateField(Desc(kDateField, "f", "ym")); }), 0u);
}

}  // namespace
}  // namespace vqdb
