// The system clipboard's text through the Windows-1251 codec.
#include "platform/TClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/AnsiText.h"

namespace vqplatform {

std::string ClipboardText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? ToAnsi(clipboard->text()) : std::string();
}

void SetClipboardText(std::string_view text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(FromAnsi(text));
}

}  // namespace vqplatform
