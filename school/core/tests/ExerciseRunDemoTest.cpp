// The demo course played through by the exercise run: every Practice
// exercise of course 1 by its expected moves, then with one wrong drop before
// each awaited move; the board after each main-line ply against pgn-extract.
#include <gtest/gtest.h>

#include <map>

#include "school/core/TBaseCourse.h"
#include "school/core/TContentsModel.h"
#include "school/core/tests/CourseSourceKit.h"
#include "school/core/tests/ExerciseRunKit.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

const char* const kPgnExtract = "/usr/games/pgn-extract";

std::string DemoFile(const std::string& name) {
    return vqtesting::SourcePath("tools/build/demo_course/" + name);
}

// pgn-extract's placements of each game's main line, start first.
std::vector<std::vector<std::string>> OutsidePlacements() {
    // The code starts at -1, so the check below also fails if Capture leaves it unset.
    int rc = -1;
    const std::string epd =
        vqtesting::Capture({kPgnExtract, "-s", "-Wepd", "--novars", DemoFile("plover.pgn")}, &rc);
    EXPECT_EQ(rc, 0);
    // There is one open group from the start. A blank line opens the next one only when the
    // current group has boards, so several blank lines in a row make no empty game; a trailing
    // empty group is dropped after the loop.
    std::vector<std::vector<std::string>> games(1);
    std::size_t start = 0;
    while (start < epd.size()) {
        std::size_t end = epd.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and the loop ends.
        if (end == std::string::npos) end = epd.size();
        const std::string line = epd.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            if (!games.back().empty()) games.emplace_back();
            continue;
        }
        // The placement is the first field of an EPD line, so "8/8/8/8/8/8/8/K1k5 w - -" is kept
        // as "8/8/8/8/8/8/8/K1k5".
        games.back().push_back(line.substr(0, line.find(' ')));
    }
    if (games.back().empty()) games.pop_back();
    return games;
}

struct Outcome {
    int Points = 0;
    int MaxPoints = 0;
    bool Finished = false;
    std::vector<std::string> Boards;  // after each main-line ply, start first
};

// Plays each leaf of the contents tree with one shared rig and a fresh PlayThrough, and files the
// result under the node's text. Without a source the run reads the rig's own game text; a given
// source replaces it and must outlive the call.
std::map<std::string, Outcome> PlayCourse(bool wrongFirst, ExerciseSource* source = nullptr) {
    std::map<std::string, Outcome> outcomes;
    RunRig rig(vqtesting::ReadText(DemoFile("plover.pgn")));
    if (source) rig.run->Source = source;
    // The rig sized its user for 5 games, fewer than the 11 exercises the tests expect, so the
    // count is raised and the arrays are set up again before anything is played.
    rig.user.SetTotalGames(20);
    rig.user.SetupArrays();
    TContentsModel model;
    EXPECT_TRUE(model.LoadFromText(vqtesting::ReadText(DemoFile("plover.CP")), 3)) << model.LastError;
    for (TContentsNode* node = model.First(); node; node = model.Next(node)) {
        if (node->HasChildren() || !node->Item) continue;
        // References into a std::map survive later insertions, so the callback below can keep
        // writing to this outcome.
        Outcome& o = outcomes[node->Text];
        PlayThrough play;
        play.WrongFirst = wrongFirst;
        // Highest main-line ply recorded so far. A step that stays on a ply or goes back adds no
        // second board, and plies inside variations are shut out by the two depth tests.
        int lastPly = 0;
        play.AfterStep = [&] {
            const vqchess::VVQGamer& game = *rig.run->Gamer.Game;
            if (rig.run->VariationDepth == 0 && game.LineDepth() == 0 && game.CurrentPly() > lastPly &&
                game.CurrentPly() <= game.LastPly()) {
                lastPly = game.CurrentPly();
                o.Boards.push_back(rig.view.BoardText());
            }
        };
        rig.view.SetUpAnswers = {0};
        rig.run->ContentsChange(model, node);
        // Taken after the exercise is loaded and before the first step, so the start position
        // comes first, as in the list from pgn-extract.
        o.Boards.insert(o.Boards.begin(), rig.view.BoardText());
        play.Run(rig);
        o.Points = rig.run->Points;
        o.MaxPoints = rig.run->MaxPoints;
        o.Finished = rig.run->Finished != 0;
    }
    return outcomes;
}

