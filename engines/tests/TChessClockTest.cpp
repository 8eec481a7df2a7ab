// Chess clock with manual ticks, and the time controller's periods and budgets.
#include "engines/TChessClock.h"
#include "engines/TTimeControler.h"

#include <gtest/gtest.h>

using namespace vqengines;

namespace {

// Drives a chess clock from a hand-set tick count, and checks the time controller's sums against
// worked figures. A clock reads its time through the function made here, so a test moves time on
// by changing one number and needs no sleeping. That function holds a pointer to this object,
// which must therefore stay in place and outlive the clock. The controller tests need no clock:
// they assign a record of periods and ask for period, budget and end move at a given ply, where a
// side's completed moves are ply / 2.
struct Ticks {
    std::uint32_t now = 5000;
    TTickSource Source() {
        return [this] { return now; };
    }
};

// Count follows the list's length, so an empty list gives the count 0 that the refusal cases need.
// The list must fit the record's Periods array, as the index is not checked here.
TTimeControl Periods(std::initializer_list<TTimePeriod> periods, std::uint8_t mode = tcPeriods) {
    TTimeControl c;
    c.Mode = mode;
    c.Count = static_cast<std::int32_t>(periods.size());
    int i = 0;
    for (const TTimePeriod& p : periods) c.Periods[static_cast<std::size_t>(i++)] = p;
    return c;
}

}  // namespace

TEST(TChessClock, StartsSwitchesAndCountsPlies) {
    Ticks t;
    TChessClock clock(t.Source());
    EXPECT_EQ(clock.WhiteUsed(), 0);
    EXPECT_EQ(clock.BlackUsed(), 0);
    t.now += 700;
    clock.Press();  // stopped: nothing
    EXPECT_EQ(clock.RunningSide(), TChessClock::kStopped);
    // The 700 ticks that passed while stopped are charged to neither side.
    EXPECT_EQ(clock.WhiteUsed() + clock.BlackUsed(), 0);

    clock.StartBlack();  // from stopped: no ply
    EXPECT_EQ(clock.PlyCount(), 0);
    t.now += 1500;
    EXPECT_EQ(clock.BlackUsed(), 1500);
    // The switch returns the ticks of the turn it ends.
    EXPECT_EQ(clock.StartWhite(), 1500);  // Black -> White: one ply
    EXPECT_EQ(clock.PlyCount(), 1);
    t.now += 250;
    clock.Press();  // White -> Black
    EXPECT_EQ(clock.PlyCount(), 2);
    EXPECT_EQ(clock.WhiteUsed(), 250);
    EXPECT_EQ(clock.SinceSwitch(), 0);

    // Pause freezes the running side; Resume restarts it from now.
    t.now += 100;
    // Pause returns the 100 ticks since the last switch, not Black's total, which becomes 1500 +
    // 100.
    EXPECT_EQ(clock.Pause(), 100);
    EXPECT_EQ(clock.BlackUsed(), 1600);
    t.now += 9999;
    EXPECT_EQ(clock.BlackUsed(), 1600);
    // The 9999 ticks of the pause are left out: only the 50 after this call are added to 1600.
    clock.Resume();
    EXPECT_EQ(clock.RunningSide(), TChessClock::kBlack);
    t.now += 50;
    EXPECT_EQ(clock.BlackUsed(), 1650);

    clock.Reset();
    EXPECT_EQ(clock.BlackUsed(), 0);
    EXPECT_EQ(clock.PlyCount(), 0);
    EXPECT_EQ(clock.RunningSide(), TChessClock::kStopped);
}

TEST(TChessClock, TickWrapAddsTheTrueDifference) {
    Ticks t;
    t.now = 0xFFFFFF00u;
    TChessClock clock(t.Source());
    clock.StartWhite();
    // 256 ticks up to the wrap and 256 after it make 512, which holds only if the difference is
    // taken in unsigned 32-bit arithmetic.
    t.now = 0x100;
    EXPECT_EQ(clock.WhiteUsed(), 512);
    clock.StartBlack();
    // The switch stores White's 512, so the total no longer depends on the current tick.
    EXPECT_EQ(clock.WhiteUsed(), 512);
}

