// The string field: collation, keys, the criterion's search types and
// stored form, and the conversion from a library-reference field.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "db/records/record/TDbRecord.h"
#include "db/records/record/TDbStringField.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Field;

std::unique_ptr<TDbField> StringField(std::string_view value, std::int32_t flags = 0) {
    auto f = Field(kStringField, "", flags);
    f->SetText(TString::Copy(value));
    return f;
}

// The two tests yield 0 or 1 each, so a positive v gives 1 - 0 = 1, a negative one 0 - 1 = -1, and
// zero gives 0.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Compare and the sort keys are two separate orders. The keys are the finer one: texts that
// Compare calls equal may still have different keys, as Smith and SMITH do, but the two orders
// never point in opposite directions.
TEST(StringField, CollationOfPairs) {
    struct Case {
        const char* a;
        const char* b;
        int compare;  // case-blind comparison
        int key;      // order of the sort keys
    };
    // The bytes above 0x7F are Windows-1251 letters, whose codes do not follow the alphabet: 0xA8
    // (Ё) is below 0xC5 (Е) and 0xB3 (і) below 0xE8 (и), yet each must sort after it. Where
    // compare is 0 and key is -1, the lower-case form comes first in the keys.
    const Case cases[] = {
        {"Smith", "SMITH", 0, -1},
        {"smith", "Smith", 0, -1},
        {"Tal", "Tall", -1, -1},
        {"", "a", -1, -1},
        {"", "", 0, 0},
        {"a", "B", -1, -1},
        {"Zz", "ab", 1, 1},
        {"9", "A", -1, -1},
        {"-", "0", -1, -1},
        {"O'Neil", "ONeil", -1, -1},
        {"Z", "\xE0", -1, -1},                                                     // Latin before Cyrillic
        {"\xC5", "\xA8", -1, -1},                                                  // Е before Ё
        {"\xA8", "\xC6", -1, -1},                                                  // Ё before Ж
        {"\xB8", "\xA8", 0, -1},                                                   // ё and Ё
        {"\xE8", "\xB3", -1, -1},                                                  // и before і
        {"\xB3", "\xE9", -1, -1},                                                  // і before й
        {"\xFF", "\xDF", 0, -1},                                                   // я and Я
        {"\xCF\xE5\xF2\xF0\xEE\xE2", "\xCF\xE5\xF2\xF0\xEE\xF1\xFF\xED", -1, -1},  // Петров, Петросян
    };
    for (const Case& c : cases) {
        const auto a = StringField(c.a);
        const auto b = StringField(c.b);
        EXPECT_EQ(a->Compare(*b), c.compare) << c.a << " / " << c.b;
        // Swapping the operands must give the exact negative, so Compare has to return -1, 0 or 1
        // and not just any number of the right sign.
        EXPECT_EQ(b->Compare(*a), -c.compare) << c.a << " / " << c.b;
        const Bytes ka = test::Key(*a), kb = test::Key(*b);
        EXPECT_EQ(Sign((ka > kb) - (ka < kb)), c.key) << c.a << " / " << c.b;
    }
}

// Only two implications are checked: a smaller text has a smaller key, and equal keys mean equal
// texts to Compare. The reverse of the second does not hold, since a and A compare as 0 with
// different keys. Positive results are covered when the same pair comes up with i and j swapped.
TEST(StringField, KeysAgreeWithCompare) {
    // Short texts over letters of both cases and alphabets, digits and
    // punctuation, so that equal-weight pairs are common.
    const std::string alphabet = "aAbB1-'\xE0\xC0\xB8\xA8 z";
    // The fixed seed makes the generator give the same texts in each run, so a failing pair can be
    // reproduced.
    std::mt19937 random(1251);
    std::vector<std::unique_ptr<TDbField>> fields;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 3. With 300 texts, about 75 are empty and about 75 have one of
        // only 13 characters, so exact duplicates occur as well.
        std::string s(random() % 4, ' ');
        for (char& c : s) c = alphabet[random() % alphabet.size()];
        fields.push_back(StringField(s));
    }
    std::vector<Bytes> keys;
    for (const auto& f : fields) keys.push_back(test::Key(*f));
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const int c = fields[i]->Compare(*fields[j]);
            if (c < 0) {
                ASSERT_LT(keys[i], keys[j]) << test::Text(*fields[i]) << " / " << test::Text(*fields[j]);
            }
            if (keys[i] == keys[j]) {
                ASSERT_EQ(c, 0) << test::Text(*fields[i]) << " / " << test::Text(*fields[j]);
            }
        }
}

