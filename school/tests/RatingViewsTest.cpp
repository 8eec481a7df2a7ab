// The test results, the rating graph and the pupils table on a private copy
// of the demo course (its 14 exercises and their themes): the scale, the
// painted graph (pixels and a PNG beside the tests), the mouse readout, the
// spin edit's rules, the shown test records against Python's struct, and
// the table's sort keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/Graphics.h"
#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/TCourseForm.h"
#include "school/TELOgraphForm.h"
#include "school/TTestResultForm.h"
#include "school/TUserStatForm.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqschool {
namespace {

using Rows = std::vector<std::array<std::string, 3>>;

// Gives each test its own temporary course folder, so a test may damage USERS.DAT or change the
// settings without touching the program folder. CourseCfg is global state between CourseStartup
// and CourseShutdown; pupil_ is a pupil apart from data_->User, which the users table test works
// with.
class RatingViewsTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString from = vqplatform::ProgramFolder();
        for (const char* name : {"school.INI", "USERS.DAT"})
            ASSERT_TRUE(QFile::copy(from + "/" + name, folder_.path() + "/" + name)) << name;
        ASSERT_TRUE(QDir(folder_.path()).mkdir("BASESZ"));
        QDir bases(from + "/BASESZ");
        for (const QString& f : bases.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(bases.filePath(f), folder_.path() + "/BASESZ/" + f));
        // The startup comes after the copying because it is pointed at the copied folder. The
        // clock is fixed at 0, so no result here depends on the time of the run.
        TCourseStartup s;
        s.ProgramFile = Path("school");
        s.DesktopWidth = 1280;
        s.ClockMs = [] { return 0LL; };
        CourseStartup(s);
        // Built on *CourseCfg, so it has to come after CourseStartup. The second argument is a
        // string callback that does nothing here.
        data_ = std::make_unique<TCourseData>(
            *CourseCfg, [](const std::string&) {}, TCourseBaseOpener{});
        pupil_.SetUsersFile(Path("USERS.DAT"));
        // The number of exercises comes from the loaded course and is set before SetupArrays, so
        // the arrays and the saved record fit the 14 exercises that the Python script counts with.
        pupil_.SetTotalGames(static_cast<std::uint16_t>(data_->TotalGames()));
        pupil_.SetupArrays();
        pupil_.SetUserName("Pupil");
    }
    // The reverse of SetUp: data_ goes first, because it was built on the configuration that
    // CourseShutdown ends. The hook is cleared because the tests' hooks hold references to their
    // local variables.
    void TearDown() override {
        data_.reset();
        CourseShutdown();
        vqplatform::SetModalDialogHook({});
    }
    std::string Path(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

    // The pupil's history: ratings before each exercise, then the current
    // rating; exercise numbers 1, 2, ... unless given.
    void History(const std::vector<int>& ratings, std::vector<int> exercises = {}) {
        // Clearing first lets one test call History several times, each time starting from an
        // empty history.
        pupil_.ClearData();
        // A list of n ratings makes n - 1 history entries: {2013, 2040, 2057} stores 2013 before
        // exercise 1 and 2040 before exercise 2, and 2057 stays as the current rating. The list
        // must not be empty, since back() is read below.
        for (std::size_t i = 0; i + 1 < ratings.size(); ++i) {
            // AppendHistory gets just the exercise number, so the rating that goes with it has to
            // be in Rating before the call.
            pupil_.Rating = static_cast<std::int16_t>(ratings[i]);
            pupil_.AppendHistory(i < exercises.size() ? exercises[i] : static_cast<int>(i) + 1);
        }
        pupil_.Rating = static_cast<std::int16_t>(ratings.back());
    }

    // Declared first and so destroyed last; its destructor removes the copied folder once the
    // other members are gone.
    QTemporaryDir folder_;
    std::unique_ptr<TCourseData> data_;
    TCourseUser pupil_;
};

