// The native base check and the repair through the exports: the log of
// each kind of damage, the subset of passing records, cancelling, the log
// file shared by runs, a check that changes nothing, and the repair's flags
// and failure limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/bases/BaseRepair.h"
#include "db/bases/TBaseChecker.h"
#include "db/core/NativeFormat.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

namespace fs = std::filesystem;

// A native base of `n` games: White "P<i>", Elo i (a fixed field), moves.
std::string MakeGames(const std::string& b, int n) {
    // The field order and kinds fix the storage groups that the damage cases count on: the fixed
    // Elo goes to group 0, White to group 1 and the moves to group 2. EachDamageWritesItsLines
    // asserts the last two before it damages anything, so a field added here shifts the file names
    // used there.
    TPatternBuilder p;
    p.Add(1, "White").Add(2, "Elo", "2").Add(4, "~22");
    TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
    EXPECT_NE(base, nullptr);
    {
        // One record serves all the games, each field being set anew before the write. The inner
        // scope ends the record before its base is destroyed.
        TRecord record(p.Get());
        for (int i = 0; i < n; ++i) {
            StringField_SetStr(record.Field(0), ("P" + std::to_string(i)).c_str());
            IntField_SetValue(record.Field(1), i);
            SetGame(record.Field(2), "1. e4 e5 2. Nf3");
            Base_Write(base, 0x10000000, record.Get());
        }
    }
    Base_BaseDestroy(base);
    return b;
}

// The storage group of the field of that name.
int GroupOf(const std::string& b, const std::string& field) {
    // The group is read from the header on disk and not from an open base, so the header must
    // still parse when this is called. A name that no field has gives -1.
    const std::vector<std::uint8_t> bytes = ReadWholeFile(b + ".rvx");
    TNativeHeader header;
    std::string found;
    EXPECT_EQ(ParseNativeHeader(bytes.data(), bytes.size(), header, found), THeaderParse::Ok);
    for (const TNativeFieldRecord& f : header.fields)
        if (f.name == field) return f.group;
    return -1;
}

// Rewrites the header with every field record edited.
void EditFields(const std::string& b, const std::function<void(TNativeFieldRecord&)>& edit) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(b + ".rvx");
    TNativeHeader header;
    std::string found;
    ASSERT_EQ(ParseNativeHeader(bytes.data(), bytes.size(), header, found), THeaderParse::Ok);
    for (TNativeFieldRecord& f : header.fields) edit(f);
    // The banners are produced anew and only the part after them comes from the parsed header.
    // Damage made to the banners before this call is therefore lost, and damage meant for them has
    // to be written after it.
    std::vector<std::uint8_t> out = NativeBanners();
    const std::vector<std::uint8_t> tail = SerializeHeaderTail(header);
    out.insert(out.end(), tail.begin(), tail.end());
    WriteWholeFile(b + ".rvx", out);
}

// Sets the key flag of the fields of those names in the header.
void SetKeyFlags(const std::string& b, const std::vector<std::string>& names) {
    EditFields(b, [&](TNativeFieldRecord& f) {
        // The flag is added to those the field already has. Only the header changes: the cases
        // that flag a key write the .iii file themselves.
        if (std::find(names.begin(), names.end(), f.name) != names.end()) f.flags |= kFlagKey;
    });
}

// Sets the subtype of the field of that name in the header.
void SetSubtype(const std::string& b, const std::string& name, const std::string& subtype) {
    EditFields(b, [&](TNativeFieldRecord& f) {
        if (f.name == name) f.subtype = subtype;
    });
}

// The kind and a group of at least two digits make the extension: 'a' with 2 gives ".a02", 'd'
// with 12 gives ".d12".
std::string GroupFile(const std::string& b, char kind, int group) {
    return b + "." + kind + (group < 10 ? "0" : "") + std::to_string(group);
}

// The offset counts bytes, so entry r of an address file is passed as 4 * r. The value must lie
// wholly inside the file, which keeps its length. When the assertion fails it leaves only this
// helper, and the calling test runs on with the file as it was.
void PutLE32(const std::string& file, std::int64_t offset, std::int32_t value) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(file);
    ASSERT_LE(offset + 4, static_cast<std::int64_t>(bytes.size())) << file;
    vqbytes::StoreLE32(bytes.data() + offset, static_cast<std::uint32_t>(value));
    WriteWholeFile(file, bytes);
}

// resize_file would also lengthen a file, filling it with zeros, so the size passed must be below
// the present one for this to be a cut.
void Truncate(const std::string& file, std::uintmax_t size) {
    fs::resize_file(file, size);
}

// The line break comes before each line and none follows the last, which is how the log is laid
// out. The expected text of two runs in one log is thus simply their lines in a row.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\r\n" + line;
    return out;
}

// Character r stands for record r counted from 0, while the log counts games from 1: "11011"
// belongs to "Unable to read game: 3".
std::string Bits(TDbSubsetHandle* subset, int n) {
    std::string out;
    for (int r = 0; r < n; ++r) out += Subset_Item(subset, r) ? '1' : '0';
    return out;
}

// Every file of the folder with its bytes and modification time.
std::map<std::string, std::pair<std::vector<std::uint8_t>, fs::file_time_type>> Snapshot(
    const fs::path& dir) {
    // The map is ordered by path, so two snapshots compare equal whatever order the directory is
    // listed in. Subfolders are not entered.
    std::map<std::string, std::pair<std::vector<std::uint8_t>, fs::file_time_type>> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path()] = {ReadWholeFile(e.path()), fs::last_write_time(e.path())};
    return out;
}

