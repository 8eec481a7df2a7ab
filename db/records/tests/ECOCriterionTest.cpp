// The ECO criterion: its codes, its stored form and the ECO field's test.
#include <gtest/gtest.h>

#include <functional>

#include "db/records/fields/TDbCodeField.h"
#include "db/records/fields/TDbECOFieldCrit.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Field;

TDbECOFieldCrit& Crit(const std::unique_ptr<TDbField>& field) {
    return dynamic_cast<TDbECOFieldCrit&>(*field);
}

// Codes 0 (A00) and 499 (E99): bit 0 of byte 0 and bit 3 of byte 3992.
Bytes StoredA00E99() {
    Bytes bytes(4001, 0);
    bytes[0] = 0x01;
    bytes[3992] = 0x08;
    return bytes;
}

TEST(ECOCriterion, CodesGetSetAndCopy) {
    const auto field = Field(kCritTypeBit | kECOField);
    auto& crit = Crit(field);
    EXPECT_EQ(crit.GetSubsetBody().MaxLength(), 500);
    EXPECT_EQ(crit.GetSubsetBody().CurLength(), 0);
    crit.SetItem(112, 1);
    crit.SetItem(499, 7);
    crit.SetItem(0, 1);
    crit.SetItem(0, 0);
    EXPECT_TRUE(crit.GetItem(112));
    EXPECT_TRUE(crit.GetItem(499));
    EXPECT_FALSE(crit.GetItem(0));
    EXPECT_EQ(crit.GetSubsetBody().CurLength(), 2);

    struct Bad {
        const char* what;
        std::function<void()> call;
        std::uint32_t error;
    };
    const Bad bad[] = {
        {"get -1", [&] { crit.GetItem(-1); }, 701},        {"get 500", [&] { crit.GetItem(500); }, 701},
        {"set -1", [&] { crit.SetItem(-1, 1); }, 701},     {"set 500", [&] { crit.SetItem(500, 1); }, 704},
        {"clear 501", [&] { crit.SetItem(501, 0); }, 701},
    };
    for (const Bad& c : bad) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
    EXPECT_EQ(crit.GetSubsetBody().CurLength(), 2);

    auto other = TDbSubset::CreateTmp(500);
    other->IncludeRange(200, 3);
    crit.SetSubsetBody(*other);
    EXPECT_EQ(crit.GetSubsetBody().CurLength(), 3);
    EXPECT_TRUE(crit.GetItem(201));
    EXPECT_FALSE(crit.GetItem(112));
    other->ExcludeRange(0, -1);
    EXPECT_TRUE(crit.GetItem(201)) << "the criterion keeps its own copy";

    crit.SetEmpty();
    EXPECT_EQ(crit.GetSubsetBody().CurLength(), 0);
    EXPECT_TRUE(crit.IsEmpty());
    EXPECT_EQ(ErrorOf([&] { crit.Assign(*Field(kCritTypeBit | kECOField)); }), 0u);
    EXPECT_EQ(ErrorOf([&] { crit.Assign(*Field(kECOField)); }), 803u);
}

TEST(ECOCriterion, StoredForm) {
    const auto field = Field(kCritTypeBit | kECOField);
    auto& crit = Crit(field);
    EXPECT_EQ(test::Pack(crit, kNativeBase), Bytes(4001, 0));
    crit.SetItem(0, 1);
    crit.SetItem(499, 1);
    EXPECT_EQ(test::Pack(crit, kNativeBase), StoredA00E99());
    EXPECT_EQ(ErrorOf([&] { test::Pack(crit, kDosBase); }), 805u);
    for (TBaseType baseType : {kPgnBase, kCbfBase, kCdRefBase, kCbhBase})
        EXPECT_TRUE(test::Pack(crit, baseType).empty()) << baseType;
    EXPECT_EQ(ErrorOf([&] { test::Pack(crit, static_cast<TBaseType>(6)); }), 901u);

    // Round trip over every bit position of the stored byte.
    const auto copyField = Field(kCritTypeBit | kECOField);
    auto& copy = Crit(copyField);
    copy.SetItem(300, 1);
    Bytes stored = StoredA00E99();
    for (std::int32_t code = 100; code < 108; ++code) {
        crit.SetItem(code, 1);
        stored[static_cast<std::size_t>(8 * code)] = static_cast<std::uint8_t>(1u << (code & 7));
    }
    EXPECT_EQ(test::Pack(crit, kNativeBase), stored);
    test::Unpack(copy, kNativeBase, stored);
    EXPECT_EQ(copy.GetSubsetBody().CurLength(), 10);
    EXPECT_FALSE(copy.GetItem(300));
    EXPECT_EQ(test::Pack(copy, kNativeBase), stored);

    // Other bits and bytes of the block are not codes; other bases are ignored.
    Bytes stray(4001, 0);
    stray[1] = 0xFF;
    stray[8] = 0xFD;  // code 1 is bit 1
    stray[4000] = 0xFF;
    test::Unpack(copy, kNativeBase, stray);
    EXPECT_EQ(copy.GetSubsetBody().CurLength(), 0);
    test::Unpack(copy, kCbhBase, StoredA00E99());
    EXPECT_EQ(copy.GetSubsetBody().CurLength(), 0);
    EXPECT_EQ(ErrorOf([&] { test::Unpack(copy, static_cast<TBaseType>(6), StoredA00E99()); }), 901u);
}

