// Reading damaged native bases: a record whose data cannot be found is an
// error, never an empty record read with success; an open that only reads
// changes no byte of any file, so that the check reports, and the repair
// recovers, the same before and after it; the first write tidies what the
// open left as it found it. VQ_READ_TABLE=1 prints the table of damages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

namespace fs = std::filesystem;

// Builds small bases of ten records, damages chosen bytes of their files, and compares what
// different routes make of the result. A record's name and number of plies both follow from its
// index, so a read can be judged without a stored copy. The fixture turns reading, checking and
// repairing into short strings, which the tables of cases compare with expected text. The tests
// take file snapshots after the damage and before the first open, and logs and repaired bases are
// kept outside the snapshot folder. The last test sends one set of address values through every
// reader, the check and both repairs.
constexpr int kDamagedGames = 10;
// The tests append the record number and ", invalid address" to this prefix to get the full error
// text.
constexpr char kNoData[] = "Error # 945\nBase corrupted!\nRecord Number: ";

// White "P<i>" (the key when keyed), Elo i, and a game of i + 1 plies.
void MakeDamagedBase(const std::string& b, bool keyed) {
    // One ply for each record, so the table must hold at least kDamagedGames entries.
    static const char* const kPlies[] = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7"};
    TPatternBuilder p;
    p.Add(1, "White", "", keyed ? 2 : 0).Add(2, "Elo", "2").Add(4, "~22");
    TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
    ASSERT_NE(base, nullptr);
    {
        // The record lives in an inner block so that it is gone before the base is destroyed.
        TRecord record(p.Get());
        std::string moves;
        for (int i = 0; i < kDamagedGames; ++i) {
            // The text grows by one ply per turn, with a move number before White's plies: record
            // 0 gets "1. e4 ", record 1 "1. e4 e5 ", record 2 "1. e4 e5 2. Nf3 ".
            moves += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : std::string()) + kPlies[i] + " ";
            StringField_SetStr(record.Field(0), ("P" + std::to_string(i)).c_str());
            IntField_SetValue(record.Field(1), i);
            SetGame(record.Field(2), moves.c_str());
            ASSERT_GE(Base_Write(base, 0x10000000, record.Get()), 0);
        }
    }
    Base_BaseDestroy(base);
}

// Every file of the folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> DamagedFiles(const fs::path& dir) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    // Subfolders are not entered. A file missing from one snapshot is simply a missing key in its
    // map.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename()] = ReadWholeFile(e.path());
    return out;
}

// The names of the files that differ between two snapshots (added, gone or
// changed), or "" when none do.
std::string ChangedFiles(const std::map<std::string, std::vector<std::uint8_t>>& before,
                         const std::map<std::string, std::vector<std::uint8_t>>& after) {
    std::string names;
    for (const auto& [name, bytes] : before) {
        // This pass finds files that are gone or changed; the one below finds those that were
        // added.
        const auto it = after.find(name);
        if (it == after.end() || it->second != bytes) names += name + " ";
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) names += name + " ";
    return names;
}

// Overwrites four bytes at a byte offset and never lengthens the file; an offset too near the end
// fails the test and leaves the file as it was. Address entries are four bytes wide, so slot 3 is
// at offset 12.
void SetLE32(const std::string& file, std::int64_t at, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(file);
    ASSERT_LE(at + 4, static_cast<std::int64_t>(bytes.size())) << file;
    vqbytes::StoreLE32(bytes.data() + at, value);
    WriteWholeFile(file, bytes);
}

// Adds one entry at the end. An address file of ten records has slots 0 to 9 in 40 bytes, so the
// first added entry is number 10.
void AppendLE32(const std::string& file, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(file);
    bytes.resize(bytes.size() + 4);
    vqbytes::StoreLE32(bytes.data() + bytes.size() - 4, value);
    WriteWholeFile(file, bytes);
}