// A check or repair without a log writes "Test.log" into the program folder:
// the scratch folder here, not the folder the tests run from.
class ProgramInScratch : public NativeExportTest {
protected:
    void SetUp() override {
        // The base class sets up first and tears down last, so the program path is set and cleared
        // while its fixture is in place.
        NativeExportTest::SetUp();
        Core_SetProgramPath(folder_.Path().c_str());
    }
    void TearDown() override {
        // The path is set without a handle, so it belongs to the whole process and would outlast
        // this test if it were not cleared.
        Core_SetProgramPath("");
        NativeExportTest::TearDown();
    }
};

class BaseCheck : public ProgramInScratch {
protected:
    // Checks the base with the subset of `n` positions all set first; the
    // log's text and the result.
    std::string Check(const std::string& b, int n, int& result, std::string& bits) {
        const std::string log = folder_ / "check.log";
        // A run appends to an existing log, so the one left by an earlier case has to go before
        // the texts can be compared whole.
        fs::remove(log);
        TDbSubsetHandle* s = Subset_CreateTmp(n);
        // The positions start out set, so a '0' in the bits was put there by the check, while a
        // '1' may also mean that the check ended before it touched the subset. The subset must
        // have at least as many positions as the header counts records, or the check is refused
        // before it writes its log.
        Subset_IncludeRange(s, 0, n);
        result = Base_BaseRVXTest(b.c_str(), log.c_str(), s);
        bits = Bits(s, n);
        Subset_Destroy(s);
        return vqtesting::ReadText(log);
    }
};

