// Library maintenance through the exports: compression keeps the used
// library records and every game's names, merging renumbers references, and
// the pass over empty records changes nothing; the new libraries are in
// place in the base, seen through handles already open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/bases/LibraryMaintenance.h"
#include "db/core/FileUtils.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/record/OpenBases.h"
#include "testing/InChild.h"

namespace vqdb::test {
namespace {

// Listed in descending order, so that a record's stored number differs from its place in sorted
// order: Jones has number 0 but sorts last.
const char* const kNames[] = {"Jones", "Ivanov",   "Hansen",  "Garcia",    "Fischer",
                              "Euwe",  "Dolmatov", "Carlsen", "Bronstein", "Alekhine"};

// Holds names only, so two snapshots compare equal when no file was added or removed between them,
// whatever the files contain.
std::set<std::string> TempFiles() {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory()))
        files.insert(entry.path().filename().string());
    return files;
}

// The tests look at a game in two ways: through refs_ as the stored library numbers, and through
// the base's own pattern as names. base_ is null when a test has closed it itself, which tells
// TearDown that nothing is left to close.
class LibraryMaintenance : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        player_.Add(1, "~3", "", 2);
        site_.Add(1, "~4");
        // The first two fields refer to the same library, so renumbering Players has to rewrite
        // both of them in a game.
        games_.Add(0, "~1", "Players", 0, &player_)
            .Add(0, "~2", "Players", 0, &player_)
            .Add(0, "~5", "Sites", 0, &site_)
            .Add(5, "Result");
        // The same fields, reference-only: the stored numbers as they are.
        refs_.Add(0, "~1", "Players", 1, &player_)
            .Add(0, "~2", "Players", 1, &player_)
            .Add(0, "~5", "Sites", 1, &site_);
        name_ = folder_ / "B";
        base_ = Base_BaseCreate(name_.c_str(), games_.Get(), 0);
        ASSERT_NE(base_, nullptr) << LastError();
    }
    void TearDown() override {
        // The base is closed before the parent's TearDown runs, the reverse of the order in SetUp.
        if (base_) Base_BaseDestroy(base_);
        NativeExportTest::TearDown();
    }

    // Library records written straight into the library, in this order.
    void AddLibraryRecords(const char* library, int count, const char* const* names) {
        TDbBase* lib = Base_EmbeddedBaseOpen(base_, library);
        ASSERT_NE(lib, nullptr) << LastError();
        TRecord r(lib);
        for (int i = 0; i < count; ++i) {
            StringField_SetStr(r.Field(0), names[i]);
            // Base_Write answers with the place in sorted order. Base_UnsortedFromSorted turns
            // that into the stored number, which has to be i because the games refer to records by
            // it.
            ASSERT_EQ(Base_UnsortedFromSorted(lib, Base_Write(lib, 0x10000000, r.Get())), i) << names[i];
        }
        r.Reset();
        Base_BaseDestroy(lib);
    }
    // A game of stored numbers (-1 none) for White, Black and Site.
    void AddGame(int white, int black, int site) {
        // Writing through the reference-only pattern stores the numbers unchecked, so a test can
        // also store one that lies past the end of its library.
        TRecord r(refs_.Get());
        LibRefField_SetIndex(r.Field(0), white);
        LibRefField_SetIndex(r.Field(1), black);
        LibRefField_SetIndex(r.Field(2), site);
        ASSERT_GE(Base_Write(base_, 0x10000000, r.Get()), 0) << LastError();
    }
    std::vector<int> Numbers(TDbBase* base, int game) {
        TRecord r(refs_.Get());
        EXPECT_EQ(Base_Read(base, game, r.Get()), 1) << LastError();
        return {LibRefField_GetIndex(r.Field(0)), LibRefField_GetIndex(r.Field(1)),
                LibRefField_GetIndex(r.Field(2))};
    }
    // "White-Black@Site" of a game read with the base's own pattern.
    std::string Names(TDbBase* base, int game) {
        TRecord r(base);
        EXPECT_EQ(Base_Read(base, game, r.Get()), 1) << LastError();
        std::string text;
        for (int f = 0; f < 3; ++f) {
            // A field without a reference has no library record and counts as empty text, so a
            // game with White alone reads "Hansen-@".
            TDbRecordHandle* library = LibRefField_GetRecord(r.Field(f));
            const char* s = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
            text += (s ? s : "") + std::string(f == 0 ? "-" : f == 1 ? "@" : "");
        }
        return text;
    }
    // Reads by stored number and not by sorted place, so entry i of the result is the record that
    // a reference i points to. A library that cannot be opened gives an empty list.
    std::vector<std::string> Library(TDbBase* base, const char* library) {
        TDbBase* lib = Base_EmbeddedBaseOpen(base, library);
        std::vector<std::string> names;
        if (!lib) return names;
        TRecord r(lib);
        for (int i = 0; i < Base_GetBaseLength(lib); ++i) {
            Base_Read(lib, i, r.Get());
            names.push_back(StringField_GetStrPtr(r.Field(0)));
        }
        r.Reset();
        Base_BaseDestroy(lib);
        return names;
    }
    // Gives each case of a loop empty libraries under the same file name, so that numbering starts
    // at 0 again. The old base has to be closed first.
    void Fresh() {
        Base_BaseDestroy(base_);
        base_ = Base_BaseCreate(name_.c_str(), games_.Get(), 0);
        ASSERT_NE(base_, nullptr) << LastError();
    }
    // After closing and opening again, what is read comes from the files and not from the state of
    // the earlier handle.
    void Reopen() {
        Base_BaseDestroy(base_);
        base_ = Base_BaseOpen(name_.c_str(), 0);
        ASSERT_NE(base_, nullptr) << LastError();
    }
    // The temporary base's library of that name, and the base erased.
    std::vector<std::string> TempLibrary(const std::string& temp, const char* library) {
        TDbBase* t = Base_BaseOpen(temp.c_str(), 0);
        EXPECT_NE(t, nullptr) << LastError();
        if (!t) return {};
        std::vector<std::string> names = Library(t, library);
        Base_BaseDestroy(t);
        // The erase means that a temporary base can be read once only, and that this has to happen
        // before TempFiles is compared with an earlier snapshot.
        Base_BaseErase(temp.c_str(), 0);
        return names;
    }

    TPatternBuilder player_, site_, games_, refs_;
    std::string name_;
    TDbBase* base_ = nullptr;
};

