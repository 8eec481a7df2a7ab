// TBaseCourse over records in memory: key list, reading exercises with their
// header values, refusing what cannot be read, writing the game back.
#include "school/core/TBaseCourse.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "school/core/LangText.h"
#include "school/core/tests/CourseSourceKit.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"
#include "testing/UciMoves.h"

using namespace vqschool;

namespace {

// Runs a course base over three games held in memory and checks what a read hands back, how a
// failed read clears it, and when an edited game is stored. SetUp writes a key list with four keys
// for those three records, so position 3 has a key but no record. The tests reach the same source
// through source_ to spoil records, to signal a changed game field and to count the stores, while
// messages_ collects what the base reports. A read has to come before a store, since it ties the
// line to its record.
class TBaseCourseTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetInterfaceTexts(true);
        auto source = std::make_unique<test::TMemoryCourseSource>();
        const char* games[][2] = {
            {"P(10)", "1. e4 e5 *"}, {"P(20,3) +M ", "1. d4 (1. c4 e5) 1... d5 *"}, {"", "*"}};
        for (const auto& [header, moves] : games) {
            test::TMemoryRecord r;
            r.Header = header;
            EXPECT_EQ(r.Game->ParseMovesText(moves), 0) << moves;
            source->Records.push_back(std::move(r));
        }
        // Taken before the move below, which leaves the unique_ptr empty.
        source_ = source.get();
        base_ = folder_.Path() + "/course";
        ASSERT_TRUE(vqtesting::WriteText(base_ + ".IDX", "a\r\nb\r\nc\r\nd\r\n"));
        course_ = std::make_unique<TBaseCourse>(
            base_, std::move(source), [this](const std::string& m) { messages_.push_back(m); }, true);
    }

    vqtesting::TempFolder folder_{"vq-base-course"};
    std::string base_;
    test::TMemoryCourseSource* source_ = nullptr;
    std::unique_ptr<TBaseCourse> course_;
    std::vector<std::string> messages_;
};

TEST_F(TBaseCourseTest, ReadsTheGameAndTheHeaderOfASortedPosition) {
    EXPECT_TRUE(messages_.empty());  // the key list is found whatever the case of its name
    // The key is stored as "b": the lookup ignores case and gives a position that counts from 0.
    EXPECT_EQ(course_->IndexOfKey("B"), 1);
    EXPECT_EQ(course_->CurrentIndex(), -1);
    EXPECT_EQ(course_->HeaderText(), "");

    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, max = 0;
    ASSERT_TRUE(course_->ReadExercise(1, &line, rating, second, max));
    EXPECT_EQ(course_->CurrentIndex(), 1);
    // The group P(20,3) supplies three of the values: 20 is the maximum, 3 the second number, and
    // the rating of 1300 fits 1100 + 10 * 20.
    EXPECT_EQ(rating, 1300);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(max, 20);
    EXPECT_EQ(course_->HeaderText(), "P(20,3) +M ");
    // 1. d4 d5 makes two plies; the moves of the variation are not counted.
    EXPECT_EQ(line.LastPly(), 2);
    // The variation 1. c4 replaces the first move, so it is counted at ply 1.
    line.GoToPly(1, false);
    EXPECT_EQ(line.GetVariationCount(), 1);

    // Without a line only the header is read.
    ASSERT_TRUE(course_->ReadExercise(2, nullptr, rating, second, max));
    // The empty header has no group, so the 1300 and 20 left from the read before must be
    // overwritten with zeros.
    EXPECT_EQ(rating, 0);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(course_->HeaderText(), "");
}

TEST_F(TBaseCourseTest, RefusesRecordsItCannotRead) {
    source_->Records[0].Damaged = true;
    source_->Records[2].Unreadable = true;
    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, max = 0;
    // Before the base (no record: not reported), past it (the key list
    // names four records, the base holds three: reported once, naming the
    // base), unreadable, damaged (the base already reported).
    const struct {
        int Index;
        // The total of messages after the case, not the number it adds: the first report comes at
        // index 3 and the later failures leave the total at 1.
        std::size_t Messages;
    } cases[] = {{-1, 0}, {3, 1}, {2, 1}, {0, 1}};
    for (const auto& c : cases) {
        // A good read first fills the line, the rating, the index and the header, so the checks
        // after the refusal show that the refusal itself cleared them.
        ASSERT_TRUE(course_->ReadExercise(1, &line, rating, second, max));
        EXPECT_FALSE(course_->ReadExercise(c.Index, &line, rating, second, max)) << c.Index;
        EXPECT_EQ(line.LastIndex(), 1) << c.Index;  // emptied: start and end marker
        EXPECT_EQ(rating, 0) << c.Index;
        EXPECT_EQ(max, 0) << c.Index;
        EXPECT_EQ(course_->CurrentIndex(), -1) << c.Index;
        EXPECT_EQ(course_->HeaderText(), "") << c.Index;
        EXPECT_EQ(messages_.size(), c.Messages) << c.Index;
    }
    ASSERT_EQ(messages_.size(), 1u);
    // The message counts positions from 1, so index 3 is position 4.
    EXPECT_EQ(messages_[0], "Unable to read course base " + base_ +
                                ": the exercise at position 4 of its key list is missing or damaged");
    // Failed reads leave the key list usable, even for the key whose record does not exist.
    EXPECT_EQ(course_->IndexOfKey("d"), 3);
}