// Gives the tests three views of a base named by its path: Reads through an open base, Check
// through the log, and Repair through a new destination base. Each returns plain text, so results
// before and after an open can be compared whole.
class NativeDamagedRead : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        // The check's log goes beside the program, away from the bases.
        const fs::path program = folder_ / "program";
        fs::create_directory(program);
        Core_SetProgramPath(program.c_str());
    }
    void TearDown() override {
        // Undone before the base fixture's own teardown, the reverse of the order in SetUp.
        Core_SetProgramPath("");
        NativeExportTest::TearDown();
    }

    // Each record read in turn: 'g' whole (its game has its plies), 'e' read
    // with success but its game empty, 'x' refused; then the first refusal.
    static std::string Reads(const std::string& b) {
        TDbBase* base = Base_BaseOpen(b.c_str(), 0);
        // A refused open becomes part of the result text, so it fails the comparison with its
        // reason shown.
        if (!base) return "open refused: " + LastError();
        std::string marks, error;
        {
            // A record made from the base follows the base's stored field order, unlike the one in
            // MakeDamagedBase, which follows the pattern: White is field 1 here and field 0 there.
            TRecord record(base);
            const int moves = 2;  // stored order: Elo, White, the game
            // The loop ends at the length the base reports, so records hidden by a lowered header
            // count leave no mark at all.
            for (int r = 0; r < Base_GetBaseLength(base); ++r) {
                if (Base_Read(base, r, record.Get()) != 1) {
                    marks += 'x';
                    if (error.empty()) error = LastError();
                    continue;
                }
                const char* white = StringField_GetStrPtr(record.Field(1));
                // The name is checked even when the game is empty, so a read that returns another
                // record's data does not go unnoticed.
                EXPECT_EQ(std::string(white ? white : ""), "P" + std::to_string(r)) << b << " record " << r;
                // For record 3, four plies give 'g', none gives 'e', and any other number gives
                // '?', which no case expects.
                marks += Plies(record.Field(moves)) == r + 1 ? 'g'
                         : Plies(record.Field(moves)) == 0   ? 'e'
                                                             : '?';
            }
        }
        Base_BaseDestroy(base);
        // A base without refusals gives the marks alone; otherwise a space and the first error
        // follow, as in "gggxgggggg Error # 945...".
        return error.empty() ? marks : marks + " " + error;
    }

    // The check's result and its log lines after the first, joined.
    std::string Check(const std::string& b) {
        const std::string log = folder_ / "check.log";
        // The old log is removed first, so the text read below comes from this run.
        fs::remove(log);
        TDbSubsetHandle* s = Subset_CreateTmp(kDamagedGames + 10);
        const int result = Base_BaseRVXTest(b.c_str(), log.c_str(), s);
        Subset_Destroy(s);
        std::string text = vqtesting::ReadText(log);
        // The search starts at 2 to step over a line break that opens the log: in
        // "\r\nTitle\r\nrest" the break found is at 7 and "rest" remains. A log with no such break
        // is kept whole.
        const std::size_t first = text.find("\r\n", 2);
        text = first == std::string::npos ? text : text.substr(first + 2);
        // The replacement contains no line break, so searching again from the same place moves on
        // and the loop ends.
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
            text.replace(at, 2, " | ");
        // The result comes first, so callers can test the first two characters for "0:" or "1:".
        return std::to_string(result) + ": " + text;
    }

    // The White names the repair by name recovers, in order.
    std::string Repair(const std::string& b, bool keyed) {
        // A new number for every repair keeps two repairs of one base apart, and the destination
        // lies outside the folder whose files are compared.
        const std::string to = folder_ / ("R" + std::to_string(repairs_++));
        TPatternBuilder p;
        p.Add(1, "White", "", keyed ? 2 : 0).Add(2, "Elo", "2").Add(4, "~22");
        TDbBase* destination = Base_BaseCreate(to.c_str(), p.Get(), 0);
        EXPECT_NE(destination, nullptr);
        if (!destination) return "(none)";
        // The source is given by its path and is not opened here, so this can run before the first
        // open of a damaged base.
        Base_Repair2(b.c_str(), 0, destination, 0, 0);
        std::string names;
        {
            TRecord record(destination);
            for (int r = 0; r < Base_GetBaseLength(destination); ++r) {
                if (Base_Read(destination, r, record.Get()) != 1) {
                    // An unreadable record in the destination leaves "? " in the names, so it
                    // cannot pass for a recovered one.
                    names += "? ";
                    continue;
                }
                const char* white = StringField_GetStrPtr(record.Field(1));
                names += std::string(white ? white : "") + " ";
            }
        }
        Base_BaseDestroy(destination);
        // What the repair reported is dropped, so that it does not mix with errors looked at
        // later.
        HostRecorder::errors.clear();
        HostRecorder::dialogs.clear();
        return names;
    }

    // Numbers the destinations of both kinds of repair; each test has its own fixture object, so
    // it starts at 0 again.
    int repairs_ = 0;
};

