// The demo course: the generator's files (the same bytes on every run), the
// data module over them with the course bases read through the database
// client, the bases holding the games of the text, each exercise compiled to
// what it is meant to be, the games against pgn-extract, and the
// generator's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/TIniFile.h"
#include "client/DbBinding.h"
#include "client/TDatabaseClient.h"
#include "client/TField.h"
#include "client/TRecord.h"
#include "school/core/CourseGameText.h"
#include "school/core/LangText.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TExerciseCompiler.h"
#include "school/core/tests/ExerciseTestKit.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

using namespace vqschool;

namespace {

// Runs the demo course generator as a separate program and checks what it writes from several
// sides. The fixture generates the course once into a temporary folder that its tests share and
// only read; a test that needs another run or a broken source makes a folder of its own. From
// there the data module, the course bases and the user and settings files are opened as a reader
// would open them. The same games are also read straight from the text, so base, text reader,
// exercise compiler and pgn-extract can be held against one another. The order plover, then
// etalon, fixes course numbers 1 and 2 and the order of the games compared.
const std::string kTool = VQ_MAKE_DEMO_COURSE;
const char* const kPgnExtract = "/usr/games/pgn-extract";

// Without a name this is the source folder itself, with its closing slash, which is the form the
// generator is given.
std::string DemoSource(const std::string& name = "") {
    return vqtesting::SourcePath("tools/build/demo_course/" + name);
}

// Runs the generator; its exit code, its report in `report`.
int MakeDemo(const std::string& source, const std::string& program, std::string* report = nullptr) {
    // Cuts the closing slash, so program must end in one: "x/bin/" reports to "x/bin.report".
    // Inside the folder the report would be counted among the generated files.
    const std::string out = program.substr(0, program.size() - 1) + ".report";  // beside the folder
    const int rc = vqtesting::RunTool({kTool, source, program}, out);
    if (report) *report = vqtesting::ReadText(out);
    std::filesystem::remove(out);
    return rc;
}

// Every file below the folder, by its path relative to it.
std::map<std::string, std::vector<std::uint8_t>> Files(const std::string& folder) {
    // The map keeps the paths in byte order, which the list of expected names relies on: upper
    // case comes before lower, so "USERS.DAT" stands before "school.INI".
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), folder).string()] =
                vqtesting::ReadBytes(e.path().string());
    return files;
}

std::vector<TCourseGameText> Games(const std::string& name) {
    return SplitCourseGames(vqtesting::ReadText(DemoSource(name)));
}

// The moves of a compiled exercise, from and to squares.
std::string CompiledMoves(vqchess::TLine& line) {
    // Only the squares are kept, without points or flags, so the result can be compared with the
    // plain moves that pgn-extract writes. A game without moves gives an empty string.
    TComponentList list;
    TExerciseCompiler().CompileExercise(line, list);
    std::string moves;
    for (const TCourseGameMove* m : test::Items(list))
        moves += (moves.empty() ? "" : " ") + test::SquareText(m->From) + test::SquareText(m->To);
    return moves;
}

// Each test gets its own configuration and message list, while the generated folder is static and
// made once for the suite. A test that wrote into that folder would change what the others see.
class DemoCourseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetInterfaceTexts(true);
        folder_ = new vqtesting::TempFolder("vq-demo");
        program_ = folder_->Path() + "/bin/";
        ASSERT_EQ(MakeDemo(DemoSource(), program_), 0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    std::unique_ptr<TCourseData> Data() {
        // The order gives the course numbers: plover is course 1 and etalon course 2.
        cfg_.CourseBases = {program_ + "BASESZ/plover.rvx", program_ + "BASESZ/etalon.rvx"};
        cfg_.UsersFile = program_ + "USERS.DAT";
        // The message callback holds the fixture's this pointer, so the data module must not
        // outlive the test that asked for it.
        return std::make_unique<TCourseData>(
            cfg_, [this](const std::string& m) { messages_.push_back(m); }, ClientCourseBaseOpener());
    }

    static inline vqtesting::TempFolder* folder_ = nullptr;
    static inline std::string program_;
    vqclient::TDatabaseClient client_;
    TCourseCfg cfg_;
    std::vector<std::string> messages_;
};

