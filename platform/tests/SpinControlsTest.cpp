// The track bar, spin edit and spin button: limits, positions and the
// change events, the program's own changes included.
#include <gtest/gtest.h>

#include "platform/TSpinControls.h"

namespace vqplatform {
namespace {

TEST(SpinControls, TrackBarClampsAndReportsEveryChange) {
    TTrackBar bar;
    int changes = 0;
    bar.OnChange = [&] { ++changes; };
    bar.SetMin(1);
    bar.SetMax(5);
    bar.SetPageSize(2);
    const struct {
        int set;
        int position;
    } cases[] = {{3, 3}, {9, 5}, {0, 1}, {1, 1}};
    int expected = changes;
    int last = bar.Position();
    for (const auto& c : cases) {
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.position) << c.set;
        if (c.position != last) ++expected;
        last = c.position;
        EXPECT_EQ(changes, expected) << c.set;
    }
    EXPECT_EQ(bar.PageSize(), 2);
    // A maximum below the position pulls it down, and that is a change.
    bar.SetPosition(5);
    const int before = changes;
    bar.SetMax(3);
    EXPECT_EQ(bar.Position(), 3);
    EXPECT_EQ(changes, before + 1);
}

// The limits are the owner's to apply: the edit keeps what it is given.
TEST(SpinControls, SpinEditLimitsAndButtons) {
    TSpinEdit edit;
    int changes = 0;
    edit.OnChange = [&] { ++changes; };
    const struct {
        int min, max, set, value;
    } cases[] = {{1, 30, 40, 40}, {1, 30, -5, -5}, {1, 0, 0, 0}, {1, 1, 500, 500}};
    for (const auto& c : cases) {
        edit.SetLimits(c.min, c.max);
        edit.SetValue(c.set);
        EXPECT_EQ(edit.Value(), c.value) << c.min << ".." << c.max << " " << c.set;
        EXPECT_EQ(edit.MinValue(), c.min);
        EXPECT_EQ(edit.MaxValue(), c.max);
    }
    EXPECT_GT(changes, 0);

    TSpinButton button;
    std::string clicks;
    button.OnUpClick = [&] { clicks += 'u'; };
    button.OnDownClick = [&] { clicks += 'd'; };
    button.UpButton->click();
    button.DownButton->click();
    button.DownButton->click();
    EXPECT_EQ(clicks, "udd");
}

}  // namespace
}  // namespace vqplatform
