// The volume container: its bytes on disk, extents, directory operations
// and the refusal of damaged volumes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/TDiskFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb {
namespace {

using test::ErrorOf;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Reads four bytes with the lowest first, the order in which the volume stores its numbers,
// whatever the byte order of the machine. The caller must keep at + 3 inside the vector, as
// nothing is checked here.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The inverse of U32: byte i takes bits 8 * i and up. It overwrites in place and never grows the
// vector, so tests that add data must resize first.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Repeats the alphabet, starting at letter seed % 26, so files written with neighbouring seeds
// differ in every byte. Seed 1 gives "bcd...", and seed 27 would give the same again.
std::vector<std::uint8_t> Pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>('a' + (i + seed) % 26);
    return bytes;
}

// A file of the volume as an array of 1-byte records.
TArray VolumeFile(TVolumeContainer& volume, const std::string& name, std::int32_t initialCount = -1,
                  std::int32_t directory = 0) {
    // An initialCount of -1 opens a file that must exist, and a missing one gives error 503. A
    // count of 0 creates the file, or empties one of that name. The record size of 1 makes record
    // numbers equal to byte offsets.
    return TArray(TVolumeEntryFile::Open(initialCount, name, volume, directory), 1);
}

void Put(TArray& file, std::int32_t at, const std::vector<std::uint8_t>& bytes) {
    file.File().WriteAt(at, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<std::uint8_t> All(TArray& file) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Count()));
    // An empty file gives an empty vector, whose data() may be null, so the read is left out.
    if (!bytes.empty()) file.Read(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

struct Extent {
    std::uint32_t offset, length;
    // EXPECT_EQ on vectors of extents needs this comparison.
    bool operator==(const Extent&) const = default;
};

// The extents listed in the tables of an entry, read from the host bytes.
std::vector<Extent> StoredExtents(const std::vector<std::uint8_t>& host, const TVolumeDirEntry& entry) {
    std::vector<Extent> extents;
    // An entry names up to four tables of 64 rows, each row an offset and a length of four bytes.
    // That makes 512 bytes a table and at most 256 extents a file.
    for (std::uint32_t table : entry.tables) {
        if (table == 0) break;
        for (std::uint32_t r = 0; r < 64; ++r) {
            const std::uint32_t length = U32(host, table + 8 * r + 4);
            // A zero length ends the whole list, not just this table, so the function returns here
            // instead of going on to the next table.
            if (length == 0) return extents;
            extents.push_back({U32(host, table + 8 * r), length});
        }
    }
    return extents;
}

// The canonical hex dump (offset, 16 bytes, text column, "*" for repeats).
std::string HexDump(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // A full row with an 8-digit offset takes 9 + 48 + 1 + 3 + 16 + 1 = 78 characters and the
    // final zero, so 100 leaves room to spare.
    char line[100];
    bool skipping = false;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
        // Only a full row can be folded into "*": the first row has nothing before it to compare
        // with, and a short last row is printed even if its bytes repeat. The comparison is with
        // the row directly before, printed or not, so a long run folds into one "*".
        if (at > 0 && n == 16 && std::memcmp(&bytes[at], &bytes[at - 16], 16) == 0) {
            if (!skipping) out += "*\n";
            skipping = true;
            continue;
        }
        skipping = false;
        int used = std::snprintf(line, sizeof line, "%08zx ", at);
        for (std::size_t i = 0; i < 16; ++i) {
            if (i == 8) line[used++] = ' ';
            // Missing bytes of a short last row become three blanks, which keeps the text column
            // in line with the rows above.
            used += i < n ? std::snprintf(line + used, sizeof line - used, " %02x", bytes[at + i])
                          : std::snprintf(line + used, sizeof line - used, "   ");
        }
        used += std::snprintf(line + used, sizeof line - used, "  |");
        for (std::size_t i = 0; i < n; ++i)
            line[used++] = bytes[at + i] >= 32 && bytes[at + i] < 127 ? char(bytes[at + i]) : '.';
        line[used++] = '|';
        line[used] = 0;
        out += line;
        out += '\n';
    }
    char end[16];
    // The last line holds the total size. It is what tells two dumps apart when they end in folded
    // runs of different lengths.
    std::snprintf(end, sizeof end, "%08zx\n", bytes.size());
    return out + end;
}

