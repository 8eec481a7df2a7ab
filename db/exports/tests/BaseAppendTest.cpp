// Appending records of one base to another through the generic path: PGN
// into native with the texts of library fields looked up by name, native to
// native with library translation (shared maps, references outside the
// library, empty library records), whole libraries copied first, deleted
// members, order lists on sorted sources, a cancel, and the same appends
// with the source read ahead on worker threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Cores.h"
#include "db/bases/TNativeBase.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbStringField.h"
#include "db/records/record/TReadAhead.h"
#include "testing/Files.h"

namespace vqdb::test {
namespace {

// A count of -1 includes everything from the start on, as the appends of whole bases below show.
// An empty subset gets no range at all.
std::unique_ptr<TDbSubset> Full(std::int32_t n) {
    auto s = TDbSubset::CreateTmp(n);
    if (n > 0) s->IncludeRange(0, -1);
    return s;
}

// The exported handle is the driver's own address under another type. Tests use this to call
// driver methods directly, past the exports, where errors arrive as exceptions.
TBaseDriver& Driver(TDbBase* base) {
    return *reinterpret_cast<TBaseDriver*>(base);
}

// Progress reports; the step report at `cancelAt` answers cancel.
struct Progress {
    // Static because the callbacks are plain function pointers without a context argument. All
    // tests therefore share the list and the cancel position.
    static inline std::vector<std::string> events;
    static inline int cancelAt = -1;
    static int Start(const char* text, int) {
        events.push_back(std::string("start ") + text);
        return 0;
    }
    // The report is recorded before the answer is given, so the step that cancels is in the list
    // too. The answer is 1 at the cancel position and 0 elsewhere.
    static int Step(int position, int total) {
        events.push_back("step " + std::to_string(position) + "/" + std::to_string(total));
        return position == cancelAt;
    }
    static int End() {
        events.push_back("end");
        return 0;
    }
    // To be called right before the append under test, since it also drops the events of earlier
    // appends. The default of -1 matches no reported position, so nothing is cancelled.
    static void Register(int cancel = -1) {
        events.clear();
        cancelAt = cancel;
        SetMessageFunctions(Start, nullptr, Step, End, nullptr);
    }
};

// The name field (~3) of a library record.
std::string NameOf(TDbRecord& library) {
    return library.GetField(0).AsText().ToStdString();
}

// Keeps a list of the bases a test has open, so that each is destroyed once, even when an
// assertion ends the test early.
class GenericAppend : public NativeExportTest {
protected:
    // The bases go before the base fixture tears down what it set up for them.
    void TearDown() override {
        for (TDbBase* base : open_) Base_BaseDestroy(base);
        NativeExportTest::TearDown();
    }
    // Uses EXPECT because ASSERT works only in functions returning void. A null base is therefore
    // reported with its error, but the test runs on.
    TDbBase* Keep(TDbBase* base) {
        EXPECT_NE(base, nullptr) << LastError();
        open_.push_back(base);
        return base;
    }
    // All bases of a test lie in the same folder, so each needs a leaf name of its own.
    TDbBase* Create(const std::string& leaf, TPatternBuilder& pattern) {
        return Keep(Base_BaseCreate((folder_ / leaf).c_str(), pattern.Get(), 0));
    }
    // For tests that need the files complete before the end. The base must have come through Keep:
    // erasing the end iterator of a vector is undefined. Taking it off the list stops TearDown
    // from destroying it again.
    void Close(TDbBase* base) {
        open_.erase(std::find(open_.begin(), open_.end(), base));
        Base_BaseDestroy(base);
    }
    // The names of a library base in its order.
    std::vector<std::string> Library(TDbBase* base, const char* name) {
        TBaseDriver* library = Driver(base).OpenEmbeddedBase(TString::Copy(name));
        TDbRecordPattern pattern;
        library->GetRecordPattern(pattern);
        TDbRecord record(pattern);
        std::vector<std::string> names;
        for (std::int32_t r = 0; r < library->RecordCount(); ++r) {
            // r counts positions in the library's order, while Read wants a record number. Without
            // the translation, a keyed library would come out in the order of writing.
            library->Read(library->UnsortedFromSorted(r), record);
            names.push_back(NameOf(record));
        }
        CloseBase(library);
        return names;
    }

