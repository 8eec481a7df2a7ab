// Appending between native bases: the stored-byte path (library records
// carried along once, equal names of keyed libraries reused, padding rows,
// key order of keyed destinations, cancelling), the record-by-record path
// (references outside their library, shared library pairs, whole libraries)
// and the in-place reference rewriter of library compression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/bases/TLibRefTranslator.h"
#include "db/bases/TNativeBase.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct TGame {
    std::string white;
    std::string black;
    int result = 0;
    std::string event;
    const char* moves = "";
};

// The progress step callback of the cancel test: cancels at the report of
// `cancelAt` records done while the text `cancelIn` runs.
struct TCancel {
    static inline std::string running;
    static inline std::string cancelIn;
    static inline int cancelAt = -1;
    static int OnStart(const char* text, int one) {
        running = text;
        return HostRecorder::OnStart(text, one);
    }
    static int OnStep(int position, int total) {
        HostRecorder::OnStep(position, total);
        return running == cancelIn && position == cancelAt ? 1 : 0;
    }
};

class NativeAppend : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        player_.Add(1, "~3", "", 2).Add(1, "~12");
        plainPlayer_.Add(1, "~3");
        games_.Add(0, "~1", "Players", 0, &player_)
            .Add(0, "~2", "Players", 0, &player_)
            .Add(5, "Result")
            .Add(1, "Event")
            .Add(4, "~22");
        // Another layout: the fast path refuses it.
        otherGames_.Add(0, "~1", "Players", 0, &player_)
            .Add(0, "~2", "Players", 0, &player_)
            .Add(5, "Result")
            .Add(1, "Event")
            .Add(4, "~22")
            .Add(1, "Annotator");
        keyless_.Add(0, "~1", "Players", 0, &plainPlayer_)
            .Add(0, "~2", "Players", 0, &plainPlayer_)
            .Add(5, "Result")
            .Add(1, "Event")
            .Add(4, "~22");
        plainGames_.Add(0, "~1", "Players", 0, &plainPlayer_).Add(0, "~2", "Players", 0, &plainPlayer_);
        plainOther_.Add(0, "~1", "Players", 0, &plainPlayer_)
            .Add(0, "~2", "Players", 0, &plainPlayer_)
            .Add(1, "Annotator");
    }
    void TearDown() override {
        TLibRefTranslator::OverrideProgressStep(0);
        NativeExportTest::TearDown();
    }

    std::string Name(const std::string& leaf) { return folder_ / leaf; }
    TDbBase* Create(const std::string& leaf, TPatternBuilder& pattern) {
        TDbBase* base = Base_BaseCreate(Name(leaf).c_str(), pattern.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    }
    TDbBase* Open(const std::string& leaf) {
        TDbBase* base = Base_BaseOpen(Name(leaf).c_str(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    }
    static void SetPlayer(TDbFieldHandle* field, const std::string& name) {
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(field), 0), name.c_str());
    }
    static std::string Player(TDbFieldHandle* field) {
        TDbRecordHandle* library = LibRefField_GetRecord(field);
        const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
        return name ? name : "(null)";
    }
    // Writes the games (fields present in the base's pattern only).
    void Write(TDbBase* base, const std::vector<TGame>& games) {
        TRecord record(base);
        Record_LinkToBase(record.Get(), base);
        const int fields = Base_GetRecordLength(base);
        for (const TGame& g : games) {
            SetPlayer(record.Field(0), g.white);
            SetPlayer(record.Field(1), g.black);
            if (fields > 2) {
                ResultField_SetValue(record.Field(2), g.result);
                StringField_SetStr(record.Field(3), g.event.c_str());
                SetGame(record.Field(4), g.moves);
            }
            ASSERT_GE(Base_Write(base, 0x10000000, record.Get()), 0) << LastError();
        }
    }
    // Record i as text: both players' names and, by name, the other fields
    // that the game patterns share.
    std::string Row(TDbBase* base, int i) {
        TRecord record(base);
        if (!Base_Read(base, i, record.Get())) return "(unread) " + LastError();
        std::string row = Player(record.Field(0)) + "|" + Player(record.Field(1));
        const TDbRecord& fields = *reinterpret_cast<TDbRecord*>(record.Get());
        for (const char* name : {"Result", "Event", "~22"}) {
            TDbField* field = fields.FieldByName(TString::Copy(name));
            if (!field) continue;
            auto* handle = reinterpret_cast<TDbFieldHandle*>(field);
            row += "|" + (field->Type() == kChessField ? GamePgn(handle) : field->AsText().ToStdString());
        }
        return row;
    }
    std::vector<std::string> Rows(TDbBase* base, int from = 0) {
        std::vector<std::string> rows;
        for (int i = from; i < Base_GetBaseLength(base); ++i) rows.push_back(Row(base, i));
        return rows;
    }
    // The library's names in record order, or in key order.
    std::vector<std::string> Library(TDbBase* base, bool keyOrder = false) {
        TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
        std::vector<std::string> names;
        TRecord record(library);
        for (int i = 0; i < Base_GetBaseLength(library); ++i) {
            Base_Read(library, keyOrder ? Base_UnsortedFromSorted(library, i) : i, record.Get());
            names.push_back(StringField_GetStrPtr(record.Field(0)));
        }
        record.Reset();
        Base_BaseDestroy(library);
        return names;
    }
    void AddPlayers(TDbBase* base, const std::vector<std::string>& names) {
        TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
        TRecord record(library);
        for (const std::string& n : names) {
            StringField_SetStr(record.Field(0), n.c_str());
            ASSERT_GE(Base_Write(library, 0x10000000, record.Get()), 0) << LastError();
        }
        record.Reset();
        Base_Update(library);
        Base_BaseDestroy(library);
    }
    // Appends records first .. first + count - 1 (all with count -1).
    int Append(TDbBase* source, TDbBase* destination, int progress, int flags, int first = 0, int count = -1,
               int* order = nullptr) {
        TDbSubsetHandle* subset = Subset_CreateTmp(Base_GetBaseLength(source));
        if (count != 0 && Base_GetBaseLength(source) > 0) Subset_IncludeRange(subset, first, count);
        const int appended = Base_AppendAnother(source, destination, subset, progress, flags, order);
        Subset_Destroy(subset);
        return appended;
    }
    bool Started(const std::string& text) {
        const std::string line = "start " + text + " 1";
        return std::find(HostRecorder::progress.begin(), HostRecorder::progress.end(), line) !=
               HostRecorder::progress.end();
    }
    // Every file of the base (and its volume) by name.
    std::map<std::string, Bytes> Files(const std::string& leaf) {
        std::map<std::string, Bytes> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(leaf + ".", 0) == 0) files[name] = ReadWholeFile(entry.path().string());
        }
        return files;
    }

    std::vector<TGame> Games(int count, int players, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<TGame> games;
        for (int i = 0; i < count; ++i) {
            TGame g;
            g.white = i % 11 == 4 ? "" : "Player " + std::to_string(random() % players);
            g.black = i % 13 == 6 ? "" : "Player " + std::to_string(random() % players);
            g.result = i % 4;
            g.event = i % 6 == 0 ? "" : "Event " + std::to_string(i);
            g.moves = i % 9 == 0 ? "" : "1. d4 d5 2. c4 e6";
            games.push_back(g);
        }
        return games;
    }

    TPatternBuilder player_;
    TPatternBuilder plainPlayer_;
    TPatternBuilder games_;
    TPatternBuilder otherGames_;
    TPatternBuilder plainGames_;
    TPatternBuilder plainOther_;
    // The games' layout with a library without key.
    TPatternBuilder keyless_;
};