TEST(VolumeContainer, NewVolumeStartsWithBothBanners) {
    ScratchFolder folder;
    const std::string name = folder / "new.vol";
    {
        TVolumeContainer volume(name, 0, true);
        EXPECT_EQ(volume.GetFileName().View(), name);
        volume.Update();
        auto bytes = ReadWholeFile(name);
        ASSERT_EQ(bytes.size(), 512u);
        // The expected header is zero outside the two texts, so the directory's own entry at
        // offset 128 must still be blank while the volume has no entries.
        std::vector<std::uint8_t> header(512, 0);
        std::memcpy(header.data(), "Velmarquistovan 3.0 database.", 29);
        std::memcpy(header.data() + 64, "\nRavelbox Volume format. Version 1.1", 36);
        EXPECT_TRUE(bytes == header);

        volume.CreateEntry("first", kVolumeKindFile, 0);
        // One entry takes 256 bytes, but the directory gets an extent of 512, the smallest size
        // given out: 512 + 512 = 1024. The table that lists this extent is added only when the
        // volume closes, which brings the file to 1536.
        EXPECT_EQ(GetFileSizeNamed(name), 1024u) << "the header and the directory's first extent";
    }
    EXPECT_EQ(GetFileSizeNamed(name), 1536u) << "and the directory's extent table";
    TVolumeContainer reopened(name, 0, false);
    EXPECT_EQ(reopened.EntryCount(), 1);
}

TEST(VolumeContainer, SmallVolumeMatchesItsGoldenDump) {
    ScratchFolder folder;
    const std::string name = folder / "golden.vol";
    {
        TVolumeContainer volume(name, 0, true);
        TArray small = VolumeFile(volume, "small.txt", 0);
        Put(small, 0, Pattern(10, 0));
        TArray middle = VolumeFile(volume, "middle.bin", 0);
        Put(middle, 0, Pattern(700, 1));
        TArray large = VolumeFile(volume, "large.bin", 0);
        Put(large, 0, Pattern(3000, 2));
        // Closed by hand to fix the order. Left to the end of the scope, the arrays would be
        // destroyed in reverse, large.bin first, and the bytes compared below depend on what each
        // close stores.
        small.Close();
        middle.Close();
        large.Close();
    }
    const std::string dump = HexDump(ReadWholeFile(name));
    const std::string goldenName = std::string(VQ_SOURCE_DIR) + "/db/core/tests/data/volume.golden";
    const auto golden = ReadWholeFile(goldenName);
    // A mismatch writes the new dump to the build folder, so that the two text files can be
    // compared line by line.
    if (std::string(golden.begin(), golden.end()) != dump) {
        const std::string actual = std::string(VQ_BINARY_DIR) + "/volume.actual";
        WriteWholeFile(actual, std::vector<std::uint8_t>(dump.begin(), dump.end()));
        FAIL() << "the volume differs from " << goldenName << "; this build's dump is " << actual;
    }

    TVolumeContainer volume(name, 0, false);
    const std::vector<std::pair<const char*, std::size_t>> files = {
        {"small.txt", 10}, {"middle.bin", 700}, {"large.bin", 3000}};
    // The position in the list is also the seed each file was written with above (0, 1, 2), so the
    // order of the list matters.
    for (std::size_t i = 0; i < files.size(); ++i) {
        TArray file = VolumeFile(volume, files[i].first);
        EXPECT_TRUE(All(file) == Pattern(files[i].second, static_cast<int>(i))) << files[i].first;
    }
}

TEST(VolumeContainer, ExtentsGrowInPlaceOrFollowTheSizeRule) {
    ScratchFolder folder;
    const std::string name = folder / "extents.vol";
    std::int32_t indexA, indexB;
    {
        TVolumeContainer volume(name, 0, true);
        TArray a = VolumeFile(volume, "a", 0), b = VolumeFile(volume, "b", 0);
        // The indexes are kept because the stored extents are checked after the volume has closed,
        // when the open files that know them are gone.
        indexA = static_cast<TVolumeEntryFile&>(a.File()).EntryIndex();
        indexB = static_cast<TVolumeEntryFile&>(b.File()).EntryIndex();
        Put(a, 0, Pattern(10, 0));     // a: 1024 + 512
        Put(b, 0, Pattern(10, 1));     // b: 1536 + 512
        // The file now needs 601 bytes and its extent holds 512. The extent of b lies directly
        // behind it, so a cannot grow in place and gets a second extent, for which the percentage
        // gives far less than 512.
        Put(a, 599, Pattern(2, 2));    // a: new 512 at 2048 (the rule's floor)
        // The second extent of a is now the last thing in the volume and can be stretched. The
        // file reaches 20001 bytes, less the 512 in the first extent gives 19489, and the volume
        // ends at 2048 + 19489 = 21537.
        Put(a, 19999, Pattern(2, 3));  // a: grows in place to 19489
        Put(b, 600, Pattern(1, 4));    // b: new 512 at 21537
        // The 300 writes cover bytes 1100 to 3199. The second extent of b is last in the volume,
        // so it grows with them to 3200 - 512 = 2688 and no third one is made. The volume then
        // ends at 21537 + 2688 = 24225.
        for (std::int32_t i = 0; i < 300; ++i) Put(b, 1100 + i * 7, Pattern(7, i));  // b: in place to 2688
        Put(a, 20001, Pattern(1, 5));  // a: new max(512, 20001 * 6 / 100 + 1) = 1201 at 24225
        EXPECT_EQ(static_cast<TVolumeEntryFile&>(a.File()).ExtentCount(), 3);
        EXPECT_EQ(static_cast<TVolumeEntryFile&>(b.File()).ExtentCount(), 2);
    }
    TVolumeContainer volume(name, 0, false);
    const auto host = ReadWholeFile(name);
    EXPECT_EQ(StoredExtents(host, volume.ReadEntry(indexA)),
              (std::vector<Extent>{{1024, 512}, {2048, 19489}, {24225, 1201}}));
    EXPECT_EQ(StoredExtents(host, volume.ReadEntry(indexB)),
              (std::vector<Extent>{{1536, 512}, {21537, 2688}}));
    // The entry stores the bytes in use, not the room held: the three extents of a hold 512 +
    // 19489 + 1201 = 21202 bytes, of which 20002 belong to the file.
    EXPECT_EQ(volume.ReadEntry(indexA).sizeOrId, 20002);
    EXPECT_EQ(volume.ReadEntry(indexB).sizeOrId, 3200);
}