    // Bases from Keep that Close has not yet removed.
    std::vector<TDbBase*> open_;
};

// Names of the library fields, the result and the game of a record of the
// game pattern below.
std::string Row(TRecord& record) {
    // Gives one line of text for comparing records of different bases. It holds names instead of
    // library numbers, so two bases may number their players differently and still match. The
    // record must be linked to its base first, as the callers do.
    std::string row;
    for (int i = 0; i < 3; ++i) {
        // Fields 0 to 2 are White, Black and Event. A missing library record and a missing text
        // both show as "(none)".
        TDbRecordHandle* library = LibRefField_GetRecord(record.Field(i));
        const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
        row += std::string(name ? name : "(none)") + "|";
    }
    return row + std::to_string(ResultField_GetValue(record.Field(3))) + "|" + GamePgn(record.Field(4));
}

// Players (~3 name) and events (~16) in libraries, unkeyed or keyed.
void GamePattern(TPatternBuilder& player, TPatternBuilder& event, TPatternBuilder& games, bool keyed) {
    // The value 2 makes the name a key, so the library is sorted and holds equal names once; with
    // 0 it keeps the order of writing. Both colours name "Players" and so share one library. Tests
    // reach the fields by their place: 0 White, 1 Black, 2 Event, 3 result, 4 the game.
    player.Add(1, "~3", "", keyed ? 2 : 0);
    event.Add(1, "~16", "", keyed ? 2 : 0);
    games.Add(0, "~1", "Players", 0, &player)
        .Add(0, "~2", "Players", 0, &player)
        .Add(0, "~16", "Events", 0, &event)
        .Add(5, "~14")
        .Add(4, "~22");
}

TEST_F(GenericAppend, PgnIntoNativeLooksUpLibraryTextsByName) {
    std::string text;
    const char* players[] = {"Tal", "Botvinnik", "Smyslov"};
    // Players cycle by three and events by two. Game 4, for example, has Event 0, White Botvinnik
    // and Black Smyslov.
    for (int g = 0; g < 12; ++g) {
        text += std::string("[Event \"Event ") + std::to_string(g % 2) + "\"]\n[White \"" + players[g % 3] +
                "\"]\n[Black \"" + players[(g + 1) % 3] + "\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
    }
    // A game without a White tag keeps no reference.
    text += "[Event \"Event 0\"]\n[Black \"Tal\"]\n[Result \"*\"]\n\n1. d4 *\n\n";
    vqtesting::WriteText(folder_ / "games.pgn", text);
    // The base is named by its path without the .pgn extension.
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "games").c_str(), 2));
    for (bool keyed : {false, true}) {
        TPatternBuilder player, event, games;
        GamePattern(player, event, games, keyed);
        TDbBase* native = Create(keyed ? "keyed" : "plain", games);
        Progress::Register();
        auto all = Full(13);
        // Twelve generated games and the one without White. The 1 goes with progress: the appends
        // in these tests whose events are checked all pass it.
        EXPECT_EQ(Driver(pgn).AppendAnother(all.get(), Driver(native), 1, 0, nullptr), 13) << LastError();
        ASSERT_FALSE(Progress::events.empty());
        EXPECT_EQ(Progress::events[0], "start Appending (PGN -> VQ Win)...");
        EXPECT_EQ(Progress::events.back(), "end");
        std::vector<std::string> names = Library(native, "Players");
        // An unkeyed library has the names in order of first use, here Tal, Botvinnik, Smyslov.
        // Sorting lets one expectation serve both passes.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Botvinnik", "Smyslov", "Tal"})) << keyed;
        // The extra game names Event 0 again and must find it, so the library stays at two
        // records.
        EXPECT_EQ(Library(native, "Events").size(), 2u) << keyed;

        TDbRecordPattern pattern;
        Driver(native).GetRecordPattern(pattern);
        TDbRecord back(pattern);
        for (std::int32_t r = 0; r < 13; ++r) {
            Driver(native).Read(r, back);
            auto& white = static_cast<TDbLibRefField&>(back.GetField(0));
            auto& black = static_cast<TDbLibRefField&>(back.GetField(1));
            // The extra game: -1 stands for no reference, so White has no library record to ask
            // for a name. Black must still be found by name.
            if (r == 12) {
                EXPECT_EQ(white.GetInt(), -1);
                EXPECT_EQ(NameOf(black.LibraryRecord()), "Tal");
                continue;
            }
            EXPECT_EQ(NameOf(white.LibraryRecord()), players[r % 3]) << r;
            EXPECT_EQ(NameOf(black.LibraryRecord()), players[(r + 1) % 3]) << r;
            EXPECT_EQ(NameOf(static_cast<TDbLibRefField&>(back.GetField(2)).LibraryRecord()),
                      "Event " + std::to_string(r % 2));
        }
    }
    // Also shows that no export left an error behind in either pass, even where its result was not
    // looked at.
    EXPECT_EQ(LastError(), "");
}

TEST_F(GenericAppend, NativeToNativeReadsLikeTheStoredBytePath) {
    std::string text;
    // White takes seven names and Black five of the same seven, so the shared library must end
    // with 7 players. Every second game has a comment and the others a variation, so that the move
    // text is more than a plain line.
    for (int g = 0; g < 20; ++g)
        text += "[Event \"Event " + std::to_string(g % 3) + "\"]\n[White \"Player " + std::to_string(g % 7) +
                "\"]\n[Black \"Player " + std::to_string((g + 2) % 5) +
                "\"]\n[Result \"1/2-1/2\"]\n\n1. e4 " +
                (g % 2 ? "e5 2. Nf3 {a comment} Nc6" : "c5 (1... e5) 2. Nf3") + " 1/2-1/2\n\n";
    vqtesting::WriteText(folder_ / "games.pgn", text);
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "games").c_str(), 2));
    TPatternBuilder player, event, games;
    GamePattern(player, event, games, false);
    TDbBase* source = Create("source", games);
    TDbSubsetHandle* all = Subset_CreateTmp(20);
    Subset_IncludeRange(all, 0, -1);
    // The PGN games first fill a native source, which is then copied twice: once with flags 2
    // through the generic path and once with flags 0.
    EXPECT_EQ(Base_AppendAnother(pgn, source, all, 0, 0, nullptr), 20) << LastError();
    TDbBase* generic = Create("generic", games);
    TDbBase* fast = Create("fast", games);
    Progress::Register();
    EXPECT_EQ(Base_AppendAnother(source, generic, all, 1, 2, nullptr), 20) << LastError();
    // Between native bases the text names no formats, unlike the one for PGN into native.
    EXPECT_EQ(Progress::events.front(), "start Appending...");
    EXPECT_EQ(Base_AppendAnother(source, fast, all, 0, 0, nullptr), 20) << LastError();
    Subset_Destroy(all);
    for (TDbBase* base : {generic, fast}) EXPECT_EQ(Library(base, "Players").size(), 7u);
    TRecord a(generic), b(fast);
    // Each record is linked to its own base, so that Row takes the names from that base's
    // libraries.
    Record_LinkToBase(a.Get(), generic);
    Record_LinkToBase(b.Get(), fast);
    for (int r = 0; r < 20; ++r) {
        ASSERT_EQ(Base_Read(generic, r, a.Get()), 1) << LastError();
        ASSERT_EQ(Base_Read(fast, r, b.Get()), 1) << LastError();
        const std::string x = Row(a), y = Row(b);
        EXPECT_EQ(x, y) << r;
        // Two copies with the same mistake would equal each other, so White is also checked
        // against the generator. With r = 9 the row must begin with "Player 2|".
        EXPECT_EQ(x.rfind("Player " + std::to_string(r % 7) + "|", 0), 0u) << x;
    }
    a.Reset();
    b.Reset();
}

