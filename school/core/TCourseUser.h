// TCourseUser: the users file and one pupil's record in memory.
//
// The users file has no header: records of RecordSize = 42 + 10 T + 164
// bytes back to back, T the number of practice exercises of all courses,
// all numbers little-endian:
//
//   offset       size  field
//   0            42    name: length byte (0..41) and up to 41 characters
//   42           4     TotalPoints, int32
//   46           4     TotalMax, int32
//   50           6T    result slots: Points, Errors, Time (int16 each)
//   50 + 6T      4T    rating history: rating before, exercise (16 bits each)
//   50 + 10T     2     Rating
//   52 + 10T     2     history count, uint16 (0..T)
//   54 + 10T     2     test count, uint16 (0..10)
//   56 + 10T     150   ten test records of 15 bytes, oldest first
//
// Every change to the file is a new file, synced and renamed over the old,
// so a failure leaves the old file whole. A file that is no whole number of
// records or holds a record with an empty name or impossible counts is
// refused before anything is written; when its records read whole at
// another exercise count, the report blames the contents files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/TIniFile.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {

class EUsersFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kUserNameMax = 41;
inline constexpr int kTestRecordCount = 10;

// The fixed parts of a record, as they lie on disk.
inline constexpr std::size_t kUserNameField = 42;
inline constexpr std::size_t kUserTotals = 8;
inline constexpr std::size_t kTestRecordSize = 15;
inline constexpr std::size_t kUserTail = 2 + 2 + 2 + kTestRecordCount * kTestRecordSize;

// One exercise's result (6 bytes on disk).
struct TResultSlot {
    std::int16_t Points = 0;
    std::int16_t Errors = 0;
    std::int16_t Time = 0;  // seconds; 0 = never worked
};

// One rating history entry (4 bytes on disk).
struct THistoryEntry {
    std::uint16_t Rating = 0;  // the rating before the exercise
    std::uint16_t Exercise = 0;
};

// One test (15 bytes on disk):
//   0 Theme (byte)  1 NewOnly (byte)  2 ErrorsOnly (byte)  3 EloFrom int16
//   5 EloTo int16  7 Count uint16  9 Candidates int16  11 Percent int16
//   13 Rating int16
struct TTestRecord {
    std::uint8_t Theme = 0;
    std::uint8_t NewOnly = 0;
    std::uint8_t ErrorsOnly = 0;
    std::int16_t EloFrom = 0;
    std::int16_t EloTo = 0;
    std::uint16_t Count = 0;
    std::int16_t Candidates = 0;
    std::int16_t Percent = 0;
    std::int16_t Rating = 0;
};

// The record size of a course set with `totalGames` practice exercises.
constexpr int UserRecordSize(int totalGames) {
    return static_cast<int>(kUserNameField + kUserTotals + kUserTail) + 10 * totalGames;
}
static_assert(kUserNameField == 1 + kUserNameMax);
static_assert(kUserTotals + kUserTail == 164);
static_assert(kUserTail == 156);
static_assert(UserRecordSize(3) == 236);

class TCourseUser {
public:
    TCourseUser();
    TCourseUser(const TCourseUser&) = delete;
    TCourseUser& operator=(const TCourseUser&) = delete;

    const std::string& UsersFile() const { return usersFile_; }
    void SetUsersFile(std::string path) { usersFile_ = std::move(path); }
    std::uint16_t TotalGames() const { return totalGames_; }
    void SetTotalGames(std::uint16_t total) { totalGames_ = total; }
    // Zero-filled slots and history for the current TotalGames; the other
    // fields are kept.
    void SetupArrays();
    int RecordSize() const { return recordSize_; }

    const std::string& UserName() const { return name_; }
    // Sets the name (cut to 41 characters) and loads the record of that
    // name when the file holds one. When the file does not read, Save
    // writes nothing for that name until a later SetUserName reads it.
    void SetUserName(std::string_view name);

    // The slot of global exercise n; none outside 1..T.
    TResultSlot* ResultSlot(int n);
    const std::vector<TResultSlot>& Slots() const { return slots_; }
    const std::vector<THistoryEntry>& History() const { return history_; }
    std::uint16_t HistoryCount() const { return historyCount_; }
    std::uint16_t TestCount() const { return testCount_; }
    const TTestRecord& TestRecord(int i) const { return tests_[static_cast<std::size_t>(i)]; }

    std::int32_t TotalPoints = 0;
    std::int32_t TotalMax = 0;
    std::int16_t Rating = 0;
    TTestRecord CurrentTest;

    // Writes the in-memory data into the record of the in-memory name (the
    // stored name is kept). False when the file has no such record, or the
    // record of the name did not read.
    bool Save();
    // Names in file order; with the rating, "rating name". Creates a
    // missing file empty; nothing while RecordSize is 0.
    std::vector<std::string> UserNames(bool withRating = false);
    // "rating percent name" per record (rating unsigned; percent
    // TotalPoints x 100 div TotalMax, 0 above 100 or without a maximum).
    std::vector<std::string> UserSummaries();
    // A new record after `position` (below 0 or past the last: at the end)
    // holding the in-memory data under `name`. False when another record
    // already has the name, letter case ignored.
    bool InsertUser(int position, std::string_view name, bool clear, std::int16_t rating);
    // False when `oldName` is missing or another record has `newName`.
    bool RenameUser(std::string_view oldName, std::string_view newName);
    bool DeleteUser(std::string_view name);
    // Rewrites the file in the order of `names`; nothing unless they are
    // exactly the file's names (each record matched by one entry).
    bool ReorderUsers(const std::vector<std::string>& names);
    // Appends (Rating, n) to the history and returns Rating; a full history
    // first drops its min(10, T) oldest entries.
    std::int16_t AppendHistory(int n);
    void AppendTestRecord();
    void ClearData();

    // The contents files that count the exercises, named in the report of
    // a users file whose sound records are of another count.
    void SetContentsNames(std::string names) { contentsNames_ = std::move(names); }
    // The exercise count whose records read whole over all of `bytes`
    // (names of 1..41 characters with zeros after, counts in range); -1
    // when none does.
    static int FittingExerciseCount(const std::vector<std::uint8_t>& bytes);

    // The writer of new files (tests inject a failing one).
    void SetFileWriter(vqbase::TFileWriter writer) { writer_ = writer; }

private:
    struct TFileImage;
    TFileImage ReadFile(bool createMissing) const;
    void WriteFile(const std::vector<std::uint8_t>& bytes) const;
    void EncodeData(std::uint8_t* record) const;
    void DecodeRecord(const std::uint8_t* record);
    void EncodeName(std::uint8_t* record, std::string_view name) const;

    std::string usersFile_ = "USERS.DAT";
    std::string contentsNames_;
    std::uint16_t totalGames_ = 0;
    int recordSize_ = 0;
    std::string name_ = kNoUserName;
    bool unread_ = false;
    std::vector<TResultSlot> slots_;
    std::vector<THistoryEntry> history_;
    std::uint16_t historyCount_ = 0;
    std::uint16_t testCount_ = 0;
    TTestRecord tests_[kTestRecordCount];
    vqbase::TFileWriter writer_ = nullptr;
};

// Names compared as the users file compares them: Windows-1251 letter case
// ignored.
bool SameUserName(std::string_view a, std::string_view b);

}  // namespace vqschool