TEST_F(NativeAppend, AnEmptySubsetGivesZeroAndLeavesTheDestinationAsItWas) {
    TDbBase* source = Create("S", games_);
    Write(source, Games(5, 4, 1));
    TDbBase* destination = Create("D", games_);
    Write(destination, Games(3, 4, 2));
    Base_BaseDestroy(destination);
    const auto before = Files("D");
    destination = Open("D");
    EXPECT_EQ(Append(source, destination, 0, 0, 0, 0), 0) << LastError();
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
    EXPECT_EQ(Files("D"), before);
}

// 200 games appended to an empty and to a non-empty base: the names read
// back, the used library records are copied once, equal names of the keyed
// destination library are reused, records without references copy
// unchanged, and the keyed library ends in key order.
TEST_F(NativeAppend, TheFastPathCarriesTheUsedLibraryRecordsOnce) {
    TDbBase* source = Create("S", games_);
    AddPlayers(source, {"Unused A", "Unused B"});
    const std::vector<TGame> games = Games(200, 30, 3);
    Write(source, games);
    std::set<std::string> used;
    for (const TGame& g : games)
        for (const std::string& n : {g.white, g.black})
            if (!n.empty()) used.insert(n);

    TDbBase* empty = Create("E", games_);
    TDbBase* filled = Create("F", games_);
    Write(filled, {{"Player 3", "Zed", 1, "Old", "1. e4"}, {"Adler", "Player 7", 2, "Old", ""}});
    const std::vector<std::string> filledRows = Rows(filled);
    const std::vector<std::string> filledLibrary = Library(filled);
    HostRecorder::RegisterProgress();
    EXPECT_EQ(Append(source, empty, 1, 0), 200) << LastError();
    EXPECT_TRUE(Started("Appending base")) << "the stored-byte path";
    EXPECT_EQ(Append(source, filled, 1, 0), 200) << LastError();
    const std::vector<std::string> sourceRows = Rows(source);

    for (TDbBase* base : {empty, filled}) {
        const int from = base == empty ? 0 : 2;
        EXPECT_EQ(Rows(base, from), sourceRows);
        const std::vector<std::string> library = Library(base);
        EXPECT_EQ(std::set<std::string>(library.begin(), library.end()).size(), library.size())
            << "each library record once";
        std::set<std::string> expected = used;
        if (base == filled) expected.insert({"Zed", "Adler"});
        EXPECT_EQ(std::set<std::string>(library.begin(), library.end()), expected);
        std::vector<std::string> keyOrder = Library(base, true);
        EXPECT_TRUE(std::is_sorted(keyOrder.begin(), keyOrder.end())) << "the key index in key order";
    }
    const std::vector<std::string> library = Library(filled);
    EXPECT_TRUE(std::equal(filledLibrary.begin(), filledLibrary.end(), library.begin()))
        << "the destination's library records keep their numbers";
    EXPECT_EQ(Rows(filled).front(), filledRows.front());

    // Records without references: their fixed slot copied as it was.
    Base_Update(source);
    Base_Update(empty);
    const Bytes from = ReadWholeFile(Name("S") + ".d00");
    const Bytes to = ReadWholeFile(Name("E") + ".d00");
    ASSERT_EQ(from.size(), to.size());
    const std::size_t width = from.size() / 200;
    for (int i = 0; i < 200; ++i) {
        if (!games[static_cast<std::size_t>(i)].white.empty() ||
            !games[static_cast<std::size_t>(i)].black.empty())
            continue;
        EXPECT_TRUE(
            std::equal(from.begin() + i * width, from.begin() + (i + 1) * width, to.begin() + i * width))
            << "record " << i;
    }
    Base_BaseDestroy(empty);
    Base_BaseDestroy(filled);
    Base_BaseDestroy(source);
    TDbBase* reopened = Open("F");
    EXPECT_EQ(Rows(reopened, 2), sourceRows) << "after reopening";
    Base_BaseDestroy(reopened);
}