TEST_F(GenericAppend, TaggedFixtureReadsAsThePgnBase) {
    vqtesting::WriteText(folder_ / "tagged.pgn",
                         vqtesting::ReadText(VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.pgn"));
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "tagged").c_str(), 2));
    // The native base takes the pattern of the PGN base itself, so both sides have the same fields
    // and their games can be compared as PGN text. The exported pattern belongs to the test and is
    // destroyed once the base and both records are made.
    TExportPattern* exported = Base_GetRecordPattern(pgn);
    TDbBase* native = Keep(Base_BaseCreate((folder_ / "tagged").c_str(), exported, 0));
    TRecord a(exported), b(exported);
    Core_DestroyRP(exported);
    const int n = Base_GetBaseLength(pgn);
    // Ties the test to the fixture: a changed number of games shows here and not as a puzzling
    // difference further down.
    ASSERT_EQ(n, 100);
    auto all = Full(n);
    EXPECT_EQ(Driver(pgn).AppendAnother(all.get(), Driver(native), 0, 0, nullptr), n);
    ASSERT_EQ(Base_GetBaseLength(native), n);
    for (int r = 0; r < n; ++r) {
        ASSERT_EQ(Base_Read(pgn, r, a.Get()), 1);
        ASSERT_EQ(Base_Read(native, r, b.Get()), 1) << LastError();
        // Both buffers belong to the caller and go back through Record_DeletePGNBuffer in each
        // round.
        char* x = Record_GetPGNBuffer(a.Get());
        char* y = Record_GetPGNBuffer(b.Get());
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        EXPECT_STREQ(x, y) << r;
        Record_DeletePGNBuffer(x);
        Record_DeletePGNBuffer(y);
    }
    a.Reset();
    b.Reset();
}

// A native source whose White and Black name "Players": 10 players, the
// tenth an all-empty record, in games referring to them in both colours,
// one game to number 12.
class LibraryTranslation : public GenericAppend {
protected:
    // Writes the library before the games, so that the games can refer to players by record
    // number.
    void SetUp() override {
        GenericAppend::SetUp();
        GamePattern(player_, event_, games_, false);
        source_ = Create("source", games_);
        TBaseDriver* players = Driver(source_).OpenEmbeddedBase(TString::Copy("Players"));
        TDbRecordPattern pattern;
        players->GetRecordPattern(pattern);
        TDbRecord player(pattern);
        for (int p = 0; p < 10; ++p) {
            player.GetField(0).SetText(TString::Copy(p == 9 ? "" : "Player " + std::to_string(p)));
            players->Write(kWriteAppend, player);
        }
        EXPECT_EQ(players->RecordCount(), 10);
        CloseBase(players);
        TDbRecordPattern gamePattern;
        Driver(source_).GetRecordPattern(gamePattern);
        // With this flag on the library fields, the games below are written with bare record
        // numbers through SetInt. That is how number 12 gets in, though the library ends at 9.
        for (std::int32_t i = 0; i < gamePattern.Count(); ++i)
            if (gamePattern.Item(i).type == kLibRefField) gamePattern.Item(i).flags |= kFlagRefOnly;
        TDbRecord game(gamePattern);
        // Pairs of White and Black numbers. Players 0 to 8 are first named in rising order, which
        // a copy in order of first use must keep. Game 4 points to the empty player 9 and game 5
        // to the missing 12.
        const int refs[][2] = {{0, 1}, {1, 0}, {2, 3}, {0, 2}, {9, 4}, {12, 1}, {5, 6}, {7, 8}};
        for (const auto& [white, black] : refs) {
            game.GetField(0).SetInt(white);
            game.GetField(1).SetInt(black);
            // No game has an event, so the Events library of the source stays empty.
            game.GetField(2).SetInt(-1);
            game.GetField(3).SetInt(2);
            Driver(source_).Write(kWriteAppend, game);
        }
    }
    // White and Black names of each destination record.
    std::vector<std::pair<std::string, std::string>> Names(TDbBase* base) {
        // Gives "-" for a game without a reference, which differs from an empty string, the name
        // of a reference to an empty record.
        TDbRecordPattern pattern;
        Driver(base).GetRecordPattern(pattern);
        TDbRecord record(pattern);
        std::vector<std::pair<std::string, std::string>> out;
        for (std::int32_t r = 0; r < Driver(base).RecordCount(); ++r) {
            Driver(base).Read(r, record);
            auto& w = static_cast<TDbLibRefField&>(record.GetField(0));
            auto& b = static_cast<TDbLibRefField&>(record.GetField(1));
            out.emplace_back(w.GetInt() < 0 ? "-" : NameOf(w.LibraryRecord()),
                             b.GetInt() < 0 ? "-" : NameOf(b.LibraryRecord()));
        }
        return out;
    }

    // Members, since games_ is built with the addresses of the other two.
    TPatternBuilder player_, event_, games_;
    TDbBase* source_ = nullptr;
};

// Indexed by the game's number in the source. Games 4 and 5 lose their White: an empty library
// record and a number outside the library both end as no reference.
const std::vector<std::pair<std::string, std::string>> kExpectedNames = {
    {"Player 0", "Player 1"}, {"Player 1", "Player 0"}, {"Player 2", "Player 3"}, {"Player 0", "Player 2"},
    {"-", "Player 4"},        {"-", "Player 1"},        {"Player 5", "Player 6"}, {"Player 7", "Player 8"}};

// The destination library has no key, so equal names would not be merged by it. Player 0 is White
// in game 0 and Black in game 1; if each colour kept its own map of copied records, the player
// would be copied twice.
TEST_F(LibraryTranslation, ReferencedRecordsAreCopiedOnceThroughOneSharedMap) {
    TPatternBuilder player, event, games;
    GamePattern(player, event, games, false);
    TDbBase* destination = Create("destination", games);
    auto all = Full(8);
    Progress::Register();
    // Flags 2: the generic path of the native base.
    TDbSubsetHandle* handle = Subset_CreateTmp(8);
    Subset_IncludeRange(handle, 0, -1);
    // All 8 games count, including the two whose White could not be carried over.
    EXPECT_EQ(Base_AppendAnother(source_, destination, handle, 1, 2, nullptr), 8) << LastError();
    Subset_Destroy(handle);
    EXPECT_EQ(Progress::events.front(), "start Appending...");
    EXPECT_EQ(Names(destination), kExpectedNames);
    // Players 0-8 once each, in the order the games first name them.
    EXPECT_EQ(Library(destination, "Players"),
              (std::vector<std::string>{"Player 0", "Player 1", "Player 2", "Player 3", "Player 4",
                                        "Player 5", "Player 6", "Player 7", "Player 8"}));
}

