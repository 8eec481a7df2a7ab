// File tests and queries, listings, copy and move, temporary names, free
// space against df, and the trace log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/TPerfTimer.h"
#include "db/core/TTraceFile.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb {
namespace {

using test::Capture;
using test::ErrorOf;
using test::ReadWholeFile;
using test::ReportOf;
using test::ScratchFolder;
using test::WriteWholeFile;

// The last number that df prints for the folder's file system.
std::uint64_t DfAvailable(const std::string& folder) {
    // With -B1 the amount is in bytes, the same unit as the functions under test. The output is a
    // heading line followed by the number.
    const std::string out = Capture({"df", "-B1", "--output=avail", folder});
    const std::size_t lineEnd = out.find('\n');
    // Reading starts after the first line end, and strtoull skips the blanks in front of the
    // number. Without a second line the result is 0, which the caller takes as a failed run of df.
    return lineEnd == std::string::npos ? 0 : std::strtoull(out.c_str() + lineEnd + 1, nullptr, 10);
}

// The term i * 7 alone repeats every 256 bytes; i >> 9 adds one more for each 512. Byte 0 is 0 and
// byte 512 is 1, so a block copied twice or to a neighbouring place shows up in the comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return bytes;
}

TEST(FileUtils, TestsAndQueriesOnNamedFiles) {
    ScratchFolder folder;
    const std::string file = folder / "games.rvx", missing = folder / "none.rvx";
    WriteWholeFile(file, Pattern(1234));
    EXPECT_TRUE(FileExists(file));
    // The two tests exclude each other: a folder is not a file here, and a file is not a folder.
    EXPECT_FALSE(FileExists(folder.Path()));
    EXPECT_TRUE(DirectoryExists(folder.Path()));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_EQ(GetFileSizeNamed(file), 1234u);
    EXPECT_FALSE(IsReadOnlyFile(file));
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(IsReadOnlyFile(file));

    // 2000-01-01 00:00 UTC in 100-nanosecond intervals since 1601, high half.
    const timespec stamp[2] = {{946684800, 0}, {946684800, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), stamp, 0);
    // 946684800 seconds since 1970 plus 11644473600 from 1601 to 1970 are 12591158400 seconds, or
    // 125911584000000000 intervals; divided by 2^32 that gives 29316075. One step of the stamp is
    // about 429 seconds, so two writes a few minutes apart may get the same stamp.
    EXPECT_EQ(GetWriteStamp(file), 29316075u);

    // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the braced list needs one common type.
    for (auto call :
         {+[](const std::string& n) { GetFileSizeNamed(n); },
          +[](const std::string& n) { IsReadOnlyFile(n); }, +[](const std::string& n) { GetWriteStamp(n); }})
        EXPECT_EQ(ErrorOf([&] { call(missing); }), 503u);

    // The file is still read-only at this point. Removing a name depends on the rights of the
    // folder, not on those of the file.
    EXPECT_TRUE(DeleteFileNamed(file));
    // Deleting a name that is gone answers false and raises no error.
    EXPECT_FALSE(DeleteFileNamed(file));
}

TEST(FileUtils, ListingsMatchTheMaskWithoutRegardToCase) {
    ScratchFolder folder;
    for (const char* leaf : {"a.rvx", "B.RVX", "c.txt", "d.rvx.bak"}) WriteWholeFile(folder / leaf, {});
    // A folder whose name fits the mask is listed like a file, so callers that want files must
    // test the entries themselves.
    MakeDirectory(folder / "sub.rvx");
    // A set, because the order in which a folder yields its entries is not fixed.
    std::set<std::string> found;
    // ListNext takes over the listing and gives back the next state, or null after the last entry.
    // The old pointer is empty after the move and must not be used again.
    for (auto listing = ListFirst(folder / "*.rvx"); listing; listing = ListNext(std::move(listing)))
        found.insert(ListName(*listing).ToStdString());
    EXPECT_EQ(found, (std::set<std::string>{"a.rvx", "B.RVX", "sub.rvx"}));
    // No match and no such folder look the same to the caller: both give null without an error.
    EXPECT_EQ(ListFirst(folder / "*.cbh"), nullptr);
    EXPECT_EQ(ListFirst(folder / "nothing/*"), nullptr);
    // Ends a listing before its last entry; c.txt fits the mask, so there is one to close.
    ListClose(ListFirst(folder / "?.txt"));

    EXPECT_EQ(ReportOf([&] { MakeDirectory(folder / "sub.rvx"); }),
              "Error # 506\nARRAY: Cannot open file\nNEW DIR: " + (folder / "sub.rvx"));
}