TEST(TTimeControler, BudgetsPeriodsAndEnds) {
    struct Case {
        const char* name;
        TTimeControl control;
        int ply;
        // Counts rounds played, not entries in the record: once the listed periods are used up the
        // last one repeats, so two periods can give index 2. At ply 80 with one 40-move period, m
        // = 40 opens round 1, and the budget is 2 * 7200 + 40 * 30 = 15600.
        int index;
        std::int32_t budget;
        // Zero where no move number ends the period: sudden death (Moves 0) and fixed mode.
        std::int32_t endMove;
    } cases[] = {
        {"worked example, ply 10", Periods({{7200, 40, 30}}), 10, 0, 7350, 40},
        {"worked example, ply 80", Periods({{7200, 40, 30}}), 80, 1, 15600, 80},
        {"worked example, ply 79", Periods({{7200, 40, 30}}), 79, 0, 7200 + 39 * 30, 40},
        {"40 then 20, m = 60", Periods({{3600, 40, 0}, {1800, 20, 0}}), 120, 2, 3600 + 1800 + 1800, 80},
        {"40 then 20, m = 59", Periods({{3600, 40, 0}, {1800, 20, 0}}), 118, 1, 5400, 60},
        {"sudden death stays", Periods({{600, 0, 5}}), 400, 0, 600 + 200 * 5, 0},
        {"after two periods, sudden death", Periods({{3600, 40, 10}, {600, 0, 5}}), 200, 1,
         3600 + 400 + 600 + 60 * 5, 0},
        {"fixed mode", Periods({{12, 0, 0}}, tcFixed), 100, 0, 0, 0},
        {"start of the game", Periods({{300, 40, 2}}), 0, 0, 300, 40},
    };
    for (const Case& c : cases) {
        TTimeControler tc;
        ASSERT_TRUE(tc.Assign(c.control)) << c.name;
        EXPECT_EQ(tc.PeriodIndex(c.ply), c.index) << c.name;
        EXPECT_EQ(tc.Budget(c.ply), c.budget) << c.name;
        EXPECT_EQ(tc.PeriodEndMove(c.ply), c.endMove) << c.name;
    }
}

TEST(TTimeControler, MinutesFixedAndRefusedRecords) {
    TTimeControler tc;
    EXPECT_EQ(tc.Mode(), tcFixed);
    EXPECT_EQ(tc.Budget(40), 0);
    tc.InitMinutes(5);
    EXPECT_EQ(tc.Budget(0), 300);
    // Each round grants another 300 seconds, so the budget doubles as soon as move 60 is complete.
    EXPECT_EQ(tc.Budget(120), 600);  // m = 60: the second round of 60 moves
    EXPECT_EQ(tc.PeriodEndMove(10), 60);
    tc.SetFixed(9);
    EXPECT_EQ(tc.Mode(), tcFixed);
    // Fixed mode keeps its number in the first period's Seconds, yet grants no time budget.
    EXPECT_EQ(tc.Period(0).Seconds, 9);
    EXPECT_EQ(tc.Budget(10), 0);
    EXPECT_EQ(tc.PeriodEndMove(10), 0);

    // Far into a game with one-move periods: answered without walking every round.
    ASSERT_TRUE(tc.Assign(Periods({{60, 1, 0}})));
    EXPECT_EQ(tc.PeriodIndex(2'000'000'000), 1'000'000'000);
    // m = 10 lies in the eleventh one-move round: 11 * 60 = 660.
    EXPECT_EQ(tc.Budget(20), 660);

    struct Bad {
        const char* name;
        TTimeControl control;
    } bad[] = {
        {"count 0", Periods({})},
        {"count 5",
         [] {
             TTimeControl c = Periods({{60, 40, 0}});
             // Set by hand, because the helper would derive a count that matches the list.
             c.Count = 5;
             return c;
         }()},
        {"negative count",
         [] {
             TTimeControl c = Periods({{60, 40, 0}});
             c.Count = -1;
             return c;
         }()},
        {"negative moves", Periods({{60, 40, 0}, {60, -20, 0}})},
        {"minutes mode, count 0", Periods({}, tcMinutes)},
    };
    // A valid record goes in first, so the loop can show that a refused one leaves mode, count and
    // budget as they were.
    ASSERT_TRUE(tc.Assign(Periods({{100, 10, 1}})));
    for (const Bad& b : bad) {
        EXPECT_FALSE(tc.Assign(b.control)) << b.name;
        EXPECT_EQ(tc.Mode(), tcPeriods) << b.name;
        EXPECT_EQ(tc.Count(), 1) << b.name;
        // m = 10 completes the first round, 100 + 10 * 1, and opens the second with another 100.
        EXPECT_EQ(tc.Budget(20), 100 + 10 + 100) << b.name;
    }
}