TEST_F(LibraryTranslation, CopyingLibrariesComesFirstAndFindsEqualRecords) {
    TPatternBuilder player, event, games;
    GamePattern(player, event, games, true);
    TDbBase* destination = Create("destination", games);
    auto all = Full(8);
    Progress::Register();
    TDbSubsetHandle* handle = Subset_CreateTmp(8);
    Subset_IncludeRange(handle, 0, -1);
    // Flags 3 are the 2 of the generic path plus 1, which has whole libraries copied before the
    // games.
    EXPECT_EQ(Base_AppendAnother(source_, destination, handle, 1, 3, nullptr), 8) << LastError();
    Subset_Destroy(handle);
    ASSERT_GE(Progress::events.size(), 3u);
    EXPECT_EQ(Progress::events[0], "start Copying library: Players...");
    // The first event is a library, so finding this one anywhere shows that the games came later.
    const auto appending = std::find(Progress::events.begin(), Progress::events.end(), "start Appending...");
    EXPECT_NE(appending, Progress::events.end());
    // Events is announced even though it holds no records, and only once.
    EXPECT_EQ(
        std::count(Progress::events.begin(), Progress::events.end(), "start Copying library: Events..."), 1);
    // The keyed library holds each name once: the empty record and the
    // nine names (the second pair of the same libraries copies nothing).
    std::vector<std::string> names = Library(destination, "Players");
    // Ten and not nine: copying a whole library brings the empty record along, which copying by
    // reference leaves out.
    EXPECT_EQ(names.size(), 10u);
    // Library reads in the base's order, so this checks the key order; the empty name sorts first.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const auto copied = Names(destination);
    for (std::size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(copied[i].second, kExpectedNames[i].second) << i;
        // White 9 is the copied empty record, White 12 lies outside.
        if (i != 4) {
            EXPECT_EQ(copied[i].first, kExpectedNames[i].first) << i;
        }
    }
    // Appending again finds every library record in place.
    EXPECT_EQ(Driver(source_).TBaseDriver::AppendAnother(all.get(), Driver(destination), 0, 1, nullptr), 8);
    EXPECT_EQ(Library(destination, "Players").size(), 10u);
}

TEST_F(LibraryTranslation, DeletedMembersAreSkippedAndOrderListsFollowed) {
    TPatternBuilder player, event, games;
    GamePattern(player, event, games, false);
    TDbBase* destination = Create("destination", games);
    // The record is only marked: it stays in the base and in the subset below, so the append
    // itself has to leave it out.
    Driver(source_).ToggleDelete(2, 1);
    auto some = Full(8);
    // Takes out games 6 and 7, which leaves members 0 to 5.
    some->ExcludeRange(6, 2);
    std::int32_t order[] = {5, 4, 3, 2, 1, 0};
    // The list walks the members backwards. Game 2 is deleted, so 5, 4, 3, 1, 0 arrive and the
    // count is 5, not 6.
    EXPECT_EQ(Driver(source_).TBaseDriver::AppendAnother(some.get(), Driver(destination), 0, 0, order), 5);
    EXPECT_EQ(Names(destination), (std::vector<std::pair<std::string, std::string>>{
                                      kExpectedNames[5], kExpectedNames[4], kExpectedNames[3],
                                      kExpectedNames[1], kExpectedNames[0]}));
}

TEST_F(GenericAppend, OrderListsOnASortedSourceNamePositions) {
    TPatternBuilder pattern;
    pattern.Add(2, "N", "4");
    TDbRecordPattern own;
    own.Add(TFieldDesc());
    own.Item(0).type = kIntField;
    own.Item(0).name = TString::Copy("N");
    own.Item(0).subtype = TString::Copy("4");
    TMemoryGames source(own);
    TDbRecord record(own);
    // Values start at 100, so that a value names its record and cannot be mistaken for a position.
    for (int r = 0; r < 6; ++r) {
        record.GetField(0).SetInt(100 + r);
        source.Write(kWriteAppend, record);
    }
    // Entry p is the record at position p: position 3 holds record 0, position 1 record 3 and
    // position 2 record 1.
    source.SetOrder({5, 3, 1, 0, 2, 4});
    TDbBase* destination = Create("sorted", pattern);
    // Leaves positions 1, 2 and 3. The order list counts within these members, so its first entry
    // 2 means position 3.
    auto positions = Full(6);
    positions->ExcludeRange(0, 1);
    positions->ExcludeRange(4, 2);
    std::int32_t order[] = {2, 0, 1};
    EXPECT_EQ(source.AppendAnother(positions.get(), Driver(destination), 0, 0, order), 3);
    std::vector<std::int32_t> values;
    for (std::int32_t r = 0; r < 3; ++r) {
        // The record built from the source's pattern can read the destination because both
        // patterns describe the same single number field.
        Driver(destination).Read(r, record);
        values.push_back(record.GetField(0).GetInt());
    }
    // Members 2, 0, 1 are positions 3, 1, 2: records 0, 3, 1.
    EXPECT_EQ(values, (std::vector<std::int32_t>{100, 103, 101}));
}

