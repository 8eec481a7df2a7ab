// Odd PGN games into a native base on both import paths (a PGN base
// appended with Base_AppendAnother; Record_CreateFromPGNBuffer and
// Base_Write): set-up positions without one king a side and other set-ups
// the game module reads are either read back as they were or refused and
// counted, never stored as a record that does not read; and PGN dates with
// parts out of range or in short forms through a native base and back.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TDbRoundField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TReadAhead.h"
#include "testing/Files.h"

namespace vqdb::test {
namespace {

// What becomes of a set-up game: read back equal, refused by the native
// base (its position), or refused by the game module (a FEN it would change).
enum TSetUpOutcome { kKept, kRefused, kNotRead };

struct TSetUpCase {
    const char* name;
    const char* fen;
    const char* moves;
    TSetUpOutcome outcome;
};

const TSetUpCase kSetUps[] = {
    {"legal set-up", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "1. e4 Kd7", kKept},
    {"no king", "8/8/8/8/8/8/8/8 w - - 0 1", "", kRefused},
    {"one king", "4k3/8/8/8/8/8/8/8 w - - 0 1", "", kRefused},
    {"nine kings", "KKKKKKKK/8/8/8/8/8/8/k7 w - - 0 1", "", kRefused},
    {"both kings in check", "4k3/8/8/8/8/8/4R3/r3K3 w - - 0 1", "", kKept},
    {"pawn on the first rank", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "", kNotRead},
    {"garbage FEN", "garbage", "", kNotRead},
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
    int refusedCount = 0;
    int notReadCount = 0;
    for (const TSetUpCase& c : kSetUps) {
        all += SetUpGame(c);
        keptCount += c.outcome == kKept;
        refusedCount += c.outcome == kRefused;
        notReadCount += c.outcome == kNotRead;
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
        ASSERT_EQ(HostRecorder::dialogs.size(), 2u);
        const std::string refused = HostRecorder::dialogs[0];
        EXPECT_NE(refused.find(std::to_string(refusedCount) + " games not appended: set-up"),
                  std::string::npos)
            << refused;
        const std::string notRead = HostRecorder::dialogs[1];
        EXPECT_NE(
            notRead.find(std::to_string(notReadCount) + " games not appended, their text not read whole"),
            std::string::npos)
            << notRead;
        HostRecorder::dialogs.clear();
    }

    // Path 2: each game through a PGN buffer into a record, then written.
    TDbBase* written = Create("written");
    TRecord record(written);
    for (const TSetUpCase& c : kSetUps) {
        const std::string text = SetUpGame(c);
        Record_CreateFromPGNBuffer(text.data(), static_cast<int>(text.size()), record.Get());
        ASSERT_EQ(LastError(), "") << c.name;
        const int position = Base_Write(written, 0x10000000, record.Get());
        if (c.outcome == kKept) {
            EXPECT_GE(position, 0) << c.name << ": " << LastError();
        } else {
            EXPECT_EQ(position, -1) << c.name;
            const std::string error = LastError();
            EXPECT_NE(error.find("812"), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(c.outcome == kRefused ? "set-up position" : "game text not read whole"),
                      std::string::npos)
                << c.name << ": " << error;
        }
    }

    for (TDbBase* base : {appended[0], appended[1], written}) {
        std::vector<std::pair<std::string, std::string>> rows = ReadAll(base);
        std::vector<std::pair<std::string, std::string>> expected;
        for (const TSetUpCase& c : kSetUps)
            if (c.outcome == kKept) expected.emplace_back(c.name, ModuleText(SetUpGame(c)));
        EXPECT_EQ(rows, expected);
    }
    EXPECT_EQ(LastError(), "");
}

// Ten games as other programs write them, five lines each (game 2 six);
// games 3, 6 and 9
// cannot be read whole (an illegal move, a FEN with unknown letters, a word
// that is no move).
const char* const kTenGames[] = {
    "1. e4 d5 2. d4 b8d7 *",
    "1. e4 e5; romantic era\n2. Nf3 Nc6 *",
    "1. e4 e5 2. Ke3 Nc6 3. Nf3 *",
    "1. e4 -- 2. d4 *",
    "1. e4 +- e5 -+ 2. Nf3 inf *",
    "",
    "1. e4 e5 2. Nf3 ... Nc6 \xC2\xBD-\xC2\xBD",
    ("1. d4 ( 1. c4 -- ) 1... d5 1\xE2\x80\x93"
     "0"),
    "1. e4 Qq9 *",
    "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O\xE2\x80\x91O *",
};

std::string TenGame(int k) {
    const std::string event = "[Event \"g" + std::to_string(k + 1) + "\"]\n";
    if (k == 5) return event + "[FEN \"4k3/4XXX1/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Ke2 *\n\n";
    return event + "[Site \"?\"]\n\n" + kTenGames[k] + "\n\n";
}

// The append stores the seven games read whole and leaves out the three
// that are not, reporting them once by number and line, on both read paths.
TEST_F(ImportEdge, GamesNotReadWholeAreLeftOutAndReported) {
    std::string all;
    for (int k = 0; k < 10; ++k) all += TenGame(k);
    vqtesting::WriteText(folder_ / "ten.pgn", all);
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "ten").c_str(), 2));
    ASSERT_EQ(Base_GetBaseLength(pgn), 10);
    std::vector<std::pair<std::string, std::string>> expected;
    for (int k = 0; k < 10; ++k)
        if (k != 2 && k != 5 && k != 8)
            expected.emplace_back("g" + std::to_string(k + 1), ModuleText(TenGame(k)));

    TDbBase* appended[2] = {Create("ten_read"), Create("ten_ahead")};
    for (int ahead = 0; ahead < 2; ++ahead) {
        TReadAhead::OverrideForTests(ahead ? 3 : 0, ahead ? 2 : 0);
        TDbSubsetHandle* subset = Subset_CreateTmp(10);
        Subset_IncludeRange(subset, 0, -1);
        HostRecorder::dialogs.clear();
        EXPECT_EQ(Base_AppendAnother(pgn, appended[ahead], subset, 0, 0, nullptr), 7) << LastError();
        Subset_Destroy(subset);
        TReadAhead::OverrideForTests(-1, 0);
        EXPECT_EQ(HostRecorder::dialogs.size(), 1u) << ahead;
        EXPECT_EQ(
            LastDialog(),
            "1 4 Error # 2105\nGames not appended: their text was not read whole\n3 games not appended, "
            "their text not read whole: game 3 (line 12), game 6 (line 27), game 9 (line 42)")
            << ahead;
        EXPECT_EQ(ReadAll(appended[ahead]), expected) << ahead;
    }
    // The games read whole hold every move of their text.
    for (const auto& [event, text] : expected)
        EXPECT_EQ(text.find("Z0") != std::string::npos, event == "g4" || event == "g8") << event << text;
}