// Each case damages a fresh base of five games and compares the whole log, the result and the
// bits. Result and bits answer different questions: a bad header or embedded volume gives 0 for
// the base while the bits stay 11111, and a check that stops at a lacking group file leaves 00000.
TEST_F(BaseCheck, EachDamageWritesItsLines) {
    const std::string check = "Checking base: ";
    const std::string done = "Checking done", interrupted = "Checking interrupted";
    const std::string clean = "Overall: Base free from errors", errors = "Overall: Base contains errors";
    const std::string critical = "Critical error, unable to continue checking";
    // The log is compared byte for byte, so this text has to keep the spelling the check writes.
    const std::string cw01 =
        "Waring (CW01): the rest of base possibly contains headers/comments/notations mismatch";
    // The damage gets the base's path without extension and the groups of the moves and of White,
    // which were read while the header was still whole.
    struct Case {
        const char* name;
        std::function<void(const std::string& b, int moves, int white)> damage;
        std::vector<std::string> lines;  // after "Checking base: B"
        int result;
        const char* bits;
    } cases[] = {
        {"sound", [](auto&, int, int) {}, {clean, done}, 1, "11111"},
        {"no header file",
         [](const std::string& b, int, int) { fs::remove(b + ".rvx"); },
         {"Missing file error (C001), file: .rvx", critical},
         0,
         "11111"},
        {"another version banner",
         [](const std::string& b, int, int) { PutLE32(b + ".rvx", 80, 0x20322E31); },
         {"Invalid signature error (C000), file: .rvx", errors, done},
         0,
         "11111"},
        // The driver refuses the base, so the check does not pass it.
        {"version banner cut by a zero",
         [](const std::string& b, int, int) { PutLE32(b + ".rvx", 62, 0); },
         {"Invalid signature error (C000), file: .rvx", errors, done},
         0,
         "11111"},
        // The driver refuses a second key field.
        {"two key fields",
         [](const std::string& b, int, int) {
             // Each flagged field gives its own C002 line, hence two of them. The line alone does
             // not fail a base: the single key in KeyFieldsAreReportedAndTheCheckGoesOn passes
             // with 1, whereas two keys give 0 here.
             SetKeyFlags(b, {"White", "Elo"});
             WriteWholeFile(b + ".iii", std::vector<std::uint8_t>(5 * 4, 0));
         },
         {"Error (C002): Key flag in parent base", "Error (C002): Key flag in parent base", errors, done},
         0,
         "11111"},
        // A subtype the field's type does not take: the driver makes no
        // record of the base's fields, and refuses such a key at the open.
        {"integer subtype of another width",
         [](const std::string& b, int, int) { SetSubtype(b, "Elo", "3"); },
         {"Error (C016): Field Elo does not read", errors, done},
         0,
         "11111"},
        {"key subtype cut by a zero",
         [](const std::string& b, int, int) {
             SetKeyFlags(b, {"Elo"});
             // Built from a count and a character, the string holds one zero byte. Built from the
             // literal "\0" it would have length 0 and be another case.
             SetSubtype(b, "Elo", std::string(1, '\0'));
             WriteWholeFile(b + ".iii", std::vector<std::uint8_t>(5 * 4, 0));
         },
         {"Error (C002): Key flag in parent base", "Error (C016): Field Elo does not read", errors, done},
         0,
         "11111"},
        {"negative record count",
         [](const std::string& b, int, int) { PutLE32(b + ".rvx", 104, -1); },
         {"Error (C009): Base size less than zero", critical},
         0,
         "11111"},
        {"header of 60 bytes",
         [](const std::string& b, int, int) { Truncate(b + ".rvx", 60); },
         {"Base structure error (C003), file: .rvx", critical},
         0,
         "11111"},
        {"field records past the end",
         [](const std::string& b, int, int) { Truncate(b + ".rvx", fs::file_size(b + ".rvx") - 3); },
         {"Base structure error (C003), file: .rvx", critical},
         0,
         "11111"},
        {"no slot map and no deleted set",
         [](const std::string& b, int, int) {
             // Both files go at once to show that the check names each of them before it gives up,
             // and does not stop at the first.
             fs::remove(b + ".axx");
             fs::remove(b + ".dxx");
         },
         {"Missing file error (C001), file: .axx", "Missing file error (C001), file: .dxx", critical},
         0,
         "00000"},
        {"no embedded volume",
         [](const std::string& b, int, int) { fs::remove(b + ".emb"); },
         {"Missing file error (C001), file: .emb", critical},
         0,
         "00000"},
        // The records are checked all the same.
        {"embedded volume cut",
         [](const std::string& b, int, int) { Truncate(b + ".emb", 10); },
         {"Error: (C011): Unable to open embedded volume", errors, done},
         0,
         "11111"},
        {"address file missing",
         [](const std::string& b, int moves, int) { fs::remove(GroupFile(b, 'a', moves)); },
         {"Missing file error (C001), file: .a02"},
         0,
         "00000"},
        {"data file that does not open",
         [](const std::string& b, int, int white) {
             // A fifo takes the place of the data file, so the name exists and the answer is C012
             // and not the missing file's C001. An ordinary blocking open for reading would wait
             // on a fifo without a writer, so the case also shows that the check does not hang.
             fs::remove(GroupFile(b, 'd', white));
             ASSERT_EQ(::mkfifo(GroupFile(b, 'd', white).c_str(), 0600), 0);
         },
         {"Error: (C012): Unable to open file .d01"},
         0,
         "00000"},
        {"empty slot map",
         [](const std::string& b, int, int) { Truncate(b + ".axx", 0); },
         {"Warning (CW00), File: .axx has zero length", "Unable to read game: 1",
          "Error (C005): SubsetAxx corrupted", errors, interrupted},
         0,
         "00000"},
        // "No data in this group", as the driver reads it and writes it.
        {"two records without moves data",
         [](const std::string& b, int moves, int) {
             // Entries 1 and 3 belong to games 2 and 4. INT32_MIN is negative like an overflow
             // entry but has its own meaning, so the base passes, and both games must also read
             // successfully in the loop below.
             PutLE32(GroupFile(b, 'a', moves), 4 * 1, INT32_MIN);
             PutLE32(GroupFile(b, 'a', moves), 4 * 3, INT32_MIN);
         },
         {clean, done},
         1,
         "11111"},
        {"overflow entry beyond the address file",
         [](const std::string& b, int, int white) { PutLE32(GroupFile(b, 'a', white), 4 * 2, -5); },
         {"Unable to read game: 3", "Error (C007): Invalid field address", errors, done},
         0,
         "11011"},
        {"overflow entries to an entry without data",
         [](const std::string& b, int, int white) {
             // A negative entry -k sends the reader to entry k of the same address file. With five
             // games -4 reaches the last entry, which holds INT32_MIN here, so games 2 and 3 give
             // C008; the -5 of the case before is already past the end and gives C007. Game 5
             // itself merely has no data and keeps its bit. The CW01 warning follows the first
             // C008 only.
             PutLE32(GroupFile(b, 'a', white), 4 * 1, -4);
             PutLE32(GroupFile(b, 'a', white), 4 * 2, -4);
             PutLE32(GroupFile(b, 'a', white), 4 * 4, INT32_MIN);
         },
         {"Unable to read game: 2", "Error (C008): Bad field address value, address file #1", cw01,
          "Unable to read game: 3", "Error (C008): Bad field address value, address file #1", errors, done},
         0,
         "10011"},
        {"fixed data cut",
         [](const std::string& b, int, int) {
             // The five fixed records have equal width w, so a fifth of the size is w and the file
             // is left with 3w + 1 bytes. Games 1 to 3 stay whole, game 4 has a single byte and
             // game 5 none, which proves that a partly present record is refused too.
             const std::string file = GroupFile(b, 'd', 0);
             Truncate(file, fs::file_size(file) / 5 * 3 + 1);
         },
         {"Unable to read game: 4", "Error (C006): Invalid fixed address", "Unable to read game: 5",
          "Error (C006): Invalid fixed address", errors, done},
         0,
         "11100"},
        {"address file cut",
         [](const std::string& b, int moves, int) { Truncate(GroupFile(b, 'a', moves), 8); },
         {"Unable to read game: 3", "Error: (C010): Record number greater than size of address file #2",
          "Unable to read game: 4", "Error: (C010): Record number greater than size of address file #2",
          "Unable to read game: 5", "Error: (C010): Record number greater than size of address file #2",
          errors, done},
         0,
         "11000"},
    };
    for (const Case& c : cases) {
        // The case name becomes the base's file name, so it must be unique in the table and hold
        // no path separator.
        const std::string b = folder_ / c.name;
        MakeGames(b, 5);
        // The groups are looked up before the damage, since some cases remove or cut the header
        // they are read from.
        const int moves = GroupOf(b, "~22"), white = GroupOf(b, "White");
        ASSERT_EQ(moves, 2);
        ASSERT_EQ(white, 1);
        c.damage(b, moves, white);
        int result = -1;
        std::string bits;
        std::vector<std::string> lines = {check + b};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Check(b, 5, result, bits), Lines(lines)) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
        // What the check finds goes to the log alone; none of these cases may also reach the
        // host's error function.
        EXPECT_EQ(LastError(), "") << c.name;
        if (result != 1) continue;
        // A base the check passes opens and reads whole, into a record of
        // the table's fields and into one of the base's own.
        TDbBase* base = Base_BaseOpen(b.c_str(), 0);
        ASSERT_NE(base, nullptr) << c.name << " " << LastError();
        {
            TPatternBuilder p;
            p.Add(1, "White").Add(2, "Elo", "2").Add(4, "~22");
            TRecord record(p.Get());
            // This record takes its fields from the base and not from the table's pattern. It can
            // come out null, so the reads into it are guarded to let the loop go on with the other
            // record.
            TRecord own(base);
            EXPECT_NE(own.Get(), nullptr) << c.name << " " << LastError();
            for (int r = 0; r < Base_GetBaseLength(base); ++r) {
                EXPECT_EQ(Base_Read(base, r, record.Get()), 1) << c.name << " " << r;
                if (own.Get()) {
                    EXPECT_EQ(Base_Read(base, r, own.Get()), 1) << c.name << " " << r;
                }
            }
        }
        Base_BaseDestroy(base);
    }
}