TEST_F(DemoCourseTest, TwoRunsWriteTheSameBytes) {
    vqtesting::TempFolder again("vq-demo-again");
    ASSERT_EQ(MakeDemo(DemoSource(), again.Path() + "/bin/"), 0);
    // The second run meets the files of the first. The comparison of the file counts below then
    // also shows that nothing extra was left behind.
    ASSERT_EQ(MakeDemo(DemoSource(), again.Path() + "/bin/"), 0);  // over its own files
    const auto first = Files(program_), second = Files(again.Path() + "/bin/");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : first) {
        names.push_back(name);
        // A file missing from the second run is compared as empty bytes, so it is reported by name
        // instead of throwing from at().
        EXPECT_EQ(second.count(name) ? second.at(name) : std::vector<std::uint8_t>{}, bytes) << name;
    }
    // Thirteen files for each of the two courses, then the four others, listed in the map's order
    // because the names are compared as a sequence.
    std::vector<std::string> expected;
    for (const char* course : {"etalon", "plover"})
        for (const char* ext : {".CP", ".CS", ".CT", ".a01", ".a02", ".axx", ".d00", ".d01", ".d02", ".dxx",
                                ".emb", ".idx", ".rvx"})
            expected.push_back(std::string("BASESZ/") + course + ext);
    expected.push_back("BookData/VqBookL.elm");
    expected.push_back("BookData/VqBookL.hsh");
    expected.push_back("USERS.DAT");
    expected.push_back("school.INI");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(second.size(), first.size());
    // Text files end their lines in CR LF.
    for (const auto& [name, bytes] : first) {
        const std::string ext = name.substr(name.rfind('.'));
        // The remaining files are binary, where a byte equal to LF need not end a line.
        if (ext != ".CP" && ext != ".CS" && ext != ".CT" && ext != ".idx" && ext != ".INI") continue;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " byte " << i;
            }
    }
    // The index lists the keys in record order, so m1-1 is record 0 and the thirteenth and last
    // key, s-backrank, is record 12.
    EXPECT_EQ(vqtesting::ReadText(program_ + "BASESZ/plover.idx"),
              "m1-1\r\nm1-2\r\nm1-3\r\nm1-4\r\nm2-1\r\nm2-2\r\nt-fork\r\nq-open\r\nq-square\r\nq-"
              "count\r\nsetup1\r\n"
              "s-opposition\r\ns-backrank\r\n");
}

