// The small controls: the decimal spin edit's limits, text and arrows, the
// panel with a paint event, and the splash and About box with the title
// picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <functional>
#include <string>

#include "platform/Beep.h"
#include "platform/TCanvas.h"
#include "platform/TClock.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/TDrawPanel.h"
#include "views/TFractionSpinEdit.h"
#include "views/TdlgAbout.h"

namespace vqviews {
namespace {

using namespace vqplatform;

// The rows run in table order on the same edit, and each starts from what the one before left: "up
// by 0.1" gives 1.60 only because 1.5 was set just before. A row moved or inserted changes the
// results after it.
TEST(FractionSpinEdit, LimitsDecimalsTextAndArrows) {
    TFractionSpinEdit edit;
    EXPECT_EQ(edit.Text(), "0.00");
    EXPECT_EQ(edit.Decimals(), 2);
    int changes = 0;
    edit.OnValueChanged = [&](TFractionSpinEdit&) { ++changes; };

    // One table of steps on one edit: what is done, the text after it, the
    // limits after it and whether OnValueChanged came.
    const struct {
        const char* name;
        std::function<void()> step;
        const char* text;
        // These are the limits the edit reports, not the ones in force. A maximum of 0 above a
        // minimum of 0.5 leaves 1000 alone, and equal limits of 2 and 2 let both -7 and 12346
        // through.
        double min, max;
        // The event follows a change of value, not a call: 0.2 limited to the 0.5 already there
        // raises none.
        bool changed;
    } cases[] = {
        {"minimum 0.5 lifts 0", [&] { edit.SetMinValue(0.5); }, "0.50", 0.5, 0, true},
        {"no maximum: 1000 stays", [&] { edit.SetValue(1000); }, "1000.00", 0.5, 0, true},
        {"0.2 becomes 0.5", [&] { edit.SetValue(0.2); }, "0.50", 0.5, 0, true},
        {"the same value: no event", [&] { edit.SetValue(0.5); }, "0.50", 0.5, 0, false},
        {"0.2 again: limited to the same value", [&] { edit.SetValue(0.2); }, "0.50", 0.5, 0, false},
        {"maximum below the minimum refused", [&] { edit.SetMaxValue(0.4); }, "0.50", 0.5, 0, false},
        {"maximum 2", [&] { edit.SetMaxValue(2); }, "0.50", 0.5, 2, false},
        {"3 becomes 2", [&] { edit.SetValue(3); }, "2.00", 0.5, 2, true},
        {"minimum above the maximum refused", [&] { edit.SetMinValue(2.5); }, "2.00", 0.5, 2, false},
        {"equal limits: none", [&] { edit.SetMinValue(2); }, "2.00", 2, 2, false},
        {"no limit below", [&] { edit.SetValue(-7); }, "-7.00", 2, 2, true},
        {"no limit above", [&] { edit.SetValue(12345.678); }, "12346.00", 2, 2, true},
        {"5 significant digits", [&] { edit.SetValue(123.456); }, "123.46", 2, 2, true},
        {"1.5", [&] { edit.SetValue(1.5); }, "1.50", 2, 2, true},
        {"up by 0.1", [&] { edit.UpClick(); }, "1.60", 2, 2, true},
        {"down twice", [&] { edit.stepBy(-2); }, "1.40", 2, 2, true},
        {"decimals 0 refused", [&] { edit.SetDecimals(0); }, "1.40", 2, 2, false},
        {"decimals 5 refused", [&] { edit.SetDecimals(5); }, "1.40", 2, 2, false},
        {"decimals 3 taken",
         [&] {
             // Setting the value to itself raises no event, yet the text ends up with three
             // decimals, 1.400.
             edit.SetDecimals(3);
             edit.SetValue(edit.Value());
         },
         "1.400", 2, 2, false},
    };
    for (const auto& c : cases) {
        // The count starts again for each row, so an event from an earlier step can't pass for one
        // of this step.
        changes = 0;
        c.step();
        EXPECT_EQ(edit.Text(), c.text) << c.name;
        EXPECT_EQ(edit.MinValue(), c.min) << c.name;
        EXPECT_EQ(edit.MaxValue(), c.max) << c.name;
        // Whether an event came is compared, not how many, so a step such as stepBy(-2) may raise
        // more than one.
        EXPECT_EQ(changes > 0, c.changed) << c.name;
    }
    EXPECT_EQ(edit.Decimals(), 3);

    // A text that is no number reads as the minimum and shows it.
    edit.SetText("abc");
    // The equal limits no longer confine a value, but the minimum of 2 still serves as the
    // fallback for a text that can't be read.
    EXPECT_EQ(edit.Value(), 2);
    EXPECT_EQ(edit.Text(), "2.000");
    edit.SetText("+1.25");
    // 1.25 lies below the minimum of 2 and stays, because equal limits do not confine.
    EXPECT_EQ(edit.Value(), 1.25);
    edit.SetText("1,5");
    // The whole text is refused, not read up to the comma: the result is the fallback 2 and not 1.
    EXPECT_EQ(edit.Value(), 2) << "the decimal point is \".\" whatever the locale";

    // A read-only edit beeps at the arrows and keeps its value.
    int beeps = 0;
    // The hook is shared by the whole process and this one refers to a local counter, so the
    // previous hook must be put back before the test ends.
    const TBeepHook previous = SetBeepHook([&] { ++beeps; });
    edit.setReadOnly(true);
    // Read-only stops the arrows but not the program: SetValue still takes 1.5. The two beeps are
    // one for UpClick and one for stepBy.
    edit.SetValue(1.5);
    edit.UpClick();
    edit.stepBy(-1);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(edit.Text(), "1.500");
    SetBeepHook(previous);
}

TEST(FractionSpinEdit, TypingAndLeaving) {
    TFractionSpinEdit edit;
    edit.SetMinValue(0.5);
    edit.SetMaxValue(10);
    // validate takes the cursor position by reference, so a variable is needed even though its
    // value isn't examined.
    int pos = 0;
    const struct {
        const char* input;
        bool valid;
    } typed[] = {{"1.5", true}, {"-2", true}, {"+3", true}, {"1,5", false}, {"abc", false}, {"1e5", false}};
    for (const auto& t : typed) {
        // validate also looks at the text already in the edit, as the length checks below show, so
        // every input is tried against an empty one.
        edit.SetText("");
        QString input = QString::fromLatin1(t.input);
        // The limits play no part while typing: -2 is accepted although the minimum is 0.5. An
        // Intermediate answer counts as not valid here, just like Invalid.
        EXPECT_EQ(edit.validate(input, pos) == QValidator::Acceptable, t.valid) << t.input;
    }
    edit.SetText("12345");
    QString longer = QStringLiteral("123456");
    EXPECT_EQ(edit.validate(longer, pos), QValidator::Invalid) << "five characters at most";
    // The text in the edit has 8 characters and the new one 7. That is still over five, but it is
    // accepted because it is shorter than what is there; otherwise a long value written by the
    // program could not be edited down.
    edit.SetText("12346.00");
    QString shorter = QStringLiteral("1234.00");
    EXPECT_EQ(edit.validate(shorter, pos), QValidator::Acceptable) << "a long text may be shortened";

    // Leaving the edit puts a typed value outside the limits back inside.
    int changes = 0;
    edit.OnValueChanged = [&](TFractionSpinEdit&) { ++changes; };
    edit.SetText("50");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers at once, so the edit need not be shown or really hold the focus.
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.Text(), "10.00");
    EXPECT_EQ(changes, 1);
    edit.SetText("7");
    QApplication::sendEvent(&edit, &out);
    // The text is not rewritten as "7.00": leaving the edit reformats only when the value has to
    // be limited.
    EXPECT_EQ(edit.Text(), "7") << "inside the limits the text stays";
}

TEST(DrawPanel, PaintEventAfterThePanel) {
    TDrawPanel panel;
    panel.SetBounds(0, 0, 40, 30);
    TRecordingCanvas canvas;
    panel.PaintOn(canvas);
    // The number of lines the panel draws without a handler is the measure for the second
    // painting, which must give exactly one more.
    const std::size_t own = canvas.Lines().size();
    ASSERT_GT(own, 0u);
    // Without this the lines of the first painting would be counted again.
    canvas.Clear();
    TDrawPanel* sender = nullptr;
    panel.OnPaint = [&](TDrawPanel& p, TCanvas& c) {
        sender = &p;
        c.TextOut(3, 4, "drawn");
    };
    panel.PaintOn(canvas);
    ASSERT_EQ(canvas.Lines().size(), own + 1);
    // Being the last line, the handler's text lies on top of the panel's own drawing.
    EXPECT_EQ(canvas.Lines().back().rfind("TextOut 3,4 \"drawn\"", 0), 0u) << canvas.Lines().back();
    EXPECT_EQ(sender, &panel);
}

// The pictures come from the art folder, so the resource store is pointed there before a form is
// made. The clock and the dialog hook are process-wide and refer to locals of a test, so they are
// taken back after each one.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art"))); }
    void TearDown() override {
        SetClock(nullptr);
        SetModalDialogHook({});
    }
};

