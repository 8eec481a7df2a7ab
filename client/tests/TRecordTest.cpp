// Client records and fields over records of the library: text conversions,
// the chess field, changed flags and events, criteria copies, and the text
// of a library record.
#include <gtest/gtest.h>

#include <cstring>

#include "client/ClientFieldCrits.h"
#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "client/TRecord.h"
#include "gamemodule/host/GameListRow.h"

namespace vqclient {
namespace {

// Checks client records and their typed fields on top of library records. Info, Pattern and
// ValuePattern describe the fields, a TRecord is built from that pattern, and the tests fetch
// fields by meaning or position and cast them to their concrete classes. Values then go in through
// setters, SetText or Assign and are read back as values, text, changed flags and events. The
// ClientRecord fixture keeps a database client alive around each test and sets the shared date
// format, which date parsing and printing both depend on.
TFieldInfo Info(std::uint8_t meaning, std::uint8_t storage, const std::string& subtype = {},
                const std::string& name = {}) {
    TFieldInfo f;
    f.Meaning = meaning;
    f.StorageType = storage;
    f.Subtype = subtype;
    f.Name = name.empty() ? ClientMeaningName(meaning) : name;
    return f;
}

// The number of slots is fixed at construction, so SetField fills existing positions and the order
// of the list becomes the field order.
TRecordPattern Pattern(const std::vector<TFieldInfo>& fields) {
    TRecordPattern p(static_cast<std::int32_t>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) p.SetField(static_cast<std::int32_t>(i), fields[i]);
    return p;
}

// One field of every value type and a player's name and country.
TRecordPattern ValuePattern() {
    // The tests rely on this layout: 11 fields, with the year-only date last at position 10. The
    // date subtypes "F", "YM" and "Y" give the kinds 2, 1 and 0.
    return Pattern({Info(kMeaningName, stString), Info(kMeaningCountry, stString),
                    Info(kMeaningELO, stInt, "2u"), Info(kMeaningDate, stDate, "F"),
                    Info(kMeaningResult, stResult), Info(kMeaningRound, stRound), Info(kMeaningECO, stECO),
                    Info(kMeaningSex, stSex), Info(kMeaningMoves, stChess),
                    Info(kMeaningBirthday, stDate, "YM"), Info(kMeaningOther, stDate, "Y", "Year")});
}

class ClientRecord : public ::testing::Test {
protected:
    // The date format is state shared by all date fields, so it is set before each test and put
    // back to the default afterwards. Otherwise the order chosen in one test would leak into the
    // next.
    void SetUp() override { SetDateFormat({'/', 0}); }
    void TearDown() override { SetDateFormat({}); }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so the records
    // local to a test body are gone before the client is.
    TDatabaseClient client_;
};

TEST_F(ClientRecord, TextConversions) {
    TRecord r(ValuePattern());
    // These casts are unchecked and rest on the storage types in ValuePattern. A missing field
    // stays null through the cast and is caught by the ASSERT_TRUE below.
    auto* round = static_cast<TRoundField*>(r.FieldByMeaning(kMeaningRound));
    auto* eco = static_cast<TECOField*>(r.FieldByMeaning(kMeaningECO));
    auto* date = static_cast<TDateField*>(r.FieldByMeaning(kMeaningDate));
    auto* ym = static_cast<TDateField*>(r.FieldByMeaning(kMeaningBirthday));
    // Taken by position because its meaning is Other, which the meaning lookup does not find.
    auto* year = static_cast<TDateField*>(r.Fields(10));
    auto* elo = static_cast<TIntField*>(r.FieldByMeaning(kMeaningELO));
    auto* sex = static_cast<TSexField*>(r.FieldByMeaning(kMeaningSex));
    auto* result = static_cast<TResultField*>(r.FieldByMeaning(kMeaningResult));
    ASSERT_TRUE(round && eco && date && ym && year && elo && sex && result);
    EXPECT_EQ(date->Kind(), 2);
    EXPECT_EQ(ym->Kind(), 1);
    EXPECT_EQ(year->Kind(), 0);

    struct Round {
        int round, game;
        const char* text;
    };
    // A zero game drops the point as well, so 5 and 0 give "5". A zero round is still printed when
    // there is a game, as in "0.3", and two zeros give empty text.
    for (const Round& c : {Round{12, 3, "12.3"}, Round{0, 3, "0.3"}, Round{5, 0, "5"}, Round{0, 0, ""}}) {
        round->SetRound(c.round);
        round->SetGame(c.game);
        EXPECT_EQ(round->AsText(), c.text) << c.round << "." << c.game;
    }
    struct Text {
        TField* field;
        const char* in;
        std::int32_t value;
        const char* out;
    };
    // Folds each field's value into one number for the table: round 4, game 2 becomes 4 * 100 + 2
    // = 402. A field not named here is read as the result, so a new kind of field in the table
    // needs its own branch.
    auto value = [&](TField* f) -> std::int32_t {
        if (f == eco) return eco->GetValue();
        if (f == elo) return elo->GetValue();
        if (f == sex) return sex->GetValue();
        if (f == round) return round->GetRound() * 100 + round->GetGame();
        return result->GetValue();
    };
    // The rows run in order on the same fields, and some depend on the row before. An ECO code is
    // letter * 100 + number, so B12 is 1 * 100 + 12 = 112, and unreadable text gives -1.
    // Unreadable text leaves the ELO at 12 and the round at 700, whereas empty text sets both to
    // 0. The sex and result fields fall back to 0 on text they do not know.
    const Text texts[] = {
        {eco, " b 1 2 ", 112, "B12"},
        {eco, "F10", -1, ""},
        {eco, "A", -1, ""},
        {eco, "A100", -1, ""},
        {eco, "B-1", -1, ""},
        {eco, "e99", 499, "E99"},
        {eco, "A00", 0, "A00"},
        {elo, " 1 2 ", 12, "12"},
        {elo, "x", 12, "12"},
        {elo, "", 0, ""},
        {elo, "-7", -7, "-7"},
        {sex, " Female ", 2, "Female"},
        {sex, "male", 0, ""},
        {sex, "Computer", 3, "Computer"},
        {round, " 4 . 2 ", 402, "4.2"},
        {round, "7", 700, "7"},
        {round, ".", 700, "7"},
        {round, "", 0, ""},
        {result, "1:0", 2, "1:0"},
        {result, "0:1", 3, "0:1"},
        {result, "=", 11, "="},
        {result, "1-0", 0, ""},
    };
    for (const Text& c : texts) {
        c.field->SetText(c.in);
        EXPECT_EQ(value(c.field), c.value) << c.field->Info().Name << " \"" << c.in << "\"";
        EXPECT_EQ(c.field->AsText(), c.out) << c.field->Info().Name << " \"" << c.in << "\"";
    }

    // Every result value's text, byte for byte, and back.
    const std::pair<int, std::string> results[] = {
        {0, ""},      {1, "\xBD:\xBD"}, {2, "1:0"},   {3, "0:1"},   {4, ""},      {5, "\xB1"},
        {6, "\xB5"},  {7, "\xB2"},      {8, "\xB3"},  {9, "\x9D"},  {10, "\xB0"}, {11, "="},
        {12, "\x9B"}, {13, "\xA9"},     {14, "\x82"}, {15, "\x83"}, {16, "\x84"}, {17, ""}};
    // Values 0, 4 and 17 have empty text, so they cannot be told apart from it and are not read
    // back.
    for (const auto& [v, text] : results) {
        EXPECT_EQ(ResultText(v), text) << v;
        result->SetValue(v);
        EXPECT_EQ(result->AsText(), text) << v;
        if (!text.empty()) {
            // Reset first, so that a SetText that did nothing could not pass with the value left
            // from above.
            result->SetValue(0);
            result->SetText(text);
            EXPECT_EQ(result->GetValue(), v) << v;
        }
    }

    struct Date {
        TDateField* field;
        // Order 0 is month/day/year, 1 is year/month/day and 2 is day/month/year.
        std::uint8_t order;
        const char* in;
        int d, m, y;
        const char* out;
    };
    // Day and month are padded to two places with a space, and an unknown day after a known month
    // prints as two question marks. A zero month discards the day as well, so "2001/0/4" becomes
    // just "2001". Too few parts for the field's kind empty the date, as "5/7" does for a full
    // date. The "?\?" escape keeps the characters before the slash from being read as a trigraph
    // for a backslash.
    const Date dates[] = {
        {date, 0, "7/0/1999", 0, 7, 1999, " 7/?\?/1999"},
        {date, 0, "12/24/2001", 24, 12, 2001, "12/24/2001"},
        {date, 1, "2001 / 12 / 4", 4, 12, 2001, "2001/12/ 4"},
        {date, 1, "2001/0/4", 0, 0, 2001, "2001"},
        {date, 2, "4/12/2001", 4, 12, 2001, " 4/12/2001"},
        {date, 2, "5/7", 0, 0, 0, ""},
        {date, 2, "", 0, 0, 0, ""},
        {ym, 0, "1999", 0, 0, 0, ""},
        {ym, 0, "3/1999", 0, 3, 1999, " 3/1999"},
        {year, 0, "1999", 0, 0, 1999, "1999"},
        {year, 0, "x", 0, 0, 0, ""},
    };
    for (const Date& c : dates) {
        // Set before SetText, because the same order is used to take the text apart and then to
        // print it.
        SetDateFormat({'/', c.order});
        c.field->SetText(c.in);
        const std::string at = std::string(c.in) + " order " + std::to_string(c.order);
        EXPECT_EQ(c.field->GetDay(), c.d) << at;
        EXPECT_EQ(c.field->GetMonth(), c.m) << at;
        EXPECT_EQ(c.field->GetYear(), c.y) << at;
        EXPECT_EQ(c.field->AsText(), c.out) << at;
    }
    // Makes the check below independent of the order used by the last row. Setting the parts one
    // by one has to print the same as parsing "7/0/1999" did.
    SetDateFormat({'/', 0});
    date->SetDay(0);
    date->SetMonth(7);
    date->SetYear(1999);
    EXPECT_EQ(date->AsText(), " 7/?\?/1999");
}

TEST_F(ClientRecord, ChessFieldTextAndCopy) {
    // Two separate records, so the copy below has to carry the game from one library record to
    // another.
    TRecord a(ValuePattern()), b(ValuePattern());
    auto* ca = static_cast<TChessField*>(a.FieldByMeaning(kMeaningMoves));
    auto* cb = static_cast<TChessField*>(b.FieldByMeaning(kMeaningMoves));
    ASSERT_TRUE(ca && cb);
    const char pgn[] = "1. e4 e5 2. Nf3 *";
    ASSERT_NE(GameReadPgn(ca->GetBody(), pgn, static_cast<std::uint32_t>(std::strlen(pgn))), 0);
    vqchess::TGameListRow row;
    ASSERT_TRUE(vqgm::BuildGameListRow(ca->GetBody(), vqchess::TStartMarker{}, row));
    // The field's text must match the Moves column that the game list builds from the same game
    // body.
    EXPECT_EQ(ca->AsText(), row.Moves);
    // The expected text is split after \xA4 because a hex escape takes in all hex digits that
    // follow, and "f3" would become part of it.
    EXPECT_EQ(ca->AsText(),
              "1.e4 e5 2.\xA4"
              "f3 ");  // figurine knight
    EXPECT_EQ(cb->AsText(), "");

    // Clears the flags, so the changed flag seen after the copy can come from Assign alone.
    b.DoAfterRead(-1);
    cb->Assign(*ca);
    EXPECT_TRUE(cb->Changed());
    EXPECT_EQ(cb->AsText(),
              "1.e4 e5 2.\xA4"
              "f3 ");  // figurine knight
    // Compares the two games inside the library, which goes further than equal move text.
    EXPECT_EQ(ChessField_EqualTo(ca->Handle(), cb->Handle()), 1);
    // Another class copies nothing.
    auto* name = a.FieldByMeaning(kMeaningName);
    name->Assign(*cb);
    EXPECT_EQ(name->AsText(), "");
}

TEST_F(ClientRecord, ChangedFlagsAndEvents) {
    TRecord r(ValuePattern());
    int recordChanges = 0, fieldChanges = 0;
    std::vector<std::string> hooks;
    // The record's own event is counted apart from the field's, to show that a change in a field
    // also reaches its record.
    r.OnChange = [&](TRecord&) { ++recordChanges; };
    r.OnAfterRead = [&](TRecord&, std::int32_t i) { hooks.push_back("after read " + std::to_string(i)); };
    r.OnBeforeWrite = [&](TRecord&, std::int32_t i) { hooks.push_back("before write " + std::to_string(i)); };
    TField* name = r.FieldByMeaning(kMeaningName);
    name->OnChange = [&](TField&) { ++fieldChanges; };
    EXPECT_FALSE(r.IsChanged());

    name->SetChanged(true);
    // The second call changes nothing, so both counters must stay at 1: events follow a change of
    // the flag, not the call.
    name->SetChanged(true);
    EXPECT_EQ(fieldChanges, 1);
    EXPECT_EQ(recordChanges, 1);
    EXPECT_TRUE(r.IsChanged());
    r.DoAfterRead(4);  // clears, which is a change too
    EXPECT_FALSE(r.IsChanged());
    EXPECT_EQ(fieldChanges, 2);

    // Setters mark only a new value.
    auto* elo = static_cast<TIntField*>(r.FieldByMeaning(kMeaningELO));
    // A new record already holds 0 here, so this sets the same value and must not mark the field.
    elo->SetValue(0);
    EXPECT_FALSE(elo->Changed());
    elo->SetValue(2700);
    EXPECT_TRUE(elo->Changed());
    elo->SetValue(2700);  // marking never clears
    EXPECT_TRUE(elo->Changed());
    name->SetText("Kasparov Garry");
    EXPECT_TRUE(name->Changed());
    r.DoBeforeWrite(7);
    // This step clears the changed flags after a write; the two hooks recorded here do not hear of
    // it.
    r.DoAfterWrite(7);
    EXPECT_FALSE(r.IsChanged());
    // Emptying a record also reports an after-read with index -1, which is the third entry
    // expected in the hook list.
    r.Clear();
    EXPECT_EQ(name->AsText(), "");
    EXPECT_EQ(hooks, (std::vector<std::string>{"after read 4", "before write 7", "after read -1"}));
}

TEST_F(ClientRecord, LibraryRecordTextAndMeaningIndex) {
    TRecord player(ValuePattern());
    player.FieldByMeaning(kMeaningName)->SetText("Kasparov Garry");
    player.FieldByMeaning(kMeaningCountry)->SetText("RUS");
    // The first argument is the meaning of the field that refers to the record, and it picks the
    // layout. For a player the long form adds the country in brackets, while the short form cuts
    // the first name to an initial and leaves the country out.
    EXPECT_EQ(LibraryRecordText(kMeaningWhite, player, true), "Kasparov Garry (RUS)");
    EXPECT_EQ(LibraryRecordText(kMeaningBlack, player, false), "Kasparov G.");
    EXPECT_EQ(player.FieldByMeaning(kMeaningName)->DisplayText(false), "Kasparov G.");
    player.FieldByMeaning(kMeaningCountry)->SetText("");
    // With an empty country the brackets go too, so no "()" is left behind.
    EXPECT_EQ(LibraryRecordText(kMeaningWhite, player, true), "Kasparov Garry");
    player.FieldByMeaning(kMeaningECO)->SetText("B12");
    // An event is not laid out as a player: the filled fields are joined with spaces in pattern
    // order and empty ones are skipped.
    EXPECT_EQ(LibraryRecordText(kMeaningEvent, player, true), "Kasparov Garry B12");

    TRecord place(Pattern({Info(kMeaningCity, stString), Info(kMeaningCountry, stString)}));
    place.Fields(0)->SetText("Linares");
    place.Fields(1)->SetText("ESP");
    // A site shows the city alone, though the same record read as a source shows both fields.
    EXPECT_EQ(LibraryRecordText(kMeaningSite, place, true), "Linares");
    EXPECT_EQ(LibraryRecordText(kMeaningSource, place, true), "Linares ESP");

    // No chess field: no Moves; Other and bytes above 22 index nothing.
    EXPECT_EQ(place.FieldByMeaning(kMeaningMoves), nullptr);
    TRecord values(ValuePattern());
    EXPECT_NE(values.FieldByMeaning(kMeaningMoves), nullptr);
    for (int m : {22, 23, 127, 255})
        EXPECT_EQ(values.FieldByMeaning(static_cast<std::uint8_t>(m)), nullptr) << m;
    EXPECT_EQ(values.Count(), 11);
    EXPECT_EQ(values.Pattern().Count(), 11);

    // Storage types without a class make empty slots.
    for (int t : {18, 19, 200})
        EXPECT_EQ(CreateClientField(nullptr, Info(kMeaningOther, static_cast<std::uint8_t>(t)), nullptr),
                  nullptr)
            << t;
}

TEST_F(ClientRecord, CriteriaCopyThemselves) {
    // The positions matter below: 0 is the string criterion, 1 to 3 are the ranges, 4 and 5 hold
    // single values and 6 is the ECO set.
    const TRecordPattern p = Pattern({Info(kMeaningWhite, stStringCrit), Info(kMeaningWhiteELO, stIntCrit),
                                      Info(kMeaningDate, stDateCrit, "F"), Info(kMeaningRound, stRoundCrit),
                                      Info(kMeaningResult, stResultCrit), Info(kMeaningSex, stSexCrit),
                                      Info(kMeaningECO, stECOCrit)});
    TRecord a(p), b(p);
    auto* sa = static_cast<TCoreStringFieldCrit*>(a.Fields(0));
    sa->SetStr("Kasp");
    sa->SetSearchType(1);
    for (int i = 1; i <= 3; ++i) {
        auto* range = static_cast<TRangeFieldCrit*>(a.Fields(i));
        // The length comes first because the pairs are addressed by index within it. The values
        // depend on i, so field 2 gets 20-40 and 60-80, and a copy from the wrong field would
        // show.
        range->SetLength(2);
        range->SetPair(0, 10 * i, 20 * i);
        range->SetPair(1, 30 * i, 40 * i);
    }
    static_cast<TValueFieldCrit*>(a.Fields(4))->SetValue(2);
    static_cast<TValueFieldCrit*>(a.Fields(5))->SetValue(1);
    // Sets the item through the library handle; 112 is the code B12.
    ECOFieldCrit_SetItem(a.Fields(6)->Handle(), 112, 1);

    // Clears the flags of b, so the check after the copies proves that each Assign marked its
    // field.
    b.DoAfterRead(-1);
    for (int i = 0; i < 7; ++i) b.Fields(i)->Assign(*a.Fields(i));
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(b.Fields(i)->Changed()) << i;
    auto* sb = static_cast<TCoreStringFieldCrit*>(b.Fields(0));
    EXPECT_EQ(sb->GetStr(), "Kasp");
    EXPECT_EQ(sb->GetSearchType(), 1);
    for (int i = 1; i <= 3; ++i) {
        auto* range = static_cast<TRangeFieldCrit*>(b.Fields(i));
        // Asserted because reading pair 1 from a shorter range would make the library report an
        // error.
        ASSERT_EQ(range->GetLength(), 2) << i;
        std::int32_t x = 0, y = 0;
        range->GetPair(1, x, y);
        EXPECT_EQ(x, 30 * i) << i;
        EXPECT_EQ(y, 40 * i) << i;
        EXPECT_EQ(b.Fields(i)->AsText(), "") << i;
    }
    EXPECT_EQ(static_cast<TValueFieldCrit*>(b.Fields(4))->GetValue(), 2);
    EXPECT_EQ(static_cast<TValueFieldCrit*>(b.Fields(5))->GetValue(), 1);
    EXPECT_EQ(ECOFieldCrit_GetItem(b.Fields(6)->Handle(), 112), 1);
    // The neighbouring code must stay unset, so the copy did not simply switch on the whole set.
    EXPECT_EQ(ECOFieldCrit_GetItem(b.Fields(6)->Handle(), 113), 0);
    // A range criterion does not take another kind of range.
    b.Fields(1)->SetText("5");
    // Field 1 of a is an ELO range starting at 10, and field 2 of b is a date range starting at
    // 20. Both use TRangeFieldCrit on the client side, so the refusal must look at more than the
    // class.
    b.Fields(2)->Assign(*a.Fields(1));
    std::int32_t x = 0, y = 0;
    static_cast<TRangeFieldCrit*>(b.Fields(2))->GetPair(0, x, y);
    // Still 20, the start copied earlier; 10 would mean that the ELO range had been taken over.
    EXPECT_EQ(x, 20);
}

TEST_F(ClientRecord, LibraryErrorsOfCriteriaAndRecordsSurface) {
    const TRecordPattern p = Pattern({Info(kMeaningWhiteELO, stIntCrit)});
    TRecord r(p);
    auto* range = static_cast<TRangeFieldCrit*>(r.Fields(0));
    std::int32_t x = 0, y = 0;
    // A new criterion has no pairs, so index 3 is out of range and the library's error arrives as
    // an exception instead of leaving x and y silently at 0.
    EXPECT_THROW(range->GetPair(3, x, y), EDBEngine);
    // A pattern the library refuses (a library reference without its
    // library's pattern) throws at the construction and leaks nothing.
    EXPECT_THROW(TRecord(Pattern({Info(kMeaningWhite, stLibRef)})), EDBEngine);
}

}  // namespace
}  // namespace vqclient