// Game i of the damage table: White "P<i>", Elo i and i + 1 plies of
// knight moves, so that each game's moves are its own.
std::string TableMoves(int i) {
    // The knights go out and back, so after four plies the start position returns and the sequence
    // stays legal at any length. For i = 2 the text is "1. Nf3 Nf6 2. Ng1 ", which is three plies.
    const char* plies[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string moves;
    for (int p = 0; p <= i; ++p) {
        if (p % 2 == 0) moves += std::to_string(p / 2 + 1) + ". ";
        moves += std::string(plies[p % 4]) + " ";
    }
    return moves;
}

// The games of a base as "White Elo plies", or "unreadable".
std::vector<std::string> TableRows(const std::string& b) {
    std::vector<std::string> rows;
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    // A base that does not open gives no rows, the same as an empty one. Callers therefore check
    // the number of rows where that difference matters.
    if (!base) return rows;
    TPatternBuilder p;
    p.Add(1, "White").Add(2, "Elo", "2").Add(4, "~22");
    {
        TRecord record(p.Get());
        for (int r = 0; r < Base_GetBaseLength(base); ++r) {
            if (Base_Read(base, r, record.Get()) != 1) {
                // A failed read still takes a row, so the later games keep their positions and the
                // whole vector can be compared.
                rows.push_back("unreadable");
                continue;
            }
            const char* white = StringField_GetStrPtr(record.Field(0));
            // Game 2 becomes "P2 2 3": its name, its Elo and its i + 1 plies. Since all three
            // follow from i, a row that mixes parts of two games equals no row of the table.
            rows.push_back(std::string(white ? white : "") + " " +
                           std::to_string(IntField_GetValue(record.Field(1))) + " " +
                           std::to_string(Plies(record.Field(2))));
        }
    }
    Base_BaseDestroy(base);
    return rows;
}

// Each damage of a base of 40 games: what the check reports and what the
// repair by name recovers. The check must find every damage (a base it
// passes reads whole), and the repair must recover only games as they were
// written, and at least those whose bytes the damage left. VQ_CHECK_TABLE=1
// prints the table.
TEST_F(BaseCheck, DamagedBasesAsOneTable) {
    constexpr int kGames = 40;
    // The size is made signed, as it goes into the offsets and lengths that patch takes as signed
    // numbers.
    const auto fileSize = [](const std::string& f) { return static_cast<std::int64_t>(fs::file_size(f)); };
    const auto patch = [](const std::string& file, std::int64_t at, std::int64_t n, std::uint8_t x,
                          bool zero) {
        // The bytes in the range are either set to zero or combined with x by exclusive or, which
        // changes each of them as long as x is not 0. A range that runs past the end is cut short
        // there without a failure, unlike in PutLE32.
        std::vector<std::uint8_t> bytes = ReadWholeFile(file);
        for (std::int64_t i = at; i < at + n && i < static_cast<std::int64_t>(bytes.size()); ++i)
            bytes[static_cast<std::size_t>(i)] =
                zero ? 0 : static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)] ^ x);
        WriteWholeFile(file, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& b)> damage;
        // This is a floor and not the expected count: recovering more passes, provided that each
        // game is as it was written.
        int atLeast;  // games the repair must recover
        // Zeroed game bodies that read as empty games are beyond the check.
        bool seen = true;
    } cases[] = {
        {"writes that never landed (data files cut, header counts them)",
         [&](const std::string& b) {
             // Only the data files shrink. The header still counts 40 games and the address files
             // still point at the lost bytes, as after an append whose data did not reach the
             // disk.
             for (const char* f : {".d01", ".d02"})
                 Truncate(b + f, static_cast<std::uintmax_t>(fileSize(b + f) * 4 / 5));
         },
         28},
        {".d02 cut to 10 bytes", [&](const std::string& b) { Truncate(b + ".d02", 10); }, 0},
        {".d02 cut in half",
         [&](const std::string& b) {
             Truncate(b + ".d02", static_cast<std::uintmax_t>(fileSize(b + ".d02") / 2));
         },
         15},
        {".d02 a quarter zeroed",
         [&](const std::string& b) {
             // The third quarter is zeroed, from half the size on. The check is expected to pass
             // this base with 1, so the comparison of its rows is left out through the false at
             // the end of the case.
             patch(b + ".d02", fileSize(b + ".d02") / 2, fileSize(b + ".d02") / 4, 0, true);
         },
         15, false},
        {".d02 64 bytes changed",
         [&](const std::string& b) { patch(b + ".d02", fileSize(b + ".d02") / 3, 64, 0x5A, false); }, 15},
        {"header count halved", [&](const std::string& b) { PutLE32(b + ".rvx", 104, kGames / 2); }, kGames},
        {"header count n + 100", [&](const std::string& b) { PutLE32(b + ".rvx", 104, kGames + 100); },
         kGames},
        {"header count -1", [&](const std::string& b) { PutLE32(b + ".rvx", 104, -1); }, kGames},
        {"header count 0x7FFFFFFF", [&](const std::string& b) { PutLE32(b + ".rvx", 104, 0x7FFFFFFF); },
         kGames},
        {".rvx cut",
         [&](const std::string& b) {
             // All 40 games must come back though half the header is gone, so the repair by name
             // cannot rest on an intact header. The cases with a wrong record count ask the same
             // of it.
             Truncate(b + ".rvx", static_cast<std::uintmax_t>(fileSize(b + ".rvx") / 2));
         },
         kGames},
        {".emb cut",
         [&](const std::string& b) {
             Truncate(b + ".emb", static_cast<std::uintmax_t>(fileSize(b + ".emb") / 2));
         },
         kGames},
        {".emb zeroed", [&](const std::string& b) { patch(b + ".emb", 0, fileSize(b + ".emb"), 0, true); },
         kGames},
        {".dxx emptied", [&](const std::string& b) { Truncate(b + ".dxx", 0); }, kGames},
        {".axx emptied", [&](const std::string& b) { Truncate(b + ".axx", 0); }, kGames},
        {".a02 cut in half",
         [&](const std::string& b) {
             // Half of the entries remain, 20 of 40, so the repair can be held to no more than the
             // first 20 games.
             Truncate(b + ".a02", static_cast<std::uintmax_t>(fileSize(b + ".a02") / 2));
         },
         kGames / 2},
        {".a02 entries 8-23 zeroed", [&](const std::string& b) { patch(b + ".a02", 32, 64, 0, true); },
         kGames - 16},
    };
    std::string table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the address of c within the array, so the loop variable has to stay
        // a reference; with a copy the subtraction would mean nothing. Numbers serve as names
        // because the case names here are long descriptions.
        const std::string b = folder_ / ("T" + std::to_string(&c - cases));
        TPatternBuilder p;
        p.Add(1, "White").Add(2, "Elo", "2").Add(4, "~22");
        {
            TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
            ASSERT_NE(base, nullptr);
            TRecord record(p.Get());
            for (int i = 0; i < kGames; ++i) {
                StringField_SetStr(record.Field(0), ("P" + std::to_string(i)).c_str());
                IntField_SetValue(record.Field(1), i);
                SetGame(record.Field(2), TableMoves(i).c_str());
                Base_Write(base, 0x10000000, record.Get());
            }
            Base_BaseDestroy(base);
        }
        // The rows are taken before the damage and serve as the measure for all that follows. The
        // size assertion also catches a base that did not open, whose rows would be empty.
        const std::vector<std::string> original = TableRows(b);
        ASSERT_EQ(original.size(), static_cast<std::size_t>(kGames));
        c.damage(b);
        int result = -1;
        std::string bits;
        HostRecorder::errors.clear();
        // The subset has room for 240 records because one case makes the header claim 140, and a
        // subset shorter than the count is refused. The count 0x7FFFFFFF is beyond it even so,
        // which is why an empty log is provided for below.
        const std::string log = Check(b, kGames + 200, result, bits);
        int unreadable = 0;
        // Moving on by one from a match is enough to find the next, as the phrase cannot overlap
        // itself. The loop ends on npos before the increment is applied.
        for (std::size_t at = 0; (at = log.find("Unable to read game", at)) != std::string::npos; ++at)
            ++unreadable;
        std::string files;
        for (const char* line : {"(C015): File .dxx", "(C015): File .axx", "(C011)", "(C003)", "(C009)"})
            if (log.find(line) != std::string::npos) files += std::string(files.empty() ? "" : ", ") + line;
        EXPECT_EQ(result, c.seen ? 0 : 1) << log;
        // This is reached only when the expectation above has just failed. It then tells whether
        // the base that passed still reads as written or has lost something.
        if (result == 1 && c.seen) {
            EXPECT_EQ(TableRows(b), original) << "a base the check passes reads whole";
        }

        const std::string to = b + "R";
        TDbBase* destination = Base_BaseCreate(to.c_str(), p.Get(), 0);
        ASSERT_NE(destination, nullptr);
        HostRecorder::errors.clear();
        HostRecorder::dialogs.clear();
        // Every game written has moves: flag 1 drops games whose moves are gone.
        Base_Repair2(b.c_str(), 0, destination, 1, 0);
        // The destination is closed before its games are read back, since TableRows opens it again
        // by name.
        Base_BaseDestroy(destination);
        const std::vector<std::string> recovered = TableRows(to);
        int whole = 0;
        for (const std::string& row : recovered) {
            // The search runs over all the rows, so recovered games may stand at other positions
            // than in the source. An "unreadable" row or a game with changed moves matches nothing
            // and fails the test.
            const bool known = std::find(original.begin(), original.end(), row) != original.end();
            EXPECT_TRUE(known) << "recovered a game not as written: " << row;
            whole += known;
        }
        EXPECT_GE(whole, c.atLeast);
        char line[400];
        if (log.empty())
            std::snprintf(line, sizeof line, "| %s | refused before the log (%s) | %d of %d |\n", c.name,
                          LastError().substr(0, 40).c_str(), whole, kGames);
        else
            std::snprintf(line, sizeof line, "| %s | %s, %d games reported%s%s | %d of %d |\n", c.name,
                          result == 1 ? "passes" : "contains errors", unreadable, files.empty() ? "" : "; ",
                          files.c_str(), whole, kGames);
        table += line;
    }
    if (std::getenv("VQ_CHECK_TABLE")) std::printf("%s", table.c_str());
}

