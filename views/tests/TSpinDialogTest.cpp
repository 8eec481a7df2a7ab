// The number dialog, answered through the dialog hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "views/TSpinDialog.h"

namespace vqviews {
namespace {

using vqplatform::TModalDialog;

// The press goes out through sendEvent, so its effect on the dialog can be checked as soon as Key
// returns. No release follows.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

class AskNumberTest : public ::testing::Test {
protected:
    // The hooks capture locals of a test by reference, so an empty hook replaces them before the
    // next test runs.
    void TearDown() override { vqplatform::SetModalDialogHook({}); }
    bool Ask(int& value) {
        // The limits 1 and 500 given here are what the tests below rely on. value carries the
        // starting number in and the result out.
        return AskNumber(nullptr, "Enter first move number", "Move number:", 1, 500, value, true);
    }
};

TEST_F(AskNumberTest, EnterTakesTheNumber) {
    int context = 0;
    QString caption, label;
    // The hook runs inside Ask, while the dialog exists, so what is checked later is copied out
    // here. The cast to a reference throws if another dialog turns up.
    vqplatform::SetModalDialogHook([&](TModalDialog& d) {
        auto& s = dynamic_cast<TSpinDialog&>(d);
        context = s.HelpContext;
        caption = s.windowTitle();
        label = s.Label1->text();
        s.SpinEdit->setText("12");
        EXPECT_TRUE(s.btnOK->isEnabled());
        Key(s.SpinEdit, Qt::Key_Return);
    });
    int value = 3;
    EXPECT_TRUE(Ask(value));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(context, 107);
    EXPECT_EQ(caption, "Enter first move number");
    EXPECT_EQ(label, "Move number:");
}

TEST_F(AskNumberTest, InvalidEntriesDisableOk) {
    // Both limits count as valid: 1 and 500 are taken, while 0 and 600 are refused just like empty
    // or non-numeric text.
    const struct {
        const char* name;
        const char* text;
        bool enabled;
    } cases[] = {{"empty", "", false}, {"600", "600", false}, {"0", "0", false},
                 {"500", "500", true}, {"1", "1", true},      {"abc", "abc", false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected state, so the check after Ask fails if the hook
        // never ran.
        bool enabled = !c.enabled;
        vqplatform::SetModalDialogHook([&](TModalDialog& d) {
            auto& s = dynamic_cast<TSpinDialog&>(d);
            s.SpinEdit->setText(c.text);
            enabled = s.btnOK->isEnabled();
            // Enter with an invalid entry keeps the dialog open.
            Key(s.SpinEdit, Qt::Key_Return);
            EXPECT_EQ(s.isVisible(), !c.enabled) << c.name;
            // A refused entry needs Escape to end the dialog. With "600", Enter leaves it visible,
            // Escape closes it, Ask returns false and value stays 7.
            if (s.isVisible()) Key(s.SpinEdit, Qt::Key_Escape);
        });
        int value = 7;
        EXPECT_EQ(Ask(value), c.enabled) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(value, c.enabled ? std::atoi(c.text) : 7) << c.name;
    }
}

TEST_F(AskNumberTest, LeavingAnEmptyFieldPutsTheMinimumBack) {
    vqplatform::SetModalDialogHook([&](TModalDialog& d) {
        auto& s = dynamic_cast<TSpinDialog&>(d);
        s.SpinEdit->clear();
        EXPECT_FALSE(s.btnOK->isEnabled());
        // The event is sent by hand, so the leaving logic runs without focus really moving to
        // another widget.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(s.SpinEdit, &out);
        EXPECT_EQ(s.SpinEdit->text(), "1");
        EXPECT_TRUE(s.btnOK->isEnabled());
        // A valid entry is kept on leaving.
        s.SpinEdit->setText("42");
        QApplication::sendEvent(s.SpinEdit, &out);
        EXPECT_EQ(s.SpinEdit->text(), "42");
        vqplatform::ClickNamed(s, "btnOK");
    });
    int value = 9;
    EXPECT_TRUE(Ask(value));
    EXPECT_EQ(value, 42);
}

TEST_F(AskNumberTest, EscapeAndFrameCancel) {
    for (int how = 0; how < 2; ++how) {
        vqplatform::SetModalDialogHook([how](TModalDialog& d) {
            auto& s = dynamic_cast<TSpinDialog&>(d);
            // 20 is a valid entry, so a false result can come only from the way the dialog was
            // closed.
            s.SpinEdit->setText("20");
            if (how == 0)
                Key(s.SpinEdit, Qt::Key_Escape);
            else
                vqplatform::CloseByFrame(s);
        });
        int value = 5;
        EXPECT_FALSE(Ask(value)) << how;
        EXPECT_EQ(value, 5) << how;
    }
}

TEST_F(AskNumberTest, UpAndDownStayWithinTheLimits) {
    vqplatform::SetModalDialogHook([&](TModalDialog& d) {
        auto& s = dynamic_cast<TSpinDialog&>(d);
        // From 499 the first Up gives 500 and the second changes nothing. From 1, Down changes
        // nothing, Up gives 2, and Enter returns that 2.
        s.SpinEdit->setText("499");
        Key(s.SpinEdit, Qt::Key_Up);
        Key(s.SpinEdit, Qt::Key_Up);
        EXPECT_EQ(s.SpinEdit->text(), "500");
        s.SpinEdit->setText("1");
        Key(s.SpinEdit, Qt::Key_Down);
        EXPECT_EQ(s.SpinEdit->text(), "1");
        Key(s.SpinEdit, Qt::Key_Up);
        Key(s.SpinEdit, Qt::Key_Return);
    });
    int value = 0;
    EXPECT_TRUE(Ask(value));
    EXPECT_EQ(value, 2);
}

}  // namespace
}  // namespace vqviews