TEST_F(NativeAppend, CopiesGoBehindPaddingRows) {
    TDbBase* source = Create("S", games_);
    Write(source, Games(10, 5, 4));
    TDbBase* destination = Create("D", games_);
    Write(destination, {{"A", "B", 1, "e", "1. e4"}, {"C", "D", 0, "e", "1. d4"}, {"E", "F", 2, "e", ""}});
    {
        // A longer event moves record 1's string group to an overflow entry:
        // the address file of that group is one entry longer than the count.
        TRecord record(destination);
        Record_LinkToBase(record.Get(), destination);
        ASSERT_EQ(Base_Read(destination, 1, record.Get()), 1);
        StringField_SetStr(record.Field(3), "a much longer event name than before");
        ASSERT_EQ(Base_Write(destination, 1, record.Get()), 1) << LastError();
    }
    Base_Update(destination);
    const auto entries = [&](const char* file) {
        const Bytes bytes = ReadWholeFile(Name("D") + file);
        std::vector<std::int32_t> values(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    };
    std::string longer, shorter;
    for (const char* file : {".a01", ".a02"}) (entries(file).size() == 4 ? longer : shorter) = file;
    ASSERT_EQ(entries(longer.c_str()).size(), 4u);
    ASSERT_EQ(entries(shorter.c_str()).size(), 3u);
    const std::vector<std::string> before = Rows(destination);

    EXPECT_EQ(Append(source, destination, 0, 0), 10) << LastError();
    Base_Update(destination);
    const std::vector<std::int32_t> padded = entries(shorter.c_str());
    ASSERT_EQ(padded.size(), 14u);
    EXPECT_EQ(static_cast<std::uint32_t>(padded[3]), 0x80000000u) << "the padding row";
    EXPECT_EQ(entries(longer.c_str()).size(), 14u);
    EXPECT_EQ(ReadWholeFile(Name("D") + ".d00").size() % 14, 0u);
    const Bytes slots = ReadWholeFile(Name("D") + ".axx");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0], 0xEF) << "rows 0-2 and 4-7 hold records, row 3 is padding";
    EXPECT_EQ(slots[1], 0xFC);
    const std::vector<std::string> sourceRows = Rows(source);
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
    destination = Open("D");
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), sourceRows.begin(), sourceRows.end());
    EXPECT_EQ(Rows(destination), expected);
    // As a source, with its padding row, overflow entry and empty groups.
    TDbBase* copy = Create("C", games_);
    EXPECT_EQ(Append(destination, copy, 0, 0), 13) << LastError();
    EXPECT_EQ(Rows(copy), expected);
    Base_BaseDestroy(copy);
    Base_BaseDestroy(destination);
}