TEST(VolumeContainer, RecreatingAFileReusesItsExtents) {
    ScratchFolder folder;
    TVolumeContainer volume(folder / "recreate.vol", 0, true);
    {
        TArray file = VolumeFile(volume, "data", 0);
        Put(file, 0, Pattern(2000, 0));
    }
    const TVolumeDirEntry before = volume.ReadEntry(volume.FindFile("data", 0));
    const std::int64_t end = volume.EndOfData();
    // Opening an existing name with a count of 0 empties the file but leaves it its extents. The
    // 1500 bytes written next fit into the 2000 already held, so the volume does not grow.
    TArray file = VolumeFile(volume, "data", 0);
    EXPECT_EQ(file.Count(), 0);
    Put(file, 0, Pattern(1500, 3));
    EXPECT_EQ(volume.EndOfData(), end) << "written into the old extent";
    file.Close();
    const TVolumeDirEntry after = volume.ReadEntry(volume.FindFile("data", 0));
    // The table must stay at its old offset too, otherwise each rewrite of a file would leave a
    // used table behind.
    EXPECT_EQ(after.tables[0], before.tables[0]);
    EXPECT_EQ(after.sizeOrId, 1500);
}

TEST(VolumeContainer, TheTwoHundredFiftySeventhExtentIsRefused) {
    ScratchFolder folder;
    const std::string name = folder / "clusters.vol";
    std::int32_t index;
    {
        TVolumeContainer volume(name, 0, true);
        TArray file = VolumeFile(volume, "many", 0);
        Put(file, 0, Pattern(1, 0));
        index = static_cast<TVolumeEntryFile&>(file.File()).EntryIndex();
    }
    // List 256 one-byte extents, then four tables for them, behind the data.
    auto host = ReadWholeFile(name);
    // The directory is itself stored like a file, with its entry at offset 128. The field at +12
    // is the offset of its first table, and the first number in that table is where the entries
    // begin.
    const std::size_t directoryStart = U32(host, U32(host, 128 + 12));
    const std::size_t dataAt = host.size(), tablesAt = dataAt + 256;
    // The fill gives the file its 256 data bytes. The fill in the table area does not survive,
    // because 256 rows of 8 bytes replace all 4 * 512 bytes of it.
    host.resize(tablesAt + 4 * 512, 'x');
    for (std::uint32_t r = 0; r < 256; ++r) {
        // The tables lie side by side, so a running row number is enough: row 64 falls at 512, the
        // start of the second table. The extents touch but never overlap, as shared bytes would
        // get the file refused.
        PutU32(host, tablesAt + 8 * r, static_cast<std::uint32_t>(dataAt + r));
        PutU32(host, tablesAt + 8 * r + 4, 1);
    }
    const std::size_t entry = directoryStart + 256 * std::size_t(index);
    for (std::uint32_t t = 0; t < 4; ++t)
        PutU32(host, entry + 12 + 4 * t, static_cast<std::uint32_t>(tablesAt + 512 * t));
    // The size must agree with the rows: 256 extents of one byte.
    PutU32(host, entry + 8, 256);
    WriteWholeFile(name, host);

    TVolumeContainer volume(name, 0, false);
    TArray file = VolumeFile(volume, "many");
    EXPECT_EQ(file.Count(), 256);
    EXPECT_EQ(static_cast<TVolumeEntryFile&>(file.File()).ExtentCount(), 256);
    EXPECT_EQ(All(file), std::vector<std::uint8_t>(256, 'x'));
    // The last extent ends where the first table begins, so it cannot be stretched over the new
    // byte. A new extent is needed, and the four tables have no row left for it.
    EXPECT_EQ(ErrorOf([&] { Put(file, 256, {1}); }), 542u);
}