TEST_F(DemoCourseTest, TheDataModuleNumbersFourteenExercises) {
    auto data = Data();
    EXPECT_TRUE(data->DataOK);
    EXPECT_TRUE(messages_.empty());
    // Eleven exercises come from plover, two from etalon, and the pupil's own position makes
    // fourteen. The two games whose keys start with "s-" are for study and are not numbered.
    EXPECT_EQ(data->Exercises, (TNumberedList{{"m1-1", 1200},
                                              {"m1-2", 1200},
                                              {"m1-3", 1200},
                                              {"m1-4", 1200},
                                              {"m2-1", 1300},
                                              {"m2-2", 1300},
                                              {"t-fork", 1300},
                                              {"q-open", 1200},
                                              {"q-square", 1300},
                                              {"q-count", 1200},
                                              {"setup1", 1200},
                                              {"e-kq", 1300},
                                              {"e-kr", 1300},
                                              {"Your own position 1111", 0}}));
    // The number beside a title is the zero-based place of its first exercise in the list above:
    // place 11 is e-kq, the first exercise of the second course.
    EXPECT_EQ(data->CourseTitles, (TNumberedList{{"Demo course", 0}, {"Play against the computer", 11}}));
    // Numbered in the same way: "Mates in one" covers places 0 to 3, so "Mates in two" starts at 4
    // with m2-1.
    EXPECT_EQ(data->LeafThemes, (TNumberedList{{"Mates in one", 0},
                                               {"Mates in two", 4},
                                               {"Tactics (Forks)", 6},
                                               {"Tactics (Questions)", 7},
                                               {"Memory", 10},
                                               {"Queen and king", 11},
                                               {"Rook and king", 12},
                                               {"Your own position", 13}}));
    // Course 1 has five leaf themes, so the first one of course 2 is the sixth, counted from one.
    EXPECT_EQ(data->FirstLeafTheme(2, 1), 6);
    EXPECT_EQ(data->CourseTitleOf(12), "Play against the computer");
    EXPECT_EQ(data->User.TotalGames(), 14);
    EXPECT_EQ(data->UserNameList(true), (std::vector<std::string>{"1200 Pupil"}));

    // Every key of every contents tree finds its exercise.
    for (int course = 1; course <= 2; ++course) {
        TBaseCourse* base = data->GetCourseBase(course);
        ASSERT_NE(base, nullptr);
        TContentsModel study, practice, typical;
        data->LoadCourseTrees(course, &study, practice);
        typical.LoadFromFile(data->CourseTreeFiles(course).PracticeFile, 4);
        for (TContentsModel* tree : {&study, &practice, &typical}) {
            ASSERT_TRUE(tree->LastError.empty()) << tree->LastError;
            for (TContentsNode* n = tree->First(); n; n = tree->Next(n)) {
                // Nodes without an item are headings and have no key to look up.
                if (!n->Item) continue;
                const std::string key = TCourseData::ExerciseKey(course, n->Text);
                // The pupil's own position is listed in the contents, but no game in the course
                // text belongs to it, so no base can hold its key.
                if (key.ends_with(" 1111")) continue;
                EXPECT_GE(base->IndexOfKey(key), 0) << key;
            }
        }
    }
}

TEST_F(DemoCourseTest, TheUsersFileAndTheIniFile) {
    EXPECT_EQ(vqtesting::ReadBytes(program_ + "USERS.DAT").size(), 346u);
    TCourseUser user;
    user.SetUsersFile(program_ + "USERS.DAT");
    // The total is the fourteen exercises that the data module counts. It is set before the arrays
    // are set up, and the pupil is named last, after which the stored rating is expected.
    user.SetTotalGames(14);
    user.SetupArrays();
    user.SetUserName("Pupil");
    EXPECT_EQ(user.Rating, 1200);
    EXPECT_EQ(user.UserNames(), (std::vector<std::string>{"Pupil"}));

    vqbase::TIniFile ini(program_ + "school.INI");
    TCourseCfg cfg;
    cfg.Load(ini);
    EXPECT_EQ(cfg.CurrentConfig.CurrentBase, 1);
    EXPECT_EQ(cfg.CurrentConfig.Mode, 3);
    EXPECT_EQ(cfg.CurrentConfig.CurrentUser, "Pupil");
    EXPECT_EQ(cfg.WindowConfigs.size(), 1u);
    EXPECT_EQ(cfg.InterfaceType, 1);
    EXPECT_TRUE(cfg.InvertBlack);
    EXPECT_EQ(cfg.MoveDelay, 5);
    EXPECT_TRUE(cfg.ContentsFiles.empty());

    // The test range of the settings holds every Practice exercise: a first
    // test of all themes, or of the first theme, can start.
    TContentsModel practice;
    ASSERT_TRUE(practice.LoadFromText(vqtesting::ReadText(program_ + "BASESZ/plover.CP"), 3));
    // Theme 0 stands for all themes: 4 + 2 + 1 + 3 + 1 exercises make the 11 candidates. Theme 1
    // is "Mates in one" with its 4. The pupil has no results yet, so the limits loaded from the
    // settings must let new exercises through.
    for (const int theme : {0, 1}) {
        const auto candidates = CollectTestCandidates(practice, &user, cfg.NewGames, cfg.ErrorGames, true,
                                                      theme, static_cast<std::uint16_t>(cfg.ELOfrom),
                                                      static_cast<std::uint16_t>(cfg.ELOto));
        EXPECT_EQ(candidates.size(), theme == 0 ? 11u : 4u) << theme;
    }
}

