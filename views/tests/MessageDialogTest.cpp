// Message dialogs: the layout arithmetic with fake metrics, default and
// cancel buttons, and the built forms answered through the dialog hook.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "platform/TModalDialog.h"
#include "testing/Files.h"
#include "views/CommonX2.h"
#include "views/MessageDialogForm.h"

namespace vqviews {
namespace {

using vqplatform::TModalDialog;

// Covers message dialogs from bare arithmetic to answered forms. Layout and button choice are
// first tested with made-up font sizes, so those numbers hold on any machine. The form tests then
// measure the real dialog font, pass the result to the same layout function and require the built
// widgets to match it. Dialogs are answered in a hook that runs while they are open, and the
// returned result is checked. Screen size and both hooks are shared state, which the fixture
// clears after a test.
const TMsgDlgButtons kYesNo = Btn(mbYes) | Btn(mbNo);

TEST(MessageDialogLayout, FakeMetrics) {
    // 312 × 13 for the 52 letters: average 6 × 13.
    auto l = LayoutMessageDialog(312, 13, 200, 13, mkWarning, kYesNo, false);
    // The text starts after margin 12, icon 32 and gap 15, at 59, so the width is 59 + 200 + 12 =
    // 271. The icon is taller than the text, so the buttons' top is 13 + 32 + 16 = 61 and the
    // height 61 + 23 + 13 = 97.
    EXPECT_EQ(l.ClientWidth, 271);
    EXPECT_EQ(l.ClientHeight, 97);
    EXPECT_EQ(l.Icon, (TLayoutRect{12, 13, 32, 32}));
    EXPECT_EQ(l.Message, (TLayoutRect{59, 13, 200, 13}));
    // The row is 75 + 6 + 75 = 156 wide and centred: (271 - 156) / 2 rounds down to 57, and the
    // second button starts at 57 + 75 + 6 = 138.
    EXPECT_EQ(l.Buttons[mbYes], (TLayoutRect{57, 61, 75, 23}));
    EXPECT_EQ(l.Buttons[mbNo], (TLayoutRect{138, 61, 75, 23}));

    l = LayoutMessageDialog(312, 13, 200, 13, mkWarning, kYesNo, true);
    EXPECT_EQ(l.ClientHeight, 129);
    // The box is added under the normal layout: its top is 97 + 3 = 100, and 100 + 16 + 13 = 129
    // is the new height.
    EXPECT_EQ(l.CheckBox, (TLayoutRect{15, 100, 256, 16}));

    l = LayoutMessageDialog(312, 13, 100, 13, mkCustom, 0, false);
    EXPECT_EQ(l.ClientWidth, 124);
    // No buttons are asked for, yet the row keeps its place: 13 + 13 + 16 + 23 + 13 = 78.
    EXPECT_EQ(l.ClientHeight, 78);
    EXPECT_FALSE(l.HasIcon);

    // A kind above 4 is Custom; bits above 10 make no buttons.
    l = LayoutMessageDialog(312, 13, 100, 13, 200, 0xFFFFF800u, false);
    EXPECT_FALSE(l.HasIcon);
    EXPECT_EQ(l.ClientWidth, 124);
    // The button row wider than the text sets the width.
    l = LayoutMessageDialog(312, 13, 10, 13, mkInformation, 0x7FF, false);
    // Eleven buttons need 909, far more than the 59 + 10 + 12 = 81 of icon and text.
    EXPECT_EQ(l.ClientWidth, 11 * 75 + 10 * 6 + 24);
}

// Yes+No has no Cancel, so No takes that part, and a lone OK takes both; -1 means that no button
// fits, as for cancel in Abort+Retry+Ignore.
TEST(MessageDialogLayout, DefaultAndCancelButtons) {
    const struct {
        const char* name;
        TMsgDlgButtons set;
        int def, cancel;
    } cases[] = {
        {"Yes+No", kYesNo, mbYes, mbNo},
        {"OK+Cancel", Btn(mbOK) | Btn(mbCancel), mbOK, mbCancel},
        {"Abort+Retry+Ignore", Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore), mbRetry, -1},
        {"OK", Btn(mbOK), mbOK, mbOK},
        {"empty", 0, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultButtonOf(c.set), c.def) << c.name;
        EXPECT_EQ(CancelButtonOf(c.set), c.cancel) << c.name;
    }
}

class MessageDialogTest : public ::testing::Test {
protected:
    // A fixed screen makes the half-width limit for text 512 and the centre (512, 384) on any
    // machine.
    void SetUp() override { vqplatform::SetScreenSize({1024, 768}); }
    void TearDown() override {
        vqplatform::SetModalDialogHook({});
        vqplatform::SetHelpHook({});
        vqplatform::SetScreenSize({});
    }
};

TEST_F(MessageDialogTest, EveryButtonKeyAndFrameGivesItsResult) {
    for (int b = 0; b < kButtonCount - 1; ++b) {
        vqplatform::SetModalDialogHook([b](TModalDialog& d) {
            // No expected result is -99, so a missing button fails the check and the dialog does
            // not stay open.
            if (!vqplatform::ClickNamed(d, kButtonNames[b])) d.done(-99);
        });
        EXPECT_EQ(commonx2::MessageDlgEx("Question", mkConfirmation, 0x3FF, 0), kModalResults[b])
            << kButtonNames[b];
    }
    // With Abort, Retry and Ignore the frame still closes with 2, the Cancel result, though there
    // is no Cancel button; Escape differs, as the last part of the test shows.
    const struct {
        const char* name;
        TMsgDlgButtons set;
        int action;  // key, or 0 for the frame
        int result;
    } cases[] = {
        {"Enter Yes/No", kYesNo, Qt::Key_Return, 6},
        {"Escape Yes/No", kYesNo, Qt::Key_Escape, 7},
        {"frame Yes/No", kYesNo, 0, 7},
        {"Enter OK/Cancel", Btn(mbOK) | Btn(mbCancel), Qt::Key_Enter, 1},
        {"Escape OK/Cancel", Btn(mbOK) | Btn(mbCancel), Qt::Key_Escape, 2},
        {"frame ARI", Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore), 0, 2},
        {"Enter ARI", Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore), Qt::Key_Return, 4},
    };
    for (const auto& c : cases) {
        vqplatform::SetModalDialogHook([&c](TModalDialog& d) {
            if (c.action == 0)
                vqplatform::CloseByFrame(d);
            else
                vqplatform::PressKey(d, c.action);
        });
        EXPECT_EQ(commonx2::MessageDlgEx("Text", mkWarning, c.set, 0), c.result) << c.name;
    }
    // Escape without a cancel button does nothing: the dialog stays open.
    int shown = 0;
    vqplatform::SetModalDialogHook([&shown](TModalDialog& d) {
        ++shown;
        vqplatform::PressKey(d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        vqplatform::ClickNamed(d, "Ignore");
    });
    EXPECT_EQ(commonx2::MessageDlgEx("Text", mkError, Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore), 0), 5);
    EXPECT_EQ(shown, 1);
}