TEST(VolumeContainer, FindWalksTheDirectoryAndEndsWithNull) {
    ScratchFolder folder;
    TVolumeContainer volume(folder / "find.vol", 0, true);
    const std::int32_t games = volume.CreateEntry("games", kVolumeKindDirectory, 0);
    // For a directory this field holds its id, for a file its size in bytes. The id, not the index
    // of the entry, is what other calls take as the directory.
    const std::int32_t gamesId = volume.ReadEntry(games).sizeOrId;
    EXPECT_EQ(gamesId, 1);
    volume.CreateEntry("one", kVolumeKindFile, 0);
    volume.CreateEntry("two", kVolumeKindFile | 0x50000, 0);
    volume.CreateEntry("inner", kVolumeKindFile, gamesId);

    std::vector<std::string> names;
    // The search skips "games" for its kind and "inner" for its directory. It does find "two",
    // since bits an entry has beyond those asked for do not matter.
    auto find = volume.FindFirst(kVolumeKindFile, 0);
    // FindNext takes over the previous result and continues from it, so that result must not be
    // used after the call. Null ends the walk.
    for (; find; find = volume.FindNext(std::move(find))) names.push_back(find->GetName().ToStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(find, nullptr);
    // The high bits of a filter count as well: 0x50002 is the file kind 2 with the flags 0x50000,
    // which "one" lacks.
    auto flagged = volume.FindFirst(0x50002, 0);
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(flagged->name.View(), "two");
    EXPECT_EQ(volume.FindNext(std::move(flagged)), nullptr);
    EXPECT_EQ(volume.FindFirst(kVolumeKindDirectory, gamesId), nullptr);
    // A parent of -1 marks a freed slot, so it must not pass as a directory to search in.
    EXPECT_EQ(ErrorOf([&] { volume.FindFirst(kVolumeKindFile, -1); }), 541u);

    EXPECT_EQ(volume.ChangeDir("games", 0), gamesId);
    // A name that matches no directory leaves the caller where it was: the result is the directory
    // passed in, not an error.
    EXPECT_EQ(volume.ChangeDir("one", 0), 0) << "a file is no directory";
    EXPECT_EQ(volume.ChangeDir("", 0), 0);
}

TEST(VolumeContainer, DirectoryOperations) {
    ScratchFolder folder;
    TVolumeContainer volume(folder / "dirs.vol", 0, true);
    const auto idOf = [&](const char* name, std::int32_t in) { return volume.ChangeDir(name, in); };
    volume.CreateEntry("top", kVolumeKindDirectory, 0);
    const std::int32_t top = idOf("top", 0);
    volume.CreateEntry("sub", kVolumeKindDirectory, top);
    const std::int32_t sub = idOf("sub", top);
    EXPECT_EQ(sub, 2);
    EXPECT_EQ(idOf("", sub), top) << "an empty name goes up";
    EXPECT_EQ(idOf("", top), 0);
    EXPECT_EQ(idOf("", 0), 0) << "the root has no parent";
    volume.CreateEntry("deep", kVolumeKindFile, sub);
    volume.CreateEntry("leaf", kVolumeKindFile, top);
    volume.CreateEntry("keep", kVolumeKindFile, 0);

    // Order for display.
    volume.CreateEntry("b", kVolumeKindFile, 0);
    volume.CreateEntry("c", kVolumeKindFile, 0);
    // Moves "c", the second name, to the place before "keep", the first name. The search follows
    // the order of the entries, so the result shows in what it returns.
    volume.ChangeDirEntryPos("keep", kVolumeKindFile, "c", kVolumeKindFile, 0);
    std::vector<std::string> names;
    for (auto f = volume.FindFirst(kVolumeKindFile, 0); f; f = volume.FindNext(std::move(f)))
        names.push_back(f->name.ToStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"c", "keep", "b"}));
    // With no name to go before, "c" moves behind the others.
    volume.ChangeDirEntryPos("", kVolumeKindFile, "c", kVolumeKindFile, 0);
    names.clear();
    for (auto f = volume.FindFirst(kVolumeKindFile, 0); f; f = volume.FindNext(std::move(f)))
        names.push_back(f->name.ToStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"keep", "b", "c"}));

    // Flags keep the kind in the low half.
    volume.SetFlags(3, "keep", kVolumeKindFile, 0);
    // The flags 3 were stored as 3 << 16 = 0x30000 beside the file kind 2.
    EXPECT_EQ(volume.FindFirst(0x30002, 0)->name.View(), "keep");

    // A directory cannot move below itself; a file can move anywhere.
    EXPECT_EQ(ErrorOf([&] { volume.MoveRename("top", sub, "top", kVolumeKindDirectory, 0); }), 541u);
    EXPECT_EQ(ErrorOf([&] { volume.MoveRename("top", top, "top", kVolumeKindDirectory, 0); }), 541u);
    // Takes the new name and directory first, then the old name, kind and directory: "b" of the
    // root becomes "moved" in sub.
    volume.MoveRename("moved", sub, "b", kVolumeKindFile, 0);
    EXPECT_EQ(volume.FindFile("moved", sub), volume.EntryCount() - 1) << "moved to the end";

    // Names of 227 characters are kept whole; longer ones are refused.
    const std::string longest(227, 'n');
    volume.CreateEntry(longest, kVolumeKindFile, 0);
    EXPECT_GE(volume.FindFile(longest, 0), 0);
    // The codes fall into groups: 540 for a bad name, 541 for a bad directory, 545 for a kind that
    // is not exactly one of the two, and 503 for a file that is not found. A name field has 228
    // bytes, so 228 characters leave no room for the closing zero.
    const struct {
        const char* what;
        std::function<void()> call;
        std::uint32_t code;
    } refused[] = {
        {"long name", [&] { volume.CreateEntry(longest + "x", kVolumeKindFile, 0); }, 540},
        {"long new name", [&] { volume.MoveRename(longest + "y", 0, "keep", kVolumeKindFile, 0); }, 540},
        {"empty name", [&] { volume.CreateEntry("", kVolumeKindFile, 0); }, 540},
        {"both kinds", [&] { volume.CreateEntry("x", 3, 0); }, 545},
        {"no kind", [&] { volume.SetFlags(1, "keep", 0, 0); }, 545},
        {"negative directory", [&] { volume.DeleteEntries("keep", 2, -5); }, 541},
        {"open without name", [&] { VolumeFile(volume, "", -1); }, 540},
        {"open missing", [&] { VolumeFile(volume, "none", -1); }, 503},
        {"open a directory as file", [&] { VolumeFile(volume, "top", -1); }, 503},
        {"open in negative directory", [&] { VolumeFile(volume, "x", 0, -1); }, 541},
    };
    for (const auto& r : refused) EXPECT_EQ(ErrorOf(r.call), r.code) << r.what;

    // Deleting a directory with the directory kind frees everything below.
    const std::int32_t before = volume.EntryCount();
    volume.DeleteEntries("top", kVolumeKindDirectory, 0);
    EXPECT_EQ(volume.ChangeDir("top", 0), 0);
    for (const std::int32_t dir : {top, sub}) EXPECT_EQ(volume.FindFirst(0, dir), nullptr) << dir;
    EXPECT_EQ(volume.FindFile("keep", 0) >= 0, true);
    // Freed slots have flags 0: new entries of either kind are appended.
    volume.CreateEntry("again", kVolumeKindFile, 0);
    volume.CreateEntry("againdir", kVolumeKindDirectory, 0);
    EXPECT_EQ(volume.EntryCount(), before + 2);
    // Ids 1 and 2 went with "top" and "sub", and files have no id, so numbering starts at 1 again.
    EXPECT_EQ(volume.ChangeDir("againdir", 0), 1) << "the largest id in use is gone";
}

