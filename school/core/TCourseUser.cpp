// TCourseUser: reading, checking and rewriting the users file.
#include "school/core/TCourseUser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ByteOrder.h"
#include "chess/CommonX.h"

namespace vqschool {

using vqbytes::LoadLE16;
using vqbytes::LoadLE32;
using vqbytes::StoreLE16;
using vqbytes::StoreLE32;

// Keeps one pupil's results in memory and moves them to and from fixed-size records of a shared
// file. No file contents are cached: an operation reads the whole file into a TFileImage, which
// checks it, changes bytes there and hands the whole image to WriteFile. SetupArrays must run
// before any of this, because it sets the record size and the lengths of the slot and history
// arrays that EncodeData and DecodeRecord walk; until then the file operations return early.
// Records are found by name through SameUserName, and read or write failures reach the caller as
// EUsersFileError.
bool SameUserName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (vqchess::UpperChar1251(a[i]) != vqchess::UpperChar1251(b[i])) return false;
    return true;
}

namespace {

// Names are cut before they are compared or stored, so a long name finds the record it was saved
// under.
std::string Cut(std::string_view name) {
    return std::string(name.substr(0, kUserNameMax));
}

// The view points into the record's own bytes and trusts the length byte, so it must not outlive a
// change of the buffer, and the length has to be checked first, as ReadFile does.
std::string_view RecordName(const std::uint8_t* record) {
    return {reinterpret_cast<const char*>(record + 1), record[0]};
}

// A record that reads whole with `total` exercises: a name of 1..41
// characters, zeros after it, counts in range.
bool PlausibleUserRecord(const std::uint8_t* r, std::size_t total) {
    // The length is checked first because the zero check below starts right after the name: for a
    // 4-character name it covers bytes 5 to 41.
    if (r[0] == 0 || r[0] > kUserNameMax) return false;
    for (std::size_t i = 1u + r[0]; i < kUserNameField; ++i)
        if (r[i] != 0) return false;
    // A slot is stored with a time of at least a second: one without a
    // time holds nothing.
    const std::uint8_t* slot = r + kUserNameField + kUserTotals;
    for (std::size_t i = 0; i < total; ++i, slot += 6)
        if (LoadLE16(slot + 4) == 0 && (LoadLE16(slot) != 0 || LoadLE16(slot + 2) != 0)) return false;
    // The tail starts at Rating; the history count lies 2 bytes on and the test count 4 bytes on.
    const std::size_t tail = kUserNameField + kUserTotals + 10u * total;
    const std::size_t history = LoadLE16(r + tail + 2);
    if (history > total || LoadLE16(r + tail + 4) > kTestRecordCount) return false;
    // The history's entries name exercises of the course.
    const std::uint8_t* entry = r + kUserNameField + kUserTotals + 6u * total;
    // Entries past the history count are not looked at, so leftovers there do not make a record
    // unsound.
    for (std::size_t i = 0; i < history; ++i, entry += 4)
        if (LoadLE16(entry + 2) < 1 || LoadLE16(entry + 2) > total) return false;
    return true;
}

}  // namespace

// Tries exercise counts from 0 upwards and returns the smallest one at which the file divides
// evenly and all records are plausible. For 472 bytes, sizes 206, 216 and 226 leave a remainder,
// while 236 (3 exercises) gives two records, which are then checked. An empty file fits no count
// and gives -1. The upper bound is the largest value the 16-bit exercise count can hold.
int TCourseUser::FittingExerciseCount(const std::vector<std::uint8_t>& bytes) {
    const std::size_t fixed = static_cast<std::size_t>(UserRecordSize(0));
    for (std::size_t total = 0; fixed + 10 * total <= bytes.size() && total <= 0xFFFF; ++total) {
        const std::size_t size = fixed + 10 * total;
        if (bytes.empty() || bytes.size() % size != 0) continue;
        bool sound = true;
        for (std::size_t at = 0; sound && at < bytes.size(); at += size)
            sound = PlausibleUserRecord(bytes.data() + at, total);
        if (sound) return static_cast<int>(total);
    }
    return -1;
}