TEST_F(MessageDialogTest, HelpAndCheckBox) {
    int asked = -1;
    vqplatform::SetHelpHook([&asked](int context) { asked = context; });
    vqplatform::SetModalDialogHook([](TModalDialog& d) {
        vqplatform::ClickNamed(d, "Help");
        EXPECT_TRUE(d.isVisible());
        vqplatform::ClickNamed(d, "CheckBox");
        vqplatform::ClickNamed(d, "OK");
    });
    bool checked = false;
    EXPECT_EQ(commonx2::MessageDlgPosHelpEx("Text", mkInformation, Btn(mbOK) | Btn(mbHelp), 77, -1, -1, {},
                                            true, checked, "Do not show again"),
              1);
    EXPECT_EQ(asked, 77);
    EXPECT_TRUE(checked);
    // No check box is asked for here, so the hook's click on it finds nothing and checked keeps
    // the true of the first call.
    EXPECT_EQ(commonx2::MessageDlgPosHelpEx("Text", mkInformation, Btn(mbOK) | Btn(mbHelp), 1, -1, -1, {},
                                            false, checked, {}),
              1);
    EXPECT_TRUE(checked);
}

TEST_F(MessageDialogTest, FormFollowsLayoutAndRenders) {
    auto form = commonx2::CreateMessageDialogEx("The clipboard line will be overwritten.\tProceed?",
                                                mkWarning, kYesNo, true, true, "Remember");
    const QFontMetrics m(DialogFont());
    // Same font, flags and 512 limit as the form must use, so both sides feed equal sizes to the
    // layout; the tab needs TextExpandTabs to count.
    const QRect text = m.boundingRect(QRect(0, 0, 512, 0), Qt::TextWordWrap | Qt::TextExpandTabs,
                                      "The clipboard line will be overwritten.\tProceed?");
    const auto l =
        LayoutMessageDialog(m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                            m.height(), text.width(), text.height(), mkWarning, kYesNo, true);
    EXPECT_EQ(form->size(), QSize(l.ClientWidth, l.ClientHeight));
    // The name must exist: a missing child gives a null pointer that is read at once.
    const auto at = [&](const char* name) { return form->findChild<QWidget*>(name)->geometry(); };
    EXPECT_EQ(at("Image"), QRect(l.Icon.X, l.Icon.Y, 32, 32));
    EXPECT_EQ(at("Message"), QRect(l.Message.X, l.Message.Y, l.Message.Width, l.Message.Height));
    EXPECT_EQ(at("Yes"),
              QRect(l.Buttons[mbYes].X, l.Buttons[mbYes].Y, l.Buttons[mbYes].Width, l.Buttons[mbYes].Height));
    EXPECT_EQ(at("CheckBox"), QRect(l.CheckBox.X, l.CheckBox.Y, l.CheckBox.Width, l.CheckBox.Height));
    EXPECT_EQ(form->findChild<QPushButton*>("No")->text(), "&No");
    EXPECT_EQ(form->windowTitle(), "Warning");
    EXPECT_EQ(form->pos(), QPoint(512 - l.ClientWidth / 2, 384 - l.ClientHeight / 2));
    const QImage image = form->grab().toImage();
    EXPECT_EQ(image.size(), form->size());
    image.save(QString::fromStdString(vqtesting::BinaryPath("message-dialog.png")));

    // Long text wraps at half the screen; Custom has no icon and the application's title.
    vqplatform::SetApplicationTitle("Course");
    // Kind 12 is above the known ones and counts as Custom; 400 characters cannot fit in 512
    // pixels, so the label must wrap.
    auto wide =
        commonx2::CreateMessageDialogEx(QString("wwwwwwwww ").repeated(40), 12, Btn(mbOK), false, false, {});
    EXPECT_EQ(wide->windowTitle(), "Course");
    EXPECT_EQ(wide->findChild<QWidget*>("Image"), nullptr);
    EXPECT_LE(wide->findChild<QWidget*>("Message")->width(), 512);
    EXPECT_GT(wide->findChild<QWidget*>("Message")->height(), m.height());
    // TearDown leaves the title alone, so it is cleared here.
    vqplatform::SetApplicationTitle({});

    auto confirm =
        commonx2::CreateMessageDialogEx("x", mkConfirmation, Btn(mbNoToAll) | Btn(mbAbort), false, false, {});
    EXPECT_EQ(confirm->windowTitle(), "Confirm");
    EXPECT_EQ(confirm->findChild<QPushButton*>("NoToAll")->text(), "No &to all");
    EXPECT_EQ(confirm->findChild<QPushButton*>("Abort")->text(), "&Abort");
}