TEST_F(LibraryMaintenance, CompressionKeepsTheUsedRecordsAndEveryName) {
    struct Case {
        const char* what;
        bool inPlace;
        // New numbers of the used players Hansen (2), Euwe (5), Carlsen (7).
        int hansen, euwe, carlsen;
    } cases[] = {
        {"in place: numbered in library order", true, 0, 1, 2},
        {"record by record: numbered in order of first use", false, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const char* const sites[] = {"Riga", "Oslo", "Baku"};
        AddLibraryRecords("Players", 10, kNames);
        AddLibraryRecords("Sites", 3, sites);
        // The games use players 7, 2 and 5. In library order 2, 5, 7 become 0, 1, 2; in order of
        // first use 7, 2, 5 become 0, 1, 2, so Carlsen is 0, Hansen 1 and Euwe 2. Site 1 is the
        // one site used and becomes 0 both ways.
        AddGame(7, 2, 1);
        AddGame(2, -1, -1);
        AddGame(5, 7, 1);
        AddGame(12, 5, 7);  // numbers past their libraries
        Base_Update(base_);
        // Read before the compression and kept, so that the read after it goes through a record
        // already linked to the old libraries.
        TRecord open(base_);
        ASSERT_EQ(Base_Read(base_, 0, open.Get()), 1);
        const std::set<std::string> before = TempFiles();

        // Called beneath the export, because Base_LibraryCompress has no argument to choose
        // between the two ways. The empty string given to GuardExport is the result that the
        // assertion below takes as failure.
        const std::string temp = GuardExport(std::string(), [&] {
            return CompressLibraries(*reinterpret_cast<TBaseDriver*>(base_), c.inPlace).ToStdString();
        });
        ASSERT_FALSE(temp.empty()) << LastError();
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the name begins with the temporary folder.
        EXPECT_EQ(temp.rfind(TempDirectory() + "/", 0), 0u) << temp;

        const std::vector<std::string> players = {"Carlsen", "Hansen", "Euwe"};
        std::vector<std::string> expected(3);
        // The new numbers serve as indexes: in place this gives Hansen, Euwe, Carlsen, and record
        // by record Carlsen, Hansen, Euwe.
        expected[static_cast<std::size_t>(c.hansen)] = "Hansen";
        expected[static_cast<std::size_t>(c.euwe)] = "Euwe";
        expected[static_cast<std::size_t>(c.carlsen)] = "Carlsen";
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(Library(base_, "Players"), expected);
            EXPECT_EQ(Library(base_, "Sites"), std::vector<std::string>{"Oslo"});
            EXPECT_EQ(Numbers(base_, 0), (std::vector<int>{c.carlsen, c.hansen, 0}));
            EXPECT_EQ(Numbers(base_, 1), (std::vector<int>{c.hansen, -1, -1}));
            EXPECT_EQ(Numbers(base_, 2), (std::vector<int>{c.euwe, c.carlsen, 0}));
            // Player 12 of ten and site 7 of three name no record, so both come back as -1, while
            // Euwe between them is renumbered as usual.
            EXPECT_EQ(Numbers(base_, 3), (std::vector<int>{-1, c.euwe, -1}));
            EXPECT_EQ(Names(base_, 0), "Carlsen-Hansen@Oslo");
            EXPECT_EQ(Names(base_, 1), "Hansen-@");
            EXPECT_EQ(Names(base_, 2), "Euwe-Carlsen@Oslo");
            EXPECT_EQ(Names(base_, 3), "-Euwe@");
        };
        check("through the open handle");
        ASSERT_EQ(Base_Read(base_, 2, open.Get()), 1) << "a record linked before reads the new library";
        EXPECT_EQ(StringField_GetStrPtr(Record_GetField(LibRefField_GetRecord(open.Field(1)), 0)),
                  std::string("Carlsen"));
        // The record is linked to the base, so it is reset before Reopen closes that base.
        open.Reset();
        Reopen();
        check("after reopening");
        EXPECT_EQ(TempLibrary(temp, "Players"), expected);
        EXPECT_EQ(TempFiles(), before) << "the temporary base is the caller's to erase";
    }
}