// Whatever the calls, the volume stays one that opens again.
TEST(VolumeContainer, EntriesGoOnlyIntoDirectoriesInUse) {
    ScratchFolder folder;
    const std::string name = folder / "tree.vol";
    {
        TVolumeContainer volume(name, 0, true);
        const struct {
            const char* what;
            std::function<void()> call;
        } refused[] = {
            {"directory inside itself", [&] { volume.CreateEntry("d", kVolumeKindDirectory, 1); }},
            {"directory inside the next one", [&] { volume.CreateEntry("a", kVolumeKindDirectory, 2); }},
            {"file in a missing directory", [&] { volume.CreateEntry("f", kVolumeKindFile, 7); }},
            {"volume file in a missing directory", [&] { VolumeFile(volume, "f", 0, 7); }},
        };
        // Ids start at 1 in an empty volume, so the first two rows name the id the new directory
        // would get itself and the one after it. Both are refused like any other id that is not in
        // use.
        for (const auto& r : refused) EXPECT_EQ(ErrorOf(r.call), 541u) << r.what;
        EXPECT_EQ(volume.EntryCount(), 0);

        volume.CreateEntry("a", kVolumeKindDirectory, 0);  // 1
        volume.CreateEntry("b", kVolumeKindDirectory, 0);  // 2
        volume.CreateEntry("c", kVolumeKindDirectory, 0);  // 3
        volume.CreateEntry("f", kVolumeKindFile, 0);
        EXPECT_EQ(ErrorOf([&] { volume.MoveRename("f", 9, "f", kVolumeKindFile, 0); }), 541u);
        // 4 is the next id to be given out, but no directory has it yet.
        EXPECT_EQ(ErrorOf([&] { volume.MoveRename("c", 4, "c", kVolumeKindDirectory, 0); }), 541u);
        EXPECT_GE(volume.FindFile("f", 0), 0) << "a refused move changes nothing";

        // Freeing "c" alone leaves "a" naming the gone directory 3 as its
        // parent; a new directory inside "a" must not take id 3.
        volume.MoveRename("a", 3, "a", kVolumeKindDirectory, 0);
        // The kind 0 frees the entry alone, whereas the directory kind would take "a" along as
        // well.
        volume.DeleteEntries("c", 0, 0);
        volume.CreateEntry("x", kVolumeKindDirectory, 1);
        // The new id must exceed the parents named by entries as well as the ids in use. With id
        // 3, "x" would lie inside 1 and 1 inside 3, a loop that gets the volume refused at the
        // next open.
        EXPECT_EQ(volume.ChangeDir("x", 1), 4);
    }
    EXPECT_EQ(ErrorOf([&] { TVolumeContainer(name, 0, false); }), 0u);
}