// A keyed destination that holds a key already writes nothing for it: the
// count says how many records the base gained, on every path.
TEST_F(GenericAppend, EqualKeysInAKeyedDestinationAreNotCounted) {
    TPatternBuilder p;
    p.Add(1, "Name", "", 2);
    // Writes one record per name; used for the source and for what each destination holds
    // beforehand.
    const auto fill = [&](TDbBase* base, std::initializer_list<const char*> names) {
        TRecord record(p.Get());
        for (const char* name : names) {
            StringField_SetStr(record.Field(0), name);
            Base_Write(base, 0x10000000, record.Get());
        }
    };
    TDbBase* source = Create("source", p);
    fill(source, {"Alekhine", "Botvinnik", "Capablanca"});
    // With all three names, Alekhine and Capablanca are new, which makes 2. The last case takes
    // only the first two names, of which Alekhine alone is new, which makes 1.
    struct Case {
        const char* leaf;
        int flags;     // 2: record by record through the generic path
        int members;   // the first members of the source appended
        int appended;  // Botvinnik is in the destination already
    } cases[] = {{"generic", 2, 3, 2}, {"stored", 0, 3, 2}, {"byrecord", 0, 2, 1}};
    for (const Case& c : cases) {
        TDbBase* destination = Create(c.leaf, p);
        fill(destination, {"Botvinnik"});
        TDbSubsetHandle* some = Subset_CreateTmp(3);
        Subset_IncludeRange(some, 0, c.members);
        EXPECT_EQ(Base_AppendAnother(source, destination, some, 0, c.flags, nullptr), c.appended) << c.leaf;
        Subset_Destroy(some);
        // Checks the returned count against the real length: the one record written beforehand
        // plus the gain.
        EXPECT_EQ(Base_GetBaseLength(destination), 1 + c.appended) << c.leaf;
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(GenericAppend, CancelKeepsTheRecordOfTheCancelAndUpdates) {
    TDbRecordPattern own;
    own.Add(TFieldDesc());
    own.Item(0).type = kIntField;
    own.Item(0).name = TString::Copy("N");
    own.Item(0).subtype = TString::Copy("4");
    TMemoryGames source(own);
    TDbRecord record(own);
    for (int r = 0; r < 1000; ++r) {
        record.GetField(0).SetInt(r);
        source.Write(kWriteAppend, record);
    }
    TPatternBuilder pattern;
    pattern.Add(2, "N", "4");
    TDbBase* destination = Create("cancelled", pattern);
    auto all = Full(1000);
    // The cancel works only if a step reports exactly 300, which steps of 100 do.
    Progress::Register(300);
    // The record being handled at the cancel, number 300, is kept: records 0 to 300 make 301.
    EXPECT_EQ(source.AppendAnother(all.get(), Driver(destination), 1, 0, nullptr), 301);
    // A cancelled append still closes its progress report.
    EXPECT_EQ(Progress::events.back(), "end");
    // Steps at 100, 200 and 300; one at 0 would make four.
    EXPECT_EQ(std::count_if(Progress::events.begin(), Progress::events.end(),
                            [](const std::string& e) { return e.rfind("step", 0) == 0; }),
              3)
        << "steps of 100";
    // Closed and opened again, so that the checks see what reached the files and not what the open
    // base held in memory.
    Close(destination);
    TDbBase* again = Keep(Base_BaseOpen((folder_ / "cancelled").c_str(), 0));
    ASSERT_EQ(Base_GetBaseLength(again), 301);
    Driver(again).Read(300, record);
    EXPECT_EQ(record.GetField(0).GetInt(), 300);
}

// Workers and batch size of reading ahead for one test.
struct ReadAheadOverride {
    // Zero workers mean reading in turn, and batch 0 leaves the usual batch size. The destructor
    // puts the default back when the scope ends, also after a failed ASSERT, so later tests are
    // not affected.
    ReadAheadOverride(int workers, std::int32_t batch) { TReadAhead::OverrideForTests(workers, batch); }
    ~ReadAheadOverride() { TReadAhead::OverrideForTests(-1, 0); }
};

// The record pattern of one number field, the same as the ones built by hand in the tests above.
TDbRecordPattern NumberPattern() {
    TDbRecordPattern own;
    own.Add(TFieldDesc());
    own.Item(0).type = kIntField;
    own.Item(0).name = TString::Copy("N");
    own.Item(0).subtype = TString::Copy("4");
    return own;
}

// Records of one number read in two steps; reading the stored form fails at
// `failRead`, decoding it at `failDecode`.
class TStepGames : public TMemoryGames {
public:
    using TMemoryGames::TMemoryGames;
    // Carries its record number along, so that decoding can tell which record it has without going
    // back to the source.
    struct TNumber : TStoredRecord {
        std::int32_t record = 0;
        std::int32_t value = 0;
    };
    // The first step of reading. It takes the number out of the record, so that decoding needs
    // only the stored form.
    std::unique_ptr<TStoredRecord> ReadStored(std::int32_t r) override {
        if (r == failRead) FatalError(Err::BaseInvalidRecordNumber);
        TDbRecordPattern pattern;
        TDbRecord record(GetRecordPattern(pattern));
        Read(r, record);
        auto stored = std::make_unique<TNumber>();
        stored->record = r;
        stored->value = record.GetField(0).GetInt();
        return stored;
    }
    // The second step, which may run on several workers at once. It is const, reads only the
    // stored form and failDecode, and writes only the caller's record. The cast relies on the
    // stored form coming from ReadStored above.
    void DecodeStored(const TStoredRecord& stored, TDbRecord& into) const override {
        const auto& number = static_cast<const TNumber&>(stored);
        if (number.record == failDecode) FatalError(Err::RecordUnsupportedAction);
        into.GetField(0).SetInt(number.value);
    }
    // The value -1 matches no record. Both are plain fields read during an append, so they must be
    // set before it starts.
    std::int32_t failRead = -1;
    std::int32_t failDecode = -1;
};

// The tagged fixture into native bases with player and event libraries,
// once read in turn and once read ahead in batches of 7 by 3 workers, all
// members and in an order list: the same records, libraries and progress.
TEST_F(GenericAppend, ReadingAheadWritesWhatReadingInTurnWrites) {
    vqtesting::WriteText(folder_ / "tagged.pgn",
                         vqtesting::ReadText(VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.pgn"));
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "tagged").c_str(), 2));
    const int n = Base_GetBaseLength(pgn);
    ASSERT_EQ(n, 100);
    // Lists the members from 99 down to 0, so that the order list touches every one.
    std::vector<std::int32_t> reversed(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) reversed[static_cast<std::size_t>(k)] = n - 1 - k;
    for (bool ordered : {false, true}) {
        std::vector<std::string> rows[2];
        std::vector<std::string> events[2];
        std::vector<std::string> players[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
            // Lives for one pass, so the pass in turn and the pass ahead cannot mix their
            // settings. Batches of 7 do not divide 100 evenly: 14 full ones leave 2 members, so a
            // short last batch is covered as well.
            ReadAheadOverride override(ahead ? 3 : 0, ahead ? 7 : 0);
            TPatternBuilder player, event, games;
            GamePattern(player, event, games, true);
            // Four bases arise over both loops: inturn, ahead, inturno and aheado.
            TDbBase* native = Create(std::string(ahead ? "ahead" : "inturn") + (ordered ? "o" : ""), games);
            Progress::Register();
            auto all = Full(n);
            EXPECT_EQ(Driver(pgn).AppendAnother(all.get(), Driver(native), 1, 0,
                                                ordered ? reversed.data() : nullptr),
                      n)
                << LastError();
            // Copied now, because the next pass clears the shared list in Register.
            events[ahead] = Progress::events;
            players[ahead] = Library(native, "Players");
            TRecord record(native);
            Record_LinkToBase(record.Get(), native);
            for (int r = 0; r < n; ++r) {
                ASSERT_EQ(Base_Read(native, r, record.Get()), 1) << LastError();
                rows[ahead].push_back(Row(record));
            }
            record.Reset();
        }
        EXPECT_EQ(rows[1], rows[0]) << ordered;
        EXPECT_EQ(players[1], players[0]) << ordered;
        EXPECT_EQ(events[1], events[0]) << ordered;
        // Guards against two results that agree only because both are nearly empty.
        EXPECT_GT(players[0].size(), 10u);
    }
}

// Every file of a base by its extension.
std::map<std::string, std::vector<std::uint8_t>> BaseFileBytes(const std::string& folder,
                                                               const std::string& leaf) {
    // The key is what follows the leaf, so bases with different leaves can be compared file by
    // file. The dot in the test matters: without it, the leaf "kept" would also gather the files
    // of "keptahead".
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const std::string& name : vqtesting::FilesIn(folder))
        if (name.rfind(leaf + ".", 0) == 0)
            files[name.substr(leaf.size())] = vqtesting::ReadBytes(folder + "/" + name);
    return files;
}

