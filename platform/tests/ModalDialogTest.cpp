// Modal dialogs ended at any point of their showing return their result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QShowEvent>
#include <QTimer>

#include "platform/TModalDialog.h"

namespace {

using vqplatform::TModalDialog;

// A dialog whose show handler lets events through, as a window waiting for
// an engine's first move does.
class TBusyShowDialog : public TModalDialog {
public:
    int Shows = 0;

protected:
    void showEvent(QShowEvent* event) override {
        TModalDialog::showEvent(event);
        ++Shows;
        QCoreApplication::processEvents();
    }
};

// Runs ShowModal with the hook given; a dialog still waiting after 5 s is
// ended from outside (shown again and ended, which stops any loop) and the
// run counts as hung.
struct TModalRun {
    int Result = -1;
    bool Hung = false;
};

TModalRun RunModal(TModalDialog& dialog, std::function<void(TModalDialog&)> hook) {
    TModalRun run;
    vqplatform::SetModalDialogHook(std::move(hook));
    bool returned = false;
    QTimer::singleShot(5000, &dialog, [&] {
        if (returned) return;
        run.Hung = true;
        dialog.setVisible(true);
        dialog.done(99);
    });
    run.Result = dialog.ShowModal();
    returned = true;
    vqplatform::SetModalDialogHook({});
    return run;
}

TEST(ModalDialog, EndedWhileShownOrInItsLoopReturnsItsResult) {
    struct Case {
        const char* name;
        bool busyShow;
        int result;
    };
    for (const Case& c : {Case{"ended in its loop", false, 3}, Case{"ended while being shown", true, 4},
                          Case{"ended with 0 while being shown", true, 0}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TModalDialog> dialog =
            c.busyShow ? std::make_unique<TBusyShowDialog>() : std::make_unique<TModalDialog>();
        const TModalRun run = RunModal(*dialog, [&](TModalDialog& d) { d.done(c.result); });
        EXPECT_FALSE(run.Hung);
        EXPECT_EQ(run.Result, c.result);
        EXPECT_FALSE(dialog->isVisible());
        if (c.busyShow) {
            EXPECT_EQ(static_cast<TBusyShowDialog&>(*dialog).Shows, 1);
        }
    }
}

TEST(ModalDialog, ShownAgainAndNestedDialogsEachReturnTheirOwnResult) {
    TBusyShowDialog outer;
    TModalDialog inner;
    int innerResult = -1;
    const TModalRun first = RunModal(outer, [&](TModalDialog& d) {
        if (&d == &inner) return d.done(7);
        innerResult = inner.ShowModal();
        d.done(5);
    });
    EXPECT_FALSE(first.Hung);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(first.Result, 5);
    // Hidden by a plain hide() in its loop, the dialog returns too.
    const TModalRun second = RunModal(outer, [](TModalDialog& d) { d.hide(); });
    EXPECT_FALSE(second.Hung);
    EXPECT_EQ(second.Result, 0);
    EXPECT_EQ(outer.Shows, 2);
}

}  // namespace
