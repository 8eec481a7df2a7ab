// The course trainer's message dialogs over the shared message form.
#include "school/MyMessag.h"

#include "platform/AnsiText.h"
#include "school/core/LangText.h"
#include "views/MessageDialogForm.h"

namespace vqschool::mymessag {

std::unique_ptr<TMyMessageForm> CreateMyMessageDialog(const std::string& msg, std::uint8_t kind,
                                                      vqviews::TMsgDlgButtons buttons) {
    vqviews::TMessageTexts texts;
    for (std::size_t i = 0; i < texts.Titles.size(); ++i)
        texts.Titles[i] = vqplatform::FromAnsi(DialogKindTitles[i]);
    for (std::size_t i = 0; i < texts.Captions.size(); ++i)
        texts.Captions[i] = vqplatform::FromAnsi(ButtonCaptions[i]);
    auto form = std::make_unique<TMyMessageForm>();
    vqviews::BuildMessageForm(*form, vqplatform::FromAnsi(msg), kind, buttons, texts);
    return form;
}

int MyMessageDlgPos(const std::string& msg, std::uint8_t kind, vqviews::TMsgDlgButtons buttons,
                    int helpContext, int x, int y) {
    auto form = CreateMyMessageDialog(msg, kind, buttons);
    form->HelpContext = helpContext;
    vqviews::PlaceDialog(*form, x, y);
    return form->ShowModal();
}

int MyMessageDlg(const std::string& msg, std::uint8_t kind, vqviews::TMsgDlgButtons buttons,
                 int helpContext) {
    return MyMessageDlgPos(msg, kind, buttons, helpContext, -1, -1);
}

}  // namespace vqschool::mymessag