// Files of other programs that imported changed or with games lost while
// the import reported success: each imports as the games it holds (event
// and the game module's text of each game's moves alone), a drop's game
// left out and reported (2105), never a game split, merged or cut.
TEST_F(ImportEdge, GamesOfOtherProgramsImportWhole) {
    struct TGame {
        const char* event;
        const char* moves;
    };
    struct TCase {
        const char* name;
        std::string text;
        std::vector<TGame> games;
        int leftOut;
    };
    const TCase cases[] = {
        {"a drop",
         "[Event \"a\"]\n\n1. e4 e5 2. Q@h5 Nc6 *\n\n[Event \"b\"]\n\n1. e4 e5 2. P@d4 *\n\n"
         "[Event \"c\"]\n\n1. d4 *\n",
         {{"c", "1. d4 *"}},
         2},
        {"moves without numbers or tags", "e4 e5 Nf3 Nc6 Bb5 *\n", {{"", "1. e4 e5 2. Nf3 Nc6 3. Bb5 *"}}, 0},
        {"moves without numbers after a game",
         "1. d4 d5 1-0\n\ne4 e5 *\n",
         {{"", "1. d4 d5 1-0"}, {"", "e4 e5 *"}},
         0},
        {"a comment line before tagless moves",
         "{ Game played inaccurately. }\n1. b3 e5 *\n",
         {{"", "{ Game played inaccurately. } 1. b3 e5 *"}},
         0},
        {"a tag on the line of the last result",
         "[Event \"A\"]\n\n1. e4 e5 1-0 [Event \"B\"]\n[White \"W2\"]\n\n1. d4 d5 0-1\n",
         {{"A", "1. e4 e5 1-0"}, {"B", "1. d4 d5 0-1"}},
         0},
        {"two games on one line",
         "[Event \"A\"][Round \"11\"]a4(b4)a6!?{comment}a5*[Event \"B\"][Round \"12\"]h4(g4)h6{comment}h5*",
         {{"A", "a4(b4)a6!?{comment}a5*"}, {"B", "h4(g4)h6{comment}h5*"}},
         0},
        {"NAGs against moves and behind a backslash",
         "[Event \"n\"]\n\n1. e4$1 e5 2. Nf3 \\$14 Nc6 (2... d6$6) *\n",
         {{"n", "1. e4 $1 e5 2. Nf3 $14 Nc6 (2... d6 $6) *"}},
         0},
        {"a byte-order mark", "\xEF\xBB\xBF[Event \"m\"]\r\n\r\n1. c4 *\r\n", {{"m", "1. c4 *"}}, 0},
        {"quotes inside tag values",
         "[Event \"LA CC Handicap Tour \"C\"\"]\n[White \"\"Socrates Expert\"\"]\n\n1. f4 *\n\n"
         "[Event \"q\"]\n\n1. g3 *\n",
         {{"LA CC Handicap Tour \"C\"", "1. f4 *"}, {"q", "1. g3 *"}},
         0},
    };
    int leaf = 0;
    for (const TCase& c : cases) {
        const std::string name = "others" + std::to_string(leaf++);
        vqtesting::WriteText(folder_ / (name + ".pgn"), c.text);
        TDbBase* pgn = Keep(Base_BaseOpen((folder_ / name).c_str(), 2));
        const int n = Base_GetBaseLength(pgn);
        ASSERT_EQ(n, static_cast<int>(c.games.size()) + c.leftOut) << c.name;
        TDbBase* native = Create(name + "-native");
        TDbSubsetHandle* subset = Subset_CreateTmp(n);
        Subset_IncludeRange(subset, 0, -1);
        HostRecorder::dialogs.clear();
        EXPECT_EQ(Base_AppendAnother(pgn, native, subset, 0, 0, nullptr), static_cast<int>(c.games.size()))
            << c.name << ": " << LastError();
        Subset_Destroy(subset);
        const bool reported = !HostRecorder::dialogs.empty() &&
                              HostRecorder::dialogs.back().find("Error # 2105") != std::string::npos;
        EXPECT_EQ(reported, c.leftOut > 0) << c.name;
        HostRecorder::dialogs.clear();
        std::vector<std::pair<std::string, std::string>> expected;
        for (const TGame& g : c.games) expected.emplace_back(g.event, ModuleText(g.moves));
        EXPECT_EQ(ReadAll(native), expected) << c.name;
    }
    EXPECT_EQ(LastError(), "");
}