// A volume whose directories form one chain: directory i + 1 inside
// directory i, listed root first.
std::vector<std::uint8_t> DirectoryChain(std::uint32_t depth) {
    // The header takes bytes 0 to 511, the directory's one table 512 to 1023, and the entries
    // follow from 1024 in a single extent.
    const std::uint32_t directoryBytes = depth * 256, table = 512, extent = 1024;
    // The zeros do work here: they end the extent list after its first row and close each name.
    std::vector<std::uint8_t> host(extent + directoryBytes, 0);
    std::memcpy(host.data(), kVolumeBanner, sizeof kVolumeBanner - 1);
    std::memcpy(host.data() + 64, kVolumeFormat, sizeof kVolumeFormat - 1);
    PutU32(host, 128 + 4, kVolumeKindFile);
    PutU32(host, 128 + 8, directoryBytes);
    PutU32(host, 128 + 12, table);
    PutU32(host, table, extent);
    PutU32(host, table + 4, directoryBytes);
    for (std::uint32_t i = 0; i < depth; ++i) {
        const std::size_t at = extent + 256 * std::size_t(i);
        // Entry i names directory i as its parent and carries id i + 1. So entry 0 is "d1" in the
        // root, and entry 99999 is "d100000" inside directory 99999.
        PutU32(host, at, i);
        PutU32(host, at + 4, kVolumeKindDirectory);
        PutU32(host, at + 8, i + 1);
        const std::string name = "d" + std::to_string(i + 1);
        std::memcpy(&host[at + 28], name.data(), name.size());
    }
    return host;
}

// Opening checks each parent chain once, and deleting walks a list rather
// than the stack: neither depends on the depth of the tree.
TEST(VolumeContainer, DeepDirectoryChainsOpenAndDelete) {
    ScratchFolder folder;
    const std::string name = folder / "deep.vol";
    constexpr std::uint32_t kDepth = 100000;
    WriteWholeFile(name, DirectoryChain(kDepth));
    {
        TVolumeContainer volume(name, 0, false);
        EXPECT_EQ(volume.ChangeDir("", kDepth - 1), std::int32_t(kDepth - 2)) << "up to the parent";
        EXPECT_EQ(volume.ChangeDir("d100000", kDepth - 1), std::int32_t(kDepth));
        volume.DeleteEntries("d1", kVolumeKindDirectory, 0);
        EXPECT_EQ(volume.FindFirst(0, 0), nullptr);
        for (const std::int32_t id : {1, 2, 50000, 99999})
            EXPECT_EQ(volume.FindFirst(0, id), nullptr) << "below " << id;
    }
    {
        TVolumeContainer volume(name, 0, false);
        // Deleting keeps the slots: the count is unchanged after reopening, and a freed entry has
        // the parent -1.
        EXPECT_EQ(volume.EntryCount(), std::int32_t(kDepth));
        EXPECT_EQ(volume.ReadEntry(kDepth - 1).parent, -1);
    }

    // A loop anywhere in a long chain is still found.
    auto bytes = DirectoryChain(kDepth);
    // Entry 70000 now points forward, so 70001 to 90000 form a ring. Directories 1 to 70000 still
    // lead to the root, so a check of only the first chains would miss it.
    PutU32(bytes, 1024 + 256 * 70000, 90000);  // directory 70001 inside 90000
    WriteWholeFile(name, bytes);
    EXPECT_EQ(ErrorOf([&] { TVolumeContainer(name, 0, false); }), 539u);
}

