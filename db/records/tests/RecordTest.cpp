// Records: key field, keys, comparison, field maps, criteria binding and
// the verdict of a record read by the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "db/records/record/TDbRecord.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Bytes;
using test::Desc;
using test::ErrorOf;

// Descriptors are added in list order, so a descriptor's position in the braces is the field index
// the tests pass to GetField later.
TDbRecordPattern PatternOf(std::initializer_list<TFieldDesc> descs) {
    TDbRecordPattern p;
    for (const TFieldDesc& d : descs) p.Add(d);
    return p;
}

// Two fields carry kFlagKey, at 0 and 2, and the key field is the later one. Emptiness then hangs
// on that field alone: a name in field 0 and 2700 in field 1 leave the record empty, and a 1 in
// field 2 ends that. SetEmpty, by contrast, clears the other fields too.
TEST(Record, KeyFieldAndEmptiness) {
    TDbRecord record(PatternOf({Desc(kStringField, "~3", "", kFlagKey), Desc(kIntField, "~5", "2u"),
                                Desc(kSexField, "~6", "", kFlagKey)}));
    EXPECT_EQ(record.Count(), 3);
    EXPECT_EQ(record.KeyField(), 2);
    record.GetField(0).SetText(TString::Copy("Tal"));
    record.GetField(1).SetInt(2700);
    EXPECT_TRUE(record.IsEmpty());
    record.GetField(2).SetInt(1);
    EXPECT_FALSE(record.IsEmpty());
    record.SetEmpty();
    EXPECT_EQ(record.GetField(0).AsText().Length(), 0);
    EXPECT_EQ(record.GetField(1).GetInt(), 0);

    // With no key flag KeyField gives -1 and the values of ordinary fields decide, so a single
    // nonzero integer is enough to make the record non-empty. A record without fields counts as
    // empty.
    TDbRecord noKey(PatternOf({Desc(kStringField, "a"), Desc(kIntField, "b", "4")}));
    EXPECT_EQ(noKey.KeyField(), -1);
    EXPECT_TRUE(noKey.IsEmpty());
    noKey.GetField(1).SetInt(1);
    EXPECT_FALSE(noKey.IsEmpty());
    EXPECT_TRUE(TDbRecord(TDbRecordPattern()).IsEmpty());

    EXPECT_EQ(ErrorOf([&] { noKey.GetField(2); }), 12u);
    EXPECT_EQ(ErrorOf([&] { noKey.GetField(-1); }), 12u);
    // The lookup returns the record's own field, not a copy, hence the comparison of addresses.
    // Names are case-sensitive, and an unknown name gives nullptr where a bad index raises error
    // 12.
    EXPECT_EQ(noKey.FieldByName(TString::Copy("b")), &noKey.GetField(1));
    EXPECT_EQ(noKey.FieldByName(TString::Copy("B")), nullptr);

    TDbRecordPattern copy;
    record.GetPattern(copy);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Item(1).subtype.View(), "2u");
    EXPECT_EQ(copy.Item(2).flags, kFlagKey);

    // One bad subtype fails the whole construction, although the string field before it is valid.
    // For integers "2", "2u" and "4" are accepted in these tests, "3" is not.
    EXPECT_EQ(ErrorOf([] {
                  TDbRecord(PatternOf({Desc(kStringField, "a"), Desc(kIntField, "b", "3")}));
              }),
              806u);
}

