// Range and mask criteria, the defaults that every criterion shares, and
// unpack-and-test.
#include <gtest/gtest.h>

#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbMaskCrit.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Field;

// Takes the pairs as lower, upper. The length is set first so that the indices SetPair fills
// already exist, and the cast to a reference throws when the factory returns a different class.
std::unique_ptr<TDbField> Range(std::int32_t fieldType, std::initializer_list<std::pair<int, int>> pairs) {
    auto crit = Field(kCritTypeBit | fieldType);
    auto& range = dynamic_cast<TDbRangeCrit&>(*crit);
    range.SetLength(static_cast<std::int32_t>(pairs.size()));
    std::int32_t i = 0;
    // SetPair takes the upper bound before the lower, so {10, 20} goes in as SetPair(0, 20, 10).
    // Swapping these arguments would turn the range round.
    for (const auto& [lower, upper] : pairs) range.SetPair(i++, upper, lower);
    return crit;
}

TEST(RangeCriterion, ValuesInAnyPairPass) {
    const auto crit = Range(kIntField, {{10, 20}, {30, 40}});
    // A range criterion with no pairs lets no value through; it does not mean "no restriction".
    const auto none = Range(kIntField, {});
    const auto value = Field(kIntField, "4");
    struct Case {
        std::int32_t value;
        bool passes;
    };
    // Both bounds are inclusive: 10, 20, 30 and 40 pass, while 25 falls in the gap between the
    // pairs.
    for (const Case& c : {Case{9, false}, Case{10, true}, Case{20, true}, Case{25, false}, Case{30, true},
                          Case{40, true}, Case{41, false}}) {
        value->SetInt(c.value);
        EXPECT_EQ(value->Test(*crit), c.passes) << c.value;
        EXPECT_FALSE(value->Test(*none)) << c.value;
    }

    // The lower bound has month and day zero, so a date that holds just the year 1999 is still
    // inside the range.
    const auto dates = Range(kDateField, {{PackDate(1999, 0, 0), PackDate(1999, 12, 31)}});
    const auto date = Field(kDateField, "F");
    date->SetInt(1999);
    EXPECT_TRUE(date->Test(*dates));
    date->SetInt(2000);
    EXPECT_FALSE(date->Test(*dates));

    // A round packs as round * 512 + subround, so 512 to 1023 covers round 1 with every subround.
    // "1.7" gives 512 + 7 = 519 and passes.
    const auto rounds = Range(kRoundField, {{512, 1023}});
    const auto round = Field(kRoundField);
    test::Unpack(*round, kPgnBase, test::B("1.7"));
    EXPECT_TRUE(round->Test(*rounds));
    // Both are range criteria, but this one was made for int fields, and a field of another type
    // refuses it with 816.
    EXPECT_EQ(ErrorOf([&] { round->Test(*crit); }), 816u);
}