TEST(FileUtils, CopyAndMoveKeepEveryByteAndNeverReplace) {
    ScratchFolder folder;
    // An odd size leaves a remainder for any even block size, so a copy that handles whole blocks
    // alone would lose the tail.
    const auto bytes = Pattern(200003);
    const std::string source = folder / "source.bin";
    WriteWholeFile(source, bytes);

    // The destination comes first and the source second, in copies and moves alike. Swapping them
    // would compile without complaint.
    CopyFileNamed(folder / "copy.bin", source);
    EXPECT_TRUE(ReadWholeFile(folder / "copy.bin") == bytes);
    EXPECT_EQ(ErrorOf([&] { CopyFileNamed(source, source); }), 506u);
    EXPECT_TRUE(ReadWholeFile(source) == bytes) << "copying a file onto itself must not empty it";

    MoveFileNamed(folder / "moved.bin", folder / "copy.bin");
    EXPECT_FALSE(FileExists(folder / "copy.bin"));
    EXPECT_TRUE(ReadWholeFile(folder / "moved.bin") == bytes);

    WriteWholeFile(folder / "other.bin", {9});
    // Unlike a copy, a move refuses a destination that exists, and the source stays where it was.
    // A source that does not exist gives the same code 528, so the code alone does not tell the
    // two apart.
    EXPECT_EQ(ErrorOf([&] { MoveFileNamed(folder / "other.bin", folder / "moved.bin"); }), 528u);
    EXPECT_EQ(ReadWholeFile(folder / "other.bin"), std::vector<std::uint8_t>{9});
    EXPECT_EQ(ErrorOf([&] { MoveFileNamed(folder / "x.bin", folder / "none.bin"); }), 528u);
}

// Lists all entries, folders too, so that a temporary file left behind by a copy shows up whatever
// its name.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// The copy is made beside the destination and renamed over it only when
// complete: a copy that fails leaves the old destination and nothing else.
TEST(FileUtils, CopyReplacesTheDestinationOnlyWhenComplete) {
    ScratchFolder folder;
    const std::string destination = folder / "dest.dat";
    const auto old = Pattern(1000);
    WriteWholeFile(destination, old);
    ::chmod(destination.c_str(), 0640);
    ::mkdir((folder / "dir").c_str(), 0755);
    // The two sources fail at different moments. A folder can be opened but not read, so that copy
    // breaks after it has begun; the other breaks at the opening.
    const struct {
        const char* what;
        std::string source;
    } failing[] = {
        {"source whose reads fail", folder / "dir"},
        {"missing source", folder / "none.dat"},
    };
    for (const auto& f : failing) {
        EXPECT_NE(ErrorOf([&] { CopyFileNamed(destination, f.source); }), 0u) << f.what;
        EXPECT_TRUE(ReadWholeFile(destination) == old) << f.what;
        EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"dest.dat", "dir"})) << f.what;
    }
    // The copy is made beside the destination, so the destination's folder must exist already; it
    // is not created.
    EXPECT_EQ(ErrorOf([&] { CopyFileNamed(folder / "nofolder/dest.dat", destination); }), 506u);

    const auto bytes = Pattern(70001);
    WriteWholeFile(folder / "new.dat", bytes);
    CopyFileNamed(destination, folder / "new.dat");
    EXPECT_TRUE(ReadWholeFile(destination) == bytes);
    struct stat st {};
    ::stat(destination.c_str(), &st);
    // The mode 0640 was set by hand above, so it differs from the usual default of a new file. A
    // rename alone would bring the mode of the new file along.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's mode stays";
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"dest.dat", "dir", "new.dat"}));
}