// Kind 'a' is the address file and 'd' the data file of a group: base B with 'a' and 2 gives
// "B.a02". In these bases group 1 holds the strings and group 2 the games. The fixed "0" suits
// groups of one digit.
std::string GroupFileOf(const std::string& b, char kind, int group) {
    return b + "." + kind + "0" + std::to_string(group);
}

// Each damage: the reads (before the fix some read as empty games with
// success), and the check and the repair, the same before and after an open
// that only reads, which leaves every byte of every file.
TEST_F(NativeDamagedRead, DamagesAsOneTable) {
    const auto size = [](const std::string& f) { return static_cast<std::int64_t>(fs::file_size(f)); };
    // Cutting an address file keeps the slots that still fit. The 20 bytes left of .a02 hold slots
    // 0 to 4, so records 0 to 4 read whole and record 5 is the first refused; 4 bytes of .a01
    // leave record 0 alone.
    struct Case {
        const char* name;
        // A std::function and not a plain function pointer, because some of the lambdas capture
        // size.
        std::function<void(const std::string& b)> damage;
        bool keyed;
        std::string reads;
        const char* check;   // a code the check reports
        const char* repair;  // the White names recovered
    } cases[] = {
        {".a02 (moves) cut from 40 to 20 bytes",
         [](const std::string& b) { fs::resize_file(GroupFileOf(b, 'a', 2), 20); }, false,
         std::string("gggggxxxxx ") + kNoData + "5, invalid address", "(C010)", "P0 P1 P2 P3 P4 "},
        {".a01 (strings) cut to 4 bytes",
         [](const std::string& b) { fs::resize_file(GroupFileOf(b, 'a', 1), 4); }, false,
         std::string("gxxxxxxxxx ") + kNoData + "1, invalid address", "(C010)", "P0 "},
        {".a02 cut to 20 bytes, keyed base",
         [](const std::string& b) { fs::resize_file(GroupFileOf(b, 'a', 2), 20); }, true,
         std::string("gggggxxxxx ") + kNoData + "5, invalid address", "(C010)", "P0 P1 P2 P3 P4 "},
        {"moves address 3 past the data file",
         [&](const std::string& b) {
             // The address is worked out from the real size of the data file, so it lies 16 bytes
             // past the end whatever the games take up.
             SetLE32(GroupFileOf(b, 'a', 2), 12,
                     static_cast<std::uint32_t>(size(GroupFileOf(b, 'd', 2)) + 16));
         },
         false, std::string("gggxgggggg ") + kNoData + "3, invalid address", "(C013)",
         "P0 P1 P2 P4 P5 P6 P7 P8 P9 "},
        {"moves address 3 = -10, overflow entry 10 negative",
         [](const std::string& b) {
             // A negative address -n sends the reader to entry n of the same file. The append
             // creates entry 10, and slot 3 is then pointed at it with -10; the entry is itself
             // negative, which is not followed any further.
             AppendLE32(GroupFileOf(b, 'a', 2), static_cast<std::uint32_t>(-5));
             SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-10));
         },
         false, std::string("gggxgggggg ") + kNoData + "3, invalid address", "(C007)",
         "P0 P1 P2 P4 P5 P6 P7 P8 P9 "},
        {"moves address 3 = -10, overflow entry 10 past the data file",
         [&](const std::string& b) {
             // Here the detour to entry 10 is valid and the offset found there is not, so the
             // check gives the same code as for a bad offset in the slot itself.
             AppendLE32(GroupFileOf(b, 'a', 2),
                        static_cast<std::uint32_t>(size(GroupFileOf(b, 'd', 2)) + 16));
             SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-10));
         },
         false, std::string("gggxgggggg ") + kNoData + "3, invalid address", "(C013)",
         "P0 P1 P2 P4 P5 P6 P7 P8 P9 "},
        // A negative address past the address file, and an overflow entry
        // that says "no data", name nothing: errors, as the check finds.
        {"moves address 3 = -40 (past the address file)",
         [](const std::string& b) { SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-40)); },
         false, std::string("gggxgggggg ") + kNoData + "3, invalid address", "(C007)",
         "P0 P1 P2 P4 P5 P6 P7 P8 P9 "},
        {"moves address 3 = -10, overflow entry 10 = 0x80000000",
         [](const std::string& b) {
             // The value that means "no data" when it stands in the slot itself is damage when
             // reached through a negative address.
             AppendLE32(GroupFileOf(b, 'a', 2), 0x80000000u);
             SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-10));
         },
         false, std::string("gggxgggggg ") + kNoData + "3, invalid address", "(C008)",
         "P0 P1 P2 P4 P5 P6 P7 P8 P9 "},
        {"header count 5 of 10", [](const std::string& b) { SetLE32(b + ".rvx", 104, 5); }, false, "ggggg",
         "(C015): File .axx", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 "},
        {"header count 5 of 10, keyed base", [](const std::string& b) { SetLE32(b + ".rvx", 104, 5); }, true,
         "ggggg", ".iii", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 "},
        {"header count 0 of 10", [](const std::string& b) { SetLE32(b + ".rvx", 104, 0); }, false, "",
         "(C015): File .axx", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 "},
    };
    std::string table = "| damage | read | check | repair |\n";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so a snapshot holds the files of one base and nothing
        // else.
        const fs::path dir = folder_ / ("D" + std::to_string(n++));
        fs::create_directory(dir);
        const std::string b = dir / "B";
        MakeDamagedBase(b, c.keyed);
        // Shows that the base was whole, so any other mark read later comes from the damage.
        ASSERT_EQ(Reads(b), "gggggggggg") << "the base before its damage";
        c.damage(b);
        // Taken after the damage and before anything has opened the damaged base; both later
        // comparisons go back to this state.
        const auto files = DamagedFiles(dir);
        // The check and the repair run first, without an earlier open, to give the results that
        // must come out the same after Reads.
        const std::string checked = Check(b);
        const std::string repaired = Repair(b, c.keyed);
        EXPECT_NE(checked.find(c.check), std::string::npos) << checked;
        EXPECT_EQ(checked.substr(0, 2), "0:") << checked;
        EXPECT_EQ(repaired, c.repair);

        // For the lowered header counts no error is expected: a count of 5 gives "ggggg" and 0
        // gives no marks, while the repair still recovers all ten names.
        const std::string reads = Reads(b);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(ChangedFiles(files, DamagedFiles(dir)), "") << "an open that only reads";
        // The whole text is compared, not just the code, so a change in any reported line shows
        // up.
        EXPECT_EQ(Check(b), checked) << "the check after an open";
        EXPECT_EQ(Repair(b, c.keyed), repaired) << "the repair after an open";
        EXPECT_EQ(ChangedFiles(files, DamagedFiles(dir)), "") << "the check and the repair read only";

        char line[600];
        // The read and check texts are shortened to keep a row within the buffer; snprintf cuts
        // off anything longer.
        std::snprintf(line, sizeof line, "| %s | %s | %s | %s|\n", c.name, reads.substr(0, 60).c_str(),
                      checked.substr(0, 160).c_str(), repaired.c_str());
        table += line;
    }
    if (std::getenv("VQ_READ_TABLE")) std::printf("%s", table.c_str());
}

