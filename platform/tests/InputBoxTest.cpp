// The input box answered through the modal-dialog hook: OK, Enter, Cancel,
// Escape and the frame, the prefilled text and the length limit.
#include <gtest/gtest.h>

#include <functional>

#include "platform/TInputBox.h"

namespace vqplatform {
namespace {

// Drives InputQuery without a user: a hook set by SetModalDialogHook receives the dialog, finds
// its parts by object name and ends it. The tests compare the return value and the caller's string
// afterwards, which changes on OK or Enter and keeps its old text otherwise. The hook stays set
// between calls, so each test replaces it per case and empties it at the end.
TEST(InputBox, AnswersAndTheTextTheyLeave) {
    const struct {
        const char* name;
        std::function<void(TModalDialog&)> act;
        bool ok;
        QString text;
    } cases[] = {
        {"OK as shown", [](TModalDialog& d) { ClickNamed(d, "OK"); }, true, "Anna"},
        {"typed, OK",
         [](TModalDialog& d) {
             d.findChild<QLineEdit*>("Edit")->setText("Boris");
             ClickNamed(d, "OK");
         },
         true, "Boris"},
        {"typed, Enter",
         [](TModalDialog& d) {
             d.findChild<QLineEdit*>("Edit")->setText("Vera");
             PressKey(d, Qt::Key_Return);
         },
         true, "Vera"},
        {"typed, Cancel",
         [](TModalDialog& d) {
             d.findChild<QLineEdit*>("Edit")->setText("Boris");
             ClickNamed(d, "Cancel");
         },
         false, "Anna"},
        {"Escape", [](TModalDialog& d) { PressKey(d, Qt::Key_Escape); }, false, "Anna"},
        {"frame", [](TModalDialog& d) { CloseByFrame(d); }, false, "Anna"},
    };
    for (const auto& c : cases) {
        QString title, prompt, shown;
        // Title, prompt and edit text are read before the case acts, so they show the dialog as it
        // opened, not after typing.
        SetModalDialogHook([&](TModalDialog& d) {
            title = d.windowTitle();
            prompt = d.findChild<QLabel*>("Prompt")->text();
            shown = d.findChild<QLineEdit*>("Edit")->text();
            c.act(d);
        });
        QString text = "Anna";
        EXPECT_EQ(InputQuery("Edit user's name", "Edit user's name:", text), c.ok) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(title, "Edit user's name") << c.name;
        EXPECT_EQ(prompt, "Edit user's name:") << c.name;
        EXPECT_EQ(shown, "Anna") << c.name;
    }
    // The last hook refers to locals of the loop body that are gone by now, so it must not stay
    // set for a later dialog.
    SetModalDialogHook({});
}

TEST(InputBox, TheEditTakesAtMostTheLimit) {
    const QString longText(50, QChar('x'));
    const struct {
        int limit;
        int kept;
    } cases[] = {{41, 41}, {0, 50}};
    // A limit of 41 cuts the 50 characters to 41, while 0 means no limit and keeps all 50.
    for (const auto& c : cases) {
        SetModalDialogHook([&](TModalDialog& d) {
            d.findChild<QLineEdit*>("Edit")->setText(longText);
            ClickNamed(d, "OK");
        });
        QString text;
        EXPECT_TRUE(InputQuery("t", "p", text, c.limit)) << c.limit;
        EXPECT_EQ(text.size(), c.kept) << c.limit;
        // A prefilled text longer than the limit is cut as well.
        SetModalDialogHook([](TModalDialog& d) { ClickNamed(d, "OK"); });
        text = longText;
        EXPECT_TRUE(InputQuery("t", "p", text, c.limit)) << c.limit;
        EXPECT_EQ(text.size(), c.kept) << c.limit;
    }
    SetModalDialogHook({});
}

}  // namespace
}  // namespace vqplatform