TEST(ExerciseRunDemoTest, EveryPracticeExerciseSolved) {
    const auto outcomes = PlayCourse(false);
    EXPECT_EQ(outcomes.size(), 11u);
    for (const auto& [key, o] : outcomes) {
        EXPECT_TRUE(o.Finished) << key;
        // Without this, an exercise that awards nothing would pass the next check as 0 == 0.
        EXPECT_GT(o.MaxPoints, 0) << key;
        EXPECT_EQ(o.Points, o.MaxPoints) << key;
    }
}

TEST(ExerciseRunDemoTest, OneWrongDropBeforeEachMove) {
    // Points left when a wrong drop comes before the awaited moves. Questions are still answered
    // right, because WrongFirst affects moves alone.
    const std::map<std::string, int> halved = {
        {"m1-1", 5},    {"m1-2", 5},    {"m1-3", 5},      {"m1-4", 5},     {"m2-1", 10},   {"m2-2", 10},
        {"t-fork", 10}, {"q-open", 10}, {"q-square", 15}, {"q-count", 10}, {"setup1", 10},
    };
    const auto outcomes = PlayCourse(true);
    for (const auto& [key, points] : halved) {
        // The test stops here on a missing key, since at() below would throw.
        ASSERT_TRUE(outcomes.count(key)) << key;
        EXPECT_TRUE(outcomes.at(key).Finished) << key;
        EXPECT_EQ(outcomes.at(key).Points, points) << key;
    }
}

// The same from a course base: its key list and records.
TEST(ExerciseRunDemoTest, PlayedFromTheCourseBase) {
    TGameTextSource text;
    ASSERT_TRUE(text.Load(vqtesting::ReadText(DemoFile("plover.pgn"))));
    vqtesting::TempFolder folder("vq-run-base");
    std::string keys;
    auto records = std::make_unique<TMemoryCourseSource>();
    for (const TCourseGameText& g : text.Games()) {
        // Keys and records are added in the same loop, so the n-th line of the index belongs to
        // the n-th record.
        keys += g.Key + "\r\n";
        TMemoryRecord r;
        r.Header = g.Header;
        int line = 0;
        std::string error;
        ASSERT_TRUE(ReadCourseGame(g, *r.Game, line, error)) << error;
        records->Records.push_back(std::move(r));
    }
    vqtesting::WriteText(folder.Path() + "/plover.idx", keys);
    // Declared before the base because the base's callback holds a reference to it.
    std::vector<std::string> messages;
    TBaseCourse base(
        folder.Path() + "/plover", std::move(records), [&](const std::string& m) { messages.push_back(m); },
        true);
    TBaseCourseSource source(base);
    const auto outcomes = PlayCourse(false, &source);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(outcomes.size(), 11u);
    for (const auto& [key, o] : outcomes) {
        EXPECT_TRUE(o.Finished) << key;
        EXPECT_EQ(o.Points, o.MaxPoints) << key;
    }
}

// Outside check: the board after each main-line ply is the placement that
// pgn-extract gives for it.
TEST(ExerciseRunDemoTest, BoardsMatchPgnExtract) {
    if (!vqtesting::RequireTool(kPgnExtract)) return;
    const auto theirs = OutsidePlacements();
    TGameTextSource source;
    ASSERT_TRUE(source.Load(vqtesting::ReadText(DemoFile("plover.pgn"))));
    // Games are paired by position in the file, so both lists must have the same length before one
    // is indexed with the other's positions.
    ASSERT_EQ(theirs.size(), source.Games().size());
    const auto outcomes = PlayCourse(false);
    for (const auto& [key, o] : outcomes) {
        if (key == "setup1") continue;  // the board shows the set-up answer
        const auto& expected = theirs[static_cast<std::size_t>(source.IndexOfKey(key))];
        EXPECT_EQ(o.Boards, expected) << key;
    }
}

}  // namespace
