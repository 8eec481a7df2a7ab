// Stored forms, keys and texts of the typed fields, base type by base type.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "db/records/fields/TDbCodeField.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbIntField.h"
#include "db/records/fields/TDbRoundField.h"
#include "db/records/record/TDbStringField.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::B;
using test::Bytes;
using test::ErrorOf;
using test::Field;

// The value of a field as a short text: "y/m/d" for dates, the text for
// strings, the number for the others.
std::string Summary(const TDbField& f) {
    // Dates come first because they have three parts to show. Code fields are read through
    // Value(), so an empty ECO shows as -1, and what is left goes through GetInt().
    if (const auto* d = dynamic_cast<const TDbDateField*>(&f))
        return std::to_string(d->Year()) + "/" + std::to_string(d->Month()) + "/" + std::to_string(d->Day());
    if (const auto* s = dynamic_cast<const TDbStringField*>(&f)) return s->Value().ToStdString();
    if (const auto* c = dynamic_cast<const TDbCodeField*>(&f)) return std::to_string(c->Value());
    return std::to_string(f.GetInt());
}

void SetDate(TDbField& f, int y, int m, int d) {
    auto& date = dynamic_cast<TDbDateField&>(f);
    date.SetYear(y);
    date.SetMonth(m);
    date.SetDay(d);
}

// Code fields have to be set through SetValue, since SetInt on an ECO field raises 803. No range
// check applies on this path, which lets the tables store values such as a round past 16 bits.
std::function<void(TDbField&)> Value(std::int32_t v) {
    return [v](TDbField& f) {
        if (auto* c = dynamic_cast<TDbCodeField*>(&f))
            c->SetValue(v);
        else
            f.SetInt(v);
    };
}

std::function<void(TDbField&)> Date(int y, int m, int d) {
    return [=](TDbField& f) { SetDate(f, y, m, d); };
}

// The lambda keeps only the pointer, so the text must outlive it. The string literals used in the
// tables do.
std::function<void(TDbField&)> Str(const char* s) {
    return [s](TDbField& f) { f.SetText(TString::Copy(s)); };
}

// Here subtype belongs to the field and storage to the stored form, and the two may differ. The
// base is a plain int so that a row can name one that doesn't exist, such as 6 or -1. With an
// error set, the bytes are not compared.
struct PackCase {
    const char* what;
    std::int32_t type;
    const char* subtype;
    std::function<void(TDbField&)> set;
    int base;
    const char* storage;
    Bytes bytes;
    std::uint32_t error = 0;
};

