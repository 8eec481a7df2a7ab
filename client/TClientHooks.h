// What the client layer asks of the screen. The client stays free of any
// window library; the trainer's start-up fills these with its dialogs. Unset,
// a dialog shows nothing and answers 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vqclient {

// Dialog kinds and the answers of the message dialog.
enum TMsgDlgKind : std::uint8_t {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4
};
// Button bits of the mask, in the dialog's fixed order.
inline constexpr std::uint32_t mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
                               mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7,
                               mbNoToAll = 1u << 8, mbYesToAll = 1u << 9, mbHelp = 1u << 10;
inline constexpr std::uint32_t kAllButtons = (1u << 11) - 1;

struct TClientHooks {
    // (text, kind, button mask) -> the pressed button's modal result
    // (Yes 6, No 7, OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, All 8,
    // No to all 9, Yes to all 10).
    std::function<int(const std::string& text, std::uint8_t kind, std::uint32_t buttons)> MessageDlg;
    // The screen's height in pixels.
    std::function<int()> ScreenHeight;
    // The main window's answer to the column-name query (WM_USER+1049) for
    // a field meaning code; empty for no answer.
    std::function<std::string(std::uint8_t code)> ColumnName;
    // Loads the drag cursors of the pieces into the cursor table.
    std::function<void()> RegisterPieceCursors;
    // Shows the hourglass cursor (true) or restores the cursor shown before
    // it (false); calls pair up and nest.
    std::function<void(bool on)> Hourglass;
    // Sends a window message to the main window and gives its answer.
    std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>
        SendMainWindowMessage;
};

TClientHooks& ClientHooks();

// The message dialog of the hooks with help context 0; 0 when unset. Bits
// of the mask above the eleven buttons are dropped.
int MessageDlg(const std::string& text, std::uint8_t kind, std::uint32_t buttons);

// The hooks above; unset, 0, the empty text and nothing.
inline int ScreenHeight() {
    return ClientHooks().ScreenHeight ? ClientHooks().ScreenHeight() : 0;
}
inline std::string ColumnName(std::uint8_t code) {
    return ClientHooks().ColumnName ? ClientHooks().ColumnName(code) : std::string();
}
inline void RegisterPieceCursors() {
    if (ClientHooks().RegisterPieceCursors) ClientHooks().RegisterPieceCursors();
}

// The main window's answer to a message; 0 when the hook is unset.
std::intptr_t SendMainWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// The hourglass cursor for the life of the object.
class THourglass {
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

}  // namespace vqclient