// The whole file, checked record by record.
struct TCourseUser::TFileImage {
    std::vector<std::uint8_t> Bytes;
    int Count = 0;
    int Size = 0;  // record size

    // The index is not checked, and the pointer is good until Bytes is resized.
    std::uint8_t* Record(int i) {
        return Bytes.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(Size);
    }
    std::string_view Name(int i) const {
        return RecordName(Bytes.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(Size));
    }
    // First record of the name, letter case ignored; -1 when none.
    int Find(std::string_view name) const {
        // Relies on the name lengths having been checked, so it may be called on an image that
        // ReadFile returned.
        for (int i = 0; i < Count; ++i)
            if (SameUserName(Name(i), name)) return i;
        return -1;
    }
};

TCourseUser::TCourseUser() = default;

// Has to follow SetTotalGames, which changes the count alone: here the arrays and the record size
// are brought in line with it. Old slots and history are wiped, and pointers from ResultSlot
// become invalid. Three exercises give 206 + 30 = 236 bytes.
void TCourseUser::SetupArrays() {
    slots_.assign(totalGames_, TResultSlot{});
    history_.assign(totalGames_, THistoryEntry{});
    if (historyCount_ > totalGames_) historyCount_ = totalGames_;
    recordSize_ = UserRecordSize(totalGames_);
}

TResultSlot* TCourseUser::ResultSlot(int n) {
    // Exercises count from 1 and the vector from 0, so exercise 1 is slots_[0].
    if (n < 1 || n > static_cast<int>(slots_.size())) return nullptr;
    return &slots_[static_cast<std::size_t>(n - 1)];
}

// Returns an image whose sizes and counts are fit for use, or throws. Callers must have a non-zero
// recordSize_, since the file length is divided by it. A missing file is not an error: it gives an
// image of no records, and createMissing also puts an empty file on disk.
TCourseUser::TFileImage TCourseUser::ReadFile(bool createMissing) const {
    TFileImage image;
    image.Size = recordSize_;
    const int fd = ::open(usersFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file may pass as empty. Treating another failure, such as denied access,
        // the same way would let a later write replace records that were not read.
        if (errno != ENOENT)
            throw EUsersFileError("cannot read the users file \"" + usersFile_ +
                                  "\": " + std::strerror(errno));
        if (createMissing) WriteFile({});
        return image;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has failed to deliver nothing but this call, so it is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the cause of the failure is kept before it.
            const int err = errno;
            ::close(fd);
            throw EUsersFileError("cannot read the users file \"" + usersFile_ + "\": " + std::strerror(err));
        }
        if (n == 0) break;
        image.Bytes.insert(image.Bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    const std::string where = "the users file \"" + usersFile_ + "\"";
    const std::size_t size = static_cast<std::size_t>(recordSize_);
    if (image.Bytes.size() % size != 0) {
        // Sound records of another size: the count of exercises changed,
        // which is the contents files' doing, not this file's.
        if (const int fits = FittingExerciseCount(image.Bytes); fits >= 0)
            throw EUsersFileError(
                where + " is sound with records for " + std::to_string(fits) +
                " practice exercises, but the contents files " +
                (contentsNames_.empty() ? std::string() : contentsNames_ + " ") + "count " +
                std::to_string(totalGames_) + ": the users file fits a course of " + std::to_string(fits) +
                " exercises, so it belongs to another copy of the course or a contents file was cut or "
                "changed. "
                "The users file is left as it is; the results of this session are not saved.");
        throw EUsersFileError(
            where + " is damaged: it has " + std::to_string(image.Bytes.size()) +
            " bytes, no whole number of " + std::to_string(size) + "-byte records (" +
            std::to_string(totalGames_) + " exercises" +
            (contentsNames_.empty() ? std::string() : " in " + contentsNames_) +
            "). The users file is left as it is; the results of this session are not saved.");
    }
    image.Count = static_cast<int>(image.Bytes.size() / size);
    // Offset of Rating within a record: with 3 exercises 42 + 8 + 30 = 80, which puts the history
    // count at 82 and the test count at 84.
    const std::size_t tail = kUserNameField + kUserTotals + 10u * totalGames_;
    for (int i = 0; i < image.Count; ++i) {
        const std::uint8_t* r = image.Record(i);
        const std::string record =
            where + " is damaged: record " + std::to_string(i) + " of " + std::to_string(size) + " bytes";
        // Must come before any use of the record's name, whose view takes its length from this
        // byte.
        if (r[0] > kUserNameMax)
            throw EUsersFileError(record + ": a name of " + std::to_string(r[0]) + " characters (at most " +
                                  std::to_string(kUserNameMax) + ")");
        // Every record is written with a name: none is zeroed bytes.
        if (r[0] == 0) throw EUsersFileError(record + ": an empty name");
        // This and the next check keep a loaded historyCount_ within history_ and testCount_
        // within the ten entries of tests_, which the append methods use to index the arrays.
        if (LoadLE16(r + tail + 2) > totalGames_)
            throw EUsersFileError(record + ": " + std::to_string(LoadLE16(r + tail + 2)) +
                                  " history entries for " + std::to_string(totalGames_) + " exercises");
        if (LoadLE16(r + tail + 4) > kTestRecordCount)
            throw EUsersFileError(record + ": " + std::to_string(LoadLE16(r + tail + 4)) +
                                  " tests (at most " + std::to_string(kTestRecordCount) + ")");
    }
    return image;
}

void TCourseUser::WriteFile(const std::vector<std::uint8_t>& bytes) const {
    // The file helper's exception is turned into EUsersFileError, so callers have one type to
    // catch for reading and writing.
    try {
        vqbase::ReplaceFileContents(
            usersFile_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), writer_);
    } catch (const vqbase::EIniFileError& e) {
        throw EUsersFileError(e.what());
    }
}