TEST_F(MessageDialogTest, PositionAndComboWidth) {
    QPoint seen;
    vqplatform::SetModalDialogHook([&seen](TModalDialog& d) {
        seen = d.pos();
        vqplatform::ClickNamed(d, "OK");
    });
    bool checked = false;
    commonx2::MessageDlgPosHelpEx("Text", mkWarning, Btn(mbOK), 0, 40, -1, {}, false, checked, {});
    auto form = commonx2::CreateMessageDialogEx("Text", mkWarning, Btn(mbOK), false, false, {});
    // A -1 leaves that axis to the centring, so it must equal the position of a form built from
    // the same text and button.
    EXPECT_EQ(seen, QPoint(40, form->y()));
    commonx2::MessageDlgPosHelpEx("Text", mkWarning, Btn(mbOK), 0, -1, 30, {}, false, checked, {});
    EXPECT_EQ(seen, QPoint(form->x(), 30));

    QComboBox combo;
    // An empty list gives 0; otherwise the result is the widest text plus 6, and the flag adds a
    // scroll bar's width.
    EXPECT_EQ(commonx2::SetComboDropDownWidth(combo, false), 0);
    combo.addItems({"50%", "100%", "Whole page"});
    const QFontMetrics m(combo.font());
    EXPECT_EQ(commonx2::SetComboDropDownWidth(combo, false), m.horizontalAdvance("Whole page") + 6);
    EXPECT_EQ(commonx2::SetComboDropDownWidth(combo, true),
              m.horizontalAdvance("Whole page") + 6 + combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

}  // namespace
}  // namespace vqviews