TEST_F(NativeAppend, CancellingAtTheTenthRecordKeepsNine) {
    TDbBase* source = Create("S", games_);
    Write(source, Games(100, 12, 5));
    TDbBase* destination = Create("D", games_);
    TLibRefTranslator::OverrideProgressStep(1);
    TCancel::cancelIn = "Appending base";
    TCancel::cancelAt = 9;
    SetMessageFunctions(TCancel::OnStart, nullptr, TCancel::OnStep, HostRecorder::OnEnd, nullptr);
    EXPECT_EQ(Append(source, destination, 1, 0), 9) << LastError();
    const std::vector<std::string> sourceRows = Rows(source);
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
    destination = Open("D");
    EXPECT_EQ(Rows(destination), std::vector<std::string>(sourceRows.begin(), sourceRows.begin() + 9));
    Base_BaseDestroy(destination);
}

// A reference beyond the library (12 of 10 records) arrives as no reference
// on both paths; the others keep their names.
TEST_F(NativeAppend, AReferenceOutsideItsLibraryArrivesAsNone) {
    TDbBase* source = Create("S", games_);
    std::vector<std::string> players;
    for (int i = 0; i < 10; ++i) players.push_back("P" + std::to_string(i));
    AddPlayers(source, players);
    Write(source, {{"P1", "P2", 1, "a", ""}, {"P3", "P4", 0, "b", ""}, {"P5", "P6", 2, "c", ""}});
    Base_Update(source);
    Base_BaseDestroy(source);
    Bytes fixed = ReadWholeFile(Name("S") + ".d00");
    const std::size_t width = fixed.size() / 3;
    fixed[width] = 12;
    fixed[width + 1] = 0;
    fixed[width + 2] = 0;
    WriteWholeFile(Name("S") + ".d00", fixed);
    source = Open("S");
    struct Case {
        const char* what;
        TPatternBuilder* pattern;
        const char* title;
    } cases[] = {{"stored bytes", &games_, "Appending base"},
                 {"record by record", &otherGames_, "Appending..."}};
    int n = 0;
    for (const Case& c : cases) {
        HostRecorder::progress.clear();
        HostRecorder::RegisterProgress();
        TDbBase* destination = Create("D" + std::to_string(n++), *c.pattern);
        EXPECT_EQ(Append(source, destination, 1, 0), 3) << c.what << LastError();
        EXPECT_TRUE(Started(c.title)) << c.what;
        TRecord record(destination);
        ASSERT_EQ(Base_Read(destination, 1, record.Get()), 1);
        EXPECT_EQ(LibRefField_GetIndex(record.Field(0)), -1) << c.what;
        EXPECT_EQ(Player(record.Field(1)), "P4") << c.what;
        ASSERT_EQ(Base_Read(destination, 2, record.Get()), 1);
        EXPECT_EQ(Player(record.Field(0)), "P5") << c.what;
        EXPECT_EQ(Library(destination).size(), 5u) << c.what;
        record.Reset();
        Base_BaseDestroy(destination);
    }
    Base_BaseDestroy(source);
}