// A base with one key field gets its C002 line and is still called free from errors: the result is
// 1 and the record keeps its bit.
TEST_F(BaseCheck, KeyFieldsAreReportedAndTheCheckGoesOn) {
    const std::string b = folder_ / "Keyed";
    TPatternBuilder p;
    p.Add(1, "Name", "", 2);
    TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    {
        TRecord record(p.Get());
        StringField_SetStr(record.Field(0), "one");
        Base_Write(base, 0x10000000, record.Get());
    }
    Base_BaseDestroy(base);
    int result = -1;
    std::string bits;
    EXPECT_EQ(Check(b, 1, result, bits),
              Lines({"Checking base: " + b, "Error (C002): Key flag in parent base",
                     "Overall: Base free from errors", "Checking done"}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(bits, "1");
}

TEST_F(BaseCheck, ShortResultSubsetIsRefusedBeforeTheLog) {
    const std::string b = MakeGames(folder_ / "B", 5);
    const std::string log = folder_ / "short.log";
    // Four positions for five games. The refusal comes as an error to the host and not as a log
    // line, and the log file must not even be created.
    TDbSubsetHandle* s = Subset_CreateTmp(4);
    EXPECT_EQ(Base_BaseRVXTest(b.c_str(), log.c_str(), s), 0);
    EXPECT_EQ(LastError(), "Error # 704\nSUBSET: NItems out of range");
    EXPECT_FALSE(fs::exists(log));
    Subset_Destroy(s);
}

TEST_F(BaseCheck, CancelKeepsWhatWasChecked) {
    const std::string b = MakeGames(folder_ / "Hundred", 100);
    const std::string moves = GroupFile(b, 'a', 2);
    // Entry 3 belongs to game 4, and its value leads to entry 1000 of an address file that has
    // only 100. This gives one failure ahead of the point where the run is cancelled.
    PutLE32(moves, 4 * 3, -1000);
    SetMessageFunctions(
        HostRecorder::OnStart, HostRecorder::OnStartCursor,
        [](int position, int) { return position == 10 ? 1 : 0; }, HostRecorder::OnEnd, HostRecorder::OnValue);
    int result = -1;
    std::string bits;
    const std::string log = Check(b, 100, result, bits);
    // Records 0 to 9 were checked and only record 3 failed. The other 90 come out as 0 although
    // Check had set them, so a record that was not reached does not count as passing.
    EXPECT_EQ(bits, "1110111111" + std::string(90, '0'));
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("Unable to read game: 4"), std::string::npos);
    EXPECT_TRUE(log.ends_with(Lines({"Overall: Base contains errors", "Checking interrupted"}))) << log;
}

TEST_F(BaseCheck, RunsAppendToOneLogAndTheDefaultLogIsInTheProgramFolder) {
    const std::string good = MakeGames(folder_ / "Good", 2);
    const std::string log = folder_ / "shared.log";
    // One subset is used for all three runs, and its contents do not matter here; it only has to
    // cover the two games.
    TDbSubsetHandle* s = Subset_CreateTmp(2);
    EXPECT_EQ(Base_BaseRVXTest(good.c_str(), log.c_str(), s), 1);
    const std::string missing = folder_ / "Missing";
    EXPECT_EQ(Base_BaseRVXTest(missing.c_str(), log.c_str(), s), 0);
    // The second run adds its lines straight after the first, critical end included, and leaves
    // the earlier text as it was.
    EXPECT_EQ(vqtesting::ReadText(log),
              Lines({"Checking base: " + good, "Overall: Base free from errors", "Checking done",
                     "Checking base: " + missing, "Missing file error (C001), file: .rvx",
                     "Critical error, unable to continue checking"}));

    const std::string program = folder_ / "program";
    fs::create_directory(program);
    Core_SetProgramPath(program.c_str());
    // Without a log name the text goes to Test.log in the folder set just above, which takes the
    // place of the scratch folder that SetUp had chosen.
    EXPECT_EQ(Base_BaseRVXTest(good.c_str(), nullptr, s), 1);
    EXPECT_EQ(vqtesting::ReadText(program + "/Test.log"),
              Lines({"Checking base: " + good, "Overall: Base free from errors", "Checking done"}));
    Core_SetProgramPath("");
    Subset_Destroy(s);
}

TEST_F(BaseCheck, ACheckChangesNothing) {
    const fs::path dir = folder_ / "media";
    fs::create_directory(dir);
    const std::string b = MakeGames(dir / "B", 5);
    // Offset 4 is entry 1, so game 2 cannot be read and the bits become 10111. The damage has to
    // be done before the loop below takes away the right to write.
    PutLE32(GroupFile(b, 'a', 2), 4, -1000);
    // Times in the past, so that a write would show.
    for (const auto& e : fs::directory_iterator(dir)) {
        // With the present time kept, a rewrite soon afterwards could fall within the clock's
        // resolution and leave the time looking the same.
        fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(24));
        // Taking away the write permission makes an attempt to open a file for writing fail for an
        // ordinary user, even where no byte would change.
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // The snapshot follows the changes to times and permissions, so it holds the state that the
    // check must leave behind.
    const auto before = Snapshot(dir);
    int result = -1;
    std::string bits;
    Check(b, 5, result, bits);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bits, "10111");
    EXPECT_EQ(Snapshot(dir), before);
}

