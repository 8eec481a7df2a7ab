// The end of an exercise, all of it at once: the result slot and its copy in
// the named course's list, the totals, the history and the rating, and the
// pupil's record as the users file holds it when the end shows; a record
// that cannot be written is told once and its result waits for the next save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "school/core/tests/ExerciseRunKit.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

const std::string kBackRank = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
const std::string kExercises =
    GameText("r", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0") +
    GameText("q", "P(10)", "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1", "1. Qc8# {%1610} 1-0");

std::string SlotText(const TResultSlot& slot) {
    return std::to_string(slot.Points) + "/" + std::to_string(slot.Errors) +
           (slot.Time > 0 ? " timed" : " untimed");
}

// What the pupil's record holds of an end: slot 1 (the run's), slot 2 (the
// course list's copy), the totals, the rating and the history.
std::string Record(const TCourseUser& pupil) {
    std::string s = "slot " + SlotText(pupil.Slots()[0]) + ", copy " + SlotText(pupil.Slots()[1]) +
                    ", totals " + std::to_string(pupil.TotalPoints) + "/" + std::to_string(pupil.TotalMax) +
                    ", rating " + std::to_string(pupil.Rating) + ", history";
    for (int i = 0; i < pupil.HistoryCount(); ++i) {
        const THistoryEntry& e = pupil.History()[static_cast<std::size_t>(i)];
        s += " " + std::to_string(e.Rating) + "@" + std::to_string(e.Exercise);
    }
    return s;
}

// A run whose pupil "Pupil" has a record in a users file of its own (after
// another pupil's), in a named course that lists "z" and then "r".
struct EndRig : RunRig {
    EndRig(int mode, std::int16_t rating) : RunRig(kExercises, mode) {
        user.SetUsersFile(folder / "USERS.DAT");
        EXPECT_TRUE(user.InsertUser(-1, "Other", true, 1000));
        EXPECT_TRUE(user.InsertUser(-1, "Pupil", true, rating));
        user.SetUserName("Pupil");
        courses = NamedCourse(folder.Path(), {"z", "r"});
        run->Courses = courses.get();
    }
    // The pupil's record as the file holds it.
    std::string Stored() const {
        TCourseUser pupil;
        pupil.SetUsersFile(folder / "USERS.DAT");
        pupil.SetTotalGames(5);
        pupil.SetupArrays();
        pupil.SetUserName("Pupil");
        return Record(pupil);
    }
    // Plays "r": the wrong drops first (while the run takes them), then the
    // right one.
    void Play(int wrongDrops) {
        ASSERT_TRUE(Start("r"));
        Ticks();
        for (int i = 0; i < wrongDrops && !run->Finished; ++i) {
            Drop("d1", "d5");
            Ticks();
            view.BlinkOn = false;
        }
        if (!run->Finished) Drop("d1", "d8");
        Ticks();
    }

    vqtesting::TempFolder folder{"vq-exercise-end"};
    std::unique_ptr<TCourseData> courses;
};

TEST(ExerciseEnd, ResultRatingHistoryAndTheUsersFileTogether) {
    const std::string untouched = "slot 0/0 untimed, copy 0/0 untimed, totals 0/0, rating 1600, history";
    struct Case {
        const char* Name;
        int Mode;
        bool Test;
        std::int16_t Rating;
        int WrongDrops;
        std::string Record;  // in memory and in the file
        std::string Shown;   // the end's message; empty: no end
    } cases[] = {
        {"solved", 3, false, 1100, 0,
         "slot 10/0 timed, copy 10/0 timed, totals 10/10, rating 1106, history 1100@1", "End of exercise"},
        {"solved after a wrong move", 3, false, 1600, 1,
         "slot 5/1 timed, copy 5/1 timed, totals 5/10, rating 1596, history 1600@1", "End of exercise"},
        {"failed", 3, false, 1600, 10,
         "slot 0/2 timed, copy 0/2 timed, totals 0/10, rating 1591, history 1600@1",
         "Exercise has not been solved correctly"},
        {"first test of a pupil without rating", 3, true, 0, 0,
         "slot 10/0 timed, copy 10/0 timed, totals 10/10, rating 1935, history 1935@1", "End of test"},
        {"study", 2, false, 1600, 0, untouched, ""},
    };
    for (const Case& c : cases) {
        EndRig rig(c.Mode, c.Rating);
        rig.cfg.PromptOnErrors = true;
        rig.run->TestRunning = c.Test;
        std::string atMessage;
        rig.view.OnMessage = [&](const std::string&) { atMessage = rig.Stored(); };
        rig.Play(c.WrongDrops);
        EXPECT_EQ(Record(rig.user), c.Record) << c.Name;
        EXPECT_EQ(rig.Stored(), c.Record) << c.Name;
        EXPECT_TRUE(rig.view.SaveFailures.empty()) << c.Name;
        if (c.Shown.empty()) continue;
        EXPECT_EQ(rig.view.Message, c.Shown) << c.Name;
        // Written before the end showed.
        EXPECT_EQ(atMessage, c.Record) << c.Name;
        EXPECT_EQ(rig.view.StatusPoints, rig.user.Slots()[0].Points) << c.Name;
        EXPECT_EQ(rig.view.Caption, "r") << c.Name;
    }
}

TEST(ExerciseEnd, AFailedSaveIsToldOnceAndTheResultWaitsForTheNextSave) {
    EndRig rig(3, 1600);
    const std::string file = rig.folder / "USERS.DAT";
    const std::vector<std::uint8_t> before = vqtesting::ReadBytes(file);
    rig.user.SetFileWriter([](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    rig.Play(0);
    ASSERT_EQ(rig.view.SaveFailures.size(), 1u);
    EXPECT_NE(rig.view.SaveFailures[0].find(file), std::string::npos) << rig.view.SaveFailures[0];
    EXPECT_NE(rig.view.SaveFailures[0].find(std::strerror(ENOSPC)), std::string::npos)
        << rig.view.SaveFailures[0];
    EXPECT_EQ(std::count_if(rig.view.Log.begin(), rig.view.Log.end(),
                            [](const std::string& l) { return l.rfind("not saved", 0) == 0; }),
              1);
    EXPECT_FALSE(rig.view.Called("not saved while showing \"End of exercise\""));
    EXPECT_EQ(rig.view.Message, "End of exercise");
    EXPECT_EQ(vqtesting::ReadBytes(file), before);
    EXPECT_EQ(SlotText(*rig.user.ResultSlot(1)), "10/0 timed");

    // The next exercise's end writes both results.
    rig.user.SetFileWriter(nullptr);
    rig.run->ExerciseName = "q";
    rig.run->SlotNumber = 3;
    ASSERT_TRUE(rig.run->LoadExercise());
    rig.run->StartExercise();
    rig.Ticks();
    rig.Drop("c1", "c8");
    rig.Ticks();
    EXPECT_EQ(rig.view.Message, "End of exercise");
    EXPECT_EQ(rig.view.SaveFailures.size(), 1u);
    TCourseUser stored;
    stored.SetUsersFile(file);
    stored.SetTotalGames(5);
    stored.SetupArrays();
    stored.SetUserName("Pupil");
    EXPECT_EQ(SlotText(*stored.ResultSlot(1)), "10/0 timed");
    EXPECT_EQ(SlotText(*stored.ResultSlot(3)), "10/0 timed");
    EXPECT_EQ(stored.HistoryCount(), 2);
}

}  // namespace