// Record by record into unkeyed libraries: a library record reached through
// both fields of a pair of the same two libraries is copied once.
TEST_F(NativeAppend, ASharedLibraryPairCopiesARecordOnce) {
    TDbBase* source = Create("S", plainGames_);
    AddPlayers(source, {"Tal", "Petrosian", "Idle"});
    {
        // References written as bare numbers: both fields of the first game
        // name library record 0.
        TRecord record(source);
        for (int f = 0; f < 2; ++f) Field_SetFlags(record.Field(f), Field_GetFlags(record.Field(f)) | 1);
        for (const auto& [white, black] : {std::pair{0, 0}, {0, 1}, {1, -1}}) {
            LibRefField_SetIndex(record.Field(0), white);
            LibRefField_SetIndex(record.Field(1), black);
            ASSERT_GE(Base_Write(source, 0x10000000, record.Get()), 0) << LastError();
        }
    }
    TDbBase* destination = Create("D", plainOther_);
    EXPECT_EQ(Append(source, destination, 0, 0), 3) << LastError();
    EXPECT_EQ(Library(destination), (std::vector<std::string>{"Tal", "Petrosian"}));
    EXPECT_EQ(Rows(destination), Rows(source));
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
}

// Whole libraries on both paths: every library record arrives, the titles
// name the library and the appending, and the two destinations read alike.
TEST_F(NativeAppend, WholeLibrariesAndBothPathsReadAlike) {
    TDbBase* source = Create("S", games_);
    AddPlayers(source, {"Unused", "Idle"});
    Write(source, Games(40, 6, 7));
    HostRecorder::RegisterProgress();
    TDbBase* fast = Create("F", games_);
    TDbBase* slow = Create("R", otherGames_);
    EXPECT_EQ(Append(source, fast, 1, 1), 40) << LastError();
    EXPECT_TRUE(Started("Appending base"));
    HostRecorder::progress.clear();
    EXPECT_EQ(Append(source, slow, 1, 1), 40) << LastError();
    EXPECT_TRUE(Started("Copying library: Players..."));
    EXPECT_TRUE(Started("Appending..."));
    EXPECT_EQ(Rows(fast), Rows(source));
    EXPECT_EQ(Rows(slow), Rows(source));
    const std::vector<std::string> all = Library(source, true);
    EXPECT_EQ(Library(fast, true), all);
    EXPECT_EQ(Library(slow, true), all);
    // Whole libraries into a keyed library that shares some names: the
    // translation buffer maps the shared ones to the old records and the
    // others behind them.
    TDbBase* shared = Create("G", games_);
    Write(shared, {{"Player 1", "Zed", 1, "z", ""}, {"Adler", "Unused", 0, "y", "1. c4"}});
    const std::vector<std::string> sharedRows = Rows(shared);
    EXPECT_EQ(Append(source, shared, 0, 1), 40) << LastError();
    std::vector<std::string> expected = sharedRows;
    const std::vector<std::string> rows = Rows(source);
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(Rows(shared), expected);
    std::set<std::string> names(all.begin(), all.end());
    names.insert({"Zed", "Adler"});
    EXPECT_EQ(Library(shared, true), std::vector<std::string>(names.begin(), names.end()));
    Base_BaseDestroy(shared);
    // A second whole append finds every name in the keyed libraries.
    EXPECT_EQ(Append(source, fast, 0, 1), 40) << LastError();
    EXPECT_EQ(Library(fast, true), all);
    EXPECT_EQ(Rows(fast, 40), Rows(source));
    Base_BaseDestroy(fast);
    Base_BaseDestroy(slow);
    Base_BaseDestroy(source);
}

