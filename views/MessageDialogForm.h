// Builds a message dialog form on the platform's modal dialog: measures the
// message, lays the form out and places the named widgets ("Image",
// "Message", the buttons by name, "CheckBox").
#pragma once

#include <QFont>
#include <QString>
#include <array>

#include "platform/TModalDialog.h"
#include "views/MessageDialogLayout.h"

namespace vqviews {

struct TMessageTexts {
    std::array<QString, 5> Titles;
    std::array<QString, kButtonCount> Captions;
    bool ExpandTabs = false;
};

// The platform's dialog font, used for the form and the message.
QFont DialogFont();

// Lays out `form` for the message; returns the layout it used.
TMessageLayout BuildMessageForm(vqplatform::TModalDialog& form, const QString& message, std::uint8_t kind,
                                TMsgDlgButtons buttons, const TMessageTexts& texts, bool showCheckBox = false,
                                bool checked = false, const QString& checkBoxCaption = {});

// Sets Left to x when x >= 0 and Top to y when y >= 0; the centred position
// stays on the other axis.
void PlaceDialog(QWidget& form, int x, int y);

}  // namespace vqviews