// A clock whose message passes fire the splash's timer at the fifth pass.
class TTimerClock : public TManualClock {
public:
    void ProcessMessages() override {
        // The pass is counted first, so the check below already sees the present one and the timer
        // fires during pass five, not after it.
        TManualClock::ProcessMessages();
        if (ProcessedCount() == 5 && SplashScreen() != nullptr) SplashScreen()->Timer1.Fire();
    }
};

TEST_F(SplashTest, SplashShowsThePictureAndStaysForItsTimer) {
    ShowSplashScreen();
    TdlgAbout* splash = SplashScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->Bordered());
    EXPECT_TRUE(splash->Timer1.Enabled());
    EXPECT_EQ(splash->Timer1.Interval(), 1000);
    EXPECT_EQ(splash->size(), QSize(515, 290));
    // Both pictures are brought to one format because QImage takes the format into account when
    // comparing.
    const QImage course = Resources().LoadImage("COURSE").convertToFormat(QImage::Format_RGB32);
    const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == course) << "the form shows the pixels of COURSE";

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(splash, &key);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The click goes to the picture, which covers the form, and not to the form itself.
    QApplication::sendEvent(splash->Image1, &click);
    EXPECT_TRUE(splash->isVisible()) << "neither a key nor a click before the timer";

    TTimerClock clock;
    // The clock must be in place before closing, since closing waits in a loop of message passes.
    // Passes one to four each end in a wait of 10 ms and the fifth fires the timer, so the time
    // stands at 40.
    SetClock(&clock);
    CloseSplashScreen();
    EXPECT_EQ(SplashScreen(), nullptr);
    EXPECT_EQ(clock.ProcessedCount(), 5) << "returns only after the timer";
    EXPECT_EQ(clock.Now(), 40) << "four waits of 10 ms between the passes";
}

