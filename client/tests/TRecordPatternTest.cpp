// Record patterns: read from the library's exported form, written back to
// it, reordered, and the pattern of a new base.
#include <gtest/gtest.h>

#include "client/DbBinding.h"
#include "client/TDatabaseClient.h"
#include "client/TLibs.h"
#include "client/TRecordPattern.h"
#include "vq41db.h"

namespace vqclient {
namespace {

// Checks how record patterns are read, made, exported and reordered. Raw entries go through
// CreateFromLibrary, while BuildNewBasePattern turns a set of choices into a main pattern plus the
// libraries it refers to. Those patterns are exported with ToLibraryPattern, read back and
// compared field by field by ExpectSamePattern, and they also feed ReorderByMeanings. The meaning
// index has to agree with the field order after each of these steps. Each test creates a
// TDatabaseClient first and keeps it until its end.
TEST(TRecordPattern, CreateFromLibraryNamesAndForcesMeanings) {
    TDatabaseClient client;
    char w[] = "~1", score[] = "Score", moves[] = "~22", own[] = "Opening", none[] = "", big[] = "~99";
    // The low byte of the type gives the storage, and the bit in 0x10000 picks its criterion form:
    // 5 reads as stResult, 0x10005 as stResultCrit. The number after "~" is not the meaning byte,
    // since "~22" gives Moves although byte 22 is Other. Plain result storage forces the Result
    // meaning and keeps the name "Score", but the criterion with "~1" stays White.
    TExportPatternEntry entries[] = {
        {0x10005, w, 0, none, nullptr}, {5, score, 4, none, nullptr}, {1, moves, 0, none, nullptr},
        {1, own, 2, none, nullptr},     {2, big, 0, none, nullptr},
    };
    TExportPattern exported{5, entries};
    const auto p = TRecordPattern::CreateFromLibrary(exported);
    struct Case {
        int i;
        std::uint8_t storage;
        std::uint8_t meaning;
        std::string name;
    };
    const Case cases[] = {{0, stResultCrit, kMeaningWhite, ClientMeaningName(kMeaningWhite)},
                          {1, stResult, kMeaningResult, "Score"},
                          {2, stString, kMeaningMoves, ClientMeaningName(kMeaningMoves)},
                          {3, stString, kMeaningOther, "Opening"},
                          {4, stInt, kMeaningOther, "~99"}};
    for (const Case& c : cases) {
        const TFieldInfo* f = p->Items(c.i);
        ASSERT_NE(f, nullptr) << c.i;
        EXPECT_EQ(f->StorageType, c.storage) << c.i;
        EXPECT_EQ(f->Meaning, c.meaning) << c.i;
        EXPECT_EQ(f->Name, c.name) << c.i;
    }
    EXPECT_EQ(p->Items(1)->Flags, 4);
    EXPECT_EQ(p->FieldByMeaning(kMeaningResult), p->Items(1));
    EXPECT_EQ(p->FieldByMeaning(kMeaningMoves), nullptr);  // no chess field
    // Fields 3 and 4 both carry Other, yet the lookup finds neither, so such fields are reached by
    // position.
    EXPECT_EQ(p->FieldByMeaning(kMeaningOther), nullptr);
    // A byte past the known meanings gives null instead of reading beyond the index.
    EXPECT_EQ(p->FieldByMeaning(200), nullptr);
    EXPECT_EQ(p->Items(-1), nullptr);
    EXPECT_EQ(p->Items(5), nullptr);
}

// Recurses into sub-patterns, with the path so far in the failure text. An ASSERT here leaves just
// this call, so a count mismatch stops the indexing below but not the caller's loop.
void ExpectSamePattern(const TRecordPattern& a, const TRecordPattern& b, const std::string& where) {
    ASSERT_EQ(a.Count(), b.Count()) << where;
    for (int i = 0; i < a.Count(); ++i) {
        const TFieldInfo &x = *a.Items(i), &y = *b.Items(i);
        const std::string at = where + " field " + std::to_string(i);
        EXPECT_EQ(x.StorageType, y.StorageType) << at;
        EXPECT_EQ(x.Meaning, y.Meaning) << at;
        EXPECT_EQ(x.Name, y.Name) << at;
        EXPECT_EQ(x.Flags, y.Flags) << at;
        EXPECT_EQ(x.Subtype, y.Subtype) << at;
        // Both must have a sub-pattern or both lack one; the next line dereferences the two after
        // testing just x.
        ASSERT_EQ(!x.SubPattern, !y.SubPattern) << at;
        if (x.SubPattern) ExpectSamePattern(*x.SubPattern, *y.SubPattern, at);
    }
    // The index is derived from the fields, so it is compared on its own: equal fields could still
    // come with a stale index.
    for (int m = 0; m < kMeaningCount; ++m)
        EXPECT_EQ(a.MeaningIndex(m), b.MeaningIndex(m)) << where << " m " << m;
}

// The kinds decide storage. SourceKind 1 makes field 20 a plain string without a library, while
// RemarkKind 0 makes field 18 a reference into "Remarks".
TNewBaseParams AllChosen() {
    TNewBaseParams p;
    p.WhiteELO = p.BlackELO = p.Result = p.Date = p.Event = p.ECO = p.Site = p.Round = true;
    p.DateSubtype = 2;
    p.Source = true;
    p.SourceKind = 1;
    p.Remark = true;
    p.RemarkKind = 0;
    return p;
}

TEST(TRecordPattern, NewBasePatternsAndTheirRoundTrip) {
    TDatabaseClient client;
    struct Field {
        std::uint8_t meaning;
        std::uint8_t storage;
        const char* subtype;
    };
    struct Case {
        const char* name;
        TNewBaseParams params;
        std::vector<Field> fields;
        std::vector<std::string> libraries;
    };
    TNewBaseParams strings;
    strings.LibraryKind = 1;
    const std::string elo = LibraryText(Core_GetFieldSubtypeStr(2, 3));
    EXPECT_EQ(elo, "2u");
    // Kept in a named string because the case table below stores its c_str() pointer.
    const std::string fullDate = LibraryText(Core_GetFieldSubtypeStr(3, 2));
    // Meanings 0, 1, 19 and 21 are present whatever is chosen. LibraryKind 1 stores the names as
    // strings (storage 1) with no library; the default stores references (storage 0) whose subtype
    // names the library. "Players" is listed once although three fields refer to it.
    const Case cases[] = {
        {"strings, nothing chosen", strings, {{0, 1, ""}, {1, 1, ""}, {19, 1, ""}, {21, 4, ""}}, {}},
        {"libraries, nothing chosen",
         {},
         {{0, 0, "Players"}, {1, 0, "Players"}, {19, 0, "Players"}, {21, 4, ""}},
         {"Players"}},
        {"libraries, all chosen",
         AllChosen(),
         {{0, 0, "Players"},
          {1, 0, "Players"},
          {8, 2, "2u"},
          {9, 2, "2u"},
          {13, 5, ""},
          {14, 3, fullDate.c_str()},
          {15, 0, "Events"},
          {10, 0, "Places"},
          {16, 6, ""},
          {17, 7, ""},
          {19, 0, "Players"},
          {20, 1, ""},
          {18, 0, "Remarks"},
          {21, 4, ""}},
         {"Players", "Events", "Places", "Remarks"}},
    };
    for (const Case& c : cases) {
        const TNewBasePattern made = BuildNewBasePattern(c.params);
        // This reference points into made, which therefore has to outlive it.
        const TRecordPattern& p = *made.Pattern;
        ASSERT_EQ(p.Count(), static_cast<int>(c.fields.size())) << c.name;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            const TFieldInfo& f = *p.Items(static_cast<int>(i));
            const std::string at = std::string(c.name) + " field " + std::to_string(i);
            EXPECT_EQ(f.Meaning, c.fields[i].meaning) << at;
            EXPECT_EQ(f.StorageType, c.fields[i].storage) << at;
            EXPECT_EQ(f.Subtype, c.fields[i].subtype) << at;
            EXPECT_EQ(f.Name, ClientMeaningName(f.Meaning)) << at;
            EXPECT_EQ(f.Flags, 0) << at;
        }
        ASSERT_EQ(made.Libs->Count(), static_cast<int>(c.libraries.size())) << c.name;
        for (std::size_t i = 0; i < c.libraries.size(); ++i)
            EXPECT_EQ(made.Libs->Items(static_cast<int>(i)).Name, c.libraries[i]) << c.name;

        // Exported and read back, everything stays.
        const TClientLibraryPattern exported = p.ToLibraryPattern();
        ExpectSamePattern(p, *TRecordPattern::CreateFromLibrary(*exported), c.name);
    }