void TCourseUser::EncodeName(std::uint8_t* record, std::string_view name) const {
    const std::string cut = Cut(name);
    // The whole field is cleared first: otherwise a shorter name would leave the end of the old
    // one behind it, and PlausibleUserRecord would reject the record.
    std::memset(record, 0, kUserNameField);
    record[0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(record + 1, cut.data(), cut.size());
}

// Fills everything behind the name field and leaves the name alone. The record must be recordSize_
// bytes long and the arrays sized by SetupArrays. With 3 exercises the slots take bytes 50 to 67,
// the history 68 to 79, the three counters 80 to 85 and the tests 86 to 235. DecodeRecord walks
// the same order, so the two must change together.
void TCourseUser::EncodeData(std::uint8_t* record) const {
    std::uint8_t* p = record + kUserNameField;
    StoreLE32(p, static_cast<std::uint32_t>(TotalPoints));
    StoreLE32(p + 4, static_cast<std::uint32_t>(TotalMax));
    p += kUserTotals;
    for (const TResultSlot& s : slots_) {
        StoreLE16(p, static_cast<std::uint16_t>(s.Points));
        StoreLE16(p + 2, static_cast<std::uint16_t>(s.Errors));
        StoreLE16(p + 4, static_cast<std::uint16_t>(s.Time));
        p += 6;
    }
    // All entries are written, not just the first historyCount_, so that the fields behind them
    // keep their fixed offsets.
    for (const THistoryEntry& h : history_) {
        StoreLE16(p, h.Rating);
        StoreLE16(p + 2, h.Exercise);
        p += 4;
    }
    StoreLE16(p, static_cast<std::uint16_t>(Rating));
    StoreLE16(p + 2, historyCount_);
    StoreLE16(p + 4, testCount_);
    p += 6;
    // The same holds for the ten tests; their 16-bit fields start at odd offsets and are stored
    // through the byte helpers instead of copying the struct.
    for (const TTestRecord& t : tests_) {
        p[0] = t.Theme;
        p[1] = t.NewOnly;
        p[2] = t.ErrorsOnly;
        StoreLE16(p + 3, static_cast<std::uint16_t>(t.EloFrom));
        StoreLE16(p + 5, static_cast<std::uint16_t>(t.EloTo));
        StoreLE16(p + 7, t.Count);
        StoreLE16(p + 9, static_cast<std::uint16_t>(t.Candidates));
        StoreLE16(p + 11, static_cast<std::uint16_t>(t.Percent));
        StoreLE16(p + 13, static_cast<std::uint16_t>(t.Rating));
        p += kTestRecordSize;
    }
}

// Overwrites the slots, history, totals, rating and tests with those of a checked record; name_
// and CurrentTest stay as they are.
void TCourseUser::DecodeRecord(const std::uint8_t* record) {
    const std::uint8_t* p = record + kUserNameField;
    TotalPoints = static_cast<std::int32_t>(LoadLE32(p));
    TotalMax = static_cast<std::int32_t>(LoadLE32(p + 4));
    p += kUserTotals;
    for (TResultSlot& s : slots_) {
        s.Points = static_cast<std::int16_t>(LoadLE16(p));
        s.Errors = static_cast<std::int16_t>(LoadLE16(p + 2));
        s.Time = static_cast<std::int16_t>(LoadLE16(p + 4));
        p += 6;
    }
    for (THistoryEntry& h : history_) {
        h.Rating = LoadLE16(p);
        h.Exercise = LoadLE16(p + 2);
        p += 4;
    }
    // The cast brings back the sign: stored bytes FF FF read as 65535 and become -1.
    Rating = static_cast<std::int16_t>(LoadLE16(p));
    historyCount_ = LoadLE16(p + 2);
    testCount_ = LoadLE16(p + 4);
    p += 6;
    for (TTestRecord& t : tests_) {
        t.Theme = p[0];
        t.NewOnly = p[1];
        t.ErrorsOnly = p[2];
        t.EloFrom = static_cast<std::int16_t>(LoadLE16(p + 3));
        t.EloTo = static_cast<std::int16_t>(LoadLE16(p + 5));
        t.Count = LoadLE16(p + 7);
        t.Candidates = static_cast<std::int16_t>(LoadLE16(p + 9));
        t.Percent = static_cast<std::int16_t>(LoadLE16(p + 11));
        t.Rating = static_cast<std::int16_t>(LoadLE16(p + 13));
        p += kTestRecordSize;
    }
}

// When the file has no record of the name, the data in memory stay as they were and go on under
// the new name. With no record size set yet, only the name is taken.
void TCourseUser::SetUserName(std::string_view name) {
    name_ = Cut(name);
    unread_ = false;
    if (recordSize_ == 0) return;
    // Set before the read and cleared after it, so an exception from ReadFile leaves the flag up
    // and Save refuses to overwrite a record whose data were not loaded.
    unread_ = true;
    TFileImage image = ReadFile(false);
    unread_ = false;
    const int i = image.Find(name_);
    if (i >= 0) DecodeRecord(image.Record(i));
}

bool TCourseUser::Save() {
    if (recordSize_ == 0) return false;
    // Read afresh, so the other records go back to disk as they are now, not as they were when the
    // pupil was loaded.
    TFileImage image = ReadFile(false);
    // The data of a record that could not be read is not written over it.
    if (unread_) return false;
    const int i = image.Find(name_);
    if (i < 0) return false;
    EncodeData(image.Record(i));
    WriteFile(image.Bytes);
    return true;
}

std::vector<std::string> TCourseUser::UserNames(bool withRating) {
    std::vector<std::string> names;
    if (recordSize_ == 0) return names;
    TFileImage image = ReadFile(true);
    // Offset of Rating, past the name, the totals and 10 bytes per exercise.
    const std::size_t rating = kUserNameField + kUserTotals + 10u * totalGames_;
    for (int i = 0; i < image.Count; ++i) {
        std::string line;
        if (withRating)
            line = std::to_string(static_cast<std::int16_t>(LoadLE16(image.Record(i) + rating))) + " ";
        names.push_back(line.append(image.Name(i)));
    }
    return names;
}

std::vector<std::string> TCourseUser::UserSummaries() {
    std::vector<std::string> lines;
    if (recordSize_ == 0) return lines;
    TFileImage image = ReadFile(true);
    const std::size_t rating = kUserNameField + kUserTotals + 10u * totalGames_;
    for (int i = 0; i < image.Count; ++i) {
        const std::uint8_t* r = image.Record(i);
        // Widened to 64 bits because of the product below: 30,000,000 points times 100 no longer
        // fits in 32 bits.
        const std::int64_t points = static_cast<std::int32_t>(LoadLE32(r + kUserNameField));
        const std::int64_t max = static_cast<std::int32_t>(LoadLE32(r + kUserNameField + 4));
        // The division drops the fraction: 3 of 8 points give 37. A total of 9 of 8 would give
        // 112, which the next line turns into 0.
        std::int64_t percent = max > 0 ? points * 100 / max : 0;
        if (percent > 100) percent = 0;
        lines.push_back(std::to_string(LoadLE16(r + rating)) + " " + std::to_string(percent) + " " +
                        std::string(image.Name(i)));
    }
    return lines;
}

bool TCourseUser::InsertUser(int position, std::string_view name, bool clear, std::int16_t rating) {
    if (recordSize_ == 0) return false;
    TFileImage image = ReadFile(false);
    const std::string cut = Cut(name);
    // Tested before anything in memory is touched, so a refused name leaves the current pupil in
    // place.
    if (image.Find(cut) >= 0) return false;
    name_ = cut;
    unread_ = false;
    // Position is the record to insert behind. With 3 records, 0 puts the new one second and -1
    // becomes 2, the end. In an empty file any position becomes -1, so the insertion offset below
    // is 0.
    if (position < 0 || position > image.Count - 1) position = image.Count - 1;
    // Without clear, the new record starts as a copy of the data in memory, apart from the rating
    // passed in.
    if (clear) {
        std::fill(slots_.begin(), slots_.end(), TResultSlot{});
        std::fill(history_.begin(), history_.end(), THistoryEntry{});
        historyCount_ = 0;
        testCount_ = 0;
        TotalPoints = 0;
        TotalMax = 0;
    }
    Rating = rating;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordSize_));
    EncodeName(record.data(), name_);
    EncodeData(record.data());
    const auto at = image.Bytes.begin() + static_cast<std::ptrdiff_t>(position + 1) * recordSize_;
    image.Bytes.insert(at, record.begin(), record.end());
    WriteFile(image.Bytes);
    return true;
}