TEST_F(SplashTest, AnyKeyClosesTheSplashAfterItsTimer) {
    ShowSplashScreen();
    TdlgAbout* splash = SplashScreen();
    // Firing by hand replaces the wait: the timer turns itself off and sets MayClose, and from
    // then on a key is enough to hide the splash.
    splash->Timer1.Fire();
    EXPECT_TRUE(splash->MayClose);
    EXPECT_FALSE(splash->Timer1.Enabled());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(splash, &key);
    EXPECT_FALSE(splash->isVisible());
    TManualClock clock;
    SetClock(&clock);
    CloseSplashScreen();
    // With the timer already over, one pass suffices instead of the five above. A splash hidden by
    // a key still needs this call, after which SplashScreen is null.
    EXPECT_EQ(clock.ProcessedCount(), 1);
    EXPECT_EQ(SplashScreen(), nullptr);
}

// The same form as the splash, but with a border, without a running timer and with MayClose false.
// Escape or a click closes it all the same, while the A key, which closes a finished splash, does
// nothing here.
TEST_F(SplashTest, AboutBoxIsAModalDialogThatEscapeOrAClickCloses) {
    const std::function<void(TModalDialog&)> answers[] = {
        [](TModalDialog& d) { PressKey(d, Qt::Key_Escape); },
        [](TModalDialog& d) { ClickAt(d, "Image1", QPoint(100, 100)); },
    };
    for (const auto& answer : answers) {
        int shown = 0;
        // The hook stands in for the user while ShowAboutBox runs, so the checks are made on the
        // open dialog and the answer at the end closes it.
        SetModalDialogHook([&](TModalDialog& d) {
            ++shown;
            // The cast is to a reference, so a dialog of another type throws instead of giving
            // null.
            auto& about = dynamic_cast<TdlgAbout&>(d);
            EXPECT_TRUE(about.isModal());
            EXPECT_TRUE(about.Bordered());
            EXPECT_FALSE(about.Timer1.Enabled());
            EXPECT_FALSE(about.MayClose);
            EXPECT_EQ(about.size(), QSize(515, 290));
            QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
            QApplication::sendEvent(&about, &other);
            EXPECT_TRUE(about.isVisible()) << "another key leaves it";
            answer(d);
        });
        ShowAboutBox();
        // If the hook were not reached, none of the checks inside it would run and the test would
        // pass unnoticed; this count prevents that.
        EXPECT_EQ(shown, 1);
    }
}

}  // namespace
}  // namespace vqviews