struct TDateCase {
    const char* text;
    const char* back;
};

// A part out of range is unknown; the other parts stay where they were.
const TDateCase kDates[] = {
    {"2012.10.20", "2012.10.20"},
    {"2012.13.10", "2012.??.??"},
    {"2012.20.10", "2012.??.??"},
    {"2012.12.32", "2012.12.??"},
    {"2012.12.31", "2012.12.31"},
    {"2012.00.15", "2012.??.??"},
    {"2012.99.99", "2012.??.??"},
    {"2013.2.8", "????.??.??"},
    {"2013.02", "2013.02.??"},
    {"????.??.??", "????.??.??"},
    {"2013.??.??", "2013.??.??"},
    {"2013.05.??", "2013.05.??"},
    // A year, or a year and month, alone keeps what it has.
    {"1957", "1957.??.??"},
    {"1957.10", "1957.10.??"},
    {"1957.??", "1957.??.??"},
    {"????", "????.??.??"},
    {"57", "????.??.??"},
    {"1957.1", "????.??.??"},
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

// A round text: the value the PGN base reads (whether the field holds the
// text), the Round tag it is written back with, and the value a native base
// stores of it.
struct TRoundCase {
    const char* text;
    std::int32_t value;
    bool held;
    const char* back;
    std::int32_t stored;
};

const TRoundCase kRounds[] = {
    {"1.2.3.4.5.6.7.8", 0, false, "?", 0},
    {"70000", 70000 * 512, true, "70000", 0},
    {"63.511", 32767, true, "63.511", 32767},
    {"64", 32768, true, "64", 0},
    {"1.512", 0, false, "?", 0},
    {"3.1", 1537, true, "3.1", 1537},
    {"?", 0, true, "?", 0},
    {"-", 0, true, "?", 0},
    {"", 0, true, "?", 0},
    {"4194303.511", INT_MAX, true, "4194303.511", 0},
    {"4194304", 0, false, "?", 0},
};

// The record's round field; null when it has none.
const TDbRoundField* RoundOf(TRecord& record) {
    TDbRecord& fields = *reinterpret_cast<TDbRecord*>(record.Get());
    for (int i = 0; i < fields.Count(); ++i)
        if (auto* round = dynamic_cast<TDbRoundField*>(&fields.GetField(i))) return round;
    return nullptr;
}

// The Round tag of the record's PGN text.
std::string RoundTagOf(TRecord& record) {
    char* text = Record_GetPGNBuffer(record.Get());
    if (!text) return "(no text)";
    const std::string pgn(text);
    Record_DeletePGNBuffer(text);
    const std::size_t at = pgn.find("[Round \"");
    if (at == std::string::npos) return "(no tag)";
    const std::size_t from = at + 8;
    return pgn.substr(from, pgn.find('"', from) - from);
}

// A round the field cannot hold is read as the empty round without an
// error; an import stores every game, the rounds a native base cannot hold
// empty, and reports those games once by number and line.
TEST_F(ImportEdge, RoundsTheFieldCannotHoldAreEmptiedAndReported) {
    std::string all;
    for (std::size_t k = 0; k < std::size(kRounds); ++k)
        all +=
            "[Event \"r" + std::to_string(k + 1) + "\"]\n[Round \"" + kRounds[k].text + "\"]\n\n1. e4 *\n\n";
    vqtesting::WriteText(folder_ / "rounds.pgn", all);
    TDbBase* pgn = Keep(Base_BaseOpen((folder_ / "rounds").c_str(), 2));
    const int n = static_cast<int>(std::size(kRounds));
    ASSERT_EQ(Base_GetBaseLength(pgn), n);

    HostRecorder::dialogs.clear();
    {
        TRecord record(pgn);
        for (int r = 0; r < n; ++r) {
            const TRoundCase& c = kRounds[r];
            ASSERT_EQ(Base_Read(pgn, r, record.Get()), 1) << c.text << ": " << LastError();
            const TDbRoundField* round = RoundOf(record);
            ASSERT_NE(round, nullptr);
            EXPECT_EQ(round->Value(), c.value) << c.text;
            EXPECT_EQ(round->Held(), c.held) << c.text;
            EXPECT_EQ(RoundTagOf(record), c.back) << c.text;
        }
    }
    EXPECT_TRUE(HostRecorder::dialogs.empty());
    EXPECT_EQ(LastError(), "");

    TPatternBuilder rounds;
    rounds.Add(1, "~16").Add(6, "~17").Add(4, "~22");
    for (int ahead = 0; ahead < 2; ++ahead) {
        TDbBase* native =
            Keep(Base_BaseCreate((folder_ / ("rounds" + std::to_string(ahead))).c_str(), rounds.Get(), 0));
        TReadAhead::OverrideForTests(ahead ? 3 : 0, ahead ? 2 : 0);
        TDbSubsetHandle* subset = Subset_CreateTmp(n);
        Subset_IncludeRange(subset, 0, -1);
        HostRecorder::dialogs.clear();
        EXPECT_EQ(Base_AppendAnother(pgn, native, subset, 0, 0, nullptr), n) << LastError();
        Subset_Destroy(subset);
        TReadAhead::OverrideForTests(-1, 0);
        EXPECT_EQ(HostRecorder::dialogs.size(), 1u) << ahead;
        EXPECT_EQ(
            LastDialog(),
            "1 4 Error # 2106\nRounds not kept: the round field cannot hold them\n6 games appended with "
            "an empty round, their round not kept: game 1 (line 1), game 2 (line 6), game 4 (line 16), "
            "game 5 (line 21), game 10 (line 46), ...")
            << ahead;

        TRecord record(native);
        for (int r = 0; r < n; ++r) {
            const TRoundCase& c = kRounds[r];
            ASSERT_EQ(Base_Read(native, r, record.Get()), 1) << c.text << ": " << LastError();
            const TDbRoundField* round = RoundOf(record);
            ASSERT_NE(round, nullptr);
            EXPECT_EQ(round->Value(), c.stored) << c.text;
            EXPECT_TRUE(round->Held()) << c.text;
            EXPECT_EQ(RoundTagOf(record), c.stored == 0 ? "?" : c.back) << c.text;
        }
    }

    // A single write of such a record says so too; one whose round is kept
    // says nothing.
    TDbBase* direct = Keep(Base_BaseCreate((folder_ / "direct").c_str(), rounds.Get(), 0));
    TRecord record(pgn);
    for (int r = 0; r < n; ++r) {
        const TRoundCase& c = kRounds[r];
        ASSERT_EQ(Base_Read(pgn, r, record.Get()), 1) << c.text;
        HostRecorder::dialogs.clear();
        Base_Write(direct, 0x10000000, record.Get());
        const bool emptied = !c.held || c.stored != c.value;
        ASSERT_EQ(HostRecorder::dialogs.size(), emptied ? 1u : 0u) << c.text;
        if (emptied) {
            EXPECT_EQ(LastDialog(),
                      "1 4 Error # 2106\nRounds not kept: the round field cannot hold them\nthe record was "
                      "written with an empty round")
                << c.text;
        }
    }
    EXPECT_EQ(Base_GetBaseLength(direct), n);
}

}  // namespace
}  // namespace vqdb::test