TEST_F(LibraryMaintenance, MergingRenumbersTheReferences) {
    struct Case {
        const char* what;
        // Entry i names the record that takes the place of record i, and there is one entry for
        // each of the six. -1, the record's own number and a value outside the library all keep
        // the record.
        std::vector<int> replacements;
        // The library afterwards, and the new number of each old record.
        std::vector<std::string> library;
        // The kept records close up in their old order. For 5 into 3 into 0, records 0, 1, 2 and 4
        // remain and become 0, 1, 2 and 3; 3 and 5 both end at 0, which gives 0, 1, 2, 0, 3, 0.
        std::vector<int> numbers;
    } cases[] = {
        {"5 merged into 2",
         {-1, -1, -1, -1, -1, 2},
         {"Jones", "Ivanov", "Hansen", "Garcia", "Fischer"},
         {0, 1, 2, 3, 4, 2}},
        {"5 into 3 into 0",
         {-1, -1, -1, 0, -1, 3},
         {"Jones", "Ivanov", "Hansen", "Fischer"},
         {0, 1, 2, 0, 3, 0}},
        {"1 into 3 into 0: the chain ends at 0",
         {-1, 3, -1, 0, -1, -1},
         {"Jones", "Hansen", "Fischer", "Euwe"},
         {0, 0, 1, 0, 2, 3}},
        {"a cycle keeps its lowest record",
         {-1, 2, 4, -1, 1, 5},
         {"Jones", "Ivanov", "Garcia", "Euwe"},
         {0, 1, 1, 2, 1, 3}},
        {"own numbers and values past the library keep",
         {0, 1, 99, -7, 4, 5},
         {"Jones", "Ivanov", "Hansen", "Garcia", "Fischer", "Euwe"},
         {0, 1, 2, 3, 4, 5}},
    };
    // In the cycle case 1 points to 2, 2 to 4 and 4 back to 1. The lowest, 1, stays and takes over
    // the references to 2 and 4; Garcia moves from 3 to 2 and Euwe from 5 to 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const char* const sites[] = {"Riga", "Oslo"};
        AddLibraryRecords("Players", 6, kNames);
        AddLibraryRecords("Sites", 2, sites);
        // Pairing p with 5 - p uses each record once as White and once as Black, so each entry of
        // the replacements is seen in both fields.
        for (int p = 0; p < 6; ++p) AddGame(p, 5 - p, p % 2);
        // A game without references: -1 has to stay -1 and must not be taken as an index into the
        // replacements.
        AddGame(-1, -1, -1);
        Base_Update(base_);
        const std::set<std::string> before = TempFiles();

        // This handle stays open across the merge, so the length asked of it afterwards shows
        // whether it follows the exchange of the library.
        TDbBase* players = Base_EmbeddedBaseOpen(base_, "Players");
        // The export takes a writable array, so it gets a copy and the case keeps its own list.
        std::vector<int> r = c.replacements;
        const std::string temp = Base_MultiChange(base_, players, r.data());
        const int length = Base_GetBaseLength(players);
        Base_BaseDestroy(players);
        ASSERT_FALSE(temp.empty()) << LastError();
        EXPECT_EQ(length, static_cast<int>(c.library.size())) << "the open handle sees the new library";
        for (int when = 0; when < 2; ++when) {
            SCOPED_TRACE(when ? "after reopening" : "through the open handle");
            EXPECT_EQ(Library(base_, "Players"), c.library);
            EXPECT_EQ(Library(base_, "Sites"), (std::vector<std::string>{"Riga", "Oslo"})) << "untouched";
            for (int p = 0; p < 6; ++p) {
                // With 5 merged into 2, game 0 held 0 and 5 and now holds 0 and 2, so it reads
                // "Jones-Hansen@Riga".
                const int white = c.numbers[static_cast<std::size_t>(p)],
                          black = c.numbers[static_cast<std::size_t>(5 - p)];
                EXPECT_EQ(Numbers(base_, p), (std::vector<int>{white, black, p % 2})) << "game " << p;
                EXPECT_EQ(Names(base_, p), c.library[static_cast<std::size_t>(white)] + "-" +
                                               c.library[static_cast<std::size_t>(black)] + "@" +
                                               sites[p % 2]);
            }
            EXPECT_EQ(Numbers(base_, 6), (std::vector<int>{-1, -1, -1}));
            // The first pass looks through the open base, the second at the files; reopening after
            // the second would add nothing.
            if (!when) Reopen();
        }
        EXPECT_EQ(TempLibrary(temp, "Players"), c.library);
        EXPECT_EQ(TempFiles(), before);
    }
}