// The sizes here fit 2 * length + 2 bytes: 8 for Tal and 2 for the empty text. A descending field
// stores the complement of each byte, the closing 0 included, which turns the order round while
// the keys are still compared as plain bytes.
TEST(StringField, KeyForms) {
    const auto up = StringField("Tal");
    const auto down = StringField("Tal", kFlagDescending);
    const Bytes key = test::Key(*up);
    ASSERT_EQ(key.size(), 8u);
    EXPECT_EQ(key.back(), 0);
    const Bytes inverted = test::Key(*down);
    for (std::size_t i = 0; i < key.size(); ++i) EXPECT_EQ(inverted[i], static_cast<std::uint8_t>(~key[i]));

    std::uint8_t buffer[8];
    // With too little room PackKey returns the needed size negated, so a caller can ask with size
    // 0 first. On success it returns the bytes written, and a buffer of exactly that size is
    // enough.
    EXPECT_EQ(up->PackKey(buffer, 0), -8);
    EXPECT_EQ(down->PackKey(buffer, 8), 8);
    EXPECT_EQ(Bytes(buffer, buffer + 8), inverted);
    EXPECT_EQ(StringField("")->PackKey(buffer, 0), -2);
    EXPECT_EQ(ErrorOf([&] { up->Compare(*Field(kIntField, "2")); }), 816u);
    EXPECT_EQ(ErrorOf([&] { up->SetInt(1); }), 803u);
}

// The criterion's integer picks the search: 0 compares the whole text, 1 looks for the text
// anywhere in the value, 2 at its start, and the other numbers tried, 7 and -1, let the value
// pass.
TEST(StringField, CriterionSearchTypes) {
    struct Case {
        std::int32_t searchType;
        const char* text;
        const char* value;
        bool passes;
    };
    // The value is upper-cased before the search but the criterion's text is taken as it is, so
    // Tal fails even against Tal, which has become TAL. An empty criterion text finds only an
    // empty value with type 0, fails with type 1 and passes with type 2.
    const Case cases[] = {
        {0, "TAL", "Tal", true},         {0, "TAL", "tal", true}, {0, "Tal", "Tal", false},
        {0, "TAL", "Tall", false},       {0, "", "", true},       {1, "AL", "Tal", true},
        {1, "TAL", "Mikhail Tal", true}, {1, "", "Tal", false},   {1, "X", "Tal", false},
        {2, "TA", "tall", true},         {2, "TAL", "Ta", false}, {2, "", "", true},
        {2, "AL", "Tal", false},         {7, "XYZ", "Tal", true}, {-1, "XYZ", "", true},
        {0, "\xE0", "\xE0", true},  // no Cyrillic upper-casing in criteria
        {0, "\xC0", "\xE0", false},
    };
    for (const Case& c : cases) {
        const auto crit = Field(kCritTypeBit | kStringField);
        crit->SetInt(c.searchType);
        crit->SetText(TString::Copy(c.text));
        const auto value = StringField(c.value);
        EXPECT_EQ(value->Test(*crit), c.passes) << c.searchType << " '" << c.text << "' '" << c.value << "'";
    }
    EXPECT_EQ(ErrorOf([] { StringField("x")->Test(*Field(kCritTypeBit | kIntField)); }), 816u);
}