bool TCourseUser::RenameUser(std::string_view oldName, std::string_view newName) {
    if (recordSize_ == 0) return false;
    TFileImage image = ReadFile(false);
    const int i = image.Find(oldName);
    if (i < 0) return false;
    const std::string cut = Cut(newName);
    // The record itself is left out of the comparison, so a change of letter case alone, such as
    // "anna" to "Anna", is allowed.
    for (int j = 0; j < image.Count; ++j)
        if (j != i && SameUserName(image.Name(j), cut)) return false;
    name_ = cut;
    EncodeName(image.Record(i), cut);
    WriteFile(image.Bytes);
    return true;
}

bool TCourseUser::DeleteUser(std::string_view name) {
    if (recordSize_ == 0) return false;
    TFileImage image = ReadFile(false);
    const int i = image.Find(name);
    if (i < 0) return false;
    const auto at = image.Bytes.begin() + static_cast<std::ptrdiff_t>(i) * recordSize_;
    // The records behind the deleted one close the gap, so their positions drop by one.
    image.Bytes.erase(at, at + recordSize_);
    WriteFile(image.Bytes);
    // Memory is reset after the write: if that throws, the pupil's data are still there.
    if (name == name_) {
        name_ = kNoUserName;
        unread_ = false;
        std::fill(slots_.begin(), slots_.end(), TResultSlot{});
        std::fill(history_.begin(), history_.end(), THistoryEntry{});
        historyCount_ = 0;
        Rating = 0;
        TotalPoints = 0;
        TotalMax = 0;
    }
    return true;
}

