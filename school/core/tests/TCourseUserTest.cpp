// The users file: layout, the list operations, damaged files, failed writes
// and Python's struct reading what we wrote.
#include "school/core/TCourseUser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

using namespace vqschool;

namespace {

// Counts the entries directly inside the folder, without going into subfolders. The iterator
// leaves out "." and "..", so a folder holding just USERS.DAT counts as 1 and a temporary file
// left behind would make it 2.
int FileCount(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// Ties one users file in its own temporary folder to one TCourseUser. The total passed in is the T
// of the record layout: a record takes 42 + 10 * T + 164 bytes, so 3 exercises give 236.
struct UsersFixture {
    vqtesting::TempFolder folder{"vq-users"};
    TCourseUser user;

    explicit UsersFixture(int total) {
        user.SetUsersFile(folder / "USERS.DAT");
        user.SetTotalGames(static_cast<std::uint16_t>(total));
        // Comes after SetTotalGames because the sizes of the slots and the history follow from the
        // number of exercises.
        user.SetupArrays();
    }
    // Records with the given names; record i has rating 1000 + i.
    void Make(const std::vector<std::string>& names) {
        // Index -1 appends, so the file keeps the order of the names given. A failed ASSERT_TRUE
        // in this helper leaves Make only; the calling test goes on.
        for (std::size_t i = 0; i < names.size(); ++i) {
            user.ClearData();
            ASSERT_TRUE(user.InsertUser(-1, names[i], true, static_cast<std::int16_t>(1000 + i))) << names[i];
        }
    }
    // Reads the file afresh from disk at each call, so comparisons see what was really stored and
    // not what the object holds in memory.
    std::vector<std::uint8_t> Bytes() { return vqtesting::ReadBytes(folder / "USERS.DAT"); }
};

}  // namespace

TEST(TCourseUser, LayoutFieldByField) {
    UsersFixture f(3);
    EXPECT_EQ(f.user.RecordSize(), 236);
    // A record typed byte by byte: name "Ann", totals 7/9, slots, history,
    // rating 1234, counts, one test.
    std::vector<std::uint8_t> r(236, 0);
    // A name is a length byte followed by its characters, in a field of 42 bytes. Numbers after it
    // are little-endian: 0xD2, 0x04 at byte 80 is 0x04D2 = 1234.
    r[0] = 3;
    r[1] = 'A';
    r[2] = 'n';
    r[3] = 'n';
    r[42] = 7;
    r[46] = 9;
    r[50] = 5;   // slot 1 points
    r[52] = 2;   // slot 1 errors
    r[54] = 44;  // slot 1 time
    r[66] = 0xFF;
    r[67] = 0xFF;  // slot 3 time -1
    r[68] = 0xD0;
    r[69] = 0x07;  // history 1 rating 2000
    r[70] = 2;     // history 1 exercise 2
    r[80] = 0xD2;
    r[81] = 0x04;  // rating 1234
    r[82] = 1;     // history count
    r[84] = 1;     // test count
    // Test entries are 15 bytes each with no padding, which is why two-byte values start at odd
    // offsets such as 89 and 99. Ten of them fill bytes 86 to 235, the end of the record.
    r[86] = 4;     // test 1 theme
    r[89] = 0xE8;
    r[90] = 0x03;  // ELO from 1000
    r[93] = 5;     // count
    r[99] = 0x39;
    r[100] = 0x05;  // test rating 1337
    // Bob goes first, so Ann is record 1 and a reader that ignored the record offset would show
    // Bob's zeros instead of her results.
    std::vector<std::uint8_t> file(236, 0);
    file[0] = 3;
    file[1] = 'B';
    file[2] = 'o';
    file[3] = 'b';
    file.insert(file.end(), r.begin(), r.end());
    ASSERT_TRUE(vqtesting::WriteBytes(f.folder / "USERS.DAT", file));

    // The lower-case name must find the stored "Ann". The stored spelling survives, as the byte
    // comparison after Save shows.
    f.user.SetUserName("ann");
    EXPECT_EQ(f.user.TotalPoints, 7);
    EXPECT_EQ(f.user.TotalMax, 9);
    EXPECT_EQ(f.user.ResultSlot(1)->Points, 5);
    EXPECT_EQ(f.user.ResultSlot(1)->Errors, 2);
    EXPECT_EQ(f.user.ResultSlot(1)->Time, 44);
    EXPECT_EQ(f.user.ResultSlot(3)->Time, -1);
    EXPECT_EQ(f.user.ResultSlot(0), nullptr);
    EXPECT_EQ(f.user.ResultSlot(4), nullptr);
    EXPECT_EQ(f.user.History()[0].Rating, 2000);
    EXPECT_EQ(f.user.History()[0].Exercise, 2);
    EXPECT_EQ(f.user.Rating, 1234);
    EXPECT_EQ(f.user.HistoryCount(), 1);
    EXPECT_EQ(f.user.TestCount(), 1);
    EXPECT_EQ(f.user.TestRecord(0).Theme, 4);
    EXPECT_EQ(f.user.TestRecord(0).EloFrom, 1000);
    EXPECT_EQ(f.user.TestRecord(0).Count, 5);
    EXPECT_EQ(f.user.TestRecord(0).Rating, 1337);

    // Ours reads back equal: the record rewritten by Save is the same bytes.
    ASSERT_TRUE(f.user.Save());
    EXPECT_EQ(f.Bytes(), file);
    EXPECT_EQ(f.user.UserNames(true), (std::vector<std::string>{"0 Bob", "1234 Ann"}));
    // Record 1's rating lies at byte 316.
    f.user.Rating = 1500;
    ASSERT_TRUE(f.user.Save());
    const auto bytes = f.Bytes();
    // Record 1 starts at 236 and the rating lies 80 bytes into it. The shift binds tighter than
    // the "|", so the low byte 220 joins 5 * 256 to make 1500.
    EXPECT_EQ(bytes[316] | bytes[317] << 8, 1500);
}

TEST(TCourseUser, ListOperations) {
    UsersFixture f(3);
    f.Make({"A", "B", "C", "D"});
    EXPECT_EQ(f.user.UserNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    f.user.ClearData();
    // The new record goes behind the one at the given index: 1 is B, so E lands at position 2. An
    // index past the end, such as 77 below, appends.
    ASSERT_TRUE(f.user.InsertUser(1, "E", true, 1500));
    EXPECT_EQ(f.user.UserNames(), (std::vector<std::string>{"A", "B", "E", "C", "D"}));
    // C was the third name made, so its rating is 1000 + 2. It moved with its record when E was
    // put in front of it.
    EXPECT_EQ(f.user.UserNames(true)[3], "1002 C");
    ASSERT_TRUE(f.user.InsertUser(77, "F", true, 1));
    EXPECT_EQ(f.user.UserNames().back(), "F");
    EXPECT_FALSE(f.user.InsertUser(0, "e", true, 1)) << "a case variant of a stored name";

    const auto size = f.Bytes().size();
    // The record is found ignoring case, but the data in memory is reset only if its name matches
    // the argument exactly. "f" therefore leaves "F" in memory, while deleting "E" below brings
    // back the default name and rating 0.
    ASSERT_TRUE(f.user.DeleteUser("f"));
    EXPECT_EQ(f.Bytes().size(), size - 236u) << "deleting the last only cuts";
    EXPECT_EQ(f.user.UserName(), "F") << "not the in-memory name exactly";
    f.user.SetUserName("E");
    EXPECT_EQ(f.user.Rating, 1500);
    ASSERT_TRUE(f.user.DeleteUser("E"));
    EXPECT_EQ(f.user.UserName(), "USER_XXX");
    EXPECT_EQ(f.user.Rating, 0);
    EXPECT_FALSE(f.user.DeleteUser("nobody"));

    // The clash test ignores case but skips the record being renamed. "b" hits the stored B and is
    // refused; "a" meets only its own old spelling and is accepted.
    EXPECT_FALSE(f.user.RenameUser("A", "b")) << "another record's name";
    EXPECT_TRUE(f.user.RenameUser("A", "a")) << "its own name in other case";
    EXPECT_FALSE(f.user.RenameUser("nobody", "X"));
    EXPECT_EQ(f.user.UserNames(), (std::vector<std::string>{"a", "B", "C", "D"}));

    const auto before = f.Bytes();
    // Lists that are no permutation of the four stored names. The unknown and the doubled name
    // keep the count at four, so comparing lengths alone would let them through and lose a record.
    struct Bad {
        const char* what;
        std::vector<std::string> names;
    } bad[] = {{"one missing", {"D", "C", "B"}},
               {"one unknown", {"D", "C", "B", "Z"}},
               {"one twice", {"D", "C", "B", "B"}},
               {"one more", {"D", "C", "B", "a", "Q"}}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(f.user.ReorderUsers(b.names)) << b.what;
        EXPECT_EQ(f.Bytes(), before) << b.what;
    }
    // Names are matched ignoring case and only choose the order: "c" and "A" move the records
    // stored as "C" and "a", whose spelling and ratings stay.
    ASSERT_TRUE(f.user.ReorderUsers({"D", "c", "B", "A"}));
    EXPECT_EQ(f.user.UserNames(true), (std::vector<std::string>{"1003 D", "1002 C", "1001 B", "1000 a"}));

    // Summaries: TotalMax 0 shows 0 %, more than 100 % shows 0 %.
    f.user.SetUserName("B");
    f.user.TotalPoints = 30;
    f.user.TotalMax = 40;
    ASSERT_TRUE(f.user.Save());
    f.user.SetUserName("C");
    f.user.TotalPoints = 50;
    f.user.TotalMax = 40;
    ASSERT_TRUE(f.user.Save());
    // Each line is rating, percent and name, in file order. B has 30 of 40, which is 75 %; C has
    // 50 of 40, which would be 125 %, so it shows 0.
    EXPECT_EQ(f.user.UserSummaries(),
              (std::vector<std::string>{"1003 0 D", "1002 0 C", "1001 75 B", "1000 0 a"}));
}

TEST(TCourseUser, NamesIgnoringCaseFindTheFirst) {
    UsersFixture f(2);
    // Two records whose names differ only in case (an older file), Latin
    // and Cyrillic ("Иван" and "ИВАН" in Windows-1251).
    const std::string ivan = "\xc8\xe2\xe0\xed";
    const std::string IVAN = "\xc8\xc2\xc0\xcd";
    std::vector<std::uint8_t> file;
    int rating = 1;
    for (const std::string& name : {std::string("bob"), std::string("BOB"), ivan, IVAN}) {
        // With 2 exercises a record is 42 + 20 + 164 = 226 bytes. The bytes not set here stay
        // zero, which makes valid empty totals, history and tests.
        std::vector<std::uint8_t> r(static_cast<std::size_t>(f.user.RecordSize()), 0);
        r[0] = static_cast<std::uint8_t>(name.size());
        std::copy(name.begin(), name.end(), r.begin() + 1);
        r[70] = static_cast<std::uint8_t>(rating++);  // rating at 50 + 10T
        file.insert(file.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(vqtesting::WriteBytes(f.folder / "USERS.DAT", file));
    // The expected rating tells which record was read. "BOB" and the upper-case Cyrillic name are
    // stored exactly as records 2 and 4, yet the earlier variants 1 and 3 win.
    struct Case {
        std::string name;
        int rating;
    } cases[] = {{"Bob", 1}, {"BOB", 1}, {"bob", 1}, {IVAN, 3}, {"\xe8\xe2\xe0\xed", 3}};
    for (const Case& c : cases) {
        // Clears the value left by the previous case, so a lookup that loaded nothing could not
        // pass with an old rating.
        f.user.Rating = 0;
        f.user.SetUserName(c.name);
        EXPECT_EQ(f.user.Rating, c.rating) << c.name;
    }
    // Reordering the case variants keeps every record.
    ASSERT_TRUE(f.user.ReorderUsers({IVAN, "BOB", ivan, "bob"}));
    // Here an exact spelling counts before a case variant. Taking the first match ignoring case,
    // as SetUserName does, would give the upper-case Cyrillic name record 3 instead of 4.
    EXPECT_EQ(f.user.UserNames(true), (std::vector<std::string>{"4 " + IVAN, "2 BOB", "3 " + ivan, "1 bob"}));
}

TEST(TCourseUser, HistoryAndTests) {
    {
        UsersFixture f(100);
        for (int i = 1; i <= 100; ++i) {
            f.user.Rating = static_cast<std::int16_t>(i);
            // Rating, exercise number and entry count all equal i here. The case without exercises
            // below tells them apart: it returns 5, the rating, for exercise 1.
            EXPECT_EQ(f.user.AppendHistory(i), i);
        }
        EXPECT_EQ(f.user.HistoryCount(), 100);
        f.user.Rating = 777;
        // The history holds T entries, here 100, and is full. This append drops the oldest 10 and
        // adds one, leaving 91: exercises 11 to 100 at indexes 0 to 89 and the new one at 90.
        f.user.AppendHistory(101);
        EXPECT_EQ(f.user.HistoryCount(), 91);
        EXPECT_EQ(f.user.History()[0].Exercise, 11);
        EXPECT_EQ(f.user.History()[89].Exercise, 100);
        EXPECT_EQ(f.user.History()[90].Exercise, 101);
        EXPECT_EQ(f.user.History()[90].Rating, 777);
    }
    for (int total : {1, 5, 10}) {
        UsersFixture f(total);
        // 3 * T + 1 appends (4, 16 and 31) overflow the history more than once. Small totals must
        // still keep at least one entry, never exceed T and end with the newest.
        for (int i = 1; i <= 3 * total + 1; ++i) f.user.AppendHistory(i);
        EXPECT_GE(f.user.HistoryCount(), 1) << "T " << total;
        EXPECT_LE(f.user.HistoryCount(), total) << "T " << total;
        EXPECT_EQ(f.user.History()[f.user.HistoryCount() - 1u].Exercise, 3 * total + 1) << "T " << total;
    }
    {
        UsersFixture f(0);
        f.user.Rating = 5;
        EXPECT_EQ(f.user.AppendHistory(1), 5) << "no exercises: nothing kept";
        EXPECT_EQ(f.user.HistoryCount(), 0);
    }
    UsersFixture f(3);
    for (int i = 1; i <= 11; ++i) {
        f.user.CurrentTest.Count = static_cast<std::uint16_t>(i);
        // Stores the current test as the newest entry. The list holds 10, so the eleventh append
        // pushes out the first and entry 0 then has Count 2.
        f.user.AppendTestRecord();
    }
    EXPECT_EQ(f.user.TestCount(), 10);
    EXPECT_EQ(f.user.TestRecord(0).Count, 2);
    EXPECT_EQ(f.user.TestRecord(9).Count, 11);
}

TEST(TCourseUser, DamagedFilesAreRefusedAndNothingIsWritten) {
    UsersFixture f(3);
    f.Make({"A", "B"});
    const auto good = f.Bytes();
    // Each case breaks one rule for 3 exercises. 300 bytes is one record and 64 bytes over; a name
    // has at most 41 characters; byte 82 of a record counts history entries, at most T; byte 84
    // counts tests, at most 10.
    struct Case {
        const char* what;
        std::size_t offset;  // byte changed, or the size to cut to
        int value;           // -1: cut
        const char* message;
    } cases[] = {
        {"partial record", 300, -1, "300 bytes, no whole number of 236-byte records"},
        {"name of 42", 236, 42, "record 1 of 236 bytes: a name of 42 characters"},
        {"history above T", 236 + 82, 4, "4 history entries for 3 exercises"},
        {"11 tests", 84, 11, "record 0 of 236 bytes: 11 tests"},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        if (c.value < 0)
            bytes.resize(c.offset);
        else
            bytes[c.offset] = static_cast<std::uint8_t>(c.value);
        ASSERT_TRUE(vqtesting::WriteBytes(f.folder / "USERS.DAT", bytes));
        // Covers reading as well as writing operations, since each has to check the whole file
        // first. Damage in record 1 must stop even an operation that concerns only "A" in record
        // 0.
        const std::vector<std::function<void()>> ops = {
            [&] { f.user.UserNames(); },
            [&] { f.user.SetUserName("A"); },
            [&] { f.user.Save(); },
            [&] { f.user.InsertUser(0, "N", true, 1); },
            [&] { f.user.DeleteUser("A"); },
            [&] { f.user.RenameUser("A", "Q"); },
            [&] {
                f.user.ReorderUsers({"B", "A"});
            },
        };
        for (std::size_t i = 0; i < ops.size(); ++i) {
            try {
                ops[i]();
                // Reached only if the operation returned normally. ADD_FAILURE does not end the
                // test, so the remaining operations are still tried.
                ADD_FAILURE() << c.what << ": operation " << i << " did not refuse";
            } catch (const EUsersFileError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                    << c.what << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find("USERS.DAT"), std::string::npos) << e.what();
            }
            // Checked after each operation, so a write is pinned to the one that made it and the
            // next starts from the same damaged bytes.
            EXPECT_EQ(f.Bytes(), bytes) << c.what << ": operation " << i;
        }
    }
}

TEST(TCourseUser, ARecordThatDidNotReadIsNotSavedOver) {
    // The file is damaged when the pupil is chosen and sound again at the
    // save: the pupil's stored results stay, not the empty ones in memory.
    UsersFixture f(3);
    f.Make({"A", "B"});
    const auto good = f.Bytes();
    auto cut = good;
    // 300 of the 472 bytes remain: record 0, which holds A, is whole, but the size is no multiple
    // of 236 and the file is refused.
    cut.resize(300);
    ASSERT_TRUE(vqtesting::WriteBytes(f.folder / "USERS.DAT", cut));
    f.user.SetupArrays();
    EXPECT_THROW(f.user.SetUserName("A"), EUsersFileError);
    ASSERT_TRUE(vqtesting::WriteBytes(f.folder / "USERS.DAT", good));
    // The file is sound again, so Save does not throw; it returns false because the last
    // SetUserName failed to load the record. Only a successful SetUserName makes saving possible
    // again.
    EXPECT_FALSE(f.user.Save());
    EXPECT_EQ(f.Bytes(), good);
    // Read again, the record saves as before.
    f.user.SetUserName("A");
    EXPECT_EQ(f.user.Rating, 1000);
    f.user.Rating = 1234;
    EXPECT_TRUE(f.user.Save());
    EXPECT_NE(f.Bytes(), good);
}

TEST(TCourseUser, EmptyNamesAndChangedCountsNameTheDamagedFile) {
    // Files made for 3 exercises, read as the contents count `Read`.
    UsersFixture f(3);
    f.Make({"A", "B"});
    const auto good = f.Bytes();
    const std::size_t size = static_cast<std::size_t>(UserRecordSize(3));
    // Read is the exercise count the reader is set to, which decides the record size it expects.
    // The 472 good bytes are two records of 236 for 3 exercises, but no whole number of the
    // 226-byte records for 2, so that message names the course that fits.
    struct Case {
        const char* What;
        std::function<void(std::vector<std::uint8_t>&)> Damage;
        int Read;
        const char* Message;
    } cases[] = {
        {"one record of zero bytes", [&](auto& b) { b.assign(size, 0); }, 3,
         "USERS.DAT\" is damaged: record 0 of 236 bytes: an empty name"},
        {"second record's name zeroed",
         [&](auto& b) {
             // Clears the length byte and the one letter of record 1's name. The rest of the
             // record stays valid, so the empty name is the only thing to refuse.
             std::fill(b.begin() + static_cast<long>(size), b.begin() + static_cast<long>(size) + 2, 0);
         },
         3, "is damaged: record 1 of 236 bytes: an empty name"},
        {"contents cut to 2 exercises", [](auto&) {}, 2,
         "is sound with records for 3 practice exercises, but the contents files \"one.CP\" count 2: the "
         "users "
         "file fits a course of 3 exercises"},
        {"contents emptied", [](auto&) {}, 0,
         "a contents file was cut or changed. The users file is left as it is; the results of this session "
         "are "
         "not saved."},
        {"cut inside a record", [&](auto& b) { b.resize(size + 100); }, 3,
         "is damaged: it has 336 bytes, no whole number of 236-byte records"},
        {"cut inside a record, told", [&](auto& b) { b.resize(size + 100); }, 3,
         "exercises in \"one.CP\"). The users file is left as it is; the results of this session are not "
         "saved."},
        {"zero bytes read at 2", [&](auto& b) { b.assign(size, 0); }, 2, "is damaged: it has 236 bytes"},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        c.Damage(bytes);
        ASSERT_TRUE(vqtesting::WriteBytes(f.folder / "USERS.DAT", bytes));
        // A new reader for each case, so no record loaded or refused earlier affects the next one.
        TCourseUser reader;
        reader.SetUsersFile(f.folder / "USERS.DAT");
        // The text goes into the messages as given, so the quotes belong to the argument.
        reader.SetContentsNames("\"one.CP\"");
        reader.SetTotalGames(static_cast<std::uint16_t>(c.Read));
        reader.SetupArrays();
        for (const auto& op :
             std::vector<std::function<void()>>{[&] { reader.UserNames(); }, [&] { reader.SetUserName("A"); },
                                                [&] { reader.InsertUser(0, "N", true, 1); }}) {
            try {
                op();
                ADD_FAILURE() << c.What << ": not refused";
            } catch (const EUsersFileError& e) {
                // The last case has 236 zero bytes read for 2 exercises. The size would fit one
                // record for 3, but its name is empty, so it must be reported as damaged and not
                // as a sound file of another course.
                EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos)
                    << c.What << ": " << e.what();
            }
        }
        EXPECT_EQ(f.Bytes(), bytes) << c.What << ": nothing is written";
    }
    // Finds the exercise count from the bytes alone. An empty file gives no clue and yields -1,
    // which differs from a real count of 0.
    EXPECT_EQ(TCourseUser::FittingExerciseCount(good), 3);
    EXPECT_EQ(TCourseUser::FittingExerciseCount({}), -1);
}

TEST(TCourseUser, AFailedWriteLeavesTheOldFile) {
    UsersFixture f(3);
    f.Make({"A", "B"});
    const auto good = f.Bytes();
    // A writer that writes half of what it is given, then fails.
    f.user.SetFileWriter([](int fd, const void* data, std::size_t size) -> long {
        // Static, so it keeps its value between calls. The first call of an operation writes half,
        // which is no error and makes the caller come back for the rest; the second fails with
        // ENOSPC. That leaves the flag ready for DeleteUser to meet the same sequence.
        static bool half = false;
        half = !half;
        if (half) return ::write(fd, data, size / 2);
        errno = ENOSPC;
        return -1;
    });
    EXPECT_THROW(f.user.InsertUser(0, "C", true, 1), EUsersFileError);
    EXPECT_THROW(f.user.DeleteUser("A"), EUsersFileError);
    EXPECT_EQ(f.Bytes(), good);
    EXPECT_EQ(FileCount(f.folder.Path()), 1) << "no stray file";
    // Drops the failing writer, so that the refusal below comes from the folder's permissions
    // alone.
    f.user.SetFileWriter(nullptr);

    // Root may write regardless of the mode bits, so the check would fail for that user.
    if (::geteuid() != 0) {
        // Mode 0500 allows listing and opening files but not creating or renaming any. USERS.DAT
        // itself could still be overwritten in place, so the exception shows that the new content
        // goes through another file in the folder.
        ASSERT_EQ(::chmod(f.folder.Path().c_str(), 0500), 0);
        EXPECT_THROW(f.user.ReorderUsers({"B", "A"}), EUsersFileError);
        ::chmod(f.folder.Path().c_str(), 0700);
        EXPECT_EQ(f.Bytes(), good);
        EXPECT_EQ(FileCount(f.folder.Path()), 1);
    }
}

TEST(TCourseUser, PythonStructReadsOurFile) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    UsersFixture f(4);
    f.Make({"Ann"});
    f.user.SetUserName("Ann");
    f.user.TotalPoints = 123456;
    f.user.TotalMax = 200000;
    f.user.ResultSlot(2)->Points = 9;
    f.user.ResultSlot(2)->Errors = -2;
    f.user.ResultSlot(4)->Time = 3600;
    f.user.Rating = 1650;
    // Follows the assignment of Rating because the entry takes the current rating: the script must
    // read (1650, 2).
    f.user.AppendHistory(2);
    // The values stand in the order of the stored fields: three single bytes, then six two-byte
    // numbers, matching the script's "<BBBhhHhhh".
    f.user.CurrentTest = {3, 1, 0, 1800, 2100, 7, 12, 64, 1777};
    // Needed before Save: CurrentTest reaches the stored list of tests only through this call.
    f.user.AppendTestRecord();
    ASSERT_TRUE(f.user.Save());
    // The layout typed from the file's description, not from our code.
    const std::string script = R"(
import struct, sys
T = 4
data = open(sys.argv[1], 'rb').read()
size = 42 + 10 * T + 164
assert len(data) == size, len(data)
n = data[0]
name = data[1:1 + n].decode('cp1251')
tp, tm = struct.unpack_from('<ii', data, 42)
slots = [struct.unpack_from('<hhh', data, 50 + 6 * i) for i in range(T)]
hist = [struct.unpack_from('<HH', data, 50 + 6 * T + 4 * i) for i in range(T)]
rating, hc, tc = struct.unpack_from('<hHH', data, 50 + 10 * T)
test = struct.unpack_from('<BBBhhHhhh', data, 56 + 10 * T)
print(name, tp, tm, slots[1], slots[3], hist[0], rating, hc, tc, test)
)";
    // With "-c" Python sets argv[0] to "-c", so the file path arrives as argv[1]. If the size
    // assertion fails, the script ends before its print and the comparison below fails too.
    const std::string out = vqtesting::Capture({"/usr/bin/python3", "-c", script, f.folder / "USERS.DAT"});
    // Python counts slots from 0 and ResultSlot from 1, so slots[1] and slots[3] are slots 2 and
    // 4. The -2 checks that errors are stored signed, and 123456 that the totals take four bytes.
    EXPECT_EQ(out,
              "Ann 123456 200000 (9, -2, 0) (0, 0, 3600) (1650, 2) 1650 1 1 (3, 1, 0, 1800, 2100, 7, 12, 64, "
              "1777)\n");
}
