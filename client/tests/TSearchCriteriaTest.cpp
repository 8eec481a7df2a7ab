// Search criteria: summary and count texts of every class, copies, the
// chess-game criterion's events and a library criterion over a native base.
#include <gtest/gtest.h>

#include "client/TBase.h"
#include "client/TChessGameCrit.h"
#include "client/TRegistry.h"
#include "client/TSearchCriteria.h"
#include "client/TSearchCriterion.h"
#include "client/TSubSet.h"
#include "client/tests/ClientBaseSupport.h"

namespace vqclient::test {
namespace {

// Members stand in the order summary, count, items, which the braced expected values of the case
// table rely on; swapping the two strings would still compile and mix the columns up.
struct Texts {
    std::string summary, count;
    std::int32_t items;
};

// Both strings start empty, so an expected "" cannot tell a text that was cleared from one left
// untouched; the chess-game test passes "x" to SummaryText to see the difference.
Texts TextsOf(const TCrit& c) {
    Texts t;
    c.SummaryText(t.summary);
    c.CountText(t.count);
    t.items = c.ItemCount();
    return t;
}

TEST(SearchCriteria, SummaryAndCountTexts) {
    // The copies are made while r12 is still empty, and the values are set afterwards. A value set
    // before this line's copies were made would turn up in every criterion, and none has to stay
    // empty.
    TResultCrit r12(Info(kMeaningResult, stResult)), r2(r12), r07(r12), none(r12);
    // Values holds one flag per result. One flag gives just its text and an empty count ({2} is
    // "1:0"); with two, the summary lists both, ends in "..." even though nothing is left out, and
    // the count is "2".
    r12.Values.set(1).set(2);
    r2.Values.set(2);
    r07.Values.set(0).set(7);
    TSexCrit sexes(Info(kMeaningSex, stSex));
    sexes.Values.set(1).set(2).set(3);
    TNumberCrit numbers(Info(kMeaningWhiteELO, stInt)), single(numbers);
    // Both ends of a range belong to it, so 1-10 holds 10 numbers and 20-20 one, which makes the
    // count text "11". The summary shows the first range, with "..." for the second, and ItemCount
    // is the 2 ranges.
    numbers.Ranges = {{1, 10}, {20, 20}};
    single.Ranges = {{7, 7}};
    TNumberCrit round(Info(kMeaningRound, stRound)), rounds(round);
    // A round is stored as main number * 512 + sub-number: 5 * 512 + 1 = 2561 is shown as "  5.
    // 1", each part padded to three places.
    round.Ranges = {{5 * 512 + 1, 5 * 512 + 1}};
    // The count text for rounds is the number of ranges, here 2. The rule used for numbers would
    // give thousands, since 12 * 512 + 3 is 3587 above 5 * 512.
    rounds.Ranges = {{5 * 512, 12 * 512 + 3}, {1, 1}};
    TDateCrit date(Info(kMeaningDate, stDate, "F")), month(date), years(date), twoRanges(date);
    const TDateTime march5 = EncodeDateTime({2024, 3, 5, 0, 0, 0});
    date.Ranges = {{march5, march5, false}};
    // Date counts go by calendar months and include both end months, so March 1 to March 20 counts
    // as 1. The summary still takes the "From ... up to" form because the two ends differ as days.
    month.Ranges = {{EncodeDateTime({2024, 3, 1}), EncodeDateTime({2024, 3, 20}), false}};
    // The true flag makes the summary show years alone, but the count stays in months: January
    // 1990 to June 1995 is 5 * 12 + 6 = 66.
    years.Ranges = {{EncodeDateTime({1990, 1, 1}), EncodeDateTime({1995, 6, 1}), true}};
    // November to February is 4 months, and the single day in March adds 1, which gives the count
    // 5.
    twoRanges.Ranges = {{EncodeDateTime({2023, 11, 1}), EncodeDateTime({2024, 2, 1}), false},
                        {march5, march5, false}};
    // With subtype "Y" the count is in years, both ends included: 1990, 1991 and 1992 make 3. The
    // flag is false here, so the year-only text comes from the field and not from the range.
    TDateCrit yearField(Info(kMeaningBirthday, stDate, "Y"));
    yearField.Ranges = {{EncodeDateTime({1990, 1, 1}), EncodeDateTime({1992, 1, 1}), false}};
    TECOCrit eco0(Info(kMeaningECO, stECO)), eco1(eco0), eco2(eco0), ecoSame(eco0);
    // The first number of an ECO range is its kind: 0 is one code, 1 runs from the second number
    // to the third. A code is letter * 100 + number, so 112 is B12 and 405 is E05.
    eco0.Ranges = {{0, 112, 0}};
    // The count text is again the number of ranges, 2, and not the 113 codes from A00 to B12 plus
    // one. Unlike numbers and dates, the summary gets no "..." for the second range.
    eco1.Ranges = {{1, 0, 112}, {0, 5, 0}};
    eco2.Ranges = {{2, 0, 0}};
    // A range whose ends are equal is shown as the single code "E05", without "From ... to".
    ecoSame.Ranges = {{1, 405, 405}};
    TStringCrit exact(Info(kMeaningEvent, stString)), substring(exact), prefix(exact);
    // The second member picks the match: 0 is Exact, 2 is Prefix. The copy named substring was
    // made before this assignment and keeps the state of a new criterion, which the table expects
    // to be Substring.
    exact.Rec = {"Open", 0};
    prefix.Rec = {"Ch", 2};

    struct Case {
        const char* what;
        // A reference keeps the derived class, so the calls reach its own texts. The criteria
        // above must therefore outlive the table.
        const TCrit& crit;
        Texts expected;
    };
    // The last number is ItemCount: the number of ranges for criteria made of ranges, and 1 for
    // results, sexes and texts, even when no result is chosen.
    const Case cases[] = {
        {"results {1, 2}", r12, {"1/2:1/2, 1:0...", "2", 1}},
        {"results {2}", r2, {"1:0", "", 1}},
        {"results {0, 7}", r07, {"Undefined, Extended...", "2", 1}},
        {"no results", none, {"", "", 1}},
        {"sexes {1, 2, 3}", sexes, {"Male, Female...", "3", 1}},
        {"numbers 1-10, 20-20", numbers, {"From 1 up to 10...", "11", 2}},
        {"number 7", single, {"7", "1", 1}},
        {"round 5.1", round, {"  5.  1", "1", 1}},
        {"rounds", rounds, {"From   5 to  12.  3...", "2", 2}},
        {"one date", date, {"March, 2024", "1", 1}},
        {"one month", month, {"From March, 2024 up to March, 2024", "1", 1}},
        {"years only (counted in months)", years, {"From 1990 up to 1995", "66", 1}},
        {"two date ranges", twoRanges, {"From November, 2023 up to February, 2024...", "5", 2}},
        {"year field", yearField, {"From 1990 up to 1992", "3", 1}},
        {"ECO kind 0", eco0, {"B12", "1", 1}},
        {"ECO kind 1", eco1, {"From A00 to B12", "2", 2}},
        {"ECO kind 2 without a book holder", eco2, {"", "1", 1}},
        {"ECO kind 1 of one code", ecoSame, {"E05", "1", 1}},
        {"exact text", exact, {"Open", "Exact", 1}},
        {"substring at creation", substring, {"", "Substring", 1}},
        {"prefix", prefix, {"Ch", "Prefix", 1}},
    };
    for (const Case& c : cases) {
        const Texts got = TextsOf(c.crit);
        EXPECT_EQ(got.summary, c.expected.summary) << c.what;
        EXPECT_EQ(got.count, c.expected.count) << c.what;
        EXPECT_EQ(got.items, c.expected.items) << c.what;
        // The copy is compared with what the original gave and not with the table, so a wrong text
        // fails once above and is not reported again as a copying error.
        const Texts copied = TextsOf(*c.crit.CreateCopy());
        EXPECT_EQ(copied.summary, got.summary) << c.what << " (copy)";
        EXPECT_EQ(copied.count, got.count) << c.what << " (copy)";
    }
}

TEST(SearchCriteria, ChessGameCriterionCopiesEverything) {
    TChessGameCrit crit(Info(kMeaningMoves, stChess));
    // One cell of each material table is sampled: a new criterion holds -1 there, so 0 remains
    // usable as a real value.
    EXPECT_EQ(crit.NormalPosition.Material[5][3], -1);
    EXPECT_EQ(crit.AdvancedPosition.Material[1][6][3], -1);
    EXPECT_TRUE(crit.NormalPosition.IgnoreColors);
    EXPECT_EQ(crit.EventCount(), 0);
    TManeuvreEvent a, b;
    a.Piece = 0x1000;
    a.From = 1;
    a.To = 18;
    b.Piece = 0x0010;
    b.UseCapture = true;
    b.Captured = 0x2000;
    b.Delay = 3;
    b.Position.Fill(0);
    crit.InsertEvent(0, b);
    // Inserting at 0 pushes the earlier event back, so b then a gives the order a, b. The index 99
    // on the next line lies past the end, yet the event is still added, and places 0 and 1 keep a
    // and b.
    crit.InsertEvent(0, a);
    crit.InsertEvent(99, b);
    ASSERT_EQ(crit.EventCount(), 3);
    EXPECT_EQ(crit.Events(0), a);
    EXPECT_EQ(crit.Events(1), b);
    // These settings are changed before copying, so that a copy which merely starts as a new
    // criterion would differ.
    crit.NormalPosition.Material[2][1] = 4;
    crit.AdvancedPosition.Board.SetCell(0, 0);
    crit.MoveOf = 2;
    crit.MirrorFlanks = true;
    auto copy = crit.CreateCopy();
    // The cast to a reference throws std::bad_cast if the copy is of another class, which fails
    // the test before any field is read.
    auto& c = dynamic_cast<TChessGameCrit&>(*copy);
    EXPECT_EQ(c.NormalPosition.Material, crit.NormalPosition.Material);
    EXPECT_TRUE(std::ranges::equal(c.AdvancedPosition.Board.Cells(), crit.AdvancedPosition.Board.Cells()));
    EXPECT_EQ(c.MoveOf, 2);
    EXPECT_TRUE(c.MirrorFlanks);
    ASSERT_EQ(c.EventCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(c.Events(i), crit.Events(i)) << i;
    // Equal contents are not enough: events shared by address would let an edit of the copy change
    // the original.
    EXPECT_NE(&c.Events(0), &crit.Events(0)) << "events are copied";
    // Starting from "x" shows that SummaryText empties the string it is given and does not simply
    // leave it alone.
    std::string text = "x";
    c.SummaryText(text);
    EXPECT_EQ(text, "");
}

TEST(SearchCriteria, ChessGameCriterionThroughTheKeyTree) {
    vqtesting::TempFolder folder{"vq-crit"};
    TChessGameCrit crit(Info(kMeaningMoves, stChess));
    crit.NormalPosition.Board.SetCell(0, 0);
    crit.NormalPosition.Board.SetCell(27, 0x0200);
    crit.NormalPosition.Material[0][0] = 2;
    crit.NormalPosition.Material[5][3] = 7;
    crit.NormalPosition.IgnoreColors = false;
    // The advanced board gets a square mark only; its cells are left as they were created. After
    // loading they are expected to equal the normal board's cells, so do not compare them with
    // this criterion's advanced cells.
    crit.AdvancedPosition.Board.SetSquareMark(3, 4, 0x4000);
    crit.AdvancedPosition.Material[1][6][2] = 5;
    crit.MoveOf = 3;
    crit.UseVariations = true;
    crit.NVariationsLow = 4;
    crit.UseNVariations = true;
    crit.AnyComments = true;
    crit.MirrorFlanks = true;
    TManeuvreEvent a, b;
    a.Piece = 0x1000;
    a.From = 6;
    a.To = 21;
    a.Delay = 2;
    b.Piece = 0x0001;
    b.UseCapture = true;
    b.Captured = 0x2000;
    // Blanks at the end of the position text, which the key tree trims.
    b.Position.Fill(0);
    b.Position.SetCell(0, 0x0400);
    // Cell 4 is the last one set. The blanks behind it are lost in the file and must be filled in
    // again on loading, or the event would no longer equal b.
    b.Position.SetCell(4, 0x0100);
    crit.InsertEvent(0, a);
    crit.InsertEvent(1, b);

    const std::string file = folder / "crit.ini";
    {
        // The writing store is gone before the file is read, so what is loaded below can come from
        // the file alone.
        TRegistry store;
        crit.SaveToEntry(*store.Root().AddSection("Criterion"));
        store.SaveToFile(file);
    }
    TRegistry store(file);
    TEntry& section = *store.Root().Find("Criterion", ekSection, true);
    const auto loaded = TChessGameCrit::CreateFromEntry(section);
    const TChessGameCrit& c = *loaded;
    EXPECT_EQ(c.Name, crit.Name);
    EXPECT_EQ(c.Meaning, kMeaningMoves);
    EXPECT_EQ(c.StorageType, stChess);
    EXPECT_TRUE(std::ranges::equal(c.NormalPosition.Board.Cells(), crit.NormalPosition.Board.Cells()));
    EXPECT_TRUE(std::ranges::equal(c.AdvancedPosition.Board.Marks(), crit.AdvancedPosition.Board.Marks()));
    EXPECT_TRUE(std::ranges::equal(c.AdvancedPosition.Board.Cells(), crit.NormalPosition.Board.Cells()))
        << "the advanced board starts as the normal one";
    EXPECT_EQ(c.NormalPosition.Material, crit.NormalPosition.Material);
    EXPECT_EQ(c.AdvancedPosition.Material, crit.AdvancedPosition.Material);
    EXPECT_FALSE(c.NormalPosition.IgnoreColors);
    EXPECT_EQ(c.MoveOf, 3);
    EXPECT_TRUE(c.UseVariations && c.UseNVariations && c.AnyComments && c.MirrorFlanks);
    // Flags that were left off must load as off; checking just the ones set above would pass a
    // loader that turns everything on.
    EXPECT_FALSE(c.StartPosition || c.IgnorePosColors || c.ManeuvresDependent);
    EXPECT_EQ(c.NVariationsLow, 4);
    ASSERT_EQ(c.EventCount(), 2);
    EXPECT_EQ(c.Events(0), a);
    EXPECT_EQ(c.Events(1), b);

    // Damaged sections: a missing key or a short block raises
    // EEntryNotFound; a huge count stops at the highest event present, and
    // a missing event section is skipped.
    struct Damage {
        const char* what;
        // The change edits the section in place before it is loaded. When throws is true no
        // criterion is made, and the events number is not looked at.
        std::function<void(TEntry&)> change;
        bool throws;
        std::int32_t events;
    };
    // Ten bytes are too short for each block they replace. The lambdas capture the array by
    // reference, so it has to live as long as the table.
    const std::uint8_t few[10] = {};
    // The saved section has Event0 and Event1. A count of 2^31 - 1 therefore yields 2 events,
    // removing Event0 leaves just Event1, and a count of 1 stops before Event1 although it is
    // there.
    const Damage damages[] = {
        {"no MoveOf", [](TEntry& e) { e.DeleteChild(e.Find("MoveOf", ekInteger)); }, true, 0},
        {"MoveOf as text",
         [](TEntry& e) {
             // The integer is removed first because the type is part of the lookup: a text entry
             // "3" under the same name does not stand in for it.
             e.DeleteChild(e.Find("MoveOf", ekInteger));
             e.SetString("MoveOf", "3");
         },
         true, 0},
        {"no Name", [](TEntry& e) { e.DeleteChild(e.Find("Name", ekString)); }, true, 0},
        {"short board", [&](TEntry& e) { e.SetLongBytes("NormPosBuffer", 10, few); }, true, 0},
        {"short material", [&](TEntry& e) { e.SetLongBytes("Material", 10, few); }, true, 0},
        {"short advanced material", [&](TEntry& e) { e.SetLongBytes("AdvMaterial", 10, few); }, true, 0},
        {"EventCount 2^31 - 1", [](TEntry& e) { e.SetInteger("EventCount", 0x7FFFFFFF); }, false, 2},
        {"Event0 missing", [](TEntry& e) { e.DeleteChild(e.Find("Event0", ekSection)); }, false, 1},
        {"EventCount 1", [](TEntry& e) { e.SetInteger("EventCount", 1); }, false, 1},
    };
    for (const Damage& d : damages) {
        TRegistry copy;
        // Saving to text and loading again gives every case a fresh tree, so one case's damage
        // does not carry over to the next.
        copy.LoadFromText(store.SaveToText());
        TEntry& s = *copy.Root().Find("Criterion", ekSection, true);
        d.change(s);
        if (d.throws) {
            EXPECT_THROW(TChessGameCrit::CreateFromEntry(s), EEntryNotFound) << d.what;
            continue;
        }
        const auto got = TChessGameCrit::CreateFromEntry(s);
        EXPECT_EQ(got->EventCount(), d.events) << d.what;
    }

    // The other classes keep the four common keys.
    TNumberCrit numbers(Info(kMeaningWhiteELO, stInt, "2u"));
    TRegistry other;
    // The keys go straight into the root here, so a criterion can be saved in any entry and does
    // not need a section of its own.
    numbers.SaveToEntry(other.Root());
    const TFieldInfo info = ReadCritEntry(other.Root());
    EXPECT_EQ(info.Name, numbers.Name);
    EXPECT_EQ(info.StorageType, stInt);
    EXPECT_EQ(info.Subtype, "2u");
    EXPECT_EQ(info.Meaning, kMeaningWhiteELO);
}

using LibraryCriterion = ClientBaseTest;

TEST_F(LibraryCriterion, ShowsTheFirstChosenRecord) {
    // Four games give eight library records, two per game. Record 0 is White of the first game and
    // record 2 White of the second, which is why those two are chosen below.
    const std::string name = MakeBase("games", 4, true, {"Kasparov Garry", "Karpov Anatoly"});
    TBase base(name, 0);
    auto* crit = dynamic_cast<TLibRefCrit*>(base.Criterion()->Items(0));
    ASSERT_NE(crit, nullptr);
    ASSERT_NE(crit->LibraryBase(), nullptr);
    EXPECT_EQ(crit->LibraryBase()->Length(), 8) << "White then Black of each game";
    EXPECT_EQ(crit->AllRecords()->Count(), 8);
    EXPECT_EQ(crit->Chosen()->Count(), 0);
    EXPECT_EQ(TextsOf(*crit).summary, "");
    EXPECT_EQ(TextsOf(*crit).count, "");
    // The arguments are a first record and a number of records, so the two calls choose records 0
    // and 2. Read as first and last, the second call would make no sense.
    crit->Chosen()->IncludeRange(0, 1);
    crit->Chosen()->IncludeRange(2, 1);
    // The fourth dot is not a slip: "Kasparov G." ends in the dot of the initial, and "..."
    // follows because a second record is chosen.
    EXPECT_EQ(TextsOf(*crit).summary, "Kasparov G....");
    EXPECT_EQ(TextsOf(*crit).count, "2");
    const auto copy = crit->CreateCopy();
    EXPECT_EQ(TextsOf(*copy).summary, "Kasparov G....");
    crit->Chosen()->ExcludeRange(0, 1);
    // With record 0 taken out, record 2 becomes the first chosen one, and since it stands alone
    // the "..." goes too.
    EXPECT_EQ(TextsOf(*crit).summary, "Karpov A.");
    EXPECT_EQ(TextsOf(*copy).count, "2") << "the copy has its own subsets";
}

}  // namespace
}  // namespace vqclient::test