TEST_F(RatingViewsTest, TheScaleSpansTheShownRatingsInSteps) {
    const struct {
        const char* name;
        std::vector<int> ratings;
        int n;
        // The ratings are widened to multiples of 50: 2013 gives 2000 and 2057 gives 2100. Equal
        // ratings of 2000 still get a span of 50. With n = 1 the last case looks at 2040 and 2057
        // alone, so the old 1000 does not pull the minimum down. Without history the scale is a
        // fixed 2000 to 2600.
        int min, max;
    } cases[] = {
        {"two steps", {2013, 2040, 2057}, 2, 2000, 2100},
        {"all equal", {2000, 2000, 2000}, 2, 2000, 2050},
        {"the last step only", {1000, 2013, 2040, 2057}, 1, 2000, 2100},
        {"one exercise", {1480, 1512}, 1, 1450, 1550},
        {"no history", {1500}, 1, 2000, 2600},
    };
    for (const auto& c : cases) {
        History(c.ratings);
        // The count is set before the form is opened, because Open takes it from the
        // configuration.
        CourseCfg->seGameCount = c.n;
        TELOgraphForm form(nullptr, *data_);
        form.Open(pupil_);
        EXPECT_EQ(form.MinScale, c.min) << c.name;
        EXPECT_EQ(form.MaxScale, c.max) << c.name;
        // The scale fields are checked straight after Open, the two labels after a repaint, so the
        // labels are compared in the state a user would see.
        form.PaintBox1.Repaint();
        EXPECT_EQ(form.lblMin->text().toInt(), c.min) << c.name;
        EXPECT_EQ(form.lblMax->text().toInt(), c.max) << c.name;
    }
}

TEST_F(RatingViewsTest, ScaleButtonsAndTheNumberOfExercises) {
    History({2013, 2040, 2057, 2100, 2080});  // c = 4
    CourseCfg->seGameCount = 2;
    TELOgraphForm form(nullptr, *data_);
    form.Open(pupil_);
    // Two exercises span the ratings 2057, 2100 and 2080. The minimum goes down to 2050, while
    // 2100 is already a multiple of 50 and is not raised further.
    ASSERT_EQ(form.MinScale, 2050);
    ASSERT_EQ(form.MaxScale, 2100);
    // The clicks run on one form and each row starts from the scale the row before left, so their
    // order matters. The first two are refused because they would bring the span of 50 down to 0;
    // the others move one end by 50.
    const struct {
        const char* name;
        void (TELOgraphForm::*click)();
        int min, max;
    } clicks[] = {
        {"max down at a span of 50", &TELOgraphForm::sbMaxDownClick, 2050, 2100},
        {"min up at a span of 50", &TELOgraphForm::sbMinUpClick, 2050, 2100},
        {"min down", &TELOgraphForm::sbMinDownClick, 2000, 2100},
        {"max up", &TELOgraphForm::sbMaxUpClick, 2000, 2150},
        {"max down", &TELOgraphForm::sbMaxDownClick, 2000, 2100},
        {"min up", &TELOgraphForm::sbMinUpClick, 2050, 2100},
    };
    for (const auto& c : clicks) {
        (form.*c.click)();
        EXPECT_EQ(form.MinScale, c.min) << c.name;
        EXPECT_EQ(form.MaxScale, c.max) << c.name;
    }
    // The minimum stops at 0 rather than wrap.
    form.MinScale = 30;
    // From 30 a full step of 50 would end at -20, so the result is cut to 0; the second press
    // shows that 0 itself is kept.
    form.sbMinDownClick();
    EXPECT_EQ(form.MinScale, 0);
    form.sbMinDownClick();
    EXPECT_EQ(form.MinScale, 0);

    // Opening: the configured count, lowered to the history, 0 as all of it.
    const struct { int stored, shown; } openings[] = {{2, 2}, {9, 4}, {0, 4}, {-3, 4}};
    // A new form is opened for each stored count: 9 is above the four exercises of the history and
    // becomes 4, and -3 is taken like 0.
    for (const auto& o : openings) {
        CourseCfg->seGameCount = o.stored;
        TELOgraphForm f(nullptr, *data_);
        f.Open(pupil_);
        EXPECT_EQ(f.seNumberPos->Value(), o.shown) << o.stored;
        EXPECT_EQ(f.seNumberPos->MaxValue(), 4);
    }
    // Changes: above the history lowered, 0 raised to it; stored.
    const struct {
        // The scale follows the count: one exercise covers 2100 and 2080, giving 2050 to 2100;
        // three reach back to 2040, giving 2000 to 2100.
        int set, value;
        int min, max;
    } changes[] = {{9, 4, 2000, 2100}, {0, 4, 2000, 2100}, {1, 1, 2050, 2100}, {3, 3, 2000, 2100}};
    for (const auto& c : changes) {
        // Setting the value from code runs the form's own change rule, which corrects the number,
        // stores it and works out the scale again. The minimum of 0 left by the buttons above is
        // thereby replaced.
        form.seNumberPos->SetValue(c.set);
        EXPECT_EQ(form.seNumberPos->Value(), c.value) << c.set;
        EXPECT_EQ(CourseCfg->seGameCount, c.value) << c.set;
        EXPECT_EQ(form.MinScale, c.min) << c.set;
        EXPECT_EQ(form.MaxScale, c.max) << c.set;
    }
}

