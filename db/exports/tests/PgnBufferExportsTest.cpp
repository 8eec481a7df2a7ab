// PGN buffers of records through the exports: the exact text of a record,
// the result of a record without one, the first of several games, texts
// longer than one array transfer, and a private temporary folder left as it
// was after every call, also after an error.
#include <gtest/gtest.h>

#include <string>

#include "db/core/ExportGuard.h"
#include "db/core/FileUtils.h"
#include "db/core/tests/HostRecorder.h"
#include "db/exports/tests/ExportTestSupport.h"
#include "db/records/record/TDbRecord.h"
#include "vq41db.h"

namespace vqdb::test {
namespace {

// Compares the listing of the private temporary folder before and after each test. The first
// listing is taken at the end of SetUp, so files that starting the library leaves there are not
// counted as a change.
class PgnBufferTest : public HostTest {
protected:
    void SetUp() override {
        EnsureStarted();
        HostTest::SetUp();
        before_ = TempEntries();
    }
    void TearDown() override {
        EXPECT_EQ(TempEntries(), before_) << "the private temporary folder changed";
        HostTest::TearDown();
    }

    // ListNext takes over the listing and returns it moved on, or null at the end, so the loop
    // never holds a used-up one. The names are sorted because a folder has no fixed order.
    static std::vector<std::string> TempEntries() {
        std::vector<std::string> names;
        for (auto l = ListFirst(TempDirectory() + "/*"); l; l = ListNext(std::move(l)))
            names.push_back(ListName(*l).ToStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> before_;
};

// Owns a record made through the exports and gives it back in the destructor, so an object of this
// type must not be copied. The pattern and its entries are needed only during Record_CreateRecord.
// Fields are numbered in the order of the list.
struct TRecordHandle {
    TDbRecordHandle* handle;
    explicit TRecordHandle(std::initializer_list<std::pair<const char*, int>> fields) {
        std::vector<TExportPatternEntry> entries;
        for (const auto& [name, type] : fields)
            entries.push_back({type, const_cast<char*>(name), 0, const_cast<char*>(""), nullptr});
        const TExportPattern pattern{static_cast<int>(entries.size()), entries.data()};
        handle = Record_CreateRecord(&pattern);
    }
    ~TRecordHandle() { Record_Destroy(handle); }
    TDbRecord& Record() const { return *reinterpret_cast<TDbRecord*>(handle); }
    TDbField& Field(int i) const { return Record().GetField(i); }
};

// Puts moves into a field as a PGN base would deliver them, as plain text without a result.
void SetMoves(TDbField& field, std::string_view moves) {
    field.UnpackFromBase(kPgnBase, reinterpret_cast<const std::uint8_t*>(moves.data()),
                         static_cast<std::int32_t>(moves.size()), TString());
}

// Copies the text before giving the buffer back, since the pointer is of no use afterwards. A null
// buffer is noted as a failure and read as an empty string.
std::string Buffer(TDbRecordHandle* record) {
    char* text = Record_GetPGNBuffer(record);
    EXPECT_NE(text, nullptr) << LastErrorText();
    const std::string out = text ? std::string(text) : std::string();
    Record_DeletePGNBuffer(text);
    return out;
}

TEST_F(PgnBufferTest, RecordToText) {
    TRecordHandle r({{"~16", 1}, {"~1", 1}, {"~2", 1}, {"~14", 5}, {"~22", 4}});
    r.Field(0).SetText(TString::Copy("Event"));
    r.Field(1).SetText(TString::Copy("White, A"));
    r.Field(2).SetText(TString::Copy("Black, B"));
    // Value 2 is a win for White and appears twice in the text: as the Result tag and as the
    // ending "1-0" behind the moves.
    r.Field(3).SetInt(2);
    SetMoves(r.Field(4), "1. e4 e5 2. Nf3");
    char* text = Record_GetPGNBuffer(r.handle);
    ASSERT_NE(text, nullptr);
    const std::string expected =
        "[Event \"Event\"]\r\n[White \"White, A\"]\r\n[Black \"Black, B\"]\r\n[Result \"1-0\"]\r\n\r\n"
        "1. e4 e5 2. Nf3 1-0\r\n\r\n";
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(text[expected.size()], '\0');
    Record_DeletePGNBuffer(text);
    Record_DeletePGNBuffer(nullptr);

    TRecordHandle noResult({{"~16", 1}, {"~22", 4}});
    noResult.Field(0).SetText(TString::Copy("E"));
    // Without a result field there is no Result tag, and the game ends with "*". The moves are
    // empty, so the separating space comes first on that line.
    EXPECT_EQ(Buffer(noResult.handle), "[Event \"E\"]\r\n\r\n *\r\n\r\n");
}

TEST_F(PgnBufferTest, TextToRecord) {
    TRecordHandle r({{"~16", 1}, {"~14", 5}, {"Opening", 1}, {"~22", 4}});
    r.Field(2).SetText(TString::Copy("untouched"));
    // Two games in one buffer, of which the first alone is read. The Opening tag of the second
    // must not reach the record, so that field keeps its old text.
    const std::string games =
        "[Event \"First\"]\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n[Event \"Second\"]\n[Opening \"x\"]\n\n1. e4 "
        "*\n";
    Record_CreateFromPGNBuffer(games.data(), static_cast<int>(games.size()), r.handle);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorText();
    EXPECT_EQ(r.Field(0).AsText().ToStdString(), "First");
    EXPECT_EQ(r.Field(1).GetInt(), 3);
    EXPECT_EQ(r.Field(2).AsText().ToStdString(), "untouched") << "the first game has no Opening tag";
    EXPECT_EQ(Buffer(r.handle),
              "[Event \"First\"]\r\n[Result \"0-1\"]\r\n[Opening \"untouched\"]\r\n\r\n1. d4 d5 0-1\r\n\r\n");

    // A text without games: Error 903, the record as it was.
    const std::string none = "no games; {[Event \"x\"]}\n";
    Record_CreateFromPGNBuffer(none.data(), static_cast<int>(none.size()), r.handle);
    EXPECT_EQ(LastErrorCode(), 903u);
    EXPECT_EQ(r.Field(0).AsText().ToStdString(), "First");
    // The error is cleared first, so that code 7 can come only from the call with a null text.
    ClearLastError();
    Record_CreateFromPGNBuffer(nullptr, 4, r.handle);
    EXPECT_EQ(LastErrorCode(), 7u);
}

TEST_F(PgnBufferTest, LongTextsBothWays) {
    TRecordHandle r({{"~16", 1}, {"~22", 4}});
    std::string moves;
    // Each round adds 16 characters, so the loop stops after 6250 rounds at exactly 100000. The
    // knights return to their squares each time, which keeps any number of repetitions legal.
    for (int i = 0; moves.size() < 100000; ++i) moves += "Nf3 Nf6 Ng1 Ng8 ";
    SetMoves(r.Field(1), moves);
    r.Field(0).SetText(TString::Copy("Long"));
    const std::string text = Buffer(r.handle);
    ASSERT_GT(text.size(), 100000u);
    EXPECT_EQ(text.substr(text.size() - 9), "Ng8 *\r\n\r\n");

    TRecordHandle back({{"~16", 1}, {"~22", 4}});
    Record_CreateFromPGNBuffer(text.data(), static_cast<int>(text.size()), back.handle);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorText();
    EXPECT_EQ(Buffer(back.handle), text);
}

// Round trips through the scratch bases (the text of each game made
// back from its record): run under `strace -c -e trace=fdatasync` it shows
// that scratch files are never synced.
TEST_F(PgnBufferTest, HundredRoundTrips) {
    TRecordHandle r({{"~16", 1}, {"~14", 5}, {"~22", 4}});
    // One record serves all rounds. The event number changes each time and the last move
    // alternates, so text left over from the round before could not pass the comparison.
    for (int g = 0; g < 100; ++g) {
        const std::string text = "[Event \"Game " + std::to_string(g) +
                                 "\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 e5 2. " + (g % 2 ? "Nf3" : "Bc4") +
                                 " 1-0\r\n\r\n";
        Record_CreateFromPGNBuffer(text.data(), static_cast<int>(text.size()), r.handle);
        ASSERT_EQ(LastErrorCode(), 0u) << g << ": " << LastErrorText();
        ASSERT_EQ(Buffer(r.handle), text) << g;
    }
}

}  // namespace
}  // namespace vqdb::test