TEST_F(LibraryMaintenance, MergingThatCannotBeDoneChangesNothing) {
    const char* const sites[] = {"Riga", "Oslo"};
    AddLibraryRecords("Players", 2, kNames);
    AddLibraryRecords("Sites", 2, sites);
    AddGame(1, 0, 1);
    Base_Update(base_);
    // Another base with a library of the same name.
    const std::string other = folder_ / "Other";
    // Built from the same pattern, so its Players library has the same name and fields. The call
    // has to tell the two apart by the base they belong to.
    TDbBase* second = Base_BaseCreate(other.c_str(), games_.Get(), 0);
    ASSERT_NE(second, nullptr) << LastError();
    TDbBase* foreign = Base_EmbeddedBaseOpen(second, "Players");
    const std::set<std::string> before = TempFiles();
    // Taken after the update. Equal bytes later mean that no game had its references rewritten.
    const std::vector<std::uint8_t> fixed = ReadWholeFile(name_ + ".d00");
    // Merges record 1 into 0, which would change both the library and the game if it were carried
    // out.
    int r[2] = {-1, 0};
    EXPECT_STREQ(Base_MultiChange(base_, foreign, r), "");
    // A library of another base is turned down without an error; only the empty name tells the
    // caller.
    EXPECT_EQ(LastError(), "");
    Base_BaseDestroy(foreign);
    Base_BaseDestroy(second);
    EXPECT_EQ(TempFiles(), before) << "nothing left behind";
    EXPECT_EQ(ReadWholeFile(name_ + ".d00"), fixed);
    EXPECT_EQ(Library(base_, "Players"), (std::vector<std::string>{"Jones", "Ivanov"}));

    // A base that is no library at all: Error 101.
    EXPECT_STREQ(Base_MultiChange(base_, base_, r), "");
    EXPECT_NE(LastError().find("101"), std::string::npos);

    // Cancelled while the changed library is copied.
    HostRecorder::RegisterProgress();
    // Cleared so that the first entry afterwards is the first message of this merge.
    HostRecorder::progress.clear();
    // A progress answer of 1 asks the running work to stop. The recorder is shared, so the answer
    // goes back to 0 right after the call.
    HostRecorder::answer = 1;
    TDbBase* players = Base_EmbeddedBaseOpen(base_, "Players");
    EXPECT_STREQ(Base_MultiChange(base_, players, r), "");
    HostRecorder::answer = 0;
    Base_BaseDestroy(players);
    ASSERT_FALSE(HostRecorder::progress.empty());
    EXPECT_EQ(HostRecorder::progress.front(), "start Copying library Players 1");
    // Cancelling is not reported as an error either.
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(TempFiles(), before);
    EXPECT_EQ(ReadWholeFile(name_ + ".d00"), fixed);
    EXPECT_EQ(Library(base_, "Players"), (std::vector<std::string>{"Jones", "Ivanov"}));
}