TEST(Record, KeysAndComparison) {
    const TDbRecordPattern pattern = PatternOf(
        {Desc(kResultField, "r"), Desc(kIntField, "n", "2", kFlagDescending), Desc(kStringField, "s")});
    // Field 2 of b stays unset here, so it compares as an empty text until "X" is put in below.
    TDbRecord a(pattern), b(pattern);
    a.GetField(0).SetInt(2);
    a.GetField(1).SetInt(1);
    a.GetField(2).SetText(TString::Copy("x"));
    b.GetField(0).SetInt(2);
    b.GetField(1).SetInt(2);

    // Equal first fields; the descending second field reverses its -1.
    EXPECT_EQ(a.GetField(1).Compare(b.GetField(1)), -1);
    EXPECT_EQ(a.Compare(b), 1);
    EXPECT_EQ(b.Compare(a), -1);
    b.GetField(1).SetInt(1);
    EXPECT_EQ(a.Compare(b), 1);  // "x" after ""
    // Texts compare without regard to case: "x" and "X" are equal, and with the two fields before
    // them equal as well the records tie at 0.
    b.GetField(2).SetText(TString::Copy("X"));
    EXPECT_EQ(a.Compare(b), 0);

    // The key is copied out because the buffer k ends with the lambda.
    const Bytes key = [&] {
        const TByteBuffer k = a.MakeKey();
        return Bytes(k.Data(), k.Data() + k.Length());
    }();
    // One byte for the result, five for the integer and four for the one-letter text, laid end to
    // end in field order. The integer therefore starts at key[1].
    ASSERT_EQ(key.size(), 1u + 5u + 4u);
    EXPECT_EQ(key[0], 2);
    EXPECT_EQ(key[1], 0xFE);  // the descending integer's inverted sign byte

    std::uint8_t buffer[16] = {};
    EXPECT_EQ(a.PackKey(buffer, sizeof buffer), 10);
    EXPECT_EQ(Bytes(buffer, buffer + 10), key);
    // Cleared so that the prefix checked below can only come from the second PackKey call, not be
    // left over from the first.
    std::fill(std::begin(buffer), std::end(buffer), 0);
    // The third field's 4 bytes do not fit behind the first 6.
    EXPECT_EQ(a.PackKey(buffer, 8), -4);
    // Fields packed before the failure stay in the buffer. The result -4 matches the size of the
    // third field, not the 2 bytes by which the 10-byte key exceeds 8.
    EXPECT_EQ(Bytes(buffer, buffer + 6), Bytes(key.begin(), key.begin() + 6));

    TDbRecord other(PatternOf({Desc(kResultField, "r"), Desc(kRoundField, "n"), Desc(kStringField, "s")}));
    // Equal first values keep the comparison from being settled at field 0, so it has to meet the
    // differing type of field 1.
    other.GetField(0).SetInt(2);
    EXPECT_EQ(ErrorOf([&] { a.Compare(other); }), 816u);
    // A differing field count is an error as well; the one field both records share does not yield
    // an ordering.
    TDbRecord shorter(PatternOf({Desc(kResultField, "r")}));
    EXPECT_EQ(ErrorOf([&] { a.Compare(shorter); }), 816u);
}

TEST(Record, FieldMaps) {
    TDbRecord caller(
        PatternOf({Desc(kIntField, "~5", "2u"), Desc(kIntField, "Elo", "2"), Desc(kStringField, "~1"),
                   Desc(kStringField, "~1"), Desc(kCritTypeBit | kStringField, "~3")}));
    const TDbRecordPattern stored = PatternOf({Desc(kStringField, "~5"), Desc(kStringField, "Elo"),
                                               Desc(kStringField, "~1"), Desc(kStringField, "~3")});

    // Meaning names pair across types; other names only with equal types.
    const TIndexArray fields = MapRecordFields(stored, caller);
    EXPECT_EQ(fields.Count(), 4);
    EXPECT_EQ(fields.At(0), 0);
    EXPECT_EQ(fields.At(1), -1);
    EXPECT_EQ(fields.At(2), 2);
    EXPECT_EQ(fields.At(3), 4);
    EXPECT_EQ(ErrorOf([&] { fields.At(4); }), 12u);

    // A search field pairs only by name and type.
    caller.GetField(0).SetUnpackOp(TUnpackOp::AndTest);
    // As a search field this one needs an equal type, and its criteria bit makes it differ from
    // the stored plain string, so descriptor 3 loses its partner.
    caller.GetField(4).SetUnpackOp(TUnpackOp::AndTest);
    const TIndexArray search = MapRecordFields(stored, caller);
    EXPECT_EQ(search.At(0), -1);
    EXPECT_EQ(search.At(3), -1);

    // The last argument is a type bit added to the stored type before comparing. With kCritTypeBit
    // the string "~3" meets criteria field 4, while the plain "~1" no longer fits; with 0 it is
    // the other way round for "~1".
    const TIndexArray criteria = MapPatternToRecord(stored, caller, kCritTypeBit);
    EXPECT_EQ(criteria.At(3), 4);
    EXPECT_EQ(criteria.At(2), -1);
    const TIndexArray same = MapPatternToRecord(stored, caller, 0);
    EXPECT_EQ(same.At(2), 2);

    TDbRecord storedRecord(stored);
    const TIndexArray between = MapPatternFields(storedRecord, caller);
    EXPECT_EQ(between.At(0), -1);  // the caller's ~5 is a search field now
    EXPECT_EQ(between.At(2), 2);
    // In this direction the index is the caller's field, so its second "~1", field 3, also finds
    // stored field 2.
    const TIndexArray records = MapRecordToRecord(caller, storedRecord, 0);
    EXPECT_EQ(records.At(1), -1);
    EXPECT_EQ(records.At(3), 2);
}