// Five copies of the tagged fixture into native bases with keyed libraries,
// read in turn, by one worker beside the caller in batches of 3 (the two
// share the decoding) and in the append's usual batches, and by 3 workers in
// batches of 7: every file of the bases holds the same bytes.
TEST_F(GenericAppend, ReadingAheadStoresTheBytesOfReadingInTurn) {
    const std::string text = vqtesting::ReadText(VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.pgn");
    vqtesting::WriteText(folder_ / "fivefold.pgn",
                         text + "\n" + text + "\n" + text + "\n" + text + "\n" + text);
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "fivefold").c_str(), 2));
    const int n = Base_GetBaseLength(pgn);
    ASSERT_EQ(n, 500);
    // The first run reads in turn and is the measure for the others. The 500 games divide evenly
    // by neither 3 nor 7, so those runs end in a short batch.
    const struct {
        const char* leaf;
        int workers;
        std::int32_t batch;
    } runs[] = {{"inturn", 0, 0}, {"oneworker", 1, 3}, {"usualbatch", 1, 0}, {"threeworkers", 3, 7}};
    constexpr int kRuns = static_cast<int>(std::size(runs));
    std::map<std::string, std::vector<std::uint8_t>> bytes[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        ReadAheadOverride override(runs[i].workers, runs[i].batch);
        TPatternBuilder player, event, games;
        GamePattern(player, event, games, true);
        TDbBase* native = Create(runs[i].leaf, games);
        auto all = Full(n);
        EXPECT_EQ(Driver(pgn).AppendAnother(all.get(), Driver(native), 0, 0, nullptr), n) << LastError();
        // The bytes are read only after closing, when the base has written out its files.
        Close(native);
        bytes[i] = BaseFileBytes(folder_.Path(), runs[i].leaf);
    }
    ASSERT_GE(bytes[0].size(), 3u);
    std::size_t stored = 0;
    for (const auto& [extension, data] : bytes[0]) stored += data.size();
    // At least 20 bytes for each game, 10000 in all, so that equal but almost empty files do not
    // pass.
    EXPECT_GT(stored, 500u * 20) << "the games are in the files";
    for (int i = 1; i < kRuns; ++i) {
        ASSERT_EQ(bytes[i].size(), bytes[0].size()) << runs[i].leaf;
        // The number of files was compared before, so matching each one of the first run leaves no
        // room for an extra file. Comparing inside EXPECT_TRUE keeps whole files out of the
        // failure message.
        for (const auto& [extension, data] : bytes[0])
            EXPECT_TRUE(bytes[i][extension] == data) << runs[i].leaf << extension;
    }
}

// Two PGN files whose games carry their tags in other orders, other sets and
// other cases (the second file's first game another pattern than the
// first's), appended one after the other into native bases with keyed
// libraries, with kept field maps and mapping by name at every record, in
// turn and read ahead by 3 workers: every file holds the same bytes.
TEST_F(GenericAppend, KeptFieldMapsStoreTheBytesOfMappingByName) {
    // Six tag layouts taken in turn: they change the order and the set of tags, and case 2 also
    // the letter case. Case 3 has only a result, so the library fields find no tag there.
    const auto tags = [](int g) {
        const std::string white = "[White \"Player " + std::to_string(g % 7) + "\"]\n";
        const std::string black = "[Black \"Player " + std::to_string((g + 3) % 5) + "\"]\n";
        const std::string event = "[Event \"Event " + std::to_string(g % 3) + "\"]\n";
        const std::string site = "[Site \"Site " + std::to_string(g % 4) + "\"]\n";
        switch (g % 6) {
            case 0:
                return event + site + white + black + "[Result \"1-0\"]\n";
            case 1:
                return black + white + "[Result \"0-1\"]\n" + event;
            case 2:
                return "[EVENT \"Loud\"]\n[white \"Quiet\"]\n" + black + "[Round \"3\"]\n[ECO \"B20\"]\n";
            case 3:
                return std::string("[Result \"1/2-1/2\"]\n");
            case 4:
                return site + "[Annotator \"Someone\"]\n" + white + event + "[Date \"1999.??.??\"]\n";
            default:
                return black + event + "[Result \"*\"]\n" + white + "[WhiteElo \"2400\"]\n";
        }
    };
    std::string first, second;
    for (int g = 0; g < 60; ++g) {
        const std::string moves = g % 2 ? "1. e4 e5 2. Nf3 Nc6 *" : "1. d4 {a comment} d5 (1... Nf6) 2. c4 *";
        first += tags(g) + "\n" + moves + "\n\n";
        // Shifted by one, so the second file begins with layout 1 where the first begins with
        // layout 0. A field map carried over from the first file would meet another pattern at
        // once.
        second += tags(g + 1) + "\n" + moves + "\n\n";
    }
    vqtesting::WriteText(folder_ / "first.pgn", first);
    vqtesting::WriteText(folder_ / "second.pgn", second);
    TDbBase* pgns[] = {Keep(Base_BaseOpen((folder_ / "first").c_str(), 2)),
                       Keep(Base_BaseOpen((folder_ / "second").c_str(), 2))};
    // Each way of mapping is run in turn and read ahead. The first run, mapping by name in turn,
    // is what the others are measured against.
    const struct {
        const char* leaf;
        bool kept;
        int workers;
    } runs[] = {{"plain", false, 0}, {"kept", true, 0}, {"plainahead", false, 3}, {"keptahead", true, 3}};
    constexpr int kRuns = static_cast<int>(std::size(runs));
    std::map<std::string, std::vector<std::uint8_t>> bytes[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        // A switch for the whole process, so each run sets it before its appends.
        SetKeptFieldMaps(runs[i].kept);
        ReadAheadOverride override(runs[i].workers, runs[i].workers ? 7 : 0);
        TPatternBuilder player, event, games;
        GamePattern(player, event, games, true);
        games.Add(1, "~11").Add(1, "~20");
        TDbBase* native = Create(runs[i].leaf, games);
        // Both files go into the same native base, so the maps have to change between appends and
        // not only between games.
        for (TDbBase* pgn : pgns) {
            const int n = Base_GetBaseLength(pgn);
            ASSERT_EQ(n, 60);
            auto all = Full(n);
            EXPECT_EQ(Driver(pgn).AppendAnother(all.get(), Driver(native), 0, 0, nullptr), n) << LastError();
        }
        // Player 0 to 6: "white" is a tag of its own.
        EXPECT_EQ(Library(native, "Players").size(), 7u) << runs[i].leaf;
        Close(native);
        bytes[i] = BaseFileBytes(folder_.Path(), runs[i].leaf);
    }
    // Back to on for the tests that follow.
    SetKeptFieldMaps(true);
    ASSERT_GE(bytes[0].size(), 3u);
    for (int i = 1; i < kRuns; ++i) {
        ASSERT_EQ(bytes[i].size(), bytes[0].size()) << runs[i].leaf;
        for (const auto& [extension, data] : bytes[0])
            EXPECT_TRUE(bytes[i][extension] == data) << runs[i].leaf << extension;
    }
}

