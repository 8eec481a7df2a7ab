// Where the parts of a message dialog stand: a pure function of the average
// character size, the measured message rectangle, the screen, the kind, the
// button set and the check box; and the default and cancel buttons of a set.
#pragma once

#include <array>
#include <cstdint>

namespace vqviews {

// Dialog kinds; a kind above 4 is shown as Custom.
enum TMsgDlgKind : std::uint8_t { mkWarning, mkError, mkInformation, mkConfirmation, mkCustom };

// Bit i of a button set is button i; bits above 10 make no buttons.
enum TMsgDlgBtn : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = std::uint32_t;
inline constexpr int kButtonCount = 11;
inline constexpr TMsgDlgButtons Btn(TMsgDlgBtn b) {
    return TMsgDlgButtons{1} << b;
}

// Modal results of the buttons in bit order.
inline constexpr std::array<int, kButtonCount> kModalResults = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
// The names of the button widgets in bit order.
inline constexpr std::array<const char*, kButtonCount> kButtonNames = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"};

struct TLayoutRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TLayoutRect&) const = default;
};

struct TMessageLayout {
    int ClientWidth = 0, ClientHeight = 0;
    bool HasIcon = false;
    TLayoutRect Icon, Message, CheckBox;
    // Rectangles of the buttons present, indexed by bit; empty for the others.
    std::array<TLayoutRect, kButtonCount> Buttons{};
    int DefaultButton = -1, CancelButton = -1;  // bits, -1 for none
};

// The kind as shown: above 4 becomes Custom.
inline TMsgDlgKind ShownKind(std::uint8_t kind) {
    return kind > mkCustom ? mkCustom : TMsgDlgKind(kind);
}
// The set with the bits above 10 cleared.
inline TMsgDlgButtons ShownButtons(TMsgDlgButtons set) {
    return set & ((1u << kButtonCount) - 1);
}

// The default button: OK, else Yes, else Retry; the cancel button: Cancel,
// else No, else OK; -1 when the chosen one is not in the set.
int DefaultButtonOf(TMsgDlgButtons set);
int CancelButtonOf(TMsgDlgButtons set);

// `extentWidth` × `extentHeight` is the extent of "A".."Z" "a".."z";
// `textWidth` × `textHeight` the message measured within half the screen width.
TMessageLayout LayoutMessageDialog(int extentWidth, int extentHeight, int textWidth, int textHeight,
                                   std::uint8_t kind, TMsgDlgButtons buttons, bool checkBox);

}  // namespace vqviews