TEST_F(LibraryMaintenance, EmptyRecordsAreKept) {
    const char* const sites[] = {"Riga", "", "Oslo"};
    AddLibraryRecords("Players", 3, kNames);
    {
        TDbBase* lib = Base_EmbeddedBaseOpen(base_, "Sites");
        TRecord rec(lib);
        for (const char* s : sites) {
            StringField_SetStr(rec.Field(0), s);
            Base_Write(lib, 0x10000000, rec.Get());
        }
        rec.Reset();
        Base_BaseDestroy(lib);
    }
    // Game 0 refers to the empty site, number 1, and game 1 to Oslo, number 2. Dropping the empty
    // record would therefore have to renumber a reference.
    AddGame(0, 2, 1);
    AddGame(1, 0, 2);
    Base_Update(base_);
    const std::set<std::string> before = TempFiles();
    const std::vector<std::uint8_t> fixed = ReadWholeFile(name_ + ".d00");
    const std::vector<std::uint8_t> volume = ReadWholeFile(name_ + ".emb");
    Base_KillEmptyLibRecs(base_);
    EXPECT_EQ(LastError(), "");
    // A second update brings anything the pass left uncommitted into the files, where the byte
    // comparisons would find it.
    Base_Update(base_);
    EXPECT_EQ(ReadWholeFile(name_ + ".d00"), fixed) << "no reference rewritten";
    EXPECT_EQ(ReadWholeFile(name_ + ".emb"), volume) << "no library copied";
    EXPECT_EQ(TempFiles(), before) << "no temporary base left";
    EXPECT_EQ(Library(base_, "Sites"), (std::vector<std::string>{"Riga", "", "Oslo"}));
}