// Read ahead in batches of 7 by 3 workers: deleted members are skipped, a
// cancel keeps the record of the cancel, and a failed read or decode stops
// the append behind the members before it, with the error.
TEST_F(GenericAppend, ReadingAheadStopsWhereReadingInTurnStops) {
    // Holds for the whole test, so every case runs with the three workers.
    ReadAheadOverride override(3, 7);
    const TDbRecordPattern own = NumberPattern();
    TDbRecord record(own);
    struct Case {
        const char* name;
        int cancelAt;
        std::int32_t failRead;
        std::int32_t failDecode;
        std::int32_t appended;
        std::uint32_t error;
    };
    // Record 3 is always missing, so each count is one less than the records reached. The cancel
    // at 300 keeps records 0 to 300, which makes 300. Failing at 40 leaves 0 to 39, which makes
    // 39, and failing at 55 leaves 54.
    const Case cases[] = {
        {"everything, records 3 and 500 deleted", -1, -1, -1, 998, 0},
        {"cancel at 300", 300, -1, -1, 300, 0},
        {"decoding 40 fails", -1, -1, 40, 39, Number(Err::RecordUnsupportedAction)},
        {"reading 55 fails", -1, 55, -1, 54, Number(Err::BaseInvalidRecordNumber)},
    };
    for (const Case& c : cases) {
        TStepGames source(own);
        for (int r = 0; r < 1000; ++r) {
            record.GetField(0).SetInt(r);
            source.Write(kWriteAppend, record);
        }
        source.Delete(3);
        source.Delete(500);
        // Set after the source is filled and before the append starts its workers.
        source.failRead = c.failRead;
        source.failDecode = c.failDecode;
        TMemoryGames destination(own);
        auto all = Full(1000);
        Progress::Register(c.cancelAt);
        std::uint32_t error = 0;
        std::int32_t returned = -1;
        // The driver is called without an export around it, so the failure arrives here as an
        // exception, and the code tells a failed read from a failed decode.
        try {
            returned = source.AppendAnother(all.get(), destination, 1, 0, nullptr);
        } catch (const fException& e) {
            error = e.GetCode();
        }
        EXPECT_EQ(error, c.error) << c.name;
        // Checked after failures too: the members in front of the failing one must already be
        // written, though workers were further ahead.
        EXPECT_EQ(destination.RecordCount(), c.appended) << c.name;
        if (!error) {
            EXPECT_EQ(returned, c.appended) << c.name;
        }
        // Members before 3 keep their numbers, later ones move up by one.
        for (std::int32_t r = 0; r < destination.RecordCount(); ++r) {
            destination.Read(r, record);
            // The values skip 3 and 500: position 2 holds 2, position 3 holds 4, position 498
            // holds 499 and position 499 holds 501.
            EXPECT_EQ(record.GetField(0).GetInt(), r < 3 ? r : r < 499 ? r + 1 : r + 2) << c.name << " " << r;
        }
    }
}