// A damaged record met first is reported as well; one base's report does
// not silence another's.
TEST(TBaseCourse, EachBaseReportsItsFirstUnreadableRecord) {
    SetInterfaceTexts(true);
    std::vector<std::string> messages;
    // Builds a base of one record that is either damaged or unreadable. Both bases report into the
    // same vector, so its size shows whether one report suppressed the other.
    auto make = [&](bool damaged) {
        auto source = std::make_unique<test::TMemoryCourseSource>();
        test::TMemoryRecord r;
        EXPECT_EQ(r.Game->ParseMovesText("1. e4 *"), 0);
        r.Damaged = damaged;
        r.Unreadable = !damaged;
        source->Records.push_back(std::move(r));
        return std::make_unique<TBaseCourse>(
            damaged ? "/x/damaged" : "/x/unreadable", std::move(source),
            [&](const std::string& m) { messages.push_back(m); }, false);
    };
    auto damaged = make(true);
    auto unreadable = make(false);
    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, max = 0;
    // The second round fails in the same way but must add no message, which leaves one for each of
    // the two bases.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(damaged->ReadExercise(0, &line, rating, second, max));
        EXPECT_FALSE(unreadable->ReadExercise(0, nullptr, rating, second, max));
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Unable to read course base /x/damaged: the exercise at position 1 ", 0), 0u)
        << messages[0];
    EXPECT_EQ(messages[1].rfind("Unable to read course base /x/unreadable: the exercise at position 1 ", 0),
              0u)
        << messages[1];
}

// The source's change signal triggers the store: the line given to the last read goes back into
// the record it came from. Stores counts these writes, so a signal that must write nothing is seen
// as an unchanged count.
TEST_F(TBaseCourseTest, WritesTheLineBackWhenTheGameFieldChanges) {
    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, max = 0;
    source_->SetGameChanged();  // nothing read yet: nothing written
    EXPECT_EQ(source_->Stores, 0);
    ASSERT_TRUE(course_->ReadExercise(0, &line, rating, second, max));
    line.SetCursorMode(1);
    line.GoToPly(line.LastPly(), true);
    // 2. Nf3 follows 1. e4 e5, so the line grows from two plies to three and differs from the
    // stored record until the signal.
    line.AddMove(vqchess::test::UciMove(line, "g1f3"), true);
    ASSERT_EQ(line.LastPly(), 3);
    source_->SetGameChanged();
    EXPECT_EQ(source_->Stores, 1);
    vqchess::TGameData stored{}, read{};
    source_->Records[0].Game->GetGameData(stored);
    line.GetGameData(read);
    ASSERT_EQ(stored.LastIndex, read.LastIndex);
    // The entry at LastIndex is compared too, hence the + 1; entries after it are left out.
    EXPECT_TRUE(std::equal(stored.Moves, stored.Moves + stored.LastIndex + 1, read.Moves));

    // Another record read for its header only: the line is not its game.
    ASSERT_TRUE(course_->ReadExercise(1, nullptr, rating, second, max));
    source_->SetGameChanged();
    EXPECT_EQ(source_->Stores, 1);
    // Record 1 still has its own two plies; a store of the old line would have made them three.
    EXPECT_EQ(source_->Records[1].Game->LastPly(), 2);
}

TEST(TBaseCourse, AMissingKeyListLeavesTheBaseOpenWithoutKeys) {
    SetInterfaceTexts(true);
    std::vector<std::string> messages;
    TBaseCourse course(
        "/nonexistent/course", std::make_unique<test::TMemoryCourseSource>(),
        [&](const std::string& m) { messages.push_back(m); }, true);
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to read index file /nonexistent/course.idx"}));
    EXPECT_EQ(course.IndexOfKey("a"), -1);
    // The constructor has already reported the missing file; this attempt fails as well but leaves
    // the count at one.
    EXPECT_FALSE(course.LoadKeys(false));
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