TEST_F(RatingViewsTest, TheGraphPaintsColumnsByTheChange) {
    // Rising, falling, equal, rising: scale 1500..1600 on 500 x 300.
    History({1500, 1550, 1520, 1520, 1560});
    CourseCfg->seGameCount = 4;
    TELOgraphForm form(nullptr, *data_);
    form.Open(pupil_);
    ASSERT_EQ(form.MinScale, 1500);
    ASSERT_EQ(form.MaxScale, 1600);
    // The size makes whole numbers: 500 pixels over 4 exercises and 300 pixels over 100 rating
    // points, which is 3 pixels a point.
    form.PaintBox1.SetBounds(0, 0, 500, 300);
    form.PaintBox1.Repaint();
    const QImage image = form.PaintBox1.Screen().Image();
    ASSERT_TRUE(image.save(QString(VQ_BINARY_DIR) + "/rating_graph.png"));
    // The mask drops the alpha byte that QImage::pixel returns, so the colours compare as plain
    // RGB.
    const auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    const QRgb teal = 0x008080, white = 0xFFFFFF, black = 0, green = 0x008000, maroon = 0x800000,
               navy = 0x000080;
    // Columns of 125 pixels; tops at 300 - (r - 1500) * 3.
    const struct {
        // A column's top is the rating after its exercise and its hatch colour the comparison with
        // the rating before. The falling one ends at 1520, so its top is 300 - 20 * 3 = 240; the
        // equal one has the same top but the navy hatch.
        const char* name;
        int x1, x2, top;
        QRgb hatch;
    } columns[] = {
        {"rising", 0, 125, 150, green},
        {"falling", 125, 250, 240, maroon},
        {"equal", 250, 375, 240, navy},
        {"rising again", 375, 500, 120, green},
    };
    for (const auto& c : columns) {
        EXPECT_EQ(at(c.x1 + 60, c.top - 5), teal) << c.name << ": above the column";
        EXPECT_EQ(at(c.x1, c.top + 20), black) << c.name << ": left frame";
        // The right frame is the last pixel inside the column, x2 - 1; x2 already belongs to the
        // left frame of the next column.
        EXPECT_EQ(at(c.x2 - 1, c.top + 20), black) << c.name << ": right frame";
        EXPECT_EQ(at(c.x1 + 60, c.top), black) << c.name << ": top frame";
        int hatch = 0, plain = 0, other = 0;
        // The scan stays 3 pixels inside the frame and ends at 290, so that neither the black
        // frame nor the maroon line at the bottom is counted as a foreign colour.
        for (int y = c.top + 3; y < 290; ++y)
            for (int x = c.x1 + 3; x < c.x2 - 3; ++x) {
                const QRgb p = at(x, y);
                p == c.hatch ? ++hatch : p == white ? ++plain : ++other;
            }
        EXPECT_GT(hatch, 0) << c.name;
        // Counting keeps the test free of the exact hatch pattern: there must be some hatch
        // pixels, more white ones between them, and nothing else.
        EXPECT_GT(plain, hatch) << c.name;
        EXPECT_EQ(other, 0) << c.name;
    }
    // These three x values lie on side frames of columns (0 and 250 on a left one, 499 on a right
    // one). Maroon instead of black at y = 298 therefore shows that the bottom line is painted
    // over the columns.
    for (int x : {0, 250, 499}) {
        EXPECT_EQ(at(x, 0), maroon) << x;
        EXPECT_EQ(at(x, 1), maroon) << x;
        EXPECT_EQ(at(x, 298), maroon) << x;
    }
    // Without history: teal and the two lines.
    History({1500});
    TELOgraphForm empty(nullptr, *data_);
    empty.Open(pupil_);
    empty.PaintBox1.SetBounds(0, 0, 500, 300);
    empty.PaintBox1.Repaint();
    const QImage bare = empty.PaintBox1.Screen().Image();
    EXPECT_EQ(bare.pixel(250, 150) & 0xFFFFFF, teal);
    EXPECT_EQ(bare.pixel(250, 298) & 0xFFFFFF, maroon);
}

