// The trainer's message dialogs: titles and captions from the text table,
// read again for every dialog, and the results of scripted answers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "school/MyMessag.h"
#include "school/core/LangText.h"

namespace vqschool {
namespace {

using namespace vqviews;

TEST(MyMessag, TextsComeFromTheTable) {
    SetInterfaceTexts(false);
    auto form = mymessag::CreateMyMessageDialog("Delete?", mkConfirmation,
                                                Btn(mbYes) | Btn(mbNoToAll) | Btn(mbAbort));
    EXPECT_EQ(form->windowTitle(), "Confirmation");
    EXPECT_EQ(form->findChild<QPushButton*>("NoToAll")->text(), "&No to all");
    EXPECT_EQ(form->findChild<QPushButton*>("Abort")->text(), "Abort");
    EXPECT_EQ(form->findChild<QLabel*>("Message")->text(), "Delete?");

    // Texts put in the arrays show up in the next dialog, in the code page.
    DialogKindTitles[1] = "\xCE\xF8\xE8\xE1\xEA\xE0";  // "Ошибка"
    ButtonCaptions[2] = "&Fine";
    form = mymessag::CreateMyMessageDialog("x", mkError, Btn(mbOK));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Ошибка"));
    EXPECT_EQ(form->findChild<QPushButton*>("OK")->text(), "&Fine");
    SetInterfaceTexts(false);
}

TEST(MyMessag, ScriptedAnswers) {
    SetInterfaceTexts(false);
    const struct {
        const char* name;
        std::function<void(vqplatform::TModalDialog&)> act;
        int result;
    } cases[] = {
        {"No", [](auto& d) { vqplatform::ClickNamed(d, "No"); }, 7},
        {"Enter", [](auto& d) { vqplatform::PressKey(d, Qt::Key_Return); }, 6},
        {"frame", [](auto& d) { vqplatform::CloseByFrame(d); }, 7},
    };
    for (const auto& c : cases) {
        vqplatform::SetModalDialogHook(c.act);
        EXPECT_EQ(mymessag::MyMessageDlg("There are no users.", mkConfirmation, Btn(mbYes) | Btn(mbNo), 0),
                  c.result)
            << c.name;
    }
    vqplatform::SetModalDialogHook({});
}

}  // namespace
}  // namespace vqschool