// An intact base: open, read every record, close, and nothing changes.
TEST_F(NativeDamagedRead, ReadingAnIntactBaseChangesNoFile) {
    // Both kinds are tried because a keyed base has a further file, .iii, that an open could
    // touch.
    for (const bool keyed : {false, true}) {
        const fs::path dir = folder_ / (keyed ? "K" : "U");
        fs::create_directory(dir);
        const std::string b = dir / "B";
        MakeDamagedBase(b, keyed);
        const auto files = DamagedFiles(dir);
        EXPECT_EQ(Reads(b), "gggggggggg");
        EXPECT_EQ(ChangedFiles(files, DamagedFiles(dir)), "") << keyed;
    }
}

// The first change after such an open drops what the header hides, as a
// writer that owns the files may: the base then holds the counted records
// and the new one, and the check passes.
TEST_F(NativeDamagedRead, TheFirstWriteTidiesWhatTheOpenLeft) {
    struct Case {
        bool keyed;
        bool toggle;  // a deleted mark instead of a new record
    } cases[] = {{false, false}, {true, false}, {false, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyed) + std::to_string(c.toggle));
        const fs::path dir = folder_ / ("W" + std::to_string(n++));
        fs::create_directory(dir);
        const std::string b = dir / "B";
        MakeDamagedBase(b, c.keyed);
        // The header now counts five records while the other files still hold ten.
        SetLE32(b + ".rvx", 104, 5);
        TDbBase* base = Base_BaseOpen(b.c_str(), 0);
        ASSERT_NE(base, nullptr) << LastError();
        if (c.toggle) {
            // Marking a record is a change too, so it must set off the same tidying without adding
            // a record.
            Base_ToggleDelete(base, 1);
        } else {
            TRecord record(base);
            // The new record takes index 5, so Reads gives it a 'g' only with the name "P5" and
            // six plies. The fields are in stored order: Elo, White, game.
            StringField_SetStr(record.Field(1), "P5");
            IntField_SetValue(record.Field(0), 55);
            SetGame(record.Field(2), "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6");
            EXPECT_GE(Base_Write(base, 0x10000000, record.Get()), 0) << LastError();
        }
        Base_BaseDestroy(base);
        // The five counted records remain, plus the new one when a record was written.
        const int count = c.toggle ? 5 : 6;
        EXPECT_EQ(Reads(b), std::string(static_cast<std::size_t>(count), 'g'));
        EXPECT_EQ(fs::file_size(b + ".dxx"), 1u);
        if (c.keyed) {
            // The key file has four bytes per record, so a keyed base of six records must have 24
            // bytes, not the 40 that ten records need.
            EXPECT_EQ(fs::file_size(b + ".iii"), static_cast<std::uintmax_t>(count) * 4);
        }
        const std::string checked = Check(b);
        EXPECT_EQ(checked.substr(0, 2), "1:") << checked;
        // Before the write a repair would still find all ten records; now the hidden ones are gone
        // for good. The record marked as deleted, P1, is still recovered.
        EXPECT_EQ(Repair(b, c.keyed), c.toggle ? "P0 P1 P2 P3 P4 " : "P0 P1 P2 P3 P4 P5 ");
    }
}