TEST_F(RatingViewsTest, TheMouseReadsOutTheExerciseUnderIt) {
    // Exercise 2 of the demo course is m1-2 (course "Demo course", theme
    // "Mates in one"); 99 is no exercise.
    History({1500, 1550, 1520, 1520, 1560}, {1, 2, 99, 7});
    CourseCfg->seGameCount = 4;
    TELOgraphForm form(nullptr, *data_);
    form.Open(pupil_);
    form.PaintBox1.SetBounds(0, 0, 500, 300);
    // The exercise's number is taken from the course data, so the bracketed part of the readout is
    // compared with what the base holds and not with a literal.
    const std::string m12 = std::to_string(data_->Exercises[1].Number);
    // The order matters: the row for 500 expects the texts that 260 left behind. With columns of
    // 125 pixels, 130 falls in column 1 (counted from 0), 260 in column 2, 499 in column 3, and
    // 500 would be column 4, which does not exist.
    const struct {
        int x;
        const char* info;
        std::string game, theme;
    } cases[] = {
        {130, "&Dynamics : 1550 -> 1520   [", "m1-2", "Demo course || Mates in one"},
        {260, "&Dynamics : 1520 -> 1520   [0]", "???", "???"},
        // The right edge is past the last column: the labels keep their text.
        {500, "&Dynamics : 1520 -> 1520   [0]", "???", "???"},
        {499, "&Dynamics : 1520 -> 1560   [", "t-fork", "Demo course || Tactics (Forks)"},
    };
    for (const auto& c : cases) {
        // At y = 100 the pointer is above the tops of the columns asked for (240, 240 and 120), so
        // the readout goes by x alone and needs no hit on the painted bar.
        form.PaintBox1MouseMove(c.x, 100);
        // rfind with position 0 tests for a beginning, since the number after the bracket differs
        // from exercise to exercise.
        EXPECT_EQ(form.ELOinfo.rfind(c.info, 0), 0u) << c.x << ": " << form.ELOinfo;
        EXPECT_EQ(form.GameName, c.game) << c.x;
        EXPECT_EQ(form.ThemeName, c.theme) << c.x;
        EXPECT_EQ(vqplatform::ToAnsi(form.lblGameName->text()), c.game) << c.x;
    }
    form.PaintBox1MouseMove(130, 100);
    EXPECT_EQ(form.ELOinfo, "&Dynamics : 1550 -> 1520   [" + m12 + "]");
}

TEST_F(RatingViewsTest, TestResultsShowTheRecordsAsTheFileHoldsThem) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    const TTestRecord tests[] = {
        {255, 0, 0, 1200, 2000, 10, 40, 70, 1650},  // an ELO test
        {0, 1, 0, 800, 2800, 5, 5, 100, 1800},      // all themes, new
        {3, 0, 1, 1000, 1500, 3, 9, 33, 1400},      // a theme, erroneous
        {200, 0, 0, 1300, 1700, 4, 8, 50, 1500},    // a theme beyond the list
    };
    for (const TTestRecord& t : tests) {
        // AppendTestRecord takes no argument and stores what CurrentTest holds, so the record is
        // put there first.
        pupil_.CurrentTest = t;
        pupil_.AppendTestRecord();
    }
    ASSERT_TRUE(pupil_.Save());
    // For T = 14 a pupil's record is 42 + 164 + 140 = 346 bytes. The count of tests is at 194 and
    // the tests start at 196, 15 bytes each (three bytes and six 16-bit values without padding),
    // which leaves room for ten. The script reads the first record of the file, so the saved pupil
    // must be that one.
    const std::string script = R"(
