// Odd PGN games into a native base on both import paths (a PGN base
// appended with Base_AppendAnother; Record_CreateFromPGNBuffer and
// Base_Write): set-up positions without one king a side and other set-ups
// the game module reads are either read back as they were or refused and
// counted, never stored as a record that does not read; and PGN dates with
// parts out of range or in short forms through a native base and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TReadAhead.h"
#include "testing/Files.h"

namespace vqdb::test {
namespace {

struct TSetUpCase {
    const char* name;
    const char* fen;
    const char* moves;
    bool kept;  // read back equal; else refused
};

const TSetUpCase kSetUps[] = {
    {"legal set-up", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "1. e4 Kd7", true},
    {"no king", "8/8/8/8/8/8/8/8 w - - 0 1", "", false},
    {"one king", "4k3/8/8/8/8/8/8/8 w - - 0 1", "", false},
    {"nine kings", "KKKKKKKK/8/8/8/8/8/8/k7 w - - 0 1", "", false},
    {"both kings in check", "4k3/8/8/8/8/8/4R3/r3K3 w - - 0 1", "", true},
    {"pawn on the first rank", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "", true},
    {"garbage FEN", "garbage", "", false},
};

std::string SetUpGame(const TSetUpCase& c) {
    return std::string("[Event \"") + c.name + "\"]\n[SetUp \"1\"]\n[FEN \"" + c.fen + "\"]\n\n" + c.moves +
           " *\n\n";
}

class ImportEdge : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        games_.Add(1, "~16").Add(3, "~15", "F").Add(4, "~22");
    }
    void TearDown() override {
        for (TDbBase* base : open_) Base_BaseDestroy(base);
        NativeExportTest::TearDown();
    }
    TDbBase* Keep(TDbBase* base) {
        EXPECT_NE(base, nullptr) << LastError();
        open_.push_back(base);
        return base;
    }
    TDbBase* Create(const std::string& leaf) {
        return Keep(Base_BaseCreate((folder_ / leaf).c_str(), games_.Get(), 0));
    }
    // Event name and game text of every record of the base; a record that
    // does not read fails the test.
    std::vector<std::pair<std::string, std::string>> ReadAll(TDbBase* base) {
        std::vector<std::pair<std::string, std::string>> rows;
        TRecord record(base);
        for (int r = 0; r < Base_GetBaseLength(base); ++r) {
            EXPECT_EQ(Base_Read(base, r, record.Get()), 1) << "record " << r << ": " << LastError();
            TDbRecord& fields = *reinterpret_cast<TDbRecord*>(record.Get());
            std::string event, game;
            for (int i = 0; i < fields.Count(); ++i) {
                if (fields.GetField(i).Type() == kStringField)
                    event = fields.GetField(i).AsText().ToStdString();
                if (fields.GetField(i).Type() == kChessField) game = GamePgn(record.Field(i));
            }
            rows.emplace_back(event, game);
        }
        return rows;
    }

    TPatternBuilder games_;
    std::vector<TDbBase*> open_;
};

// The game text the game module makes of a PGN game.
std::string ModuleText(const std::string& pgn) {
    VQGM_Game* game = GameCreate();
    GameReadPgn(game, pgn.data(), static_cast<uint32_t>(pgn.size()));
    GameFinish(game);
    const char* text = nullptr;
    uint32_t length = 0;
    std::string out = GameWritePgn(game, &text, &length) ? std::string(text, length) : "(none)";
    GameDestroy(game);
    return out;
}

