// The trainer's message dialogs: titles and captions from the text table,
// read again for every dialog, and the results of scripted answers.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "school/MyMessag.h"
#include "school/core/LangText.h"
#include "views/MessageDialogForm.h"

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

// A short message makes a box narrower than its title: the box grows so
// that the frame can show the whole title, its button stays centred; a
// long message keeps the width of its layout.
TEST(MyMessag, BoxesAreWideEnoughForTheirTitle) {
    SetInterfaceTexts(false);
    const struct {
        const char* message;
        std::uint8_t kind;
    } cases[] = {{"x", mkInformation}, {"Ok?", mkConfirmation}, {"", mkWarning}};
    for (const auto& c : cases) {
        auto form = mymessag::CreateMyMessageDialog(c.message, c.kind, Btn(mbOK));
        const QFontMetrics metrics(form->font());
        EXPECT_GE(form->width(), metrics.horizontalAdvance(form->windowTitle()) + 3 * metrics.height())
            << form->windowTitle().toStdString();
        const QRect ok = form->findChild<QPushButton*>("OK")->geometry();
        EXPECT_LE(std::abs(ok.center().x() - form->width() / 2), 1) << c.message;
    }
    const std::string wide(300, 'w');
    auto form = mymessag::CreateMyMessageDialog(wide, mkInformation, Btn(mbOK));
    auto plain = std::make_unique<mymessag::TMyMessageForm>();
    vqviews::TMessageTexts texts;
    for (std::size_t i = 0; i < texts.Titles.size(); ++i)
        texts.Titles[i] = QString(DialogKindTitles[i].c_str());
    for (std::size_t i = 0; i < texts.Captions.size(); ++i)
        texts.Captions[i] = QString(ButtonCaptions[i].c_str());
    vqviews::BuildMessageForm(*plain, QString::fromStdString(wide), mkInformation, Btn(mbOK), texts);
    EXPECT_EQ(form->size(), plain->size());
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
