// The general message dialogs and the drop-down width of combo boxes.
#include "views/CommonX2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

#include "views/MessageDialogForm.h"

namespace vqviews::commonx2 {
namespace {

const TMessageTexts& Texts() {
    // Titles are looked up by dialog kind and captions by button bit, so both lists have to stay
    // in the order of TMsgDlgKind and TMsgDlgBtn. The final true turns on tab expansion when the
    // message is measured.
    static const TMessageTexts texts{{"Warning", "Error", "Information", "Confirm", ""},
                                     {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All",
                                      "No &to all", "&Yes to all", "&Help"},
                                     true};
    return texts;
}

}  // namespace

std::unique_ptr<TMyMessageForm> CreateMessageDialogEx(const QString& msg, std::uint8_t kind,
                                                      TMsgDlgButtons buttons, bool showCheckBox, bool checked,
                                                      const QString& checkBoxCaption) {
    auto form = std::make_unique<TMyMessageForm>();
    BuildMessageForm(*form, msg, kind, buttons, Texts(), showCheckBox, checked, checkBoxCaption);
    return form;
}

int MessageDlgPosHelpEx(const QString& msg, std::uint8_t kind, TMsgDlgButtons buttons, int helpContext, int x,
                        int y, const QString& helpFile, bool showCheckBox, bool& checked,
                        const QString& checkBoxCaption) {
    auto form = CreateMessageDialogEx(msg, kind, buttons, showCheckBox, checked, checkBoxCaption);
    form->HelpContext = helpContext;
    form->HelpFile = helpFile;
    // Placing comes after building because BuildMessageForm centres the form; a negative
    // coordinate then keeps the centred value on that axis.
    PlaceDialog(*form, x, y);
    const int result = form->ShowModal();
    // The box is read whatever button ended the dialog, so a cancelled dialog updates checked too.
    // Without a check box the caller's value is left alone.
    if (const auto* box = form->findChild<QCheckBox*>()) checked = box->isChecked();
    return result;
}

int MessageDlgEx(const QString& msg, std::uint8_t kind, TMsgDlgButtons buttons, int helpContext) {
    // Only fills the reference parameter: no check box is asked for, so nothing is written back to
    // it.
    bool checked = false;
    return MessageDlgPosHelpEx(msg, kind, buttons, helpContext, -1, -1, {}, false, checked, {});
}

int SetComboDropDownWidth(QComboBox& combo, bool withScrollBar) {
    const QFontMetrics metrics(combo.font());
    int width = 0;
    // The extra is added per item inside the loop, not once at the end, which is what keeps an
    // empty list at 0. A widest text of 100 with a 16 pixel scroll bar gives 122.
    const int extra = 6 + (withScrollBar ? combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
    for (int i = 0; i < combo.count(); ++i)
        width = std::max(width, metrics.horizontalAdvance(combo.itemText(i)) + extra);
    combo.view()->setMinimumWidth(width);
    return width;
}

}  // namespace vqviews::commonx2
