// The course trainer's message dialogs over the shared message form.
#include "school/MyMessag.h"

#include <QFontMetrics>

#include "platform/AnsiText.h"
#include "school/core/LangText.h"
#include "views/MessageDialogForm.h"

namespace vqschool::mymessag {

namespace {

// A short message makes a box narrower than its title, which the frame then
// cuts ("Inf…on"): the box grows to the title with room for the frame's
// icon and buttons, its contents centred.
void WidenForTitle(QWidget& form) {
    const QFontMetrics metrics(form.font());
    const int room = metrics.horizontalAdvance(form.windowTitle()) + 5 * metrics.height() + 32;
    if (form.width() >= room) return;
    const int shift = (room - form.width()) / 2;
    for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->move(child->pos() + QPoint(shift, 0));
    const QPoint centre = form.geometry().center();
    form.setFixedSize(room, form.height());
    form.move(centre.x() - room / 2, form.y());
}

}  // namespace

std::unique_ptr<TMyMessageForm> CreateMyMessageDialog(const std::string& msg, std::uint8_t kind,
                                                      vqviews::TMsgDlgButtons buttons) {
    vqviews::TMessageTexts texts;
    for (std::size_t i = 0; i < texts.Titles.size(); ++i)
        texts.Titles[i] = vqplatform::FromAnsi(DialogKindTitles[i]);
    for (std::size_t i = 0; i < texts.Captions.size(); ++i)
        texts.Captions[i] = vqplatform::FromAnsi(ButtonCaptions[i]);
    auto form = std::make_unique<TMyMessageForm>();
    vqviews::BuildMessageForm(*form, vqplatform::FromAnsi(msg), kind, buttons, texts);
    WidenForTitle(*form);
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