    // Libraries keep the order Players, Events, Places, Remarks, which is where the indexes 0, 2
    // and 3 below come from.
    const TNewBasePattern all = BuildNewBasePattern(AllChosen());
    const TRecordPattern& players = *all.Libs->Items(0).Pattern;
    const std::vector<Field> playerFields = {{2, 1, ""},   {4, 2, "2u"}, {6, 1, ""},
                                             {7, 2, "4u"}, {3, 3, "F"},  {5, 8, ""}};
    ASSERT_EQ(players.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(players.Items(i)->Meaning, playerFields[i].meaning) << i;
        EXPECT_EQ(players.Items(i)->StorageType, playerFields[i].storage) << i;
        EXPECT_EQ(players.Items(i)->Subtype, playerFields[i].subtype) << i;
        // The first field of the library pattern has flag 2 and the rest have 0, unlike the main
        // pattern, whose fields all have 0.
        EXPECT_EQ(players.Items(i)->Flags, i == 0 ? 2 : 0) << i;
    }
    const TRecordPattern& remarks = *all.Libs->Items(3).Pattern;
    ASSERT_EQ(remarks.Count(), 1);
    EXPECT_EQ(remarks.Items(0)->Meaning, kMeaningRemark);
    EXPECT_EQ(remarks.Items(0)->Flags, 2);
    const TRecordPattern& places = *all.Libs->Items(2).Pattern;
    EXPECT_EQ(places.Items(0)->Meaning, kMeaningCity);
}

TEST(TRecordPattern, ReorderByMeanings) {
    TDatabaseClient client;
    const TNewBasePattern all = BuildNewBasePattern(AllChosen());
    const auto main = TRecordPattern::ReorderByMeanings(*all.Pattern, kMainBaseMeaningOrder);
    const std::vector<std::uint8_t> mainOrder = {0, 1, 13, 17, 10, 14, 15, 21, 16, 19, 18, 20, 8, 9};
    ASSERT_EQ(main->Count(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(main->Items(i)->Meaning, mainOrder[static_cast<std::size_t>(i)]) << i;
        // Moving fields must rebuild the index too, or a lookup by meaning would return the field
        // that used to stand at that position.
        EXPECT_EQ(main->MeaningIndex(main->Items(i)->Meaning), i) << i;
    }

    // Fields without a listed meaning follow in their old order.
    TRecordPattern players(*all.Libs->Items(0).Pattern);
    TFieldInfo extra;
    extra.Name = "Club";
    extra.Meaning = kMeaningOther;
    extra.StorageType = stString;
    TRecordPattern withExtra(7);
    // The unlisted field goes in first, so finding it last afterwards proves that it was moved
    // behind the listed ones.
    withExtra.SetField(0, extra);
    for (int i = 0; i < 6; ++i) withExtra.SetField(i + 1, *players.Items(i));
    const auto embedded = TRecordPattern::ReorderByMeanings(withExtra, kEmbeddedBaseMeaningOrder);
    // The player fields start as 2, 4, 6, 7, 3, 5. Reordering puts 7 behind 3 and 5, and Other
    // (22) comes last.
    const std::vector<std::uint8_t> embeddedOrder = {2, 4, 6, 3, 5, 7, 22};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(embedded->Items(i)->Meaning, embeddedOrder[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(embedded->Items(6)->Name, "Club");
}

}  // namespace
}  // namespace vqclient