bool TCourseUser::ReorderUsers(const std::vector<std::string>& names) {
    if (recordSize_ == 0) return false;
    TFileImage image = ReadFile(false);
    // With equal numbers of names and records, giving each record an entry of its own also uses up
    // all entries, so no separate check for leftovers is needed.
    if (image.Count == 0 || static_cast<int>(names.size()) != image.Count) return false;
    // Each record takes the entry of its exact name, else the first unused
    // entry equal but for letter case; every entry must be taken once.
    std::vector<int> recordOf(names.size(), -1);
    for (int i = 0; i < image.Count; ++i) {
        int entry = -1;
        // Exact matches go first, so that of two names differing only in letter case each record
        // gets its own entry where the list spells it exactly.
        for (std::size_t e = 0; e < names.size() && entry < 0; ++e)
            if (recordOf[e] < 0 && names[e] == image.Name(i)) entry = static_cast<int>(e);
        for (std::size_t e = 0; e < names.size() && entry < 0; ++e)
            if (recordOf[e] < 0 && SameUserName(names[e], image.Name(i))) entry = static_cast<int>(e);
        // Nothing has been written yet, so a list that does not match leaves the file unchanged.
        if (entry < 0) return false;
        recordOf[static_cast<std::size_t>(entry)] = i;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.Bytes.size());
    // recordOf is indexed by the new place and holds the old one: a file of Anna, Boris with the
    // list Boris, Anna gives {1, 0}, and Boris is copied first.
    for (int r : recordOf) {
        const std::uint8_t* p = image.Record(r);
        bytes.insert(bytes.end(), p, p + recordSize_);
    }
    WriteFile(bytes);
    return true;
}