TEST_F(ImportEdge, SetUpPositionsAreKeptOrRefusedOnBothPaths) {
    std::string all;
    int keptCount = 0;
    for (const TSetUpCase& c : kSetUps) {
        all += SetUpGame(c);
        keptCount += c.kept;
    }
    const int n = static_cast<int>(std::size(kSetUps));
    vqtesting::WriteText(folder_ / "setups.pgn", all);
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "setups").c_str(), 2));
    ASSERT_EQ(Base_GetBaseLength(pgn), n);

    // Path 1: the PGN base appended, record by record, read in turn and
    // read ahead on worker threads.
    TDbBase* appended[2] = {Create("appended"), Create("ahead")};
    for (int ahead = 0; ahead < 2; ++ahead) {
        TReadAhead::OverrideForTests(ahead ? 3 : 0, ahead ? 2 : 0);
        TDbSubsetHandle* subset = Subset_CreateTmp(n);
        Subset_IncludeRange(subset, 0, -1);
        HostRecorder::dialogs.clear();
        EXPECT_EQ(Base_AppendAnother(pgn, appended[ahead], subset, 0, 0, nullptr), keptCount) << LastError();
        Subset_Destroy(subset);
        TReadAhead::OverrideForTests(-1, 0);
        const std::string report = LastDialog();
        EXPECT_NE(report.find(std::to_string(n - keptCount) + " games not appended"), std::string::npos)
            << report;
    }

    // Path 2: each game through a PGN buffer into a record, then written.
    TDbBase* written = Create("written");
    TRecord record(written);
    for (const TSetUpCase& c : kSetUps) {
        const std::string text = SetUpGame(c);
        Record_CreateFromPGNBuffer(text.data(), static_cast<int>(text.size()), record.Get());
        ASSERT_EQ(LastError(), "") << c.name;
        const int position = Base_Write(written, 0x10000000, record.Get());
        if (c.kept) {
            EXPECT_GE(position, 0) << c.name << ": " << LastError();
        } else {
            EXPECT_EQ(position, -1) << c.name;
            const std::string error = LastError();
            EXPECT_NE(error.find("812"), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find("set-up position"), std::string::npos) << c.name << ": " << error;
        }
    }

    for (TDbBase* base : {appended[0], appended[1], written}) {
        std::vector<std::pair<std::string, std::string>> rows = ReadAll(base);
        std::vector<std::pair<std::string, std::string>> expected;
        for (const TSetUpCase& c : kSetUps)
            if (c.kept) expected.emplace_back(c.name, ModuleText(SetUpGame(c)));
        EXPECT_EQ(rows, expected);
    }
    EXPECT_EQ(LastError(), "");
}

struct TDateCase {
    const char* text;
    const char* back;
};

// A part out of range is unknown; the other parts stay where they were.
const TDateCase kDates[] = {
    {"2012.10.20", "2012.10.20"}, {"2012.13.10", "2012.??.??"}, {"2012.20.10", "2012.??.??"},
    {"2012.12.32", "2012.12.??"}, {"2012.12.31", "2012.12.31"}, {"2012.00.15", "2012.??.??"},
    {"2012.99.99", "2012.??.??"}, {"2013.2.8", "????.??.??"},   {"2013.02", "????.??.??"},
    {"????.??.??", "????.??.??"}, {"2013.??.??", "2013.??.??"}, {"2013.05.??", "2013.05.??"},
};

TEST_F(ImportEdge, DatesThroughANativeBase) {
    std::string all;
    for (const TDateCase& c : kDates)
        all += std::string("[Event \"") + c.text + "\"]\n[Date \"" + c.text + "\"]\n\n1. e4 *\n\n";
    vqtesting::WriteText(folder_ / "dates.pgn", all);
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "dates").c_str(), 2));
    const int n = static_cast<int>(std::size(kDates));
    TDbBase* native = Create("dates");
    TDbSubsetHandle* subset = Subset_CreateTmp(n);
    Subset_IncludeRange(subset, 0, -1);
    ASSERT_EQ(Base_AppendAnother(pgn, native, subset, 0, 0, nullptr), n) << LastError();
    Subset_Destroy(subset);

    TRecord record(native);
    for (int r = 0; r < n; ++r) {
        ASSERT_EQ(Base_Read(native, r, record.Get()), 1) << LastError();
        char* text = Record_GetPGNBuffer(record.Get());
        ASSERT_NE(text, nullptr) << LastError();
        const std::string pgnText(text);
        Record_DeletePGNBuffer(text);
        EXPECT_NE(pgnText.find(std::string("[Date \"") + kDates[r].back + "\"]"), std::string::npos)
            << kDates[r].text << " came back as\n"
            << pgnText;
    }
}

}  // namespace
}  // namespace vqdb::test