TEST(RangeCriterion, PairsAndStoredForm) {
    const auto crit = Range(kIntField, {{10, 20}, {30, 40}});
    auto& range = dynamic_cast<TDbRangeCrit&>(*crit);
    std::int32_t upper = 0, lower = 0;
    range.GetPair(1, upper, lower);
    EXPECT_EQ(upper, 40);
    EXPECT_EQ(lower, 30);
    EXPECT_EQ(ErrorOf([&] { range.GetPair(2, upper, lower); }), 12u);
    EXPECT_EQ(ErrorOf([&] { range.SetPair(-1, 0, 0); }), 12u);
    EXPECT_EQ(ErrorOf([&] { range.SetLength(-1); }), 14u);
    // The refused calls above and this one must leave the pairs as they were, which the packed
    // bytes below confirm.
    EXPECT_EQ(ErrorOf([&] { range.SetLength(0x7FFFFFFF); }), 2u);

    const Bytes packed = test::Pack(*crit, kNativeBase);
    // Little-endian words: the count, then lower before upper for each pair, the reverse of
    // SetPair's argument order. Two pairs take 4 + 2 * 8 = 20 bytes.
    EXPECT_EQ(packed, (Bytes{2, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0}));
    // Starts with three pairs, so the unpack has to shrink the list as well as overwrite it.
    const auto copy = Range(kRoundField, {{1, 1}, {2, 2}, {3, 3}});
    test::Unpack(*copy, kNativeBase, packed);
    auto& restored = dynamic_cast<TDbRangeCrit&>(*copy);
    ASSERT_EQ(restored.GetLength(), 2);
    restored.GetPair(0, upper, lower);
    EXPECT_EQ(upper, 20);
    EXPECT_EQ(lower, 10);
    test::Unpack(*copy, kPgnBase, {});  // other base types leave it unchanged
    EXPECT_EQ(restored.GetLength(), 2);
    copy->SetEmpty();  // the pairs stay
    EXPECT_EQ(restored.GetLength(), 2);

    EXPECT_TRUE(test::Pack(*crit, kPgnBase).empty());
    EXPECT_EQ(ErrorOf([&] { test::Pack(*crit, kDosBase); }), 805u);
    // An empty range cannot be packed, although a stored count of zero is accepted when unpacking.
    EXPECT_EQ(ErrorOf([] { test::Pack(*Range(kIntField, {}), kNativeBase); }), 805u);
    EXPECT_EQ(ErrorOf([&] { test::Pack(*crit, static_cast<TBaseType>(6)); }), 901u);

    struct Damaged {
        const char* what;
        Bytes bytes;
        std::uint32_t error;
    };
    // The huge count is 0x7FFFFFFF. It must fail with 12 for the missing data, not with the 2 that
    // SetLength gives for the same number.
    const Damaged damaged[] = {
        {"no count", {}, 12},
        {"short count", {1, 0}, 12},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, 14},
        {"pair missing", {1, 0, 0, 0, 10, 0, 0, 0}, 12},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0}, 12},
    };
    for (const Damaged& d : damaged) {
        EXPECT_EQ(ErrorOf([&] { test::Unpack(*copy, kNativeBase, d.bytes); }), d.error) << d.what;
        // A failed unpack keeps the two earlier pairs, so every case starts from the same state.
        EXPECT_EQ(restored.GetLength(), 2) << d.what;
    }
    test::Unpack(*copy, kNativeBase, {0, 0, 0, 0});
    EXPECT_EQ(restored.GetLength(), 0);
}

TEST(MaskCriterion, ResultAndSex) {
    // Bit c passes code c: 12 passes white (2) and black (3) wins.
    const auto crit = Field(kCritTypeBit | kResultField);
    crit->SetInt(12);
    const auto result = Field(kResultField);
    for (std::int32_t r = 0; r <= 3; ++r) {
        result->SetInt(r);
        EXPECT_EQ(result->Test(*crit), r == 2 || r == 3) << r;
    }
    // 33 & 31 is 1, and the mask 2 has bit 1 set, so the value passes.
    result->SetInt(33);  // the value's low 5 bits pick the mask bit
    crit->SetInt(2);
    EXPECT_TRUE(result->Test(*crit));

    const auto sexCrit = Field(kCritTypeBit | kSexField);
    // Bit 31 is the sign bit of the stored int, so the highest code, 31, must work with a negative
    // mask.
    sexCrit->SetInt(static_cast<std::int32_t>(0x80000000u));
    const auto sex = Field(kSexField);
    sex->SetInt(31);
    EXPECT_TRUE(sex->Test(*sexCrit));
    EXPECT_EQ(ErrorOf([&] { sex->Test(*crit); }), 816u);

    EXPECT_EQ(test::Pack(*crit, kNativeBase), (Bytes{2, 0, 0, 0}));
    EXPECT_TRUE(test::Pack(*crit, kCbhBase).empty());
    EXPECT_EQ(ErrorOf([&] { test::Pack(*crit, kDosBase); }), 805u);
    test::Unpack(*sexCrit, kNativeBase, {5, 0, 0, 0});
    EXPECT_EQ(sexCrit->GetInt(), 5);
    // This base type is ignored without an error, so the mask stays 5.
    test::Unpack(*sexCrit, kCbfBase, {7, 0, 0, 0});
    EXPECT_EQ(sexCrit->GetInt(), 5);
    EXPECT_EQ(ErrorOf([&] { test::Unpack(*sexCrit, kNativeBase, {7, 0, 0}); }), 12u);
    EXPECT_EQ(sexCrit->GetInt(), 5);
    // Emptying clears the mask, whereas a range criterion keeps its pairs.
    sexCrit->SetEmpty();
    EXPECT_EQ(sexCrit->GetInt(), 0);
}