// The fast reader, as the plain one: a slot past a cut address file is an
// error, and the group that has no data reads empty.
TEST_F(NativeDamagedRead, TheFastReaderRefusesWhatThePlainOneRefuses) {
    const std::string b = folder_ / "F";
    MakeDamagedBase(b, false);
    fs::resize_file(GroupFileOf(b, 'a', 2), 20);
    // The cut leaves slots 0 to 4, and slot 2, at byte 8, is then set to "no data". One base thus
    // has whole, empty and refused records: "ggeggxxxxx".
    SetLE32(GroupFileOf(b, 'a', 2), 8, 0x80000000u);
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    // The exported handle is used as the driver object itself, which holds here because the base
    // was created as native, type 0.
    auto& driver = *reinterpret_cast<TNativeBase*>(base);
    {
        TRecord record(base);
        auto& rec = *reinterpret_cast<TDbRecord*>(record.Get());
        driver.EnableFastAccess(&rec);
        std::string marks;
        for (int r = 0; r < kDamagedGames; ++r) {
            // Cleared before each read, so that the error compared below belongs to this record
            // and not to an earlier one.
            HostRecorder::errors.clear();
            if (Base_Read(base, r, record.Get()) != 1) {
                marks += 'x';
                // Every refusal is compared with its own record number, where Reads keeps just the
                // first.
                EXPECT_EQ(LastError(), kNoData + std::to_string(r) + ", invalid address");
                continue;
            }
            marks += Plies(record.Field(2)) == r + 1 ? 'g' : Plies(record.Field(2)) == 0 ? 'e' : '?';
        }
        EXPECT_EQ(marks, "ggeggxxxxx");
        // Fast access was switched on with this record, so it is switched off before the record
        // goes out of scope.
        driver.DisableFastAccess();
    }
    Base_BaseDestroy(base);
}