TEST(FieldValues, Pack) {
    // The storage subtype decides how many bytes are written, lowest first, and higher ones are
    // dropped without an error: 0x12345 in two bytes becomes 45 23. A field of subtype "1" holding
    // 300 (0x12C) gives 2C in one byte but 2C 01 in two, so the value itself was never narrowed. A
    // round is stored as round * 512 + game: 3 * 512 + 5 = 1541 = 0x0605. From 32768 on it no
    // longer fits the native form and is written as 0, while PGN still prints it.
    const PackCase cases[] = {
        {"int 2u", kIntField, "2u", Value(0x12345), 0, "2u", {0x45, 0x23}},
        {"int 4 negative", kIntField, "4", Value(-2), 0, "4", {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int 1", kIntField, "1", Value(300), 0, "1", {0x2C}},
        {"int storage wider", kIntField, "1", Value(300), 0, "2", {0x2C, 0x01}},
        {"int PGN", kIntField, "2", Value(-17), 2, "", B("-17")},
        {"int DOS", kIntField, "2", Value(1), 1, "2", {}, 805},
        {"int base 6", kIntField, "2", Value(1), 6, "2", {}, 901},
        {"int no storage subtype", kIntField, "2", Value(1), 0, "", {}, 101},
        {"int storage 8", kIntField, "2", Value(1), 0, "8", {}, 806},
        {"date full", kDateField, "F", Date(1999, 3, 5), 0, "F", {0xC5, 0xB0, 0x0C}},
        {"date year only", kDateField, "F", Date(1999, 3, 5), 0, "y", {0xCF, 0x07}},
        {"date PGN", kDateField, "F", Date(1999, 3, 5), 2, "", B("1999.03.05")},
        {"date PGN unknown parts", kDateField, "F", Date(1999, 0, 0), 2, "", B("1999.??.??")},
        {"date PGN empty", kDateField, "F", Date(0, 0, 0), 2, "", B("????.??.??")},
        {"date cbh", kDateField, "F", Date(1999, 3, 5), 5, "", {}, 805},
        {"round native", kRoundField, "", Value(1541), 0, "", {0x05, 0x06}},
        {"round native largest", kRoundField, "", Value(32767), 0, "", {0xFF, 0x7F}},
        {"round native past 16 bits", kRoundField, "", Value(32768), 0, "", {0x00, 0x00}},
        {"round native far past 16 bits", kRoundField, "", Value(70000 * 512), 0, "", {0x00, 0x00}},
        {"round PGN past 16 bits", kRoundField, "", Value(70000 * 512), 2, "", B("70000")},
        {"round PGN", kRoundField, "", Value(1541), 2, "", B("3.5")},
        {"round PGN round only", kRoundField, "", Value(12 * 512), 2, "", B("12")},
        {"round PGN game only", kRoundField, "", Value(4), 2, "", B(".4")},
        {"round PGN empty", kRoundField, "", Value(0), 2, "", B("?")},
        {"round cbf", kRoundField, "", Value(0), 3, "", {}, 805},
        {"ECO native", kECOField, "", Value(112), 0, "", {0x70, 0x00}},
        {"ECO native empty", kECOField, "", Value(-1), 0, "", {0xFF, 0xFF}},
        {"ECO PGN", kECOField, "", Value(112), 2, "", B("B12")},
        {"ECO PGN E99", kECOField, "", Value(499), 2, "", B("E99")},
        {"ECO PGN empty", kECOField, "", Value(-1), 2, "", B("?")},
        {"result native", kResultField, "", Value(3), 0, "", {0x03}},
        {"result PGN draw", kResultField, "", Value(1), 2, "", B("1/2-1/2")},
        {"result PGN white", kResultField, "", Value(2), 2, "", B("1-0")},
        {"result PGN black", kResultField, "", Value(3), 2, "", B("0-1")},
        {"result PGN other", kResultField, "", Value(7), 2, "", B("*")},
        {"result DOS", kResultField, "", Value(1), 1, "", {}, 805},
        {"sex native", kSexField, "", Value(2), 0, "", {0x02}},
        {"sex PGN", kSexField, "", Value(2), 2, "", {}, 805},
        {"string native", kStringField, "", Str("Tal"), 0, "", B("Tal")},
        {"string native empty", kStringField, "", Str(""), 0, "", {}},
        {"string PGN empty", kStringField, "", Str(""), 2, "", B("?")},
        {"string DOS", kStringField, "", Str("Tal"), 1, "", {}, 805},
        {"string base -1", kStringField, "", Str("Tal"), -1, "", {}, 901},
    };
    for (const PackCase& c : cases) {
        const auto field = Field(c.type, c.subtype);
        c.set(*field);
        Bytes packed;
        // The cast lets numbers outside the enumeration reach the field's own check, which answers
        // 901. A base that exists but has no stored form for the type gives 805 instead.
        EXPECT_EQ(ErrorOf([&] { packed = test::Pack(*field, static_cast<TBaseType>(c.base), c.storage); }),
                  c.error)
            << c.what;
        if (c.error == 0) {
            EXPECT_EQ(packed, c.bytes) << c.what;
        }
    }
}

// The value is the text that Summary makes of the field after unpacking, and it is left empty in
// rows that expect an error.
struct UnpackCase {
    const char* what;
    std::int32_t type;
    const char* subtype;
    int base;
    Bytes bytes;
    std::string value;
    std::uint32_t error = 0;
};

// The same value is laid out differently in each base. In DOS rounds the game comes first, so {5,
// 3} is 3 * 512 + 5 = 1541, but if the second byte is 0 or absent the first is the round: 5 * 512
// = 2560. The cbh form puts the round first. A DOS ECO word 0x4300 is 2 * 8192 + 12 * 64, read as
// (2 - 1) * 100 + 12 = 112; with letter bits 0 the same sum gives -100 + 12 = -88. In cbf the code
// is stored plus one, so 113 is 112 and 0 is empty.
TEST(FieldValues, Unpack) {
    // Integers are read lowest byte first, at most four bytes: 01 02 03 04 05 gives 0x04030201 =
    // 67305985 and the fifth is ignored. The field's own subtype decides the sign, so 0xC8 is -56
    // as "1" and 200 as "1u". PGN numbers stop at the first character that is no digit and are
    // held at INT_MIN or INT_MAX. In PGN dates an unknown month also clears the day, but an
    // unknown year leaves both. A cbf year is a signed byte added to 1900: 0xFE is -2, hence 1898,
    // and 127 means unknown.
    const UnpackCase cases[] = {
        {"int signed 2 bytes", kIntField, "2", 0, {0xFE, 0xFF}, "-2"},
        {"int signed 1 byte", kIntField, "1", 0, {0xC8}, "-56"},
        {"int unsigned 1 byte", kIntField, "1u", 0, {0xC8}, "200"},
        {"int unsigned 2 bytes", kIntField, "2U", 5, {0x10, 0xA0}, "40976"},
        {"int 5 bytes read as 4", kIntField, "4", 3, {1, 2, 3, 4, 5}, "67305985"},
        {"int empty", kIntField, "4", 0, {}, "0"},
        {"int PGN", kIntField, "4", 2, B("+42"), "42"},
        {"int PGN trailing text", kIntField, "4", 2, B("-17x"), "-17"},
        {"int PGN no digits", kIntField, "4", 2, B("abc"), "0"},
        {"int PGN too large", kIntField, "4", 2, B("99999999999"), std::to_string(INT_MAX)},
        {"int PGN too small", kIntField, "4", 2, B("-99999999999"), std::to_string(INT_MIN)},
        {"int CD reference", kIntField, "4", 4, {1}, "", 805},
        {"date native full", kDateField, "F", 0, {0xC5, 0xB0, 0x0C}, "1999/3/5"},
        {"date native year", kDateField, "F", 0, {0xCF, 0x07}, "1999/0/0"},
        {"date DOS", kDateField, "F", 1, {0xCF, 0x07}, "1999/0/0"},
        {"date PGN", kDateField, "F", 2, B("1999.03.05"), "1999/3/5"},
        {"date PGN unknown month", kDateField, "F", 2, B("1999.??.05"), "1999/0/0"},
        {"date PGN unknown year", kDateField, "F", 2, B("19?9.03.05"), "0/3/5"},
        {"date PGN of a year and month", kDateField, "F", 2, B("1999.03"), "1999/3/0"},
        {"date PGN of a year", kDateField, "F", 2, B("1999"), "1999/0/0"},
        {"date PGN short", kDateField, "F", 2, B("1999.3"), "0/0/0"},
        {"date cbf unknown", kDateField, "F", 3, {127}, "0/0/0"},
        {"date cbf 99", kDateField, "F", 3, {99}, "1999/0/0"},
        {"date cbf negative", kDateField, "F", 3, {0xFE}, "1898/0/0"},
        {"date cbh", kDateField, "F", 5, {0x65, 0x9E, 0x0F}, "1999/3/5"},
        {"date CD reference", kDateField, "F", 4, {1}, "", 805},
        {"round native", kRoundField, "", 0, {0x05, 0x06}, "1541"},
        {"round DOS round only", kRoundField, "", 1, {5, 0}, "2560"},
        {"round DOS", kRoundField, "", 1, {5, 3}, "1541"},
        {"round DOS one byte", kRoundField, "", 1, {5}, "2560"},
        {"round PGN", kRoundField, "", 2, B("3.5"), "1541"},
        {"round PGN round", kRoundField, "", 2, B("12"), "6144"},
        {"round PGN game", kRoundField, "", 2, B(".4"), "4"},
        {"round PGN unknown", kRoundField, "", 2, B("?"), "0"},
        {"round PGN other text", kRoundField, "", 2, B("R3.G5"), "1541"},
        {"round PGN too large", kRoundField, "", 2, B("99999999999"), "0"},
        {"round cbf", kRoundField, "", 3, B("3.5"), "1541"},
        {"round cbh", kRoundField, "", 5, {3, 5}, "1541"},
        {"ECO native", kECOField, "", 0, {0x70, 0x00}, "112"},
        {"ECO native empty", kECOField, "", 0, {0xFF, 0xFF}, "-1"},
        {"ECO native no bytes", kECOField, "", 0, {}, "-1"},
        {"ECO DOS", kECOField, "", 1, {0x00, 0x43}, "112"},
        {"ECO DOS letter bits 0", kECOField, "", 1, {0x00, 0x03}, "-88"},
        {"ECO PGN", kECOField, "", 2, B("b12"), "112"},
        {"ECO PGN one digit", kECOField, "", 2, B("C5"), "205"},
        {"ECO PGN F", kECOField, "", 2, B("F12"), "-1"},
        {"ECO PGN letter only", kECOField, "", 2, B("B"), "-1"},
        {"ECO cbf", kECOField, "", 3, {113, 0}, "112"},
        {"ECO cbf empty", kECOField, "", 3, {0, 0}, "-1"},
        {"ECO cbh", kECOField, "", 5, {0x80, 0x38}, "112"},
        {"result native", kResultField, "", 0, {2}, "2"},
        {"result DOS 4", kResultField, "", 1, {4}, "0"},
        {"result PGN", kResultField, "", 2, B("1-0"), "2"},
        {"result PGN draw", kResultField, "", 2, B("1/2-1/2"), "1"},
        {"result PGN star", kResultField, "", 2, B("*"), "0"},
        {"result PGN prefix", kResultField, "", 2, B("1-0 "), "0"},
        {"result cbf 0", kResultField, "", 3, {0x00}, "3"},
        {"result cbh 3", kResultField, "", 5, {0x07}, "0"},
        {"result CD reference", kResultField, "", 4, {1}, "", 805},
        {"sex native", kSexField, "", 0, {2}, "2"},
        {"sex native 4", kSexField, "", 0, {4}, "0"},
        {"sex DOS", kSexField, "", 1, {2}, "", 805},
        {"string native", kStringField, "", 0, B("Tal"), "Tal"},
        {"string DOS from OEM",
         kStringField,
         "",
         1,
         {0x8F, 0xA5, 0xE2, 0xE0, 0xAE, 0xE1, 0xEF, 0xAD},
         "\xCF\xE5\xF2\xF0\xEE\xF1\xFF\xED"},
        {"string cbh", kStringField, "", 5, B("Riga"), "Riga"},
        {"string CD reference", kStringField, "", 4, B("x"), "", 901},
        {"string base 6", kStringField, "", 6, B("x"), "", 901},
    };
    // Each row gets a new field, so nothing left by an earlier row can make a later one pass. Base
    // 4 raises 805 for integers, dates and results but 901 for strings, the same code as a base
    // that doesn't exist.
    for (const UnpackCase& c : cases) {
        const auto field = Field(c.type, c.subtype);
        EXPECT_EQ(ErrorOf([&] { test::Unpack(*field, static_cast<TBaseType>(c.base), c.bytes); }), c.error)
            << c.what;
        if (c.error == 0) {
            EXPECT_EQ(Summary(*field), c.value) << c.what;
        }
    }
}

// A round text the field cannot hold reads as the empty round, marked not
// held, with no error; a native pack of a value past 16 bits stores the
// empty round and marks it too.
TEST(FieldValues, RoundTextsTheFieldCannotHold) {
    // The column held is the mark after reading the PGN text. The column heldInNative is the mark
    // after a native pack that follows, and it is used only in rows where held is true.
    struct Case {
        const char* text;
        std::int32_t value;
        bool held;
        bool heldInNative;
    };
    // A game goes up to 511, so "1.512" isn't held. "63.511" is 63 * 512 + 511 = 32767, the
    // largest native value, and "64" is 32768, which the field holds but the native form can't.
    // "4194303.511" comes to exactly INT_MAX, so "4194304" is too large for the field.
    // "4294967296.1" has a round of 2 to the power 32, which must be refused rather than wrap
    // round to 0 and read as game 1.
    const Case cases[] = {
        {"1.2.3.4.5.6.7.8", 0, false, true},
        {"1.2.", 514, true, true},
        {"1.2.x", 514, true, true},
        {"70000", 70000 * 512, true, false},
        {"63.511", 32767, true, true},
        {"64", 32768, true, false},
        {"1.512", 0, false, true},
        {"3.1", 1537, true, true},
        {"4194303.511", INT_MAX, true, false},
        {"4194304", 0, false, true},
        {"4294967296.1", 0, false, true},
        {"99999999999999999999999", 0, false, true},
        {"?", 0, true, true},
        {"-", 0, true, true},
        {"", 0, true, true},
    };
    for (const Case& c : cases) {
        const auto field = Field(kRoundField);
        auto& round = dynamic_cast<TDbRoundField&>(*field);
        // The field starts with 1541 so that a text which reads as 0 has to overwrite it. With a
        // new field, a read that left the value alone would look the same.
        round.SetValue(1541);
        EXPECT_EQ(ErrorOf([&] { test::Unpack(round, kPgnBase, B(c.text)); }), 0u) << c.text;
        EXPECT_EQ(round.Value(), c.value) << c.text;
        EXPECT_EQ(round.Held(), c.held) << c.text;
        // Assign has to carry the mark along with the value; otherwise a copy of a refused round
        // would look like one that was really empty.
        const auto copy = Field(kRoundField);
        copy->Assign(round);
        EXPECT_EQ(dynamic_cast<TDbRoundField&>(*copy).Held(), c.held) << c.text;
        // A round that was not held has the value 0, which fits the native form, so packing it
        // would show nothing about the 16-bit limit.
        if (!c.held) continue;
        (void)round.PackForBase(kNativeBase, TString());
        // Packing changes the mark, not the value's acceptance: "64" was held after reading and is
        // no longer held once its native form has been written as 0.
        EXPECT_EQ(round.Held(), c.heldInNative) << c.text;
    }
    // Reading, setting or emptying the field again makes it held.
    const auto field = Field(kRoundField);
    auto& round = dynamic_cast<TDbRoundField&>(*field);
    // The setters for a single part count as renewal too: after SetRoundN or SetGameN the field is
    // held again, even though only one of its parts was given.
    const std::function<void()> renew[] = {
        [&] { test::Unpack(round, kPgnBase, B("3.1")); },
        [&] { round.SetEmpty(); },
        [&] { round.SetRoundN(2); },
        [&] { round.SetGameN(2); },
    };
    for (std::size_t i = 0; i < std::size(renew); ++i) {
        // The mark must be cleared before each call. Without this, the first call would leave the
        // field held and the later ones would pass whatever they did.
        test::Unpack(round, kPgnBase, B("1.512"));
        EXPECT_FALSE(round.Held()) << i;
        renew[i]();
        EXPECT_TRUE(round.Held()) << i;
    }
}

TEST(FieldValues, StoredTextLongerThanAStringCanHold) {
    const auto field = Field(kStringField);
    const Bytes huge(65521, 'a');
    // The length is refused with error 103; the text is not cut to fit.
    EXPECT_EQ(ErrorOf([&] { test::Unpack(*field, kNativeBase, huge); }), 103u);
}

TEST(FieldValues, Texts) {
    struct Case {
        const char* what;
        std::int32_t type;
        const char* subtype;
        std::function<void(TDbField&)> set;
        std::string text;
    };
    const Case cases[] = {
        {"full date", kDateField, "F", Date(1999, 3, 5), "05 Mar, 1999"},
        {"month and year", kDateField, "YM", Date(1999, 3, 5), "Mar 1999"},
        {"year", kDateField, "y", Date(1999, 3, 5), "1999"},
        {"unknown year", kDateField, "Y", Date(0, 0, 0), "0000"},
        {"unknown month", kDateField, "F", Date(1999, 0, 0), "00 ???, 1999"},
        {"month out of range", kDateField, "F", Date(1999, 13, 1), "01 ???, 1999"},
        {"negative month", kDateField, "YM", Date(1999, -4, 1), "??? 1999"},
        {"round", kRoundField, "", Value(1541), "3.5"},
        {"ECO", kECOField, "", Value(112), "B12"},
        {"ECO empty", kECOField, "", Value(-1), "?"},
        {"result", kResultField, "", Value(2), "2"},
        {"integer", kIntField, "4", Value(-40), "-40"},
        {"string", kStringField, "", Str("Tal"), "Tal"},
    };
    for (const Case& c : cases) {
        const auto field = Field(c.type, c.subtype);
        c.set(*field);
        EXPECT_EQ(test::Text(*field), c.text) << c.what;
    }
    // The packed form is (year * 13 + month) * 32 + day. For this date 1999 * 13 + 3 = 25990,
    // times 32 plus 5 is 831685, or 0x0CB0C5. Thirteen steps a year leave room for month 0,
    // unknown, ahead of the twelve months, so a year without a month sorts before its January.
    EXPECT_EQ(PackDate(1999, 3, 5), 0x0CB0C5);
}

// Keys are compared as plain bytes, so their order has to match the order of the values. Each list
// is in ascending order and is run twice, without and with the descending flag.
TEST(FieldValues, KeysFollowValueOrder) {
    struct Case {
        const char* what;
        std::int32_t type;
        const char* subtype;
        std::vector<std::function<void(TDbField&)>> ascending;
    };
    // The integers vary in the sign and in the top byte. Compared as unsigned bytes, an unchanged
    // negative number would sort after the positive ones, and one written lowest byte first would
    // sort by its least significant part.
    const Case cases[] = {
        {"integer",
         kIntField,
         "4",
         {Value(INT_MIN), Value(-0x41000000), Value(-0x01000000), Value(-1), Value(0), Value(1),
          Value(0x01000000), Value(0x41000000), Value(INT_MAX)}},
        {"date",
         kDateField,
         "F",
         {Date(0, 0, 0), Date(1999, 0, 0), Date(1999, 3, 0), Date(1999, 3, 5), Date(2000, 1, 1)}},
        {"result", kResultField, "", {Value(0), Value(1), Value(2), Value(3)}},
        {"round", kRoundField, "", {Value(0), Value(4), Value(512), Value(1541)}},
        {"ECO", kECOField, "", {Value(0), Value(112), Value(499)}},
    };
    for (const Case& c : cases) {
        for (std::int32_t flags : {0, kFlagDescending}) {
            std::vector<Bytes> keys;
            for (const auto& set : c.ascending) {
                const auto field = Field(c.type, c.subtype, flags);
                set(*field);
                keys.push_back(test::Key(*field));
                // PackKey writes the same bytes, and refuses a buffer one byte short.
                std::uint8_t buffer[16] = {};
                const auto n = static_cast<std::int32_t>(keys.back().size());
                // When the buffer is too small, the return value is the needed length, negated, so
                // a caller can allocate and try again. Here n - 1 is one byte short and the answer
                // is -n.
                EXPECT_EQ(field->PackKey(buffer, n - 1), -n) << c.what;
                // This check stops the test when it fails, because the next line reads n bytes of
                // the buffer and relies on that length.
                ASSERT_EQ(field->PackKey(buffer, sizeof buffer), n) << c.what;
                EXPECT_EQ(Bytes(buffer, buffer + n), keys.back()) << c.what;
            }
            // Comparing neighbours is enough, since the order carries over from one pair to the
            // next. The vector comparison works on unsigned bytes from the first one on, like a
            // comparison of raw keys.
            for (std::size_t i = 1; i < keys.size(); ++i)
                EXPECT_EQ(keys[i - 1] < keys[i], flags == 0) << c.what << " flags " << flags << " at " << i;
        }
    }
    const auto date = Field(kDateField, "F");
    SetDate(*date, 1999, 3, 5);
    // The key holds the same packed number as the stored form, but with the highest byte first:
    // the native bytes are C5 B0 0C. Only this order makes a byte comparison follow the dates.
    EXPECT_EQ(test::Key(*date), (Bytes{0x0C, 0xB0, 0xC5}));
    const auto descending = Field(kDateField, "F", kFlagDescending);
    SetDate(*descending, 1999, 3, 5);
    // A descending key is the ascending one with every bit inverted: 0C becomes F3, B0 becomes 4F
    // and C5 becomes 3A.
    EXPECT_EQ(test::Key(*descending), (Bytes{0xF3, 0x4F, 0x3A}));
}

TEST(FieldValues, AssignCompareAndEmpty) {
    const auto a = Field(kIntField, "2u");
    const auto b = Field(kIntField, "4");
    b->SetInt(-7);
    // Assigning an integer field takes over its width and sign as well as its value. The target
    // was "2u", and -7 would not survive in that form.
    a->Assign(*b);
    EXPECT_EQ(a->GetInt(), -7);
    EXPECT_TRUE(dynamic_cast<TDbIntField&>(*a).Signed());
    EXPECT_EQ(dynamic_cast<TDbIntField&>(*a).Width(), 4);
    // Two fields of different types can't be mixed, but the codes differ: 803 for assigning and
    // 816 for comparing. 803 also answers a setter or getter of the wrong kind, so an integer
    // field doesn't parse the text "1".
    EXPECT_EQ(ErrorOf([&] { a->Assign(*Field(kRoundField)); }), 803u);
    EXPECT_EQ(ErrorOf([&] { a->Compare(*Field(kRoundField)); }), 816u);
    EXPECT_EQ(ErrorOf([&] { a->SetText(TString::Copy("1")); }), 803u);
    EXPECT_EQ(ErrorOf([&] { a->SetFloat(1.0); }), 803u);
    EXPECT_EQ(ErrorOf([&] { a->GetFloat(); }), 803u);

    const auto eco = Field(kECOField);
    // An ECO field is empty at -1, not at 0, because 0 is the real code A00. Code that tests for 0
    // would lose that opening.
    EXPECT_TRUE(eco->IsEmpty());
    dynamic_cast<TDbCodeField&>(*eco).SetValue(0);
    EXPECT_FALSE(eco->IsEmpty());
    EXPECT_EQ(ErrorOf([&] { eco->SetInt(3); }), 803u);
    EXPECT_EQ(eco->ValuePtr(), nullptr);
    eco->SetEmpty();
    EXPECT_EQ(dynamic_cast<TDbCodeField&>(*eco).Value(), -1);

    const auto roundField = Field(kRoundField);
    auto& round = dynamic_cast<TDbRoundField&>(*roundField);
    round.SetValue(1541);
    // Each setter replaces only its own part of round * 512 + game: the game 5 stays when the
    // round becomes 7, and the round 7 stays when the game becomes 9.
    round.SetRoundN(7);
    EXPECT_EQ(round.Value(), 7 * 512 + 5);
    round.SetGameN(9);
    EXPECT_EQ(round.Value(), 7 * 512 + 9);
    EXPECT_EQ(round.RoundN(), 7);
    EXPECT_EQ(round.GameN(), 9);

    const auto date = Field(kDateField, "YM");
    SetDate(*date, 1999, 3, 5);
    const auto other = Field(kDateField, "F");
    // The precision comes along with the value. The target was made as "F" and has precision 1,
    // that of "YM", afterwards.
    other->Assign(*date);
    EXPECT_EQ(dynamic_cast<TDbDateField&>(*other).Precision(), 1);
    EXPECT_EQ(other->Compare(*date), 0);
    SetDate(*date, 1999, 3, 6);
    // The day is kept and compared even at a precision of month and year: the two dates differ
    // only in 5 against 6, and the result is -1 rather than 0.
    EXPECT_EQ(other->Compare(*date), -1);
    // Emptying clears the date but leaves the precision at 1, so the field goes on printing and
    // storing as before.
    other->SetEmpty();
    EXPECT_TRUE(other->IsEmpty());
    EXPECT_EQ(dynamic_cast<TDbDateField&>(*other).Precision(), 1);
}

}  // namespace
}  // namespace vqdb
