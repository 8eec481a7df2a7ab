// The progress window, offscreen: timer intervals, cancel by the button
// through the step callbacks, the hourglass begin, the end, and the labels
// after a tick (the window is grabbed as a picture).
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include "client/DbBinding.h"
#include "client/TDatabaseClient.h"
#include "client/ui/TMessageTickWindow.h"
#include "platform/TApplication.h"

namespace vqclient {
namespace {

// Plays the library's part by calling the OnProgress functions and checks what reaches the window.
// Without a window a step returns 0, so nothing asks the library to cancel. The first test needs a
// process that has no application object and skips itself when there is one; the second makes sure
// of one and takes a single window through several runs. Its clock is a variable and the timer
// tick is called by hand, so the times come out exact.
TEST(TMessageTickWindow, NoWindowWithoutAnApplicationObject) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "an application object exists already";
    EXPECT_EQ(TMessageTickWindow::CreateIfApplication(), nullptr);
    EXPECT_EQ(ProgressSink(), nullptr);
    EXPECT_EQ(OnProgressStep(1, 2), 0);
}

TEST(TMessageTickWindow, CallbacksDriveTheWindow) {
    vqplatform::EnsureApplication();
    TDatabaseClient client;
    auto w = TMessageTickWindow::CreateIfApplication();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(ProgressSink(), w.get());
    double now = 100;
    // The clock reads the variable by reference, so adding to it later moves the time on for the
    // window.
    w->Now = [&] { return now; };

    struct Begin {
        int step;
        int interval;
    };
    // 20 and 19 lie on the two sides of the interval's limit. Each begin here follows the last
    // without an end, which the window has to take.
    for (const Begin& b : {Begin{20, 1000}, Begin{19, 500}, Begin{1, 500}, Begin{500, 1000}}) {
        OnProgressBegin("Sorting", b.step);
        EXPECT_EQ(w->Timer1().Interval(), b.interval) << b.step;
        EXPECT_EQ(w->StepParameter(), b.step);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Finished());
    }

    // A queued click is seen by the step after the one that processes it.
    QMetaObject::invokeMethod(w->Cancel(), "click", Qt::QueuedConnection);
    EXPECT_EQ(OnProgressStep(1, 10), 0);
    EXPECT_TRUE(w->CancelFlag());
    EXPECT_EQ(OnProgressStep(2, 10), 1);
    // The flag is not used up by being returned: further steps of either kind go on giving 1 until
    // the next begin clears it.
    EXPECT_EQ(OnProgressStepValue(3, 10, 1), 1);
    OnProgressBegin("Again", 1);
    EXPECT_FALSE(w->CancelFlag());
    EXPECT_EQ(OnProgressStep(1, 10), 0);

    // Closing by the frame asks to cancel too, and the window stays.
    w->close();
    EXPECT_TRUE(w->isVisible());
    // close() reaches the window at once and not through the queue, so already the next step
    // returns 1.
    EXPECT_EQ(OnProgressStep(2, 10), 1);

    OnProgressEnd();
    EXPECT_TRUE(w->Finished());
    EXPECT_EQ(w->ModalResult(), 2);
    EXPECT_FALSE(w->isVisible());
    // A plain begin sets no wait cursor, so there is none left over.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    OnProgressBeginHourglass("Waiting", 1);
    EXPECT_TRUE(w->Finished());  // kept
    EXPECT_FALSE(w->Cancel()->isVisible());
    // Must stop the test on failure, as the next line uses the pointer.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    OnProgressEnd();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    OnProgressBegin("Searching games", 20);
    EXPECT_TRUE(w->Cancel()->isVisible());
    now += 30;
    EXPECT_EQ(OnProgressStepValue(1500, 20000, 7), 0);
    EXPECT_TRUE(w->HasValue());
    // The interval is a second here, so the real timer need not have fired yet.
    w->Timer1Timer();
    EXPECT_EQ(w->lblMessage()->text(), "Searching games");
    EXPECT_EQ(w->lblProcessed()->text(), "Processed: 1500 of 20000");
    EXPECT_EQ(w->lblFound()->text(), "Found: 7");
    EXPECT_EQ(w->lblElapsed()->text(), "0:00:30");
    EXPECT_EQ(w->lblEstimated()->text(), "0:06:10");  // 30 s × 18500 / 1500
    // 1500 × 100 / 20000 is 7.5, cut to 7 by the integer division.
    EXPECT_EQ(w->Gauge1()->value(), 7);
    const QImage shot = w->grab().toImage();
    if (const char* name = std::getenv("VQ_PROGRESS_PNG")) shot.save(name);
    // The gauge is drawn in blue, about 7 % of its width.
    const QRect bar =
        w->Gauge1()->geometry().translated(w->Gauge1()->parentWidget()->mapTo(w.get(), QPoint()));
    int blue = 0;
    // Counts along the middle row of the bar, moved into the window's coordinates to match the
    // picture. The limits of 5 and 9 % leave room for the border and for rounding.
    for (int x = bar.left(); x <= bar.right(); ++x)
        if (shot.pixelColor(x, bar.center().y()) == QColor(Qt::blue)) ++blue;
    EXPECT_GT(blue, bar.width() * 5 / 100);
    EXPECT_LT(blue, bar.width() * 9 / 100);
    OnProgressEnd();

    w.reset();
    EXPECT_EQ(ProgressSink(), nullptr);
    EXPECT_EQ(OnProgressStep(1, 2), 0);
}

TEST(TMessageTickWindow, Formats) {
    EXPECT_EQ(FormatCounts("Processed: %d of %d", {1500, 20000}), "Processed: 1500 of 20000");
    // The only number goes to the first placeholder, and the rest of the text stays as it is.
    EXPECT_EQ(FormatCounts("Found: %d, %d%%", {7}), "Found: 7, %d%%");
    EXPECT_EQ(FormatDuration(3725.4), "1:02:05");
    // A negative time shows as zero, without a minus sign.
    EXPECT_EQ(FormatDuration(-3), "0:00:00");
}

}  // namespace
}  // namespace vqclient