TEST(ECOCriterion, ShortOrDamagedStoredFormIsRefused) {
    const auto field = Field(kCritTypeBit | kECOField);
    auto& crit = Crit(field);
    crit.SetItem(42, 1);
    Bytes shortForm = StoredA00E99();
    shortForm.resize(3993);  // every code's byte but the padding
    EXPECT_EQ(ErrorOf([&] { test::Unpack(crit, kNativeBase, shortForm); }), 12u);
    EXPECT_EQ(ErrorOf([&] { test::Unpack(crit, kNativeBase, {}); }), 12u);
    const Bytes full = StoredA00E99();
    EXPECT_EQ(ErrorOf([&] { crit.UnpackFromBase(kNativeBase, full.data(), -1, TString()); }), 12u);
    // Exactly sized: a heap block of 4001 bytes, so a read past it shows
    // under the sanitizers.
    const auto exact = std::make_unique<std::uint8_t[]>(4001);
    exact[3992] = 0x08;
    crit.UnpackFromBase(kNativeBase, exact.get(), 4001, TString());
    EXPECT_TRUE(crit.GetItem(499));
    EXPECT_FALSE(crit.GetItem(42));

    // A subset of fewer codes taken in: codes it does not cover are refused
    // with nothing changed, and pack only the covered ones.
    auto small = TDbSubset::CreateTmp(10);
    small->IncludeRange(3, 1);
    crit.SetSubsetBody(*small);
    EXPECT_EQ(ErrorOf([&] { test::Unpack(crit, kNativeBase, StoredA00E99()); }), 701u);
    EXPECT_TRUE(crit.GetItem(3));
    Bytes stored(4001, 0);
    stored[24] = 0x08;
    EXPECT_EQ(test::Pack(crit, kNativeBase), stored);
}

TEST(ECOCriterion, FieldPassesWhenItsCodeIsSet) {
    const auto critField = Field(kCritTypeBit | kECOField);
    auto& crit = Crit(critField);
    crit.SetItem(0, 1);
    crit.SetItem(112, 1);
    crit.SetItem(499, 1);
    const auto field = Field(kECOField);
    auto& eco = dynamic_cast<TDbCodeField&>(*field);
    struct Case {
        std::int32_t value;
        bool passes;
    };
    // Values outside 0-499 are no code: stored unchecked or read from a
    // damaged record, they fail the record, not the search.
    const Case cases[] = {{0, true},   {112, true},   {499, true},  {1, false},    {113, false},
                          {-1, false}, {-100, false}, {500, false}, {65535, false}};
    for (const Case& c : cases) {
        eco.SetValue(c.value);
        EXPECT_EQ(eco.Test(crit), c.passes) << c.value;
    }
    // A DOS ECO word with letter bits 0 reads as a negative value.
    test::Unpack(eco, kDosBase, {0x00, 0x03});
    EXPECT_FALSE(eco.Test(crit));
    EXPECT_EQ(ErrorOf([&] { eco.Test(*Field(kCritTypeBit | kResultField)); }), 816u);

    // Through the search's unpack and test.
    eco.BindCriterion(&crit);
    eco.SetUnpackOp(TUnpackOp::AndTest);
    const Bytes b12{0x70, 0x00};
    eco.Unpack(kNativeBase, b12.data(), 2, TString());
    EXPECT_TRUE(eco.Verdict1());
    const Bytes beyond{0xF4, 0x01};  // 500
    eco.Unpack(kNativeBase, beyond.data(), 2, TString());
    EXPECT_FALSE(eco.Verdict1());

    // A subset of fewer codes taken in: values it does not cover fail.
    auto small = TDbSubset::CreateTmp(10);
    small->IncludeRange(0, -1);
    crit.SetSubsetBody(*small);
    eco.SetValue(9);
    EXPECT_TRUE(eco.Test(crit));
    eco.SetValue(10);
    EXPECT_FALSE(eco.Test(crit));
}

}  // namespace
}  // namespace vqdb