TEST_F(DemoCourseTest, TheCourseBaseFindsAndReadsExercises) {
    auto data = Data();
    TBaseCourse* base = data->GetCourseBase(1);
    ASSERT_NE(base, nullptr);
    // The key is stored as "m1-1", so this shows that the lookup ignores case.
    EXPECT_EQ(base->IndexOfKey("M1-1"), 0);
    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, max = 0;
    ASSERT_TRUE(base->ReadExercise(base->IndexOfKey("m2-2"), &line, rating, second, max));
    EXPECT_EQ(rating, 1300);
    // The maximum agrees with the two moves awaited from the pupil, c6b6 and h1h8, at 10 points
    // each.
    EXPECT_EQ(max, 20);
    line.GoToStart();
    line.GoToPly(line.FirstPly(), false);
    EXPECT_EQ(test::MoveName(line.GetCurrentMove()), "c6b6");
    EXPECT_EQ(line.GetVariationCount(), 1);
    // Without a line to fill, the call still makes the record current, and HeaderText then reads
    // from that record.
    ASSERT_TRUE(base->ReadExercise(base->IndexOfKey("m1-3"), nullptr, rating, second, max));
    EXPECT_EQ(base->HeaderText(), "P(10) +M ");
    // The base has records 0 to 12, so 13 is the first index outside it. The line still held m2-2
    // from the earlier read, and a failed read must not leave that game in place.
    EXPECT_FALSE(base->ReadExercise(13, &line, rating, second, max));  // past the base
    EXPECT_TRUE(line.Entries().size() <= 2u) << "emptied";

    // A move added to the line and the game field marked changed: the
    // record's game is the line's.
    const int index = base->IndexOfKey("s-opposition");
    ASSERT_TRUE(base->ReadExercise(index, &line, rating, second, max));
    line.SetCursorMode(1);
    // The cursor goes to the end of the game first, so that the new move extends the main line.
    line.GoToPly(line.LastPly(), true);
    line.AddMove(vqchess::test::UciMove(line, "f7f6"), true);
    // The cast holds because Data() opens its bases with the database client's opener.
    auto& source = static_cast<TClientCourseSource&>(base->Source());
    vqclient::TField* game = source.Record().FieldByMeaning(vqclient::kMeaningMoves);
    ASSERT_NE(game, nullptr);
    game->SetChanged(true);
    vqchess::TGameData stored{}, read{};
    ASSERT_TRUE(source.GetGameData(stored));
    line.GetGameData(read);
    ASSERT_EQ(stored.LastIndex, read.LastIndex);
    // LastIndex is itself a used entry, so the range compared runs one past it.
    EXPECT_TRUE(std::equal(stored.Moves, stored.Moves + stored.LastIndex + 1, read.Moves));
    // Read again, the record has its stored game.
    ASSERT_TRUE(base->ReadExercise(index, &line, rating, second, max));
    // The added move took one entry, so the stored game is one shorter: the change had not reached
    // the base.
    EXPECT_EQ(line.LastIndex(), read.LastIndex - 1);
}