// A record's kept maps against mapping by name, step by step: five patterns
// (more than a record keeps) in turn, fields changing their unpack operation
// and fields removed; with kept maps on and off.
TEST(Record, KeptMapsMapAsByName) {
    const TDbRecordPattern patterns[] = {
        PatternOf({Desc(kStringField, "~5"), Desc(kStringField, "Elo"), Desc(kStringField, "~1"),
                   Desc(kStringField, "~3")}),
        PatternOf({Desc(kStringField, "~3"), Desc(kIntField, "Elo", "2"), Desc(kStringField, "~1")}),
        PatternOf({Desc(kStringField, "elo"), Desc(kStringField, "~10"), Desc(kIntField, "~5", "2u")}),
        PatternOf({Desc(kStringField, "~1"), Desc(kStringField, "~1"), Desc(kStringField, "Round")}),
        PatternOf({}),
    };
    std::uint64_t stamps[std::size(patterns)];
    // A stamp stands for one pattern and is reused whenever that pattern returns, which is what
    // lets a kept map be found again.
    for (std::uint64_t& stamp : stamps) stamp = NewPatternStamp();
    enum Action { kNone, kSearch, kPlain, kRemove };
    // The action is applied before mapping, and field is the index at that moment, so removals
    // shift later ones. Example: step 7 maps pattern 0 with "~5" at field 0, step 8 turns that
    // field into a search field, and step 10 must then give -1 for the same pattern and stamp.
    const struct {
        int pattern;
        Action action;
        int field;
    } steps[] = {
        {0, kNone, 0}, {0, kNone, 0},   {1, kNone, 0},   {0, kNone, 0},   {2, kNone, 0},
        {3, kNone, 0}, {4, kNone, 0},   {0, kNone, 0},   {1, kSearch, 0}, {1, kNone, 0},
        {0, kNone, 0}, {0, kPlain, 0},  {2, kSearch, 5}, {2, kNone, 0},   {0, kRemove, 1},
        {1, kNone, 0}, {1, kRemove, 0}, {3, kNone, 0},   {0, kRemove, 0}, {0, kNone, 0},
    };
    for (bool kept : {true, false}) {
        SetKeptFieldMaps(kept);
        // Built anew for each setting, because the steps change and remove its fields.
        TDbRecord record(PatternOf({Desc(kIntField, "~5", "2u"), Desc(kIntField, "Elo", "2"),
                                    Desc(kStringField, "~1"), Desc(kStringField, "~1"),
                                    Desc(kCritTypeBit | kStringField, "~3"), Desc(kStringField, "~10")}));
        for (std::size_t s = 0; s < std::size(steps); ++s) {
            const auto& step = steps[s];
            if (step.action == kSearch) record.GetField(step.field).SetUnpackOp(TUnpackOp::AndTest);
            if (step.action == kPlain) record.GetField(step.field).SetUnpackOp(TUnpackOp::FromBase);
            if (step.action == kRemove) record.RemoveField(step.field);
            const TDbRecordPattern& pattern = patterns[step.pattern];
            TDbRecord::TKeptMap& map = record.KeptMap(pattern, stamps[step.pattern]);
            // Mapped afresh from the record as it is now, so a kept map that missed a change shows
            // up at this very step.
            const TIndexArray expected = MapRecordFields(pattern, record);
            ASSERT_EQ(map.Map().Count(), expected.Count()) << "step " << s << " kept " << kept;
            for (std::int32_t i = 0; i < expected.Count(); ++i) {
                EXPECT_EQ(map.Map().At(i), expected.At(i)) << "step " << s << " descriptor " << i;
                const std::int32_t j = expected.At(i);
                // A converter is needed only where a partner exists and its type differs from the
                // stored one, as for the string "~5" against an integer field.
                if (j < 0 || record.GetField(j).Type() == pattern.Item(i).type) continue;
                TDbField& converter = map.Converter(i, pattern.Item(i));
                EXPECT_EQ(converter.Type(), pattern.Item(i).type) << "step " << s;
                // Asking again must return the same object: the converter is kept with the map,
                // not made per call.
                EXPECT_EQ(&map.Converter(i, pattern.Item(i)), &converter) << "step " << s;
            }
        }
    }
    // The switch lies outside the record and would carry over to tests run later in the process.
    SetKeptFieldMaps(true);
}

