// Controls, timers, clocks, cursors and the resource store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>

#include "platform/TClock.h"
#include "platform/TControl.h"
#include "platform/TCursorTable.h"
#include "platform/TResourceStore.h"
#include "platform/TTimer.h"
#include "testing/TempFolder.h"

namespace vqplatform {
namespace {

// Counts its paints and logs mouse calls as text, so that a test can compare order, button, shift
// state and position in one step. Painting fills the whole area, so a pixel in the far corner
// shows that the back buffer has the control's size.
class TSquareControl : public TControl {
public:
    int Paints = 0;
    std::vector<std::string> Events;

    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        Events.push_back("down " + std::to_string(static_cast<int>(b)) + " " + std::to_string(s) + " " +
                         std::to_string(x) + "," + std::to_string(y));
    }
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
        Events.push_back("up " + std::to_string(static_cast<int>(b)) + " " + std::to_string(s) + " " +
                         std::to_string(x) + "," + std::to_string(y));
    }
    void MouseMove(TShiftState s, int x, int y) override {
        Events.push_back("move " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
    }

protected:
    void Paint() override {
        ++Paints;
        Canvas().Brush.Color = clGreen;
        Canvas().FillRect(MakeRect(0, 0, Width(), Height()));
    }
};

void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at,
          Qt::KeyboardModifiers modifiers) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    // sendEvent delivers before it returns, so the control's log is complete without an event
    // loop.
    QCoreApplication::sendEvent(w, &e);
}

TEST(TControl, BackBufferPaintingAndMouse) {
    TSquareControl c;
    c.SetBounds(0, 0, 20, 10);
    EXPECT_TRUE(c.Invalid());
    // The control is already invalid here, and a further Invalidate must still be counted.
    const int before = c.InvalidateCount();
    c.Invalidate();
    EXPECT_EQ(c.InvalidateCount(), before + 1);
    c.Repaint();
    EXPECT_FALSE(c.Invalid());
    EXPECT_EQ(c.Paints, 1);
    EXPECT_EQ(c.Screen().Pixel(19, 9), clGreen);
    // The widget's picture is the back buffer.
    const QImage shown = c.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The fourth byte of an RGB32 pixel carries no colour, so it is set to 0xFF before the
    // comparison with a TColor.
    EXPECT_EQ(shown.pixel(5, 5) | 0xFF000000u, clGreen);

    Send(c.Widget(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(3, 4),
         Qt::ShiftModifier);
    Send(c.Widget(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(5, 6), Qt::NoModifier);
    Send(c.Widget(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(7, 8),
         Qt::ControlModifier);
    // The shift state is a sum of bits: 9 is 8 for the held left button plus 1 for Shift, the move
    // has the 8 alone, and the release has 4 for Ctrl because no button is held any more.
    const std::vector<std::string> expected = {"down 0 9 3,4", "move 8 5,6", "up 1 4 7,8"};
    EXPECT_EQ(c.Events, expected);

    // A child deleted with its parent's widget is not deleted twice.
    auto parent = std::make_unique<TSquareControl>();
    TSquareControl child;
    child.SetParent(parent.get());
    // Qt deletes a widget's children with it, while the child control on the stack lives on. Its
    // widget pointer must become null, or its destructor would delete the widget a second time.
    parent.reset();
    EXPECT_EQ(child.Widget(), nullptr);
}

TEST(TTimerAndClock, FireByHandAndManualTime) {
    TTimer t;
    int ticks = 0;
    t.OnTimer = [&] { ++ticks; };
    t.SetInterval(200);
    t.SetEnabled(true);
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(t.Interval(), 200);
    // Fire calls the handler directly. No event loop runs in between, so the 200 ms interval adds
    // no ticks and the count is exactly 2.
    t.Fire();
    t.Fire();
    EXPECT_EQ(ticks, 2);
    t.SetEnabled(false);

    TManualClock manual;
    SetClock(&manual);
    // On the manual clock a sleep moves the time forward by 150 instead of waiting.
    Clock().Sleep(150);
    Clock().ProcessMessages();
    EXPECT_EQ(Clock().Now(), 150);
    EXPECT_EQ(manual.ProcessedCount(), 1);
    // The manual clock is a local object, so it must be taken out before the test ends; null puts
    // another clock in its place.
    SetClock(nullptr);
    EXPECT_NE(&Clock(), &manual);
}

TEST(TCursorTable, ShapesAndImages) {
    TCursorTable table;
    EXPECT_TRUE(table.Has(0));
    EXPECT_TRUE(table.Has(-2));
    EXPECT_FALSE(table.Has(-20));
    EXPECT_EQ(table.Cursor(-4).shape(), Qt::IBeamCursor);
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; 0 makes them fully transparent.
    image.fill(0);
    table.SetImage(-20, image, QPoint(16, 16));
    EXPECT_TRUE(table.Has(-20));
    EXPECT_EQ(table.HotSpot(-20), QPoint(16, 16));
    EXPECT_EQ(table.Cursor(-20).shape(), Qt::BitmapCursor);
    EXPECT_EQ(table.Cursor(-20).hotSpot(), QPoint(16, 16));
    // A number without an entry gives the arrow instead of failing.
    EXPECT_EQ(table.Cursor(-999).shape(), Qt::ArrowCursor);
    // Setting a null image removes the entry.
    table.SetImage(-20, QImage(), QPoint());
    EXPECT_FALSE(table.Has(-20));
}

TEST(TResourceStore, NamesIgnoreCaseAndStayInTheFolder) {
    vqtesting::TempFolder dir;
    ASSERT_TRUE(QDir(QString::fromStdString(dir.Path())).mkdir(QStringLiteral("art")));
    const QString art = QString::fromStdString(dir / "art");
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(clRed);
    ASSERT_TRUE(image.save(art + QStringLiteral("/WOODLITE.png")));
    // This file really exists, so "../WOODMED" would load if the store followed the path; a
    // refusal cannot be mistaken for a missing file.
    ASSERT_TRUE(image.save(QString::fromStdString(dir / "WOODMED.png")));  // beside the folder

    TResourceStore store(art);
    const TBitmap lite = store.LoadBitmap("WoodLITE");
    EXPECT_EQ(lite.Width(), 3);
    EXPECT_EQ(lite.Pixel(2, 1), clRed);
    EXPECT_EQ(store.LoadCount(), 1);
    const char* refused[] = {"../WOODMED", "..", "sub/WOODLITE", "sub\\WOODLITE", "", "NOSUCH"};
    for (const char* name : refused) {
        EXPECT_TRUE(store.LoadBitmap(name).Empty()) << name;
        EXPECT_TRUE(store.LoadImage(name).isNull()) << name;
    }
    // Refused and missing names do not raise the count.
    EXPECT_EQ(store.LoadCount(), 1);
    EXPECT_EQ(store.LoadImage("woodlite").format(), QImage::Format_ARGB32);
    // Loading a picture that was loaded before counts again, here through LoadImage.
    EXPECT_EQ(store.LoadCount(), 2);
}

}  // namespace
}  // namespace vqplatform
