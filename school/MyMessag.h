// The course trainer's message dialogs: titles and button captions come from
// the interface text table each time a dialog is built; no check box.
#pragma once

#include <memory>
#include <string>

#include "platform/TModalDialog.h"
#include "views/MessageDialogLayout.h"

namespace vqschool::mymessag {

class TMyMessageForm : public vqplatform::TModalDialog {
public:
    using TModalDialog::TModalDialog;
};

// `msg` is text of the program's code page.
std::unique_ptr<TMyMessageForm> CreateMyMessageDialog(const std::string& msg, std::uint8_t kind,
                                                      vqviews::TMsgDlgButtons buttons);
int MyMessageDlgPos(const std::string& msg, std::uint8_t kind, vqviews::TMsgDlgButtons buttons,
                    int helpContext, int x, int y);
int MyMessageDlg(const std::string& msg, std::uint8_t kind, vqviews::TMsgDlgButtons buttons, int helpContext);

}  // namespace vqschool::mymessag