// Games of White, Black and Event read by the search against two criteria
// records of exact-name conditions.
class CritsMatchTest : public ::testing::Test {
protected:
    static std::unique_ptr<TDbRecord> Criteria(
        std::initializer_list<std::pair<const char*, const char*>> conditions) {
        TDbRecordPattern p;
        for (const auto& c : conditions) p.Add(Desc(kCritTypeBit | kStringField, c.first));
        auto record = std::make_unique<TDbRecord>(p);
        std::int32_t i = 0;
        for (const auto& c : conditions) {
            // Same order as the pattern built above, so field i belongs to condition i.
            TDbField& crit = record->GetField(i++);
            crit.SetText(TString::Copy(c.second));
            crit.SetInt(c.second[0] ? 0 : 9);  // an empty text: every player
        }
        return record;
    }

    // The order matters: the unpack operation is set and the criteria bound before any value is
    // read, results are reset once, each Unpack then tests its field, and CritsMatch sums up last.
    bool Passes(const TDbRecord* criteria1, const TDbRecord* criteria2, const char* white, const char* black,
                const char* event) {
        TDbRecord game(
            PatternOf({Desc(kStringField, "~1"), Desc(kStringField, "~2"), Desc(kStringField, "~16")}));
        for (std::int32_t i = 0; i < 3; ++i) game.GetField(i).SetUnpackOp(TUnpackOp::AndTest);
        game.BindCriteria(criteria1, criteria2);
        game.ResetCritResults();
        const char* values[3] = {white, black, event};
        for (std::int32_t i = 0; i < 3; ++i)
            game.GetField(i).Unpack(kNativeBase, reinterpret_cast<const std::uint8_t*>(values[i]),
                                    static_cast<std::int32_t>(std::strlen(values[i])), TString());
        return game.CritsMatch();
    }
};

// c2 is c1's player condition with colours exchanged. For B, A, E the White test of c1 fails, but
// c2 has a condition on "~1" that holds and its "~2" finds A. Event F still fails, since c2 has
// nothing on "~16" to make up for it. blackOnly lacks a "~1" condition, so there White B is not
// excused.
TEST_F(CritsMatchTest, TheFourCases) {
    const auto c1 = Criteria({{"~1", "A"}, {"~16", "E"}});
    const auto c2 = Criteria({{"~1", ""}, {"~2", "A"}});
    const auto blackOnly = Criteria({{"~2", "A"}});
    EXPECT_TRUE(Passes(c1.get(), c2.get(), "A", "C", "E"));
    EXPECT_TRUE(Passes(c1.get(), c2.get(), "B", "A", "E"));
    EXPECT_FALSE(Passes(c1.get(), c2.get(), "B", "A", "F"));
    EXPECT_FALSE(Passes(c1.get(), blackOnly.get(), "B", "A", "E"));

    // Without a second record the rule is criteria 1 alone.
    EXPECT_TRUE(Passes(c1.get(), nullptr, "a", "x", "e"));
    EXPECT_FALSE(Passes(c1.get(), nullptr, "A", "x", "F"));
    // A second record without fields acts like a null one.
    const TDbRecord none{TDbRecordPattern()};
    EXPECT_TRUE(Passes(c1.get(), &none, "A", "x", "E"));
}

// "~20" matches no field of the game, so nothing is tested, and a game on which no condition was
// tested is rejected rather than let through. Null criteria and a record without fields end the
// same way.
TEST_F(CritsMatchTest, NoConditionOnTheRecordFailsIt) {
    const auto elsewhere = Criteria({{"~20", "A"}});
    EXPECT_FALSE(Passes(elsewhere.get(), elsewhere.get(), "A", "A", "E"));
    EXPECT_FALSE(Passes(nullptr, nullptr, "A", "A", "E"));
    TDbRecord empty{TDbRecordPattern()};
    EXPECT_FALSE(empty.CritsMatch());
}

}  // namespace
}  // namespace vqdb