// Appending a keyed library into a keyed library with records: equal names
// are not appended, and the key index of the result is in key order; into a
// library without key every record is appended, record by record in key
// order.
TEST_F(NativeAppend, AKeyedLibraryMergesIntoAKeyedLibrary) {
    TDbBase* source = Create("S", games_);
    TDbBase* destination = Create("D", games_);
    AddPlayers(source, {"Kasparov", "Anand", "Carlsen", "Tal", "Botvinnik"});
    AddPlayers(destination, {"Tal", "Smyslov", "Anand", "Zukertort"});
    TDbBase* from = Base_EmbeddedBaseOpen(source, "Players");
    TDbBase* to = Base_EmbeddedBaseOpen(destination, "Players");
    EXPECT_EQ(Append(from, to, 0, 0), 3) << LastError();
    Base_BaseDestroy(from);
    Base_BaseDestroy(to);
    EXPECT_EQ(Library(destination), (std::vector<std::string>{"Tal", "Smyslov", "Anand", "Zukertort",
                                                              "Kasparov", "Carlsen", "Botvinnik"}));
    EXPECT_EQ(Library(destination, true),
              (std::vector<std::string>{"Anand", "Botvinnik", "Carlsen", "Kasparov", "Smyslov", "Tal",
                                        "Zukertort"}));

    // Into a library without key (another key state): record by record.
    TDbBase* plain = Create("P", keyless_);
    AddPlayers(plain, {"Tal"});
    from = Base_EmbeddedBaseOpen(source, "Players");
    to = Base_EmbeddedBaseOpen(plain, "Players");
    HostRecorder::RegisterProgress();
    EXPECT_EQ(Append(from, to, 1, 0), 5) << LastError();
    EXPECT_TRUE(Started("Appending...")) << "the record-by-record path";
    Base_BaseDestroy(from);
    Base_BaseDestroy(to);
    EXPECT_EQ(Library(plain),
              (std::vector<std::string>{"Tal", "Anand", "Botvinnik", "Carlsen", "Kasparov", "Tal"}))
        << "a keyed source's subset counts key positions";
    Base_BaseDestroy(plain);
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
}

// Into libraries with records but without key, the used library records go
// behind the old ones (stored bytes: numbers from the old count on); into a
// library of another key state they are copied one by one.
TEST_F(NativeAppend, LibrariesWithoutKeyAndOfAnotherKeyState) {
    TDbBase* plain = Create("P", keyless_);
    Write(plain, Games(30, 5, 8));
    TDbBase* keyed = Create("K", games_);
    Write(keyed, Games(30, 5, 9));
    struct Case {
        const char* what;
        TDbBase* source;
        const char* title;
    } cases[] = {{"unkeyed into unkeyed", plain, "Appending base"},
                 {"keyed into unkeyed", keyed, "Appending library: Players..."}};
    for (const Case& c : cases) {
        TDbBase* destination = Create("D", keyless_);
        Write(destination, {{"Tal", "Player 1", 1, "x", ""}, {"Player 2", "", 0, "y", "1. e4"}});
        const std::vector<std::string> before = Rows(destination);
        const std::vector<std::string> library = Library(destination);
        HostRecorder::progress.clear();
        HostRecorder::RegisterProgress();
        EXPECT_EQ(Append(c.source, destination, 1, 0), 30) << c.what << LastError();
        EXPECT_TRUE(Started(c.title)) << c.what;
        std::vector<std::string> expected = before;
        const std::vector<std::string> rows = Rows(c.source);
        expected.insert(expected.end(), rows.begin(), rows.end());
        EXPECT_EQ(Rows(destination), expected) << c.what;
        const std::vector<std::string> after = Library(destination);
        EXPECT_TRUE(std::equal(library.begin(), library.end(), after.begin())) << c.what;
        Base_BaseDestroy(destination);
        Base_BaseErase(Name("D").c_str(), 0);
    }
    Base_BaseDestroy(keyed);
    Base_BaseDestroy(plain);
}