// A writer with uncommitted writes that is stopped inside maintenance, once
// the volume holds the new libraries and before every game holds its new
// references: each game reads as one version (names and result together),
// the one the call committed first, and the check passes.
TEST_F(LibraryMaintenance, AWriterStoppedInsideMaintenanceLeavesOneVersion) {
    const char* const sites[] = {"Riga", "Oslo"};
    struct Case {
        const char* what;
        bool merge;
    } cases[] = {{"compression, record by record", false}, {"merging", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        AddLibraryRecords("Players", 6, kNames);
        AddLibraryRecords("Sites", 2, sites);
        for (int p = 0; p < 6; ++p) AddGame(p, 5 - p, p % 2);
        // Closed so that the child is the one to open the base and write to it. The null keeps
        // TearDown from closing it again if an assertion ends the test early.
        Base_BaseDestroy(base_);
        base_ = nullptr;
        const std::string stopped = vqtesting::InChild([&]() -> std::string {
            TDbBase* base = Base_BaseOpen(name_.c_str(), 0);
            if (!base) return "not opened";
            {
                TRecord game(games_.Get());
                Record_LinkToBase(game.Get(), base);
                // Names, site and result all change, so a mixture of two versions would show. Game
                // 0 goes from "Jones-Euwe@Riga" to "New Jones-New Euwe@Oslo" with result 2.
                for (int p = 0; p < 6; ++p) {
                    const std::string white = std::string("New ") + kNames[p];
                    const std::string black = std::string("New ") + kNames[5 - p];
                    StringField_SetStr(Record_GetField(LibRefField_GetRecord(game.Field(0)), 0),
                                       white.c_str());
                    StringField_SetStr(Record_GetField(LibRefField_GetRecord(game.Field(1)), 0),
                                       black.c_str());
                    StringField_SetStr(Record_GetField(LibRefField_GetRecord(game.Field(2)), 0),
                                       sites[1 - p % 2]);
                    ResultField_SetValue(game.Field(3), 2);
                    // Given a game's number as the position, the write replaces that game and
                    // answers with the same number. No update follows, so these writes are still
                    // uncommitted when maintenance starts.
                    if (Base_Write(base, p, game.Get()) != p) return "not written";
                }
            }
            // Stopped where the records get their new references.
            SetMessageFunctions(
                [](const char* text, int) {
                    // ::_exit ends the process on the spot, without destructors or a closing of
                    // the base. This relies on the wording of the message: if it changed, the
                    // child would run on and return "not stopped".
                    if (std::string(text).find("Modifying base") != std::string::npos) ::_exit(7);
                    return 0;
                },
                nullptr, [](int, int) { return 0; }, [] { return 0; }, [](int, int, int) { return 0; });
            if (c.merge) {
                TDbBase* players = Base_EmbeddedBaseOpen(base, "Players");
                std::vector<int> r(static_cast<std::size_t>(Base_GetBaseLength(players)), -1);
                // Merges Jones into Ivanov, names that the rewritten games no longer use, so the
                // same result can be expected after merging as after compression.
                r[0] = 1;
                Base_MultiChange(base, players, r.data());
            } else {
                GuardExport(std::string(), [&] {
                    return CompressLibraries(*reinterpret_cast<TBaseDriver*>(base), false).ToStdString();
                });
            }
            return "not stopped: " + LastError();
        });
        // Exit code 7 comes from the message callback alone; a child that failed earlier or ran to
        // its end returns its own text, which this assertion then prints.
        ASSERT_EQ(stopped, "exit 7 after: ");
        base_ = Base_BaseOpen(name_.c_str(), 0);
        ASSERT_NE(base_, nullptr) << LastError();
        for (int p = 0; p < 6; ++p) {
            // The rewritten games are expected, though the child never updated the base itself:
            // maintenance commits them before it touches the libraries. An old name, or a new name
            // reached through a wrong reference, fails here.
            EXPECT_EQ(Names(base_, p),
                      std::string("New ") + kNames[p] + "-New " + kNames[5 - p] + "@" + sites[1 - p % 2])
                << "game " << p;
            TRecord r(base_);
            ASSERT_EQ(Base_Read(base_, p, r.Get()), 1);
            // The result lies in the game itself and not in a library, so it shows that the other
            // fields belong to the same version as the names.
            EXPECT_EQ(ResultField_GetValue(r.Field(3)), 2) << "game " << p;
        }
        const std::string log = folder_ / "check.log";
        // Made with room for the six games and handed to the check; the caller destroys it.
        TDbSubsetHandle* passed = Subset_CreateTmp(6);
        EXPECT_EQ(Base_BaseRVXTest(name_.c_str(), log.c_str(), passed), 1);
        Subset_Destroy(passed);
    }
}

// Fifty compressions and fifty merges that drop nothing: each takes the
// space of the libraries it replaces, so the volume stays near its size
// after the first, the games keep their names and the check passes.
TEST_F(LibraryMaintenance, RepeatedMaintenanceKeepsTheVolumeNearItsSize) {
    std::vector<std::string> names;
    // The names run from "Player 1000" to "Player 1199". With four digits throughout, the order of
    // writing is also the sorted order.
    for (int i = 0; i < 200; ++i) names.push_back("Player " + std::to_string(1000 + i));
    std::vector<const char*> texts;
    // These pointers lead into the strings of names, so names must not change while texts is in
    // use.
    for (const std::string& n : names) texts.push_back(n.c_str());
    const char* const sites[] = {"Riga", "Oslo", "Baku", "Pula"};
    AddLibraryRecords("Players", 200, texts.data());
    AddLibraryRecords("Sites", 4, sites);
    // Games 0 to 99 use players 2g and 2g + 1, each of the 200 once, and all four sites, so a
    // compression finds nothing to drop.
    for (int g = 0; g < 100; ++g) AddGame(2 * g, 2 * g + 1, g % 4);
    Base_Update(base_);
    // Asks the file system for the size anew at each call, so it measures the file on the disk.
    const auto volume = [&] { return static_cast<std::int64_t>(std::filesystem::file_size(name_ + ".emb")); };
    const std::int64_t start = volume();
    std::int64_t first = 0, largest = 0;
    for (int round = 0; round < 50; ++round) {
        const std::string compressed = Base_LibraryCompress(base_);
        ASSERT_FALSE(compressed.empty()) << "round " << round << ": " << LastError();
        // Each round leaves two temporary bases to the caller, and both are erased before the next
        // round.
        Base_BaseErase(compressed.c_str(), 0);
        // The yardstick for the limit below. If the space of replaced libraries were not used
        // again, a hundred passes would grow the file far past twice this size.
        if (round == 0) first = volume();
        largest = std::max(largest, volume());
        TDbBase* players = Base_EmbeddedBaseOpen(base_, "Players");
        // Each entry is -1, so no record is merged, yet the call still goes through and returns
        // the name of a temporary base.
        std::vector<int> keep(static_cast<std::size_t>(Base_GetBaseLength(players)), -1);
        const std::string merged = Base_MultiChange(base_, players, keep.data());
        Base_BaseDestroy(players);
        ASSERT_FALSE(merged.empty()) << "round " << round << ": " << LastError();
        Base_BaseErase(merged.c_str(), 0);
        largest = std::max(largest, volume());
    }
    EXPECT_LE(largest, 2 * first) << "start " << start << ", after the first " << first;
    if (std::getenv("VQ_VOLUME_REPORT"))
        std::printf(
            ".emb: %lld bytes at the start, %lld after the first compression, at most %lld, %lld at the "
            "end\n",
            static_cast<long long>(start), static_cast<long long>(first), static_cast<long long>(largest),
            static_cast<long long>(volume()));
    Reopen();
    // Since nothing was dropped, the library has to hold all names in the order they were written,
    // and the games their first numbers.
    ASSERT_EQ(Library(base_, "Players"), names);
    for (int g = 0; g < 100; ++g)
        ASSERT_EQ(Names(base_, g), names[static_cast<std::size_t>(2 * g)] + "-" +
                                       names[static_cast<std::size_t>(2 * g + 1)] + "@" + sites[g % 4]);
    // A merge still works after them.
    TDbBase* players = Base_EmbeddedBaseOpen(base_, "Players");
    std::vector<int> r(200, -1);
    // Game 0 held players 0 and 1, so after this merge both its names are names[0], and 199 of the
    // 200 records remain.
    r[1] = 0;
    const std::string merged = Base_MultiChange(base_, players, r.data());
    Base_BaseDestroy(players);
    ASSERT_FALSE(merged.empty()) << LastError();
    Base_BaseErase(merged.c_str(), 0);
    EXPECT_EQ(Names(base_, 0), names[0] + "-" + names[0] + "@Riga");
    EXPECT_EQ(Library(base_, "Players").size(), 199u);
    // Closed before the check opens the base by name, and set to null so that TearDown leaves it
    // alone.
    Base_BaseDestroy(base_);
    base_ = nullptr;
    const std::string log = folder_ / "check.log";
    TDbSubsetHandle* passed = Subset_CreateTmp(100);
    EXPECT_EQ(Base_BaseRVXTest(name_.c_str(), log.c_str(), passed), 1) << vqtesting::ReadText(log);
    Subset_Destroy(passed);
}

}  // namespace
}  // namespace vqdb::test