import struct, sys
T = int(sys.argv[2])
data = open(sys.argv[1], 'rb').read()
size = 42 + 164 + 10 * T
rec = data[:size]
(count,) = struct.unpack_from('<H', rec, 54 + 10 * T)
for k in range(count):
    print(*struct.unpack_from('<BBBhhHhhh', rec, 56 + 10 * T + 15 * k))
)";
    const std::string out = vqtesting::Capture(
        {"/usr/bin/python3", "-c", script, Path("USERS.DAT"), std::to_string(data_->TotalGames())});
    std::vector<std::vector<long>> records;
    std::size_t start = 0;
    // Takes whole lines; a rest without a newline at its end would be dropped, but print ends
    // every line with one.
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<long> fields;
        std::istringstream line(out.substr(start, end - start));
        for (long v; line >> v;) fields.push_back(v);
        records.push_back(fields);
    }
    ASSERT_EQ(records.size(), 4u) << out;
    TTestResultForm form(nullptr, *data_);
    form.SetPupil(pupil_);
    EXPECT_EQ(form.windowTitle(), "User: Pupil -  Test results ");
    EXPECT_FALSE(form.tbTestNumber->isHidden());
    EXPECT_EQ(form.tbTestNumber->Position(), 4) << "the latest test";
    const auto themeName = [&](long theme) -> std::string {
        if (theme == 255) return "ELO-test";
        if (theme == 0) return "All themes";
        if (theme > static_cast<long>(data_->LeafThemes.size())) return "???";
        return data_->LeafThemes[static_cast<std::size_t>(theme - 1)].Text;
    };
    for (int k = 1; k <= 4; ++k) {
        // Moving the slider refills Shown. Positions count from 1, the parsed records from 0.
        form.tbTestNumber->SetPosition(k);
        const std::vector<long>& r = records[static_cast<std::size_t>(k - 1)];
        const auto& s = form.Shown;
        EXPECT_EQ(s.Heading, "Test " + std::to_string(k));
        EXPECT_EQ(s.Theme, themeName(r[0])) << k;
        // The erroneous flag is looked at before the new flag, so it wins where both are set.
        EXPECT_EQ(s.Exercises, r[2] != 0 ? "Erroneous" : r[1] != 0 ? "New" : "All") << k;
        EXPECT_EQ(s.EloRange, std::to_string(r[3]) + " - " + std::to_string(r[4])) << k;
        EXPECT_EQ(s.Number, std::to_string(r[5]) + " from " + std::to_string(r[6])) << k;
        EXPECT_EQ(s.Success, std::to_string(r[7]) + "%") << k;
        EXPECT_EQ(s.Elo, std::to_string(r[8])) << k;
        EXPECT_EQ(vqplatform::ToAnsi(form.lblThemeValue->text()), s.Theme) << k;
    }
    EXPECT_EQ(form.Shown.Theme, "???") << "theme byte 200 of 7 themes";
    EXPECT_EQ(themeName(3), "Tactics (Forks)");

    // One test: no slider, test 1; none: the message and no window.
    TCourseUser one;
    one.SetTotalGames(pupil_.TotalGames());
    one.SetupArrays();
    one.CurrentTest = tests[1];
    one.AppendTestRecord();
    TTestResultForm single(nullptr, *data_);
    single.SetPupil(one);
    EXPECT_TRUE(single.tbTestNumber->isHidden());
    EXPECT_EQ(single.Shown.Heading, "Test 1");
    EXPECT_EQ(single.Shown.Theme, "All themes");

    std::vector<std::string> shown;
    // Records the title and message of a dialog and closes it, since the modal call returns only
    // then. done(2) ends a dialog without a BtOk. A results window would be recorded too, so a
    // count of one also shows that none opened.
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& d) {
        const auto* label = d.findChild<QLabel*>("Lbl1");
        shown.push_back(d.windowTitle().toStdString() + ": " + (label ? label->text().toStdString() : ""));
        if (!ClickCourseButton(d, "BtOk")) d.done(2);
    });
    TCourseUser none;
    none.SetTotalGames(pupil_.TotalGames());
    none.SetupArrays();
    ShowTestResults(nullptr, *data_, none);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("You didn't solve any test"), std::string::npos) << shown[0];
}