// The bases hold the games of the text: key, course and header, and the
// games' moves and annotations as the game text reader reads them.
TEST_F(DemoCourseTest, TheBasesHoldTheGamesOfTheText) {
    for (const char* course : {"plover", "etalon"}) {
        const std::vector<TCourseGameText> games = Games(std::string(course) + ".pgn");
        // The source is opened by the course's path without extension and without the data module,
        // so a difference found here lies in the base or the text, not in the numbering.
        TClientCourseSource source(program_ + "BASESZ/" + course);
        ASSERT_EQ(source.RecordCount(), static_cast<int>(games.size())) << course;
        vqclient::TRecord& record = source.Record();
        for (int i = 0; i < source.RecordCount(); ++i) {
            const TCourseGameText& g = games[static_cast<std::size_t>(i)];
            ASSERT_TRUE(source.ReadRecord(i)) << g.Key;
            // A course base keeps the exercise key in the field for White's name and the course
            // name in the one for Black's.
            EXPECT_EQ(record.FieldByMeaning(vqclient::kMeaningWhite)->AsText(), g.Key);
            EXPECT_EQ(record.FieldByMeaning(vqclient::kMeaningBlack)->AsText(), course);
            EXPECT_EQ(source.HeaderText(), g.Header) << g.Key;
            vqchess::TGameData data{};
            ASSERT_TRUE(source.GetGameData(data)) << g.Key;
            vqchess::TLine fromBase, fromText;
            ASSERT_TRUE(fromBase.LoadGameData(data)) << g.Key;
            int at = 0;
            std::string error;
            ASSERT_TRUE(ReadCourseGame(g, fromText, at, error)) << g.Key << ": " << error;
            // Both lines get the same marker setting before they are written, since a difference
            // in it could show up as a difference in the text.
            fromBase.SetKindMarkers(true);
            fromText.SetKindMarkers(true);
            EXPECT_EQ(std::string(fromBase.WriteGameText()), std::string(fromText.WriteGameText())) << g.Key;
            // Written, both have their notation and check bits: every entry
            // agrees but for the piece's list slot (byte 1), which follows the
            // start lists; the game module sets a position up from its board
            // in square order, the text reader in the order of the FEN.
            ASSERT_EQ(fromBase.LastIndex(), fromText.LastIndex()) << g.Key;
            for (int e = 0; e <= fromBase.LastIndex(); ++e)
                EXPECT_EQ(fromBase.Entry(e) & ~0xFF00u, fromText.Entry(e) & ~0xFF00u)
                    << g.Key << " entry " << e;
            EXPECT_EQ(CompiledMoves(fromBase), CompiledMoves(fromText)) << g.Key;
        }
    }
}

// A compiled list in brief: move items by their squares, ":points" when
// awaited ("I" without points), "=" an equal alternative, "@n" an
// animation time; each variation in brackets with its flags (B equal
// alternative, u unmarked, ! marked good) before its own list; other
// components by their names.
std::string Row(const TComponentList& list) {
    std::string s;
    for (const auto& c : list) {
        if (!s.empty()) s += ' ';
        // A component that is not a move gives a null pointer here and is shown by its name alone.
        auto* m = dynamic_cast<const TCourseGameMove*>(c.get());
        if (!m) {
            s += c->Name;
            continue;
        }
        s += test::SquareText(m->From) + test::SquareText(m->To);
        if (m->AwaitPupil) s += ":" + (m->Points ? std::to_string(m->Points) : std::string("I"));
        if (m->EqualAlternative) s += "=";
        if (m->HasAnimationTime) s += "@" + std::to_string(m->AnimationTime);
        for (int v = 0; v < m->VariationCount; ++v) {
            s += "[";
            if (m->VarEqualAlternative[v]) s += "B";
            if (m->VarUnmarked[v]) s += "u";
            if (m->VarMarkedGood[v]) s += "!";
            // A variation is a full list of its own, so the same function writes it, to any depth.
            // In m2-2, "c6b6:10[Bu: c6c7= a8a7 h1a1]" is an awaited move worth 10 with one
            // variation, an unmarked equal alternative of three moves.
            s += ": " + Row(m->VarList[v]) + "]";
        }
    }
    return s;
}