TEST(VolumeContainer, VolumesPersistThroughACache) {
    ScratchFolder folder;
    const std::string name = folder / "cached.vol";
    {
        TVolumeContainer volume(name, 4096, true);
        volume.CreateEntry("dir", kVolumeKindDirectory, 0);
        // The last argument is the id of "dir", the first directory in a new volume.
        TArray file = VolumeFile(volume, "inside", 0, 1);
        // 70000 bytes are far more than the cache of 4096, so the data cannot stay in memory until
        // the close.
        Put(file, 0, Pattern(70000, 4));
    }
    TVolumeContainer volume(name, 4096, false);
    TArray file = VolumeFile(volume, "inside", -1, volume.ChangeDir("dir", 0));
    EXPECT_TRUE(All(file) == Pattern(70000, 4));
    // Resize takes the change in records, not the new count: 70000 - 69000 = 1000.
    file.File().Resize(-69000);
    EXPECT_EQ(file.Count(), 1000);
}

TEST(VolumeContainer, DamagedVolumesAreRefusedAndReleased) {
    ScratchFolder folder;
    const std::string name = folder / "damaged.vol";
    {
        TVolumeContainer volume(name, 0, true);
        volume.CreateEntry("dir", kVolumeKindDirectory, 0);
        volume.CreateEntry("sub", kVolumeKindDirectory, 1);
        TArray file = VolumeFile(volume, "file", 0, 0);
        Put(file, 0, Pattern(600, 0));
    }
    const auto good = ReadWholeFile(name);
    // The cases below rely on the three entries lying one after another in this extent: "dir" with
    // id 1, "sub" with id 2 inside it, then "file".
    const std::size_t directory = U32(good, U32(good, 128 + 12));  // first extent of the directory
    const auto entryAt = [&](int i) { return directory + 256 * std::size_t(i); };
    // Most cases change one field. The byte at 100 follows the 36 characters of the format text at
    // 64 and must be zero. For the cycle, directory 1 is put inside 2, which already lies inside
    // 1. The bad parent is negative but not the -1 of a freed slot.
    const struct {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        {"banner", [](auto& b) { b[70] = 'r'; }},
        {"banner too long", [](auto& b) { b[100] = '!'; }},
        {"short header", [](auto& b) { b.resize(300); }},
        {"unterminated name", [&](auto& b) { std::memset(&b[entryAt(0) + 28], 'n', 228); }},
        {"directory cycle", [&](auto& b) { PutU32(b, entryAt(0), 2); }},
        {"directory of its own", [&](auto& b) { PutU32(b, entryAt(1), 2); }},
        {"repeated directory id", [&](auto& b) { PutU32(b, entryAt(1) + 8, 1); }},
        {"both kinds", [&](auto& b) { PutU32(b, entryAt(2) + 4, 3); }},
        {"bad parent", [&](auto& b) { PutU32(b, entryAt(2), 0xFFFFFFF0); }},
        {"directory table past the end",
         [](auto& b) { PutU32(b, 128 + 12, static_cast<std::uint32_t>(b.size())); }},
        {"directory extent past the end",
         [](auto& b) { PutU32(b, U32(b, 128 + 12) + 4, static_cast<std::uint32_t>(b.size())); }},
        {"directory larger than its extents", [](auto& b) { PutU32(b, 128 + 8, 1 << 20); }},
        {"directory extent listed twice",
         [](auto& b) {
             const std::size_t table = U32(b, 128 + 12);
             PutU32(b, table + 8, U32(b, table));
             PutU32(b, table + 12, U32(b, table + 4));
             // The size is doubled to match the two rows together, so the shared bytes are the
             // only thing wrong.
             PutU32(b, 128 + 8, 2 * U32(b, table + 4));
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from the undamaged bytes, so damages do not add up.
        auto bytes = good;
        c.damage(bytes);
        WriteWholeFile(name, bytes);
        EXPECT_EQ(ErrorOf([&] { TVolumeContainer(name, 0, false); }), 539u) << c.what;
        // The host file was closed: it opens again without sharing.
        EXPECT_EQ(ErrorOf([&] { TDiskFile(-1, name, kAccessReadWrite, kShareNone); }), 0u) << c.what;
        EXPECT_TRUE(ReadWholeFile(name) == bytes) << c.what << ": nothing written";
    }

    // A file whose extents lie past the end, or share bytes with each other
    // or with the file's tables, is refused when it is opened.
    const std::size_t fileTable = U32(good, entryAt(2) + 12);
    const std::uint32_t data = U32(good, fileTable), length = U32(good, fileTable + 4);
    // 600 is above the 512 floor, so the extent ends exactly with the data. The rows below are
    // computed from this length, hence the stop if it differs.
    ASSERT_EQ(length, 600u);
    // Each row becomes the second one in the file's table, behind the good first. Two of them
    // overlap by a single byte, to test the exact border: one starts on the last data byte, the
    // other runs 11 bytes from 10 before the table.
    const struct {
        const char* what;
        std::uint32_t offset, length;  // of a second row
    } rows[] = {
        {"extent past the end", static_cast<std::uint32_t>(good.size() - 100), 200},
        {"extent listed twice", data, length},
        {"extent over the one before", data + length - 1, 2},
        {"extent over its own table", static_cast<std::uint32_t>(fileTable), 512},
        {"extent reaching into its own table", static_cast<std::uint32_t>(fileTable - 10), 11},
    };
    for (const auto& row : rows) {
        auto bytes = good;
        PutU32(bytes, fileTable + 8, row.offset);
        PutU32(bytes, fileTable + 12, row.length);
        WriteWholeFile(name, bytes);
        // Opening the volume succeeds, as it checks the directory's own extents but leaves those
        // of a file to the opening of that file.
        TVolumeContainer volume(name, 0, false);
        EXPECT_EQ(ErrorOf([&] { VolumeFile(volume, "file"); }), 539u) << row.what;
    }
}

// Space that no file holds is taken again while the volume is held whole in
// memory: the extents and table of a released file at once, in its slot;
// what a slot freed by DeleteEntries still lists from the next open on. A
// volume not held whole grows at its end as before.
TEST(VolumeContainer, FreedSpaceIsTakenAgainWhileHeldWhole) {
    ScratchFolder folder;
    const std::string name = folder / "free.vol";
    // 1 MiB is far more than the three files of about 5.5 KB need, so the volume is held whole. A
    // cache of 0 in the last block turns that off.
    constexpr std::int32_t kCache = 1 << 20;
    // Opens without a count, so the entry must have been made by CreateFileEntry before.
    const auto write = [](TVolumeContainer& volume, const char* file, int seed) {
        TArray f = VolumeFile(volume, file);
        Put(f, 0, Pattern(5000, seed));
        f.Close();
    };
    const auto reads = [](TVolumeContainer& volume, const char* file, int seed) {
        TArray f = VolumeFile(volume, file);
        return All(f) == Pattern(5000, seed);
    };
    {
        TVolumeContainer volume(name, kCache, true);
        for (const char* file : {"a", "b", "c"}) {
            volume.CreateFileEntry(file, 0);
            // The first letter of the name is the seed, so each file has its own content: 'a' is
            // 97, and 97 % 26 = 19 makes it start with 't'. Space given to two files at once would
            // show up when they are read.
            write(volume, file, file[0]);
        }
        volume.Update();
        EXPECT_EQ(volume.FreeBytes(), 0);
        const std::int64_t end = volume.EndOfData();
        const std::int32_t entries = volume.EntryCount();
        volume.ReleaseFiles("b", 0);
        EXPECT_EQ(volume.FreeBytes(), 5000 + kExtentTableSize) << "its extent and its table, side by side";
        EXPECT_EQ(volume.CreateFileEntry("d", 0), 1) << "the slot of b, where it stands";
        // The new file needs the same 5000 bytes and one table, so it fills the gap exactly:
        // nothing stays free and the end does not move.
        write(volume, "d", 'd');
        EXPECT_EQ(volume.EndOfData(), end);
        EXPECT_EQ(volume.FreeBytes(), 0);
        EXPECT_EQ(volume.EntryCount(), entries);
        volume.Update();
    }
    {
        TVolumeContainer volume(name, kCache, false);
        EXPECT_EQ(volume.FreeBytes(), 0);
        for (const char* file : {"a", "c", "d"}) EXPECT_TRUE(reads(volume, file, file[0])) << file;
        volume.DeleteEntries("a", kVolumeKindFile, 0);
        EXPECT_EQ(volume.FreeBytes(), 0) << "an open file may still hold them";
    }
    {
        TVolumeContainer volume(name, kCache, false);
        // Opening finds the space that the deleted "a" still lists. The delete in the block before
        // did not free it for that session.
        EXPECT_EQ(volume.FreeBytes(), 5000 + kExtentTableSize);
        const std::int64_t end = volume.EndOfData();
        volume.CreateFileEntry("e", 0);
        write(volume, "e", 'e');
        EXPECT_EQ(volume.EndOfData(), end);
        for (const char* file : {"c", "d", "e"}) EXPECT_TRUE(reads(volume, file, file[0])) << file;
    }
    {
        TVolumeContainer volume(name, 0, false);
        volume.ReleaseFiles("e", 0);
        const std::int64_t end = volume.EndOfData();
        volume.CreateFileEntry("f", 0);
        write(volume, "f", 'f');
        EXPECT_GT(volume.EndOfData(), end) << "not held whole: at the end";
        // Reading the older files again shows that neither reusing space nor growing at the end
        // has overwritten them.
        for (const char* file : {"c", "d", "f"}) EXPECT_TRUE(reads(volume, file, file[0])) << file;
    }
}

}  // namespace
}  // namespace vqdb