TEST_F(RatingViewsTest, PupilsTableSortsByThreeKeys) {
    // A line is "rating success name", a row is name, rating, success, and key is the index into
    // the row. Names sort upwards, the two figures downwards. A and B with equal ratings come out
    // exchanged. As text 9 would stand above 100; as integers it stands below 10, and the x that
    // is no number comes last.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        int key;
        std::vector<std::string> names;
    } cases[] = {
        {"rating, not stable", {"5 10 A", "5 20 B", "9 30 C"}, 1, {"C", "B", "A"}},
        {"name, byte order", {"1 1 b", "1 1 B", "1 1 a", "1 1 \xC0"}, 0, {"B", "a", "b", "\xC0"}},
        {"success as integers", {"1 9 A", "1 10 B", "1 x C", "1 100 D"}, 2, {"D", "B", "A", "C"}},
        {"names with blanks", {"1500 50 Anna Maria", "1600 40 Bob"}, 1, {"Bob", "Anna Maria"}},
    };
    for (const auto& c : cases) {
        Rows rows = PupilRows(c.lines);
        SortPupilRows(rows, c.key);
        std::vector<std::string> names;
        for (const auto& r : rows) names.push_back(r[0]);
        EXPECT_EQ(names, c.names) << c.name;
    }
    // The first two blanks split the line and the rest is the name, so the blank in "Anna Maria"
    // survives.
    const Rows split = PupilRows({"1500 50 Anna Maria"});
    EXPECT_EQ(split[0], (std::array<std::string, 3>{"Anna Maria", "1500", "50"}));

    // The window on the demo course's users file, its header buttons.
    ASSERT_TRUE(data_->User.InsertUser(-1, "Anna", true, 1300));
    TUserStatForm form(nullptr, *data_);
    EXPECT_EQ(form.windowTitle(), "Statistics for users");
    ASSERT_EQ(form.Rows.size(), 2u);
    EXPECT_EQ(form.Rows[0], (std::array<std::string, 3>{"Pupil", "1200", "0"}));
    const struct {
        vqviews::TMyBitBtn* button;
        const char* first;
    } presses[] = {{form.Bt2, "Anna"}, {form.Bt1, "Anna"}, {form.Bt3, "Anna"}};
    for (const auto& p : presses) {
        p.button->Click();
        // All three buttons are checked after each press, so the one pressed before must have gone
        // back to the raised black look.
        for (vqviews::TMyBitBtn* b : {form.Bt1, form.Bt2, form.Bt3}) {
            const bool pressed = b == p.button;
            EXPECT_EQ(b->Caption3dStyle(), pressed ? vqviews::Resit : vqviews::Raised) << b->Caption;
            EXPECT_EQ(b->Font.Color, pressed ? vqplatform::clMaroon : vqplatform::clBlack) << b->Caption;
        }
    }
    // The loop ended on another button, so the rating order is asked for again before the rows and
    // the grid's cells (row, then column) are compared.
    form.Bt2->Click();
    EXPECT_EQ(form.Rows[0][0], "Anna") << "1300 above 1200";
    EXPECT_EQ(vqplatform::ToAnsi(form.sgUsers->item(0, 0)->text()), "Anna");
    EXPECT_EQ(vqplatform::ToAnsi(form.sgUsers->item(1, 1)->text()), "1200");
}

TEST_F(RatingViewsTest, ADamagedUsersFileShowsItsMessageAndNoTable) {
    QFile f(QString::fromStdString(Path("USERS.DAT")));
    // Three extra bytes make the length no multiple of a 346-byte record. The file is closed
    // before the table is asked for, so the bytes are on disk by then.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("xyz");
    f.close();
    std::vector<std::string> shown;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& d) {
        const auto* label = d.findChild<QLabel*>("Message");
        shown.push_back(d.windowTitle().toStdString() + ": " + (label ? label->text().toStdString() : ""));
        d.done(1);
    });
    ShowPupilsTable(nullptr, *data_);
    // The hook records whatever dialog opens, so exactly one entry means the message came and no
    // table followed it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Error: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("no whole number"), std::string::npos) << shown[0];
}

}  // namespace
}  // namespace vqschool