TEST_F(DemoCourseTest, EachExerciseCompilesToItsRow) {
    const std::map<std::string, std::string> rows = {
        {"m1-1", "TASK d1d8:10"},
        {"m1-2", "ERROR c1c8:10"},
        {"m1-3", "MARKERS g5f7:10@25"},
        {"m1-4", "d8d1:10"},
        {"m2-1", "e2e8:10 a8e8 e1e8:10"},
        {"m2-2", "c6b6:10[Bu: c6c7= a8a7 h1a1] a8b8 h1h8:10"},
        {"t-fork", "b5c7:10[: b5d6 e8d7] e8d7 c7a8:10"},
        {"q-open", "QUESTION a7a6"},
        {"q-square", "QUESTION g5f7:10"},
        {"q-count", "QUESTION e2e4"},
        {"setup1", "c1c8"},
        {"s-opposition", "TEXT MARKERS e6d6 e8d8 e5e6 d8e8 e6e7 e8f7 d6d7"},
        {"s-backrank", "TEXT MARKERS d1d8[: d1d7 h7h6]"},
        {"e-kq", ""},
        {"e-kr", ""},
    };
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> fields;
    std::size_t seen = 0;
    for (const char* file : {"plover.pgn", "etalon.pgn"}) {
        for (const TCourseGameText& g : Games(file)) {
            vqchess::TLine line;
            int at = 0;
            std::string error;
            ASSERT_TRUE(ReadCourseGame(g, line, at, error)) << g.Key << ": " << error;
            EXPECT_TRUE(CheckCourseGame(line).empty()) << g.Key;
            TComponentList list;
            TExerciseCompiler().CompileExercise(line, list);
            // Checked before at(), which would throw for a game that has no row and end the test
            // without naming the key.
            ASSERT_TRUE(rows.count(g.Key)) << g.Key;
            EXPECT_EQ(Row(list), rows.at(g.Key)) << g.Key;
            headers[g.Key] = g.Header;
            // Moves are already covered by the row. The fields of the other components are joined
            // in list order, each closed by a semicolon, so a game with two blocks gives one
            // string.
            for (const auto& c : list)
                if (c->Name != "MOVE") fields[g.Key] += test::Fields(*c) + ";";
            ++seen;
        }
    }
    // The loop finds games without a row; this count finds rows without a game.
    EXPECT_EQ(seen, rows.size());
    // A key that was never stored gives an empty string here, so a missing game fails the
    // comparison.
    EXPECT_EQ(headers["m1-3"], "P(10) +M ");
    EXPECT_EQ(headers["setup1"], "P(10) +P ");
    EXPECT_EQ(headers["e-kq"], "P(20) +V10 ");
    EXPECT_EQ(headers["s-backrank"], "S");
    EXPECT_EQ(fields["m1-3"], "MARKERS <A(f7) LA(g5:f7)> 00;");
    // Points, penalty, right answer; markers on error, typed answer, C, L.
    EXPECT_EQ(
        fields["q-open"],
        "QUESTION 10 5 1 0010[<What is this opening called?>][<Spanish Game><Italian Game><Scotch Game>];");
    // The four digits follow the order named above: 1100 sets markers on error and a typed answer,
    // while q-count's 0100 sets the typed answer alone.
    EXPECT_EQ(fields["q-square"], "QUESTION 10 5 1 1100[<From which square does the knight mate?>][<f7>];");
    EXPECT_EQ(fields["q-count"],
              "QUESTION 10 5 1 0100[<How many moves has White in the starting position?>][<20>];");
    // A nested script reads its MARKERS block with the blank before the end tag.
    EXPECT_EQ(fields["m1-2"],
              "ERROR {MARKERS <A(c8) > 11;}{TEXT [<The queen mates on the back rank.><>];}{}{};");
    EXPECT_EQ(
        fields["s-opposition"],
        "TEXT [<The kings stand face to face: White takes the opposition.><>];MARKERS <A(d6) A(d8)> 11;");
}