// One verdict per value of a record's address entry, which the plain
// reader, the fast reader (whole records and the walk over the game
// bodies), the check and both repairs (through the check and through the
// reads) all follow: 'g' a whole record, 'e' a record whose game group has
// no data (an empty game, read with success and passed by the check), 'x'
// a damaged record (refused, failed, not copied).
TEST_F(NativeDamagedRead, EachAddressValueHasOneVerdict) {
    const auto size = [](const std::string& f) { return static_cast<std::int64_t>(fs::file_size(f)); };
    const auto entry = [](const std::string& file, int at) {
        // Slot at is read as a signed number, so that negative addresses compare directly. The
        // temporary vector lives until the end of the full expression, long enough for the load.
        return static_cast<std::int32_t>(vqbytes::LoadLE32(ReadWholeFile(file).data() + 4 * at));
    };
    struct Case {
        const char* name;
        // Unlike the damages in the first table, each of these makes the base as well, because the
        // last case gets its base from an append.
        std::function<void(const std::string& b)> make;
        const char* verdict;
    } cases[] = {
        {"missing: the address file ends before slot 3",
         [](const std::string& b) {
             MakeDamagedBase(b, false);
             // Twelve bytes hold slots 0 to 2, so every record from 3 on has no address.
             fs::resize_file(GroupFileOf(b, 'a', 2), 12);
         },
         "gggxxxxxxx"},
        {"an offset past the data file",
         [&](const std::string& b) {
             MakeDamagedBase(b, false);
             SetLE32(GroupFileOf(b, 'a', 2), 12,
                     static_cast<std::uint32_t>(size(GroupFileOf(b, 'd', 2)) + 16));
         },
         "gggxgggggg"},
        {"negative within the entry count: the overflow entry holds the offset",
         [&](const std::string& b) {
             MakeDamagedBase(b, false);
             // The good offset must be copied to entry 10 before slot 3 is overwritten; the other
             // way round, entry 10 would receive -10. Followed correctly, the detour leads to the
             // same game and the record stays whole.
             AppendLE32(GroupFileOf(b, 'a', 2), static_cast<std::uint32_t>(entry(GroupFileOf(b, 'a', 2), 3)));
             SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-10));
         },
         "gggggggggg"},
        {"negative within the entry count: the overflow entry holds no data",
         [](const std::string& b) {
             MakeDamagedBase(b, false);
             AppendLE32(GroupFileOf(b, 'a', 2), 0x80000000u);
             SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-10));
         },
         "gggxgggggg"},
        {"negative past the entry count",
         [](const std::string& b) {
             MakeDamagedBase(b, false);
             // Entry 400 is far beyond the ten that exist, so the address leads nowhere.
             SetLE32(GroupFileOf(b, 'a', 2), 12, static_cast<std::uint32_t>(-400));
         },
         "gggxgggggg"},
        {"INT32_MIN",
         [](const std::string& b) {
             MakeDamagedBase(b, false);
             // In the slot itself this value says that the record has no game, which is a valid
             // state and not damage.
             SetLE32(GroupFileOf(b, 'a', 2), 12, 0x80000000u);
         },
         "gggegggggg"},
        {"the library's own \"no data\": a bulk append of a record without the group",
         [&](const std::string& b) {
             const std::string source = b + "S";
             MakeDamagedBase(source, false);
             // Record 3 of the source has no game, which makes the append write its own form of
             // "no data" into the new base.
             SetLE32(GroupFileOf(source, 'a', 2), 12, 0x80000000u);
             TDbBase* from = Base_BaseOpen(source.c_str(), 0);
             ASSERT_NE(from, nullptr) << LastError();
             TExportPattern* pattern = Base_GetRecordPattern(from);
             TDbBase* to = Base_BaseCreate(b.c_str(), pattern, 0);
             // The pattern got from the source is needed only to create the destination, and is
             // released right after.
             Core_DestroyRP(pattern);
             ASSERT_NE(to, nullptr) << LastError();
             TDbSubsetHandle* all = Subset_CreateTmp(kDamagedGames);
             // The range from 0 to -1 covers the whole subset, as the ten appended records
             // confirm.
             Subset_IncludeRange(all, 0, -1);
             EXPECT_EQ(Base_AppendAnother(from, to, all, 0, 0, nullptr), kDamagedGames) << LastError();
             Subset_Destroy(all);
             Base_BaseDestroy(to);
             Base_BaseDestroy(from);
             // Read from disk after both bases are closed. It ties the value set by hand in the
             // case before to what the library writes itself.
             ASSERT_EQ(entry(GroupFileOf(b, 'a', 2), 3), INT32_MIN) << "written by the append";
         },
         "gggegggggg"},
    };
    // Each record read: 'x' refused, else 'g' or 'e' by its game.
    const auto reads = [](const std::string& b, bool fast) {
        TDbBase* base = Base_BaseOpen(b.c_str(), 0);
        if (!base) return "open refused: " + LastError();
        std::string marks;
        {
            TRecord record(base);
            auto& driver = *reinterpret_cast<TNativeBase*>(base);
            if (fast) {
                driver.EnableFastAccess(reinterpret_cast<TDbRecord*>(record.Get()));
                // Without this, a fast mode that failed to start would let the plain reader be
                // tested twice.
                EXPECT_TRUE(driver.FastAccess().IsOn());
            }
            for (int r = 0; r < Base_GetBaseLength(base); ++r) {
                if (Base_Read(base, r, record.Get()) != 1) {
                    marks += 'x';
                    continue;
                }
                const int plies = Plies(record.Field(2));
                marks += plies == r + 1 ? 'g' : plies == 0 ? 'e' : '?';
            }
            if (fast) driver.DisableFastAccess();
        }
        // Refused reads are expected here, so their errors are dropped before the next reader
        // runs.
        HostRecorder::errors.clear();
        Base_BaseDestroy(base);
        return marks;
    };
    // The walk over the stored games: 'x' refused, 'e' no bytes, 'g' bytes.
    const auto walks = [](const std::string& b) {
        TDbBase* base = Base_BaseOpen(b.c_str(), 0);
        if (!base) return "open refused: " + LastError();
        std::string marks;
        {
            TPatternBuilder game;
            // The record has the game field alone, since the walk goes over the stored games and
            // needs no names or numbers.
            game.Add(4, "~22");
            TRecord record(game.Get());
            Record_LinkToBase(record.Get(), base);
            auto& driver = *reinterpret_cast<TNativeBase*>(base);
            driver.EnableFastAccess(reinterpret_cast<TDbRecord*>(record.Get()));
            TNativeRecordIO& io = driver.FastAccess();
            EXPECT_TRUE(io.BodyWalkable());
            for (int r = 0; r < Base_GetBaseLength(base); ++r) {
                // Both are set anew for each record, so nothing from the previous game can be
                // taken for this one.
                std::int32_t length = 0;
                const std::uint8_t* body = nullptr;
                // WalkBody reports a refusal as an error, which ErrorOf turns into a number; an
                // empty game is no error and shows up as a null body or a length of zero. The
                // bytes are not decoded, so 'g' says here only that some exist.
                if (ErrorOf([&] { body = io.WalkBody(r, length); }) != 0)
                    marks += 'x';
                else
                    marks += body && length > 0 ? 'g' : 'e';
            }
            // The walk is ended while fast access is still on, and both are finished before the
            // record and the base go.
            io.EndWalk();
            driver.DisableFastAccess();
        }
        Base_BaseDestroy(base);
        return marks;
    };
    // The White names the repair through the reads recovers.
    const auto repairedByReads = [&](const std::string& b) {
        const std::string to = folder_ / ("P" + std::to_string(repairs_++));
        // This repair works from an open base, so its records pass through the reader; Repair
        // starts from the path instead.
        TDbBase* source = Base_BaseOpen(b.c_str(), 0);
        if (!source) return "open refused: " + LastError();
        TExportPattern* pattern = Base_GetRecordPattern(source);
        TDbBase* destination = Base_BaseCreate(to.c_str(), pattern, 0);
        Core_DestroyRP(pattern);
        EXPECT_NE(destination, nullptr);
        std::string names;
        if (destination) {
            Base_Repair(source, destination, nullptr, 0, 0);
            TRecord record(destination);
            for (int r = 0; r < Base_GetBaseLength(destination); ++r) {
                Base_Read(destination, r, record.Get());
                const char* white = StringField_GetStrPtr(record.Field(1));
                names += std::string(white ? white : "") + " ";
            }
            // This record shares its block with the destruction of the base, so it is reset by
            // hand instead of by leaving an inner block.
            record.Reset();
            Base_BaseDestroy(destination);
        }
        Base_BaseDestroy(source);
        HostRecorder::errors.clear();
        return names;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder_ / ("V" + std::to_string(n++));
        fs::create_directory(dir);
        const std::string b = dir / "B";
        c.make(b);
        const std::string verdict = c.verdict;
        std::string bits, names;
        for (std::size_t r = 0; r < verdict.size(); ++r) {
            // The verdict gives both expectations: "gggxgggggg" becomes the bits "1110111111" and
            // every name but P3, while an 'e' counts as a good record in both.
            bits += verdict[r] == 'x' ? '0' : '1';
            if (verdict[r] != 'x') names += "P" + std::to_string(r) + " ";
        }
        EXPECT_EQ(reads(b, false), verdict) << "plain reader";
        EXPECT_EQ(reads(b, true), verdict) << "fast reader";
        EXPECT_EQ(walks(b), verdict) << "walk over the games";

        const std::string log = folder_ / "verdict.log";
        fs::remove(log);
        TDbSubsetHandle* s = Subset_CreateTmp(kDamagedGames);
        const int result = Base_BaseRVXTest(b.c_str(), log.c_str(), s);
        std::string passed;
        // After the check the subset holds the records that passed, which gives one digit per
        // record to set against the expected bits.
        for (int r = 0; r < kDamagedGames; ++r) passed += Subset_Item(s, r) ? '1' : '0';
        Subset_Destroy(s);
        EXPECT_EQ(passed, bits) << "check: " << vqtesting::ReadText(log);
        // A single refused record makes the whole check fail, while a record without a game does
        // not.
        EXPECT_EQ(result, bits.find('0') == std::string::npos ? 1 : 0) << "check";
        // All of these bases are built without a key, hence the false.
        EXPECT_EQ(Repair(b, false), names) << "repair through the check";
        EXPECT_EQ(repairedByReads(b), names) << "repair through the reads";
    }
}

}  // namespace
}  // namespace vqdb::test