TEST(Criterion, SharedDefaults) {
    for (std::int32_t type : {0x10002, 0x10003, 0x10005, 0x10006, 0x10007, 0x10008}) {
        const auto crit = Field(type);
        EXPECT_TRUE(crit->IsEmpty()) << type;
        EXPECT_EQ(test::Key(*crit).size(), 0u) << type;
        std::uint8_t buffer[4];
        EXPECT_EQ(crit->PackKey(buffer, 0), 0) << type;
        EXPECT_EQ(crit->Compare(*Field(kStringField)), 0) << type;
        EXPECT_EQ(crit->ValuePtr(), nullptr) << type;
        EXPECT_EQ(crit->ValueSize(), 0) << type;
        // These criteria pass a string field without the type check that gives 816 for range and
        // mask criteria.
        EXPECT_TRUE(crit->Test(*Field(kStringField))) << type;
        EXPECT_EQ(ErrorOf([&] { crit->AsText(); }), 803u) << type;
        EXPECT_EQ(ErrorOf([&] { crit->SetText(TString()); }), 803u) << type;
        // ErrorOf returns 0 when nothing is thrown: assigning from the same type is allowed, from
        // the string criterion it is not.
        EXPECT_EQ(ErrorOf([&] { crit->Assign(*Field(type)); }), 0u) << type;
        EXPECT_EQ(ErrorOf([&] { crit->Assign(*Field(kCritTypeBit | kStringField)); }), 803u) << type;
    }
    EXPECT_EQ(ErrorOf([] { Field(0x10002)->SetInt(1); }), 803u);
    EXPECT_EQ(ErrorOf([] { Field(0x10003)->GetInt(); }), 803u);
}

TEST(UnpackAndTest, SetsTheVerdictsOfBoundCriteria) {
    const auto field = Field(kResultField);
    // With no criterion bound, both verdicts are true.
    field->UnpackAndTestNative(Bytes{3}.data(), 1);
    EXPECT_TRUE(field->Verdict1() && field->Verdict2());
    EXPECT_EQ(field->GetInt(), 3);

    const auto whiteWins = Field(kCritTypeBit | kResultField);
    whiteWins->SetInt(1 << 2);
    const auto decisive = Field(kCritTypeBit | kResultField);
    decisive->SetInt((1 << 2) | (1 << 3));
    // The field gets plain pointers; the unique_ptrs here remain the owners and must live as long
    // as the field tests against them.
    field->BindCriterion1(whiteWins.get());
    field->BindCriterion2(decisive.get());
    // With this setting an ordinary Unpack also sets the verdicts. Result 3 needs bit 3 (8): the
    // mask 4 lacks it, the mask 12 has it.
    field->SetUnpackOp(TUnpackOp::AndTest);
    const Bytes black{3};
    field->Unpack(kNativeBase, black.data(), 1, TString());
    EXPECT_FALSE(field->Verdict1());
    EXPECT_TRUE(field->Verdict2());

    // Binding through BindCriterion also drops the second criterion, so the second verdict falls
    // back to true.
    field->BindCriterion(decisive.get());
    EXPECT_EQ(field->Criterion2(), nullptr);
    field->UnpackAndTestNative(black.data(), 1);
    EXPECT_TRUE(field->Verdict1());
    EXPECT_TRUE(field->Verdict2());
}

TEST(PackFieldValue, CopiesOnlyWhenTheBufferHoldsIt) {
    const auto round = Field(kRoundField);
    round->UnpackFromBase(kPgnBase, reinterpret_cast<const std::uint8_t*>("3.5"), 3, TString());
    std::uint8_t buffer[2] = {0xAA, 0xAA};
    // A buffer that is too small yields the needed size negated, here -2, and is left untouched.
    EXPECT_EQ(PackFieldValue(*round, buffer, 1), -2);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(PackFieldValue(*round, buffer, 2), 2);
    // "3.5" packs as 3 * 512 + 5 = 1541, or 0x0605, stored low byte first.
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x05, 0x06}));
    const auto copy = Field(kRoundField);
    UnpackFieldValue(*copy, buffer, 2);
    EXPECT_EQ(copy->Compare(*round), 0);
}

}  // namespace
}  // namespace vqdb
