// The course data module: exercise headers, arrow names, key lists, the
// practice lists of all courses, course bases opened on demand, contents
// files named for the trees, results copied by key.
#include "school/core/TCourseData.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "school/core/ExerciseHeader.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/tests/CourseSourceKit.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqschool;

namespace vqschool {
// The test library finds this by argument-dependent lookup, so it has to stand in the namespace of
// TNumberedEntry. Failed list comparisons then print text and number.
void PrintTo(const TNumberedEntry& e, std::ostream* os) {
    *os << "\"" << e.Text << "\" " << e.Number;
}
}  // namespace vqschool

namespace {

TEST(ExerciseHeader, ReadsKindPointsSecondAndRating) {
    // Where points are read, the rating is 1100 plus ten times the points: 8 gives 1180 and 30
    // gives 1400. A comma without a valid number behind it gives a second value of 1, no comma
    // gives 0. "P(99999)" reads as 0 points but still gets 1100, while "P (10)" gets no rating
    // since the space parts the bracket from the letter.
    struct Case {
        const char* Text;
        int Kind, N, M, Rating;
    } cases[] = {
        {"P(8)", 3, 8, 0, 1180},
        {"P(8,)", 3, 8, 1, 1180},
        {"P(12,3) +M ", 3, 12, 3, 1220},
        {"P(x)", 3, 0, 0, 1100},
        {"S", 2, 0, 0, 0},
        {"", 1, 0, 0, 0},
        {"   ", 1, 0, 0, 0},
        {"  P(20) +V10 ", 3, 20, 0, 1300},
        {"P(20,x)", 3, 20, 1, 1300},
        {"P(30", 3, 30, 0, 1400},
        {"T(5)", 4, 5, 0, 1150},
        {"x(10)", 1, 10, 0, 1200},
        {"P(99999)", 3, 0, 0, 1100},
        {"P (10)", 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TExerciseHeader h = ParseExerciseHeader(c.Text);
        EXPECT_EQ(h.Kind, c.Kind) << '"' << c.Text << '"';
        EXPECT_EQ(h.MaxPoints, c.N) << '"' << c.Text << '"';
        EXPECT_EQ(h.Second, c.M) << '"' << c.Text << '"';
        EXPECT_EQ(h.Rating, c.Rating) << '"' << c.Text << '"';
    }
    // The conversion called alone must agree with the first row of the table.
    EXPECT_EQ(EloOfPoints(8), 1180);
}

// The arrow points up when the side to move is the one at the bottom, and down otherwise. Set 0
// puts a 1 after MOVE, and the colour in the name is that of the side to move.
TEST(MoveArrowResource, NamesTheArrowOfEveryCase) {
    struct Case {
        int Set;
        bool WhiteToMove, WhiteAtBottom;
        const char* Name;
    } cases[] = {
        {1, true, true, "MOVEWHITEUP"},     {1, false, false, "MOVEBLACKUP"},
        {1, true, false, "MOVEWHITEDOWN"},  {1, false, true, "MOVEBLACKDOWN"},
        {0, true, true, "MOVE1WHITEUP"},    {0, false, false, "MOVE1BLACKUP"},
        {0, true, false, "MOVE1WHITEDOWN"}, {0, false, true, "MOVE1BLACKDOWN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MoveArrowResource(c.Set, c.WhiteToMove, c.WhiteAtBottom), c.Name)
            << c.Set << c.WhiteToMove << c.WhiteAtBottom;
}

TEST(TCourseKeys, FindsTheFirstLineIgnoringCaseWhateverTheLineEnds) {
    TCourseKeys keys;
    // One text mixes all three line ends, and its last line has none, yet six keys must come out.
    keys.LoadFromText("m1-1\r\nM2-2\nq-open\rm2-2\r\n\xE0\xE1-1\r\nlast");
    ASSERT_EQ(keys.Keys(),
              (std::vector<std::string>{"m1-1", "M2-2", "q-open", "m2-2", "\xE0\xE1-1", "last"}));
    EXPECT_EQ(keys.IndexOfKey("M1-1"), 0);
    EXPECT_EQ(keys.IndexOfKey("m2-2"), 1);  // the first of two
    EXPECT_EQ(keys.IndexOfKey("Q-OPEN"), 2);
    // The stored bytes E0 E1 are the small letters of C0 C1, so ignoring case has to work beyond
    // ASCII.
    EXPECT_EQ(keys.IndexOfKey("\xC0\xC1-1"), 4);  // Windows-1251 letters
    EXPECT_EQ(keys.IndexOfKey("last"), 5);
    // Neither a trailing space nor a mere prefix counts as a match.
    EXPECT_EQ(keys.IndexOfKey("m1-1 "), -1);
    EXPECT_EQ(keys.IndexOfKey("m1"), -1);

    keys.LoadFromText("a\r\n\r\nb\r\n");
    // The empty line has to count because a key's position is its record number; dropping it would
    // move "b" from 2 to 1. The line end after "b" adds no further key.
    EXPECT_EQ(keys.Keys(), (std::vector<std::string>{"a", "", "b"}));  // an empty line keeps its record
    EXPECT_FALSE(keys.LoadFromFile("/nonexistent/x.idx"));
    // A failed load also empties the list, which held three keys a moment before.
    EXPECT_EQ(keys.Count(), 0);
}

// The two-course example: course 1's Practice file, course 2's.
constexpr std::string_view kCourse1 = "@@ First\r\nEndgames\r\n@P(20) k1\r\n@P k2\r\n";
// It has a sub-theme, which the first course lacks, so the two together cover both forms of a leaf
// theme.
constexpr std::string_view kCourse2 = "@@ Second\r\nTactics\r\n>Forks\r\n@P(30,2) f1\r\n";

TEST(ReadPracticeText, NumbersExercisesTitlesAndThemes) {
    TPracticeLists lists;
    ReadPracticeText(kCourse1, lists);
    // The second reading appends to the same lists, so its numbers continue from the first course.
    ReadPracticeText(kCourse2, lists);
    // An exercise's number is its rating: 20 points give 1300, and no bracket gives 0.
    EXPECT_EQ(lists.Exercises, (TNumberedList{{"k1", 1300}, {"k2", 0}, {"f1", 1400}}));
    // For titles and themes the number counts the exercises read before them, so "Second" stands
    // at 2, after k1 and k2.
    EXPECT_EQ(lists.CourseTitles, (TNumberedList{{"First", 0}, {"Second", 2}}));
    EXPECT_EQ(lists.TopThemes, (TNumberedList{{"Endgames", 0}, {"Tactics", 2}}));
    EXPECT_EQ(lists.LeafThemes, (TNumberedList{{"Endgames", 0}, {"Tactics (Forks)", 2}}));

    TPracticeLists other;
    ReadPracticeText(
        "% comment\n\n@@  Title  \nA\n@p k0\n@S s1\n@P(10) x y\n>One\n@P(10)\n>Two\n@P z\nB \n>Three\n",
        other);
    // "@p" and "@S" lines are no exercises; the text is the line without its first word.
    EXPECT_EQ(other.Exercises, (TNumberedList{{"x y", 1200}, {"@P(10)", 1200}, {"z", 0}}));
    EXPECT_EQ(other.CourseTitles, (TNumberedList{{"Title", 0}}));
    // "B" loses its trailing space, and its 3 counts the three exercises above it.
    EXPECT_EQ(other.TopThemes, (TNumberedList{{"A", 0}, {"B", 3}}));
    // A top-level theme with sub-themes is no leaf.
    EXPECT_EQ(other.LeafThemes, (TNumberedList{{"A (One)", 1}, {"A (Two)", 2}, {"B (Three)", 3}}));
}

// A course folder in a temporary folder: Practice files, key lists, and
// the configuration that names them.
class CourseDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts are chosen first because the tests compare messages word for word.
        SetInterfaceTexts(true);
        dir_ = folder_.Path() + "/";
        // The bases are named but ContentsFiles stays empty, so a test that does not fill it runs
        // with the default courses.
        cfg_.CourseBases = {dir_ + "one.rvx", dir_ + "two.rvx"};
        cfg_.UsersFile = dir_ + "USERS.DAT";
    }
    void Write(const std::string& name, std::string_view text) {
        // A fatal assertion in a helper ends just the helper; the test itself runs on with the
        // failure recorded.
        ASSERT_TRUE(vqtesting::WriteText(dir_ + name, text));
    }
    // A data module whose opener makes memory sources; `opened` counts them.
    std::unique_ptr<TCourseData> Make() {
        // Both callbacks hold the fixture's this pointer, so the data module must be gone before
        // the fixture is.
        return std::make_unique<TCourseData>(
            cfg_, [this](const std::string& text) { messages_.push_back(text); },
            [this](const std::string& name) -> std::unique_ptr<TCourseRecordSource> {
                // The name is recorded before the opener may throw, so failed attempts are counted
                // too.
                opened_.push_back(name);
                if (failOpen_) throw std::runtime_error("Error # 1004");
                return std::make_unique<test::TMemoryCourseSource>();
            });
    }

    vqtesting::TempFolder folder_{"vq-course-data"};
    std::string dir_;
    TCourseCfg cfg_;
    std::vector<std::string> messages_;
    std::vector<std::string> opened_;
    bool failOpen_ = false;
};

TEST_F(CourseDataTest, ReadsEveryCourseAndCopiesResultsByKey) {
    Write("one.CP", kCourse1);
    Write("two.CP", kCourse2);
    cfg_.ContentsFiles = {dir_ + "one.CP", dir_ + "two.CP"};
    auto data = Make();
    EXPECT_TRUE(data->DataOK);
    EXPECT_FALSE(data->DefaultCourses);
    EXPECT_EQ(data->Exercises, (TNumberedList{{"k1", 1300}, {"k2", 0}, {"f1", 1400}}));
    EXPECT_EQ(data->LeafThemes, (TNumberedList{{"Endgames", 0}, {"Tactics (Forks)", 2}}));
    // Three exercises in both courses together size the user record.
    EXPECT_EQ(data->User.TotalGames(), 3);
    EXPECT_EQ(data->User.RecordSize(), UserRecordSize(3));
    EXPECT_TRUE(messages_.empty());

    TCourseUser pupil;
    pupil.SetTotalGames(3);
    pupil.SetupArrays();
    data->CopyResultByKey(1, pupil, "k2", 7, 2, 30);
    // Course -1 searches all courses, so f1 is found in course 2 and goes to slot 3.
    data->CopyResultByKey(-1, pupil, "f1", 9, 1, 40);
    data->CopyResultByKey(1, pupil, "K2", 5, 5, 5);  // letter case counts
    data->CopyResultByKey(2, pupil, "k1", 5, 5, 5);  // not in course 2
    // The call that named k1 in course 2 must not have reached slot 1.
    EXPECT_EQ(pupil.ResultSlot(1)->Time, 0);
    // It is still 7 and not 5, so the call with "K2" changed nothing.
    EXPECT_EQ(pupil.ResultSlot(2)->Points, 7);
    EXPECT_EQ(pupil.ResultSlot(2)->Errors, 2);
    EXPECT_EQ(pupil.ResultSlot(2)->Time, 30);
    EXPECT_EQ(pupil.ResultSlot(3)->Points, 9);
    EXPECT_EQ(pupil.ResultSlot(3)->Time, 40);

    EXPECT_EQ(data->CourseTitleOf(1), "First");
    EXPECT_EQ(data->CourseTitleOf(3), "Second");
    EXPECT_EQ(data->CourseTitleOf(0), "???");
    EXPECT_EQ(data->LeafThemeOf(2), "Endgames");
    EXPECT_EQ(data->LeafThemeOf(3), "Tactics (Forks)");
    EXPECT_EQ(data->LeafThemeOf(-4), "???");
    EXPECT_EQ(data->FirstLeafTheme(1, 1), 1);
    // The first argument is a course number; 3 and 0 name no course here and give 0.
    EXPECT_EQ(data->FirstLeafTheme(2, 1), 2);
    EXPECT_EQ(data->FirstLeafTheme(3, 1), 0);
    EXPECT_EQ(data->FirstLeafTheme(0, 1), 0);
    EXPECT_EQ(TCourseData::ExerciseKey(1, "Your own position 1111"), "Your own position 1111");
}

// With no ContentsFiles set, the practice files are found through the names of the course bases
// and read as usual, but results are not copied, although the keys match.
TEST_F(CourseDataTest, DefaultCoursesCopyNothing) {
    Write("one.CP", kCourse1);
    Write("two.CP", kCourse2);
    auto data = Make();
    EXPECT_TRUE(data->DefaultCourses);
    EXPECT_EQ(data->Exercises.size(), 3u);
    TCourseUser pupil;
    pupil.SetTotalGames(3);
    pupil.SetupArrays();
    data->CopyResultByKey(-1, pupil, "k2", 7, 2, 30);
    data->CopyResultByKey(1, pupil, "k1", 7, 2, 30);
    for (int g = 1; g <= 3; ++g) EXPECT_EQ(pupil.ResultSlot(g)->Time, 0) << g;
}

TEST_F(CourseDataTest, ACourseWithoutATitleLineHasNoRange) {
    Write("one.CP", "Endgames\r\n@P(20) k1\r\n");
    Write("two.CP", "@@ Second\r\nTactics\r\n@P(30) f1\r\n");
    cfg_.ContentsFiles = {dir_ + "one.CP", dir_ + "two.CP"};
    auto data = Make();
    ASSERT_EQ(data->CourseTitles.size(), 1u);
    TCourseUser pupil;
    pupil.SetTotalGames(2);
    pupil.SetupArrays();
    data->CopyResultByKey(2, pupil, "f1", 7, 2, 30);  // course 2 has no title entry of its own
    data->CopyResultByKey(1, pupil, "k1", 7, 2, 30);  // course 1's range is the one title's
    EXPECT_EQ(pupil.ResultSlot(1)->Time, 0);
    EXPECT_EQ(pupil.ResultSlot(2)->Time, 0);
    // The one title has number 1, for the exercise before it, so course 1's range begins behind
    // k1. That is why f1 is found under course 1 and lands in slot 2.
    data->CopyResultByKey(1, pupil, "f1", 7, 2, 30);
    EXPECT_EQ(pupil.ResultSlot(2)->Time, 30);
}

TEST_F(CourseDataTest, AMissingPracticeFileStopsTheReading) {
    // The second course's file is there and whole, so the empty list shows that reading ended at
    // the first.
    Write("two.CP", kCourse2);
    auto data = Make();
    EXPECT_FALSE(data->DataOK);
    ASSERT_EQ(messages_, (std::vector<std::string>{"Unable to read file " + dir_ + "one.CP"}));
    EXPECT_TRUE(data->Exercises.empty());  // course 2 unread
    EXPECT_EQ(data->User.TotalGames(), 0);
}

TEST_F(CourseDataTest, ADamagedContentsFileIsNamedAndStopsTheReading) {
    // Three ways for a file to be readable and still list no practice exercise.
    struct Case {
        const char* What;
        std::string_view One;
    } cases[] = {
        {"emptied", ""},
        {"cut before its first exercise", "@@ First\r\nEndga"},
        {"comments and themes only", "% notes\r\n@@ First\r\nEndgames\r\n>Sub\r\n"},
    };
    for (const Case& c : cases) {
        // The fixture lives through all the rows, so messages of the row before have to go.
        messages_.clear();
        Write("one.CP", c.One);
        Write("two.CP", kCourse2);
        cfg_.ContentsFiles = {dir_ + "one.CP", dir_ + "two.CP"};
        auto data = Make();
        EXPECT_FALSE(data->DataOK) << c.What;
        // One message alone is expected, with the length of the text written, 0 for the emptied
        // file.
        EXPECT_EQ(messages_,
                  (std::vector<std::string>{"The contents file \"" + dir_ +
                                            "one.CP\" is damaged: it lists no practice exercise (" +
                                            std::to_string(c.One.size()) + " bytes)."}))
            << c.What;
    }
}

TEST_F(CourseDataTest, AContentsFileCutAfterItsFirstExerciseIsBlamedNotTheUsersFile) {
    Write("one.CP", kCourse1);
    Write("two.CP", kCourse2);
    cfg_.ContentsFiles = {dir_ + "one.CP", dir_ + "two.CP"};
    {
        auto data = Make();
        ASSERT_EQ(data->User.TotalGames(), 3);
        data->User.ClearData();
        ASSERT_TRUE(data->User.InsertUser(-1, "Pupil", true, 1200));
    }
    const std::string course1(kCourse1);
    // The inner search finds the first "@P" and the outer one starts a character later to find the
    // second. The text is cut there, leaving course 1 with k1 alone and the total at 2.
    Write("one.CP", course1.substr(0, course1.find("@P", course1.find("@P") + 1)));
    auto data = Make();
    ASSERT_TRUE(data->DataOK);
    ASSERT_EQ(data->User.TotalGames(), 2);
    // A try block is used because the message matters as well as the type: it has to name both
    // contents files and both counts.
    try {
        data->UserNameList(false);
        ADD_FAILURE() << "the changed count was not reported";
    } catch (const EUsersFileError& e) {
        EXPECT_NE(std::string(e.what()).find("the contents files \"" + dir_ + "one.CP\", \"" + dir_ +
                                             "two.CP\" count 2: the users file fits a course of 3 exercises"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("records for 3 practice exercises"), std::string::npos)
            << e.what();
    }
}

TEST_F(CourseDataTest, OpensCourseBasesOnFirstUseAndSharesThemByFileName) {
    Write("one.CP", kCourse1);
    Write("one.idx", "k1\r\nk2\r\n");
    // Courses 1 and 2 name the same file, and course 3 another.
    cfg_.CourseBases = {dir_ + "one.rvx", dir_ + "one.rvx", dir_ + "two.rvx"};
    Write("two.CP", kCourse2);
    cfg_.ContentsFiles = {dir_ + "one.CP", dir_ + "one.CP", dir_ + "two.CP"};
    {
        auto data = Make();
        // Valid numbers run from 1 to 3. Those outside give null and must not reach the opener.
        EXPECT_EQ(data->GetCourseBase(0), nullptr);
        EXPECT_EQ(data->GetCourseBase(4), nullptr);
        EXPECT_EQ(data->GetCourseBase(-1), nullptr);
        EXPECT_TRUE(opened_.empty());
        // Course 2 is asked for first, so the shared base does not depend on the order of use. The
        // opener sees one call, with the extension removed.
        TBaseCourse* first = data->GetCourseBase(2);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(data->GetCourseBase(1), first);
        EXPECT_EQ(opened_, (std::vector<std::string>{dir_ + "one"}));
        EXPECT_EQ(first->IndexOfKey("K2"), 1);
        // Opening a base selects no record.
        EXPECT_EQ(first->CurrentIndex(), -1);
        EXPECT_TRUE(messages_.empty());

        // No key list: the base stays open, every key -1.
        TBaseCourse* third = data->GetCourseBase(3);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(messages_, (std::vector<std::string>{"Unable to read index file " + dir_ + "two.idx"}));
        EXPECT_EQ(third->IndexOfKey("f1"), -1);
        // Three courses hold two sources between them.
        EXPECT_EQ(test::TMemoryCourseSource::Alive, 2);
    }
    EXPECT_EQ(test::TMemoryCourseSource::Alive, 0);  // each freed once
}

TEST_F(CourseDataTest, ABaseThatCannotBeOpenedIsReportedOnce) {
    Write("one.CP", kCourse1);
    Write("two.CP", kCourse2);
    failOpen_ = true;
    auto data = Make();
    EXPECT_EQ(data->GetCourseBase(3), nullptr);  // two courses
    // The second request gives null again without another message or another call of the opener.
    EXPECT_EQ(data->GetCourseBase(1), nullptr);
    EXPECT_EQ(data->GetCourseBase(1), nullptr);
    EXPECT_EQ(messages_,
              (std::vector<std::string>{"Unable to open course base " + dir_ + "one: Error # 1004"}));
    EXPECT_EQ(opened_.size(), 1u);
    failOpen_ = false;
    // The failure is kept for course 1 alone; course 2 had not been tried and opens normally.
    EXPECT_NE(data->GetCourseBase(2), nullptr);
}

// A tree that records what it was asked to load.
struct TRecordingTree {
    std::vector<std::string> Loads;
    bool LoadFromFile(std::string_view name, std::uint8_t kind) {
        // File name and kind go into one string, so a single comparison checks both.
        Loads.push_back(std::string(name) + " " + std::to_string(kind));
        return true;
    }
};

TEST_F(CourseDataTest, NamesTheContentsFilesOfTheTrees) {
    cfg_.CourseBases = {dir_ + "plover.rvx", dir_ + "etalon.rvx"};
    Write("plover.CP", kCourse1);
    Write("etalon.CP", kCourse2);
    auto data = Make();
    TRecordingTree study, practice, themes;
    data->LoadCourseTrees(1, &study, practice);
    // The cast gives the null pointer a tree type to deduce. Without a study tree the practice
    // tree is still loaded.
    data->LoadCourseTrees(2, static_cast<TRecordingTree*>(nullptr), practice);
    // There is no course 3, so neither tree gets a further load.
    data->LoadCourseTrees(3, &study, practice);
    EXPECT_EQ(study.Loads, (std::vector<std::string>{dir_ + "plover.CS 2"}));
    EXPECT_EQ(practice.Loads, (std::vector<std::string>{dir_ + "plover.CP 3", dir_ + "etalon.CP 3"}));
    data->LoadAltPracticeTree(1, &study, practice);
    // The alternative practice file has a 1 put before its extension.
    EXPECT_EQ(practice.Loads.back(), dir_ + "plover1.CP 3");
    data->LoadThemeTree(2, themes);
    // The theme tree reads the study file, but with kind 0 instead of 2.
    EXPECT_EQ(themes.Loads, (std::vector<std::string>{dir_ + "etalon.CS 0"}));

    // With the contents files named in the configuration, no study tree is loaded even when one is
    // given, and the theme tree takes the practice file in place of the study file.
    cfg_.ContentsFiles = {dir_ + "plover.CP", dir_ + "etalon.CP"};
    auto named = Make();
    TRecordingTree study2, practice2, themes2;
    named->LoadCourseTrees(2, &study2, practice2);
    named->LoadAltPracticeTree(1, &study2, practice2);
    named->LoadThemeTree(1, themes2);
    EXPECT_TRUE(study2.Loads.empty());
    EXPECT_EQ(practice2.Loads, (std::vector<std::string>{dir_ + "etalon.CP 3", dir_ + "plover1.CP 3"}));
    EXPECT_EQ(themes2.Loads, (std::vector<std::string>{dir_ + "plover.CP 0"}));
}

}  // namespace