// Changes memory only; the entry reaches the file with the next Save. Without exercises there is
// no room for an entry, and Rating is returned alone.
std::int16_t TCourseUser::AppendHistory(int n) {
    const std::size_t total = history_.size();
    if (total == 0) return Rating;
    std::size_t count = historyCount_ + 1u;
    if (count > total) {
        // With 30 exercises and a full history, count is 31: ten entries go, the other 20 move to
        // the front and the new one lands at index 20. With 5 exercises all five go and the new
        // entry takes index 0.
        const std::size_t drop = std::min<std::size_t>(10, total);
        std::copy(history_.begin() + static_cast<std::ptrdiff_t>(drop), history_.end(), history_.begin());
        count -= drop;
    }
    historyCount_ = static_cast<std::uint16_t>(count);
    history_[count - 1] = {static_cast<std::uint16_t>(Rating), static_cast<std::uint16_t>(n)};
    return Rating;
}

void TCourseUser::AppendTestRecord() {
    if (testCount_ >= kTestRecordCount) {
        // In a full list entries 1 to 9 move to 0 to 8, dropping the oldest, and the new test
        // takes index 9.
        std::copy(tests_ + 1, tests_ + kTestRecordCount, tests_);
        testCount_ = kTestRecordCount;
    } else {
        ++testCount_;
    }
    tests_[testCount_ - 1] = CurrentTest;
}

// Works on memory alone: name_, CurrentTest and the file keep their contents until a Save writes
// the cleared data.
void TCourseUser::ClearData() {
    std::fill(slots_.begin(), slots_.end(), TResultSlot{});
    std::fill(history_.begin(), history_.end(), THistoryEntry{});
    historyCount_ = 0;
    testCount_ = 0;
    Rating = 0;
    TotalPoints = 0;
    TotalMax = 0;
}

}  // namespace vqschool
