// The general message dialogs, with fixed English titles and captions and an
// optional check box, and the routine that widens a combo box's drop-down list.
#pragma once

#include <QComboBox>
#include <QString>
#include <memory>

#include "platform/TModalDialog.h"
#include "views/MessageDialogLayout.h"

namespace vqviews::commonx2 {

class TMyMessageForm : public vqplatform::TModalDialog {
public:
    using TModalDialog::TModalDialog;
    QString HelpFile;
};

std::unique_ptr<TMyMessageForm> CreateMessageDialogEx(const QString& msg, std::uint8_t kind,
                                                      TMsgDlgButtons buttons, bool showCheckBox, bool checked,
                                                      const QString& checkBoxCaption);
int MessageDlgPosHelpEx(const QString& msg, std::uint8_t kind, TMsgDlgButtons buttons, int helpContext, int x,
                        int y, const QString& helpFile, bool showCheckBox, bool& checked,
                        const QString& checkBoxCaption);
int MessageDlgEx(const QString& msg, std::uint8_t kind, TMsgDlgButtons buttons, int helpContext);

// The widest item + 6 (+ a vertical scroll bar's width), 0 for an empty
// list, set as the drop-down list's minimum width; returns it.
int SetComboDropDownWidth(QComboBox& combo, bool withScrollBar);

}  // namespace vqviews::commonx2