TEST(FileUtils, MoveAcrossFileSystems) {
    ScratchFolder folder;
    struct stat here {
    }, there{};
    // The device numbers tell whether the two folders share a file system. If they do, a plain
    // rename would do and the path meant here would not run, so the test is skipped.
    if (::stat(folder.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    const ScratchFolder awayFolder("vqdb-move", "/dev/shm");
    const std::string away = awayFolder.Path();
    const auto bytes = Pattern(150000);
    WriteWholeFile(folder / "game.bin", bytes);
    ::chmod((folder / "game.bin").c_str(), 0640);

    // A rename cannot cross file systems, so the bytes have to be copied and the source removed
    // afterwards. The checks below cover both halves, and the mode, which a copy does not carry by
    // itself.
    MoveFileNamed(away + "/game.bin", folder / "game.bin");
    EXPECT_FALSE(FileExists(folder / "game.bin"));
    EXPECT_TRUE(ReadWholeFile(away + "/game.bin") == bytes);
    EXPECT_EQ(Entries(away), std::set<std::string>{"game.bin"}) << "no copy left beside it";
    struct stat moved {};
    ::stat((away + "/game.bin").c_str(), &moved);
    EXPECT_EQ(moved.st_mode & 0777, 0640u);

    WriteWholeFile(folder / "back.bin", {1, 2});
    // The refusal must also hold on this path, where the destination would otherwise be replaced
    // at the end of the copy.
    EXPECT_EQ(ErrorOf([&] { MoveFileNamed(away + "/game.bin", folder / "back.bin"); }), 528u);
    EXPECT_TRUE(ReadWholeFile(away + "/game.bin") == bytes) << "an existing destination stays";
    // Allowed because the first move took game.bin out of this folder.
    MoveFileNamed(folder / "game.bin", away + "/game.bin");
    EXPECT_TRUE(ReadWholeFile(folder / "game.bin") == bytes);
}

TEST(FileUtils, TemporaryNamesLiveInAPrivateFolder) {
    const std::string& folder = TempDirectory();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Access for the owner alone keeps other users from reading the temporary files or planting
    // names among them.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    const std::string a = MakeTempFileName().ToStdString(), b = MakeTempFileName().ToStdString();
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        EXPECT_EQ(name.rfind(folder + "/~~~", 0), 0u) << name;
        // Twelve characters follow the folder: the slash, three tildes and eight more.
        EXPECT_EQ(name.size(), folder.size() + 12) << name;
        // The empty file is created together with the name, which reserves it. Whoever asks for a
        // name therefore also has to delete the file.
        EXPECT_TRUE(FileExists(name));
        EXPECT_EQ(GetFileSizeNamed(name), 0u);
        DeleteFileNamed(name);
    }

    const TClockTime at{13, 7, 5};
    // Hours, minutes and seconds are packed as hours << 12 | minutes << 6 | seconds: 0xD000 +
    // 0x1C0 + 5 = 0xD1C5, written with five digits.
    EXPECT_EQ(MakeTempBaseName(at).ToStdString(), folder + "/~~~0D1C5");
    WriteWholeFile(folder + "/~~~0D1C5.rvx", {});
    // A base name counts as taken when a file with some extension uses it, so the number goes up
    // by one. For 23:59:59 below, 23 modulo 16 is 7, which gives 0x7000 + 0xEC0 + 0x3B = 0x7EFB.
    EXPECT_EQ(MakeTempBaseName(at).ToStdString(), folder + "/~~~0D1C6");
    DeleteFileNamed(folder + "/~~~0D1C5.rvx");
    EXPECT_EQ(MakeTempBaseName({23, 59, 59}).ToStdString(), folder + "/~~~07EFB") << "hours count modulo 16";
}

TEST(FileUtils, FreeSpaceAgreesWithDf) {
    ScratchFolder folder;
    constexpr std::uint64_t kSlack = 256ull << 20;  // other writers on the same disk
    // The smaller value is taken from the larger, because an unsigned difference below zero would
    // wrap to a huge number.
    const auto near = [](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= kSlack; };
    const std::uint64_t df = DfAvailable(TempDirectory());
    // DfAvailable answers 0 when it could not read a number, and comparing against that would say
    // nothing about the functions.
    ASSERT_GT(df, 0u) << "df gave nothing";
    EXPECT_PRED2(near, GetTempFreeSpace(), df);
    // The file need not exist; its folder decides. A path ending in a slash names the folder
    // itself, and a bare name means the current folder.
    EXPECT_PRED2(near, GetFreeSpaceForPath(folder / "base.rvx"), DfAvailable(folder.Path()));
    EXPECT_PRED2(near, GetFreeSpaceForPath(folder.Path() + "/"), DfAvailable(folder.Path()));
    EXPECT_PRED2(near, GetFreeSpaceForPath("base.rvx"), DfAvailable("."));
    if (::access("/dev/shm", W_OK) == 0) {
        EXPECT_PRED2(near, GetFreeSpaceForPath("/dev/shm/x"), DfAvailable("/dev/shm"));
    }
    EXPECT_EQ(ErrorOf([&] { GetFreeSpaceForPath(folder / "no/such/base.rvx"); }), 516u);
}

TEST(FileUtils, TraceLogWritesWholeEntriesWhenAsked) {
    ScratchFolder folder;
    const std::string log = folder / "Test.log";
    {
        // The inner scope ends the object before the check, so its destructor is covered too.
        TTraceFile trace;
        trace.SetFileName(log);
        // The name set before stays in force when a new one is refused.
        trace.SetFileName(std::string(255, 'x'));
        EXPECT_EQ(trace.FileName(), log) << "a 255-character name is ignored";
    }
    EXPECT_FALSE(FileExists(log)) << "no text, no file";

    TTraceFile trace;
    trace.SetFileName(log);
    // The line break is put in front of the text, not behind it, so the log starts with one and
    // has none at its end: 2 + 5 + 2 + 6 = 15 bytes.
    trace.WriteLine("first");
    trace.WriteLine("second");
    EXPECT_FALSE(FileExists(log)) << "still buffered";
    trace.WriteOut();
    const std::string expected = "\r\nfirst\r\nsecond";
    auto bytes = ReadWholeFile(log);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    trace.Write(std::string(TTraceFile::kBufferSize + 1, 'z'));  // never fits: dropped
    const std::string block(40000, 'y');
    trace.Write(block);
    trace.Write(block);  // writes the first block out to make room
    // The buffer has room for one block of 40000 but not for two, so the first is on disk and the
    // second still waits in memory.
    EXPECT_EQ(GetFileSizeNamed(log), expected.size() + 40000);
    trace.SetEnabled(false);
    trace.Write("ignored");
    // Text written while disabled is lost, not kept for later; the final size shows no trace of
    // it.
    trace.SetEnabled(true);
    trace.Close();
    trace.Write("after close");
    // Close wrote out the waiting block, 15 + 2 * 40000 bytes in all, and the text written
    // afterwards did not reach the file.
    EXPECT_EQ(GetFileSizeNamed(log), expected.size() + 80000);
}

TEST(FileUtils, StopwatchAccumulatesUntilReset) {
    TPerfTimer timer;
    // One tick is a nanosecond, so the sleep of 2000 microseconds makes at least 2000000 ticks, or
    // 0.002 seconds.
    EXPECT_EQ(timer.Frequency(), 1'000'000'000);
    timer.Start();
    ::usleep(2000);
    timer.Stop();
    const auto first = timer.Ticks();
    EXPECT_GE(timer.Seconds(), 0.002);
    timer.Start();
    timer.Stop();
    // Start does not clear the total. Equality is allowed because the second run may be too short
    // for the clock to advance.
    EXPECT_GE(timer.Ticks(), first);
    timer.Reset();
    EXPECT_EQ(timer.Ticks(), 0);
}

}  // namespace
}  // namespace vqdb