// Outside check: pgn-extract reads the games of the text with the moves of
// the main lines read back from the bases.
TEST_F(DemoCourseTest, PgnExtractReadsTheMainLinesOfTheBases) {
    if (!vqtesting::RequireTool(kPgnExtract)) return;
    int rc = -1;
    // The files are passed in the order in which the bases are read below, because the two lists
    // are compared by position.
    const std::string uci = vqtesting::Capture(
        {kPgnExtract, "-s", "-Wuci", "--notags", DemoSource("plover.pgn"), DemoSource("etalon.pgn")}, &rc);
    ASSERT_EQ(rc, 0);
    std::vector<std::string> theirs;
    std::size_t start = 0;
    while (start < uci.size()) {
        std::size_t end = uci.find('\n', start);
        if (end == std::string::npos) end = uci.size();
        std::string line = uci.substr(start, end - start);
        start = end + 1;
        // Empty lines are dropped before the result is cut off, so a game without moves, whose
        // line is only its result, still counts.
        if (line.empty()) continue;
        // "d1d8 1-0" becomes "d1d8". A line with no blank, such as "*", becomes empty, which
        // matches the empty move list of e-kq and e-kr.
        line = line.substr(0, line.rfind(' ') == std::string::npos ? 0 : line.rfind(' '));  // the result
        theirs.push_back(line);
    }
    std::vector<std::string> ours;
    for (const char* course : {"plover", "etalon"}) {
        TClientCourseSource source(program_ + "BASESZ/" + course);
        for (int i = 0; i < source.RecordCount(); ++i) {
            vqchess::TGameData data{};
            vqchess::TLine line;
            // The order matters: ReadRecord makes the record current, GetGameData takes the game
            // from it, and the line is loaded last.
            ASSERT_TRUE(source.ReadRecord(i) && source.GetGameData(data) && line.LoadGameData(data));
            ours.push_back(CompiledMoves(line));
        }
    }
    // Thirteen games of plover and two of etalon. The count shows that pgn-extract skipped none.
    EXPECT_EQ(theirs.size(), 15u);
    EXPECT_EQ(ours, theirs);
}

// The generator refuses a course whose text is wrong, naming file and line.
TEST(DemoCourse, TheGeneratorNamesWhatIsWrong) {
    // Each case replaces From with To in one source file and expects Report, which continues the
    // path of the source folder with file, line and reason. "E-KQ" clashes with "e-kq" because
    // keys are compared without regard to case.
    struct Case {
        const char* Name;
        const char* File;
        const char* From;
        const char* To;
        const char* Report;
    } cases[] = {
        {"contents key without a game", "plover.CP", "@P(10) m1-4", "@P(10) m1-9",
         "plover.CP:7: no game has the key m1-9"},
        {"game in no contents file", "plover.CS", "@S s-backrank", "@S m2-2",
         "plover.pgn:79: the game s-backrank is in no contents file"},
        {"block that never closes", "plover.pgn", "{%17TASK#^125}", "{%17TASK#}",
         "plover.pgn:1: m1-1: ply 1: block TASK never closes"},
        {"unknown keyword", "plover.pgn", "MARKERS - A(f7) LA(g5:f7) MARKERS#",
         "MARKEDS - A(f7) LA(g5:f7) MARKEDS#", "plover.pgn:15: m1-3: ply 1: unknown keyword MARKEDS"},
        {"bad move", "etalon.pgn", "\n*\n\n[Key \"e-kr\"]", "\n1. Kd3 *\n\n[Key \"e-kr\"]",
         "etalon.pgn:5: e-kq: Invalid notation: \"Kd3\"."},
        {"key twice", "etalon.pgn", "[Key \"e-kr\"]", "[Key \"E-KQ\"]", "etalon.pgn:7: key E-KQ used twice"},
    };
    for (const Case& c : cases) {
        vqtesting::TempFolder folder("vq-demo-bad");
        const std::string source = folder.Path() + "/source/";
        // Every case starts from a fresh copy, so one case's error cannot hide another's and the
        // real course text stays unchanged.
        std::filesystem::copy(DemoSource(), source);
        std::string text = vqtesting::ReadText(source + c.File);
        const std::size_t at = text.find(c.From);
        // If the course text is edited and the passage is gone, the case stops here instead of
        // running the generator on a correct course.
        ASSERT_NE(at, std::string::npos) << c.Name;
        text.replace(at, std::string(c.From).size(), c.To);
        ASSERT_TRUE(vqtesting::WriteText(source + c.File, text));
        std::string report;
        EXPECT_EQ(MakeDemo(source, folder.Path() + "/bin/", &report), 1) << c.Name;
        EXPECT_NE(report.find(source + c.Report), std::string::npos) << c.Name << "\n" << report;
        // A refused course must not leave a users file behind, so the errors have to be found
        // before that file is written.
        EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/bin/USERS.DAT")) << c.Name;
    }
}

}  // namespace