// The native form is the search type and the text length, each as 32 bits with the low byte first,
// then the characters without a closing zero: 8 + 3 = 11 bytes for KAS.
TEST(StringField, CriterionStoredForm) {
    const auto crit = Field(kCritTypeBit | kStringField);
    crit->SetInt(2);
    crit->SetText(TString::Copy("KAS"));
    const Bytes packed = test::Pack(*crit, kNativeBase);
    EXPECT_EQ(packed, (Bytes{2, 0, 0, 0, 3, 0, 0, 0, 'K', 'A', 'S'}));
    EXPECT_TRUE(test::Pack(*crit, kPgnBase).empty());

    const auto copy = Field(kCritTypeBit | kStringField);
    test::Unpack(*copy, kNativeBase, packed);
    EXPECT_EQ(copy->GetInt(), 2);
    EXPECT_EQ(test::Text(*copy), "KAS");
    test::Unpack(*copy, kPgnBase, {1, 2, 3});  // other base types leave it unchanged
    EXPECT_EQ(test::Text(*copy), "KAS");

    // Emptying clears the search type along with the text, so the earlier 2 is gone and only the
    // eight zero bytes of the header are packed.
    copy->SetEmpty();
    EXPECT_EQ(test::Pack(*copy, kNativeBase), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));

    // Damaged forms: short headers and lengths beyond the bytes.
    for (const Bytes& bad :
         {Bytes{}, Bytes{2, 0, 0, 0, 3, 0, 0}, Bytes{2, 0, 0, 0, 4, 0, 0, 0, 'K', 'A', 'S'},
          Bytes{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'K'}}) {
        // Each bad form meets a field that already has a text, to show that the lengths are
        // checked before anything is replaced. The forms are an empty one, a header of 7 bytes, a
        // length of 4 with 3 bytes present, and the largest positive 32-bit length.
        const auto target = Field(kCritTypeBit | kStringField);
        target->SetText(TString::Copy("keep"));
        EXPECT_EQ(ErrorOf([&] { test::Unpack(*target, kNativeBase, bad); }), 12u) << bad.size();
        EXPECT_EQ(test::Text(*target), "keep");
    }
    // A negative length is an empty text.
    test::Unpack(*copy, kNativeBase, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(test::Text(*copy), "");
    EXPECT_EQ(copy->GetInt(), 1);
    // The search type is 1 here, so IsEmpty depends on the text alone.
    EXPECT_TRUE(copy->IsEmpty());
    EXPECT_EQ(ErrorOf([&] { test::Pack(*copy, static_cast<TBaseType>(6)); }), 901u);
}

// A stand-in library-reference field: its value is a library record.
class TLibraryStandIn : public TDbFieldCrit {
public:
    TLibraryStandIn(std::string_view name, const TDbRecordPattern& library)
        : TDbFieldCrit(test::Desc(kLibRefField, name)), library_(library) {}
    TDbField& SetEmpty() override { return *this; }
    const void* ValuePtr() const override { return &library_; }
    TByteBuffer PackForBase(TBaseType, const TString&) override { return TByteBuffer(1); }
    void UnpackFromBase(TBaseType, const std::uint8_t*, std::int32_t, const TString&) override {}
    TDbRecord& Library() { return library_; }

private:
    TDbRecord library_;
};

TEST(StringField, AssignFromLibraryByMeaning) {
    // The order of these calls fixes the indexes used below: GetField(0) is ~3 and GetField(1) is
    // ~12.
    TDbRecordPattern player;
    player.Add(test::Desc(kStringField, "~3"));
    player.Add(test::Desc(kStringField, "~12"));
    player.Add(test::Desc(kIntField, "~16", "2"));

    struct Case {
        const char* meaning;
        std::int32_t flags;
        const char* value;  // the string field's value afterwards
        std::uint32_t error;
    };
    // The name of the reference field decides which library field is read. There are three
    // outcomes: the text is copied, nothing happens because the library lacks the field, or error
    // 803 is raised. In the last two the old value stays. The final row repeats the first with
    // kFlagRefOnly, which alone turns the copy into an error.
    const Case cases[] = {
        {"~1", 0, "Tal", 0},        // White reads Name
        {"~20", 0, "Tal", 0},       // Annotator reads Name
        {"~11", 0, "Riga", 0},      // Site reads City
        {"~19", 0, "before", 0},    // Remark: no such library field, unchanged
        {"~16", 0, "before", 803},  // Event: the library field is not a string
        {"~17", 0, "before", 803},  // Round: no library meaning
        {"~1", kFlagRefOnly, "before", 803},
    };
    for (const Case& c : cases) {
        TLibraryStandIn library(c.meaning, player);
        library.Library().GetField(0).SetText(TString::Copy("Tal"));
        library.Library().GetField(1).SetText(TString::Copy("Riga"));
        const auto field = StringField("before", c.flags);
        EXPECT_EQ(ErrorOf([&] { field->Assign(library); }), c.error) << c.meaning;
        EXPECT_EQ(test::Text(*field), c.value) << c.meaning;
    }
    const auto field = StringField("x");
    // Between two string fields no meaning is looked up; the text is taken over directly.
    field->Assign(*StringField("copied"));
    EXPECT_EQ(test::Text(*field), "copied");
    EXPECT_EQ(ErrorOf([&] { field->Assign(*Field(kRoundField)); }), 803u);
}

}  // namespace
}  // namespace vqdb