// A source whose reads follow a script: 'F' fails, 'E' gives an empty
// record, 'K' a record with a name.
class TScriptedSource : public TBaseDriver {
public:
    explicit TScriptedSource(std::string script) : script_(std::move(script)) {
        // No file stands behind this source, so the state an open would set is filled in by hand:
        // it counts as open, and the script has one character for each record.
        opened_ = 1;
        recordCount_ = static_cast<std::int32_t>(script_.size());
    }
    TBaseInfo GetBaseInfo() override { return {}; }
    void Read(std::int32_t record, TDbRecord& into) override {
        const char c = script_[static_cast<std::size_t>(record)];
        // A failing read leaves here, before the record is touched.
        if (c == 'F') FatalError(Err::BaseCorrupted, "scripted");
        // The field is emptied first so that the name from an earlier 'K' does not survive into an
        // 'E' when the caller reads into the same record again.
        into.GetField(0).SetEmpty();
        if (c == 'K') into.GetField(0).SetText(TString::Copy("name"));
    }
    // The pattern comes back as it was given, with no fields added.
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override { return pattern; }

private:
    std::string script_;
};

class BaseRepair : public ProgramInScratch {};

// The run stops once the failures in a row exceed the limit, and the record that does so is still
// counted in the return value. For "FFFK" with limit 2 the third failure makes 3 > 2, so 3 is
// returned and the 'K' after it is not reached.
TEST_F(BaseRepair, TheFailureLimitCountsConsecutiveFailedReads) {
    struct Case {
        const char* script;
        int limit;
        int through;
        int written;
    } cases[] = {
        {"FFFK", 2, 3, 0},    // the third failure in a row stops
        {"FFKFFK", 2, 6, 2},  // a record written resets the count
        {"FFEFK", 2, 4, 0},   // one read but not kept does not
        {"FFFFK", 0, 5, 1},   // no limit
        {"FFFFK", -1, 5, 1},  // no limit
        {"KFFFK", 3, 5, 2},   // three in a row stay within a limit of 3
        {"KFFFFK", 3, 5, 1},  // the fourth passes it
    };
    for (const Case& c : cases) {
        const std::string b = folder_ / ("to" + std::to_string(&c - cases));
        TPatternBuilder p;
        p.Add(1, "Name");
        TDbBase* destination = Base_BaseCreate(b.c_str(), p.Get(), 0);
        ASSERT_NE(destination, nullptr) << LastError();
        TScriptedSource source(c.script);
        // RepairBase is called beneath the exports because the scripted source is a driver made
        // here and not an opened base. The cast relies on the destination's handle being the
        // address of its driver. Flag 2 makes the empty 'E' records count as read but not kept.
        EXPECT_EQ(RepairBase(source, *reinterpret_cast<TBaseDriver*>(destination), nullptr, 2, c.limit),
                  c.through)
            << c.script << " " << c.limit;
        EXPECT_EQ(Base_GetBaseLength(destination), c.written) << c.script << " " << c.limit;
        EXPECT_EQ(LastError(), "") << "failed reads are not reported";
        Base_BaseDestroy(destination);
    }
}

