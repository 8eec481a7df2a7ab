// The vertical scroll bar and the radio group with brushed buttons,
// offscreen: limits, change events, the checked button, brush and cursor.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "platform/TBitmapRadioGroup.h"
#include "platform/TCursorTable.h"
#include "platform/TVertScrollBar.h"

namespace vqplatform {
namespace {

// Exercises two controls that wrap Qt widgets and report through a callback member. For the scroll
// bar, a counter in OnChange shows that a report comes with a real move of the position, also when
// the limits cause it. For the radio group, OnClick counts clicks but not index changes made by
// the program. One test destroys bar and parent in either order to check who frees the widget.
TEST(VertScrollBar, PositionIsClampedAndEachChangeReported) {
    QWidget parent;
    TVertScrollBar bar(&parent);
    bar.SetMin(1);
    bar.SetMax(20);
    int changes = 0;
    bar.OnChange = [&changes] { ++changes; };
    const struct {
        int set, position, changes;
    } cases[] = {{11, 11, 1}, {11, 11, 1}, {25, 20, 2}, {-3, 1, 3}, {8, 8, 4}};
    // The counts are running totals: setting 11 twice reports once, 25 is held at 20, and -3 at
    // the minimum 1.
    for (const auto& c : cases) {
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.position) << c.set;
        EXPECT_EQ(changes, c.changes) << c.set;
    }
    bar.SetMax(5);
    EXPECT_EQ(bar.Position(), 5) << "a smaller maximum moves the position";
    EXPECT_EQ(changes, 5);
    bar.SetVisible(false);
    EXPECT_FALSE(bar.Visible());
}

TEST(VertScrollBar, OutlivesOrPrecedesItsParent) {
    auto parent = std::make_unique<QWidget>();
    auto bar = std::make_unique<TVertScrollBar>(parent.get());
    int changes = 0;
    bar->OnChange = [&changes] { ++changes; };
    // The raw pointer is taken before the wrapper goes, because the widget is owned by the parent
    // and is still used after the reset.
    QScrollBar* widget = bar->Widget();
    bar.reset();  // the widget stays with its parent, no longer reporting
    widget->setValue(widget->value() + 1);
    EXPECT_EQ(changes, 0);
    parent.reset();
    TVertScrollBar alone;  // no parent: it frees its own widget
    alone.SetMax(3);
}

TEST(BitmapRadioGroup, CheckedButtonClicksBrushAndCursor) {
    QWidget parent;
    TBitmapRadioGroup group(&parent);
    group.SetBounds(0, 0, 20, 100);
    TBitmap brush(4, 4);
    brush.SetPixel(1, 1, MakeColor(200, 0, 0));
    group.SetButtonBrush(brush);
    group.SetButtonCursor(-4);
    group.SetItems({"", "", "", ""});
    ASSERT_EQ(group.Count(), 4);
    EXPECT_EQ(group.ItemIndex(), -1);
    for (int i = 0; i < 4; ++i) {
        QRadioButton* b = group.Button(i);
        // Four buttons share the height of 100, so their tops are 25 apart, and each is 24 high.
        EXPECT_EQ(b->geometry(), QRect(0, i * 25, 20, 24)) << i;
        EXPECT_EQ(b->palette().brush(QPalette::Window).textureImage(), brush.Image()) << i;
        EXPECT_EQ(b->cursor().shape(), Cursors().Cursor(-4).shape()) << i;
    }
    int clicks = 0;
    group.OnClick = [&clicks] { ++clicks; };
    // Index 4 is one past the last button and clears the choice, as -1 does.
    const struct { int set, index; } cases[] = {{2, 2}, {0, 0}, {4, -1}, {-1, -1}, {3, 3}};
    for (const auto& c : cases) {
        group.SetItemIndex(c.set);
        EXPECT_EQ(group.ItemIndex(), c.index) << c.set;
    }
    EXPECT_EQ(clicks, 0) << "setting the index is no click";
    group.Button(1)->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_FALSE(group.Button(3)->isChecked()) << "one checked at a time";
    group.Button(1)->click();
    EXPECT_EQ(group.ItemIndex(), 1) << "a checked button stays checked";
    // New items replace the old buttons and drop the choice, so button pointers taken earlier must
    // not be used after this.
    group.SetItems({""});
    EXPECT_EQ(group.Count(), 1);
    EXPECT_EQ(group.Button(0)->geometry(), QRect(0, 0, 20, 24));
    EXPECT_EQ(group.ItemIndex(), -1);
}

}  // namespace
}  // namespace vqplatform