// Three workers in batches of 7, the caller on all its cores and pinned to
// one: every member comes in order, and every record is prepared on a
// thread with the caller's cores (a worker started off the caller's core
// has them back before it decodes). The caller's first preparing waits
// until a worker has prepared a member, so that the workers decode too.
TEST_F(GenericAppend, ReadAheadWorkersDecodeOnTheCallersCores) {
    const TDbRecordPattern own = NumberPattern();
    TStepGames source(own);
    TDbRecord record(own);
    for (int r = 0; r < 1000; ++r) {
        record.GetField(0).SetInt(r);
        source.Write(kWriteAppend, record);
    }
    const std::thread::id callerId = std::this_thread::get_id();
    for (const bool oneCore : {false, true}) {
        // Made only in the second pass and freed at its end, which bounds the pinning to that
        // pass.
        std::unique_ptr<vqbase::TOneCoreStart> pinned;
        if (oneCore) pinned = std::make_unique<vqbase::TOneCoreStart>();
        cpu_set_t caller;
        CPU_ZERO(&caller);
        // Asked after the pinning, so in the second pass this is the single core. The 0 means the
        // calling thread.
        ASSERT_EQ(::sched_getaffinity(0, sizeof caller, &caller), 0);
        // Guards the two counters and the set, which the caller and the workers change together.
        // The flag is atomic instead because the caller polls it without the lock.
        std::mutex guard;
        std::int32_t prepared = 0;
        std::int32_t elsewhere = 0;
        std::set<std::thread::id> threads;
        std::atomic<bool> workerPrepared{false};
        // Runs on whichever thread decodes the member, the caller included. It compares that
        // thread's cores with the caller's.
        const auto prepare = [&](TDbRecord&) {
            if (std::this_thread::get_id() == callerId) {
                // The limit keeps the test from hanging if no worker ever prepares a member; the
                // check of the thread count then fails instead.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                // Yielding matters most in the pinned pass, where the caller and the workers share
                // one core.
                while (!workerPrepared.load() && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
            }
            cpu_set_t cores;
            CPU_ZERO(&cores);
            const bool read = ::sched_getaffinity(0, sizeof cores, &cores) == 0;
            const std::lock_guard hold(guard);
            ++prepared;
            // A failed query counts as a wrong thread, so it cannot pass unseen.
            if (!read || !CPU_EQUAL(&cores, &caller)) ++elsewhere;
            threads.insert(std::this_thread::get_id());
            if (std::this_thread::get_id() != callerId) workerPrepared = true;
        };
        {
            // The inner scope ends the reader before the counters are read below without the lock.
            // Members map to records one to one here, so member k must hold the value k.
            TReadAhead ahead(
                source, 1000, [](std::int32_t k) { return k; },
                [&own] { return std::make_unique<TDbRecord>(own); }, prepare, 3, 7);
            for (std::int32_t k = 0; k < 1000; ++k) {
                TDbRecord* member = ahead.Take(k);
                ASSERT_NE(member, nullptr) << oneCore << " " << k;
                ASSERT_EQ(member->GetField(0).GetInt(), k) << oneCore;
            }
        }
        // Neither left out nor prepared twice, whichever thread did the work.
        EXPECT_EQ(prepared, 1000) << oneCore;
        EXPECT_EQ(elsewhere, 0) << oneCore;
        EXPECT_GE(threads.size(), 2u) << oneCore << ": the workers decoded members";
    }
}

// Stored forms that count their making and their freeing, and the frees
// on another thread than the one that made the reader.
class TCountedGames : public TStepGames {
public:
    using TStepGames::TStepGames;
    // The destructor writes to its owner, so the source must outlive every stored form. The tests
    // ensure this by declaring the source outside the reader's scope.
    struct TCounted : TNumber {
        TCountedGames* owner = nullptr;
        ~TCounted() override {
            owner->freed.fetch_add(1);
            if (std::this_thread::get_id() != owner->caller) owner->freedElsewhere.fetch_add(1);
        }
    };
    // Reads through the class above and copies the result into the counting form. The plain one is
    // freed on return and not counted. Counting comes last, so a failed read adds nothing.
    std::unique_ptr<TStoredRecord> ReadStored(std::int32_t r) override {
        auto plain = TStepGames::ReadStored(r);
        auto counted = std::make_unique<TCounted>();
        counted->record = static_cast<TNumber&>(*plain).record;
        counted->value = static_cast<TNumber&>(*plain).value;
        counted->owner = this;
        made.fetch_add(1);
        return counted;
    }
    // Taken when the source is built, so source and reader must be made on the same thread.
    std::thread::id caller = std::this_thread::get_id();
    // Atomic because stored forms may be freed on the caller and on a worker at the same time.
    std::atomic<std::int32_t> made{0}, freed{0}, freedElsewhere{0};
};

// Finish hands the ring to a worker to free while the caller goes on: every
// stored form is freed once, whether the caller took every member, stopped
// early (a worker may still decode then) or took none; without Finish the
// caller frees them all itself, as the workers never do.
TEST_F(GenericAppend, ReadAheadFinishFreesTheRingOnAWorker) {
    const TDbRecordPattern own = NumberPattern();
    // The table varies how much the caller takes before it ends the reader; the last row leaves
    // out Finish to show the other way of freeing.
    struct TCase {
        const char* name;
        int workers;
        std::int32_t batch;
        std::int32_t taken;
        bool finish;
    } cases[] = {
        {"one worker, all taken", 1, 16, 1000, true},      {"three workers, all taken", 3, 7, 1000, true},
        {"three workers, stopped early", 3, 7, 500, true}, {"one worker, none taken", 1, 7, 0, true},
        {"three workers, no finish", 3, 7, 1000, false},
    };
    for (const TCase& c : cases) {
        TCountedGames source(own);
        TDbRecord record(own);
        for (int r = 0; r < 1000; ++r) {
            record.GetField(0).SetInt(r);
            source.Write(kWriteAppend, record);
        }
        {
            // No preparing step here, hence the nullptr; only the life of the stored forms is of
            // interest.
            TReadAhead ahead(
                source, 1000, [](std::int32_t k) { return k; },
                [&own] { return std::make_unique<TDbRecord>(own); }, nullptr, c.workers, c.batch);
            // With none taken the loop does not run, and Finish is called while the worker may
            // still be busy with the first batches.
            for (std::int32_t k = 0; k < c.taken; ++k) {
                TDbRecord* member = ahead.Take(k);
                ASSERT_NE(member, nullptr) << c.name << " " << k;
                ASSERT_EQ(member->GetField(0).GetInt(), k) << c.name;
            }
            if (c.finish) ahead.Finish();
        }
        // Looked at after the reader is gone, when no free can be pending. After an early stop the
        // number made depends on how far ahead the reading got, so it is compared with the frees
        // and not with a fixed number.
        EXPECT_EQ(source.freed.load(), source.made.load()) << c.name;
        // When every member was taken, each record was read exactly once.
        if (c.taken == 1000) {
            EXPECT_EQ(source.made.load(), 1000) << c.name;
        }
        // Asks only for more than zero, as how the frees divide between threads is not fixed.
        if (c.finish && c.taken == 1000) {
            EXPECT_GT(source.freedElsewhere.load(), 0) << c.name << ": the last stored forms go on a worker";
        }
        if (!c.finish) {
            EXPECT_EQ(source.freedElsewhere.load(), 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace vqdb::test