TEST_F(BaseRepair, FlagsChooseTheRecordsKept) {
    const std::string s = folder_ / "Source";
    TPatternBuilder p;
    p.Add(1, "White").Add(4, "~22");
    TDbBase* source = Base_BaseCreate(s.c_str(), p.Get(), 0);
    ASSERT_NE(source, nullptr) << LastError();
    {
        TRecord record(p.Get());
        // The three records are one with nothing set, one with only a name and one with only
        // moves, so each flag leaves a different trace in the count.
        Base_Write(source, 0x10000000, record.Get());
        StringField_SetStr(record.Field(0), "name only");
        Base_Write(source, 0x10000000, record.Get());
        // The same record is used again, so the name has to be emptied or the third game would
        // have both a name and moves.
        StringField_SetStr(record.Field(0), "");
        SetGame(record.Field(1), "1. d4 d5");
        Base_Write(source, 0x10000000, record.Get());
    }
    struct Case {
        int flags;
        // Flag 1 keeps only the game with moves, flag 2 drops only the empty record. Both together
        // keep two, as flag 2 does alone; asking for moves as well would have left one.
        int written;
    } cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        const std::string d = folder_ / ("Copy" + std::to_string(c.flags));
        TDbBase* destination = Base_BaseCreate(d.c_str(), p.Get(), 0);
        ASSERT_NE(destination, nullptr) << LastError();
        // The return value counts the records gone through, so it is 3 for each flag, while the
        // destination's length tells how many were kept.
        EXPECT_EQ(Base_Repair(source, destination, nullptr, c.flags, 0), 3) << c.flags;
        EXPECT_EQ(Base_GetBaseLength(destination), c.written) << c.flags;
        Base_BaseDestroy(destination);
        // The same by name.
        destination = Base_BaseCreate(d.c_str(), p.Get(), 0);
        EXPECT_EQ(Base_Repair2(s.c_str(), 0, destination, c.flags, 0), 3) << c.flags;
        EXPECT_EQ(Base_GetBaseLength(destination), c.written) << c.flags;
        Base_BaseDestroy(destination);
    }
    // Over a subset: the records it names.
    TDbSubsetHandle* subset = Subset_CreateTmp(3);
    // Records 1 and 2 are the one with only a name and the one with only moves. Both are gone
    // through, which gives 2, and flag 1 keeps the second.
    Subset_Include(subset, 1);
    Subset_Include(subset, 2);
    TDbBase* destination = Base_BaseCreate((folder_ / "Subset").c_str(), p.Get(), 0);
    EXPECT_EQ(Base_Repair(source, destination, subset, 1, 0), 2);
    EXPECT_EQ(Base_GetBaseLength(destination), 1);
    Base_BaseDestroy(destination);
    Subset_Destroy(subset);
    Base_BaseDestroy(source);
    EXPECT_EQ(LastError(), "");
}