// Deleted records are not appended on either path, and a base appended to
// itself (record by record) doubles.
TEST_F(NativeAppend, DeletedRecordsStayBehindAndABaseTakesItself) {
    TDbBase* source = Create("S", games_);
    Write(source, Games(10, 4, 10));
    Base_ToggleDelete(source, 2);
    Base_ToggleDelete(source, 7);
    std::vector<std::string> live = Rows(source);
    live.erase(live.begin() + 7);
    live.erase(live.begin() + 2);
    int n = 0;
    for (TPatternBuilder* pattern : {&games_, &otherGames_}) {
        TDbBase* destination = Create("D" + std::to_string(n++), *pattern);
        EXPECT_EQ(Append(source, destination, 0, 0), 8) << LastError();
        EXPECT_EQ(Rows(destination), live);
        Base_BaseDestroy(destination);
    }
    TDbBase* self = Create("B", games_);
    Write(self, Games(3, 4, 11));
    const std::vector<std::string> rows = Rows(self);
    EXPECT_EQ(Append(self, self, 0, 0), 3) << LastError();
    std::vector<std::string> twice = rows;
    twice.insert(twice.end(), rows.begin(), rows.end());
    EXPECT_EQ(Rows(self), twice);
    Base_BaseDestroy(self);
    Base_BaseDestroy(source);
}

// The record-by-record path reopens the source's group files for random
// access and back: fast access switched on before reads the same afterwards
// (through the plain path, its windows having pointed at the old files).
TEST_F(NativeAppend, TheFileSwitchResetsTheSourcesFastAccess) {
    TDbBase* source = Create("S", games_);
    Write(source, Games(20, 5, 12));
    Base_Update(source);
    const std::vector<std::string> rows = Rows(source);
    TRecord record(source);
    Base_EnableFastAccess(source, record.Get());
    ASSERT_TRUE(reinterpret_cast<TNativeBase*>(source)->FastAccess().IsOn());
    TDbBase* destination = Create("D", otherGames_);
    EXPECT_EQ(Append(source, destination, 0, 0), 20) << LastError();
    EXPECT_FALSE(reinterpret_cast<TNativeBase*>(source)->FastAccess().IsOn());
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Base_Read(source, i, record.Get()), 1) << LastError();
        const std::string& row = rows[static_cast<std::size_t>(i)];
        const std::size_t names = row.find('|', row.find('|') + 1);
        EXPECT_EQ(Player(record.Field(0)) + "|" + Player(record.Field(1)), row.substr(0, names)) << i;
    }
    EXPECT_EQ(Rows(destination), rows);
    record.Reset();
    Base_DisableFastAccess(source);
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
}

// The in-place rewriter: games using 3 of 10 players get references into a
// temporary base's library of those 3, numbered in library order.
TEST_F(NativeAppend, InPlaceRewriteRenumbersThroughATemporaryBase) {
    TDbBase* base = Create("B", games_);
    std::vector<std::string> players;
    for (int i = 0; i < 10; ++i) players.push_back("N" + std::to_string(9 - i));
    AddPlayers(base, players);
    Write(base, {{"N2", "N7", 0, "", ""}, {"N7", "", 0, "", ""}, {"N4", "N2", 0, "", ""}});
    TDbBase* temporary = Create("T", games_);
    {
        TLibRefTranslator translator;
        ASSERT_TRUE(translator.PrepareInPlace(*reinterpret_cast<TNativeBase*>(temporary),
                                              *reinterpret_cast<TNativeBase*>(base)));
        ASSERT_TRUE(translator.BuildEffectiveSubsets(false));
        EXPECT_EQ(translator.RewriteInPlace(false), 3);
    }
    EXPECT_EQ(Library(temporary), (std::vector<std::string>{"N7", "N4", "N2"})) << "library order kept";
    EXPECT_EQ(Library(temporary, true), (std::vector<std::string>{"N2", "N4", "N7"}));
    Base_Update(base);
    const Bytes fixed = ReadWholeFile(Name("B") + ".d00");
    const std::size_t width = fixed.size() / 3;
    const auto reference = [&](int record, int field) {
        const std::size_t at = record * width + field * 3;
        return fixed[at] | fixed[at + 1] << 8 | fixed[at + 2] << 16;
    };
    EXPECT_EQ(reference(0, 0), 2);
    EXPECT_EQ(reference(0, 1), 0);
    EXPECT_EQ(reference(1, 0), 0);
    EXPECT_EQ(reference(1, 1), 0xFFFFFF);
    EXPECT_EQ(reference(2, 0), 1);
    EXPECT_EQ(reference(2, 1), 2);
    Base_BaseDestroy(temporary);
    Base_BaseDestroy(base);
}

}  // namespace
}  // namespace vqdb::test