TEST_F(BaseRepair, LibraryReferencesNameTheSameRecords) {
    TPatternBuilder player;
    player.Add(1, "~3", "", 2);
    TPatternBuilder games;
    // Both reference fields point into the one library "Players", so a name used as White and as
    // Black is to be a single record there.
    games.Add(0, "~1", "Players", 0, &player).Add(0, "~2", "Players", 0, &player).Add(4, "~22");
    const auto setPlayer = [](TDbFieldHandle* field, const char* name) {
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(field), 0), name);
    };
    const auto playerOf = [](TDbFieldHandle* field) -> std::string {
        TDbRecordHandle* library = LibRefField_GetRecord(field);
        // An unset reference has no library record, and it is read as an empty name just like a
        // record whose name is null.
        const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
        return name ? name : "";
    };
    const auto fill = [&](TDbBase* base, const std::vector<std::pair<const char*, const char*>>& pairs) {
        TRecord record(games.Get());
        // The link tells the record which base's library its references belong to, so it comes
        // before the first player is set.
        Record_LinkToBase(record.Get(), base);
        for (const auto& [white, black] : pairs) {
            setPlayer(record.Field(0), white);
            setPlayer(record.Field(1), black);
            SetGame(record.Field(2), "1. e4");
            Base_Write(base, 0x10000000, record.Get());
        }
    };
    TDbBase* source = Base_BaseCreate((folder_ / "S").c_str(), games.Get(), 0);
    ASSERT_NE(source, nullptr) << LastError();
    // Tal and Petrosian occur in both columns and one Black name is empty, so the copy has to
    // share library records between the fields and cope with a reference to no name.
    fill(source, {{"Tal", "Petrosian"}, {"Petrosian", ""}, {"Keres", "Tal"}});
    // The destination's library already holds other names.
    TDbBase* destination = Base_BaseCreate((folder_ / "D").c_str(), games.Get(), 0);
    ASSERT_NE(destination, nullptr) << LastError();
    // The destination's library starts with two names of its own, so the source's players cannot
    // keep the numbers they had. References copied as bare numbers would lead to the wrong names
    // below.
    fill(destination, {{"Smyslov", "Bronstein"}});
    EXPECT_EQ(Base_Repair(source, destination, nullptr, 2, 0), 3);
    // The repair appends: the one game already there stays first and the three repaired ones
    // follow.
    ASSERT_EQ(Base_GetBaseLength(destination), 4);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Smyslov", "Bronstein"}, {"Tal", "Petrosian"}, {"Petrosian", ""}, {"Keres", "Tal"}};
    {
        TRecord back(games.Get());
        Record_LinkToBase(back.Get(), destination);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(Base_Read(destination, i, back.Get()), 1) << LastError();
            EXPECT_EQ(playerOf(back.Field(0)), expected[static_cast<std::size_t>(i)].first) << i;
            EXPECT_EQ(playerOf(back.Field(1)), expected[static_cast<std::size_t>(i)].second) << i;
        }
    }
    TDbBase* players = Base_EmbeddedBaseOpen(destination, "Players");
    // Smyslov, Bronstein, Tal, Petrosian and Keres make five. The second use of Tal and of
    // Petrosian adds no record, and neither does the empty name.
    EXPECT_EQ(Base_GetBaseLength(players), 5) << "each name once";
    Base_BaseDestroy(players);
    Base_BaseDestroy(destination);
    Base_BaseDestroy(source);
    EXPECT_EQ(LastError(), "");
}

TEST_F(BaseRepair, ABaseThatDoesNotOpenFailsWithADialog) {
    TPatternBuilder p;
    p.Add(1, "Name");
    TDbBase* destination = Base_BaseCreate((folder_ / "To").c_str(), p.Get(), 0);
    ASSERT_NE(destination, nullptr) << LastError();
    // A source that cannot be opened gives -1, which sets it apart from a repair that went through
    // 0 records. It is told by a dialog and not by an error, and the destination stays empty, open
    // and the caller's to destroy.
    EXPECT_EQ(Base_Repair2((folder_ / "Missing").c_str(), 0, destination, 0, 0), -1);
    EXPECT_EQ(LastDialog(), "1 4 Unable to open base, recovery failed");
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Base_GetBaseLength(destination), 0);
    Base_BaseDestroy(destination);
}

}  // namespace
}  // namespace vqdb::test
