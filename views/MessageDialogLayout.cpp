// The arithmetic of the message dialog layout, in dialog units turned into
// pixels by the average character size.
#include "views/MessageDialogLayout.h"

#include <algorithm>

#include "platform/PlatformMath.h"

namespace vqviews {

using vqplatform::MulDiv;

int DefaultButtonOf(TMsgDlgButtons set) {
    set = ShownButtons(set);
    // Retry is the fallback even when it is absent, so the next line has to test the choice: No
    // with Cancel picks Retry, finds it missing and gives -1.
    const int chosen = set & Btn(mbOK) ? mbOK : set & Btn(mbYes) ? mbYes : mbRetry;
    return set & Btn(TMsgDlgBtn(chosen)) ? chosen : -1;
}

int CancelButtonOf(TMsgDlgButtons set) {
    set = ShownButtons(set);
    // OK alone is both default and cancel button, while Yes alone falls through to OK, which is
    // missing, and gives -1.
    const int chosen = set & Btn(mbCancel) ? mbCancel : set & Btn(mbNo) ? mbNo : mbOK;
    return set & Btn(TMsgDlgBtn(chosen)) ? chosen : -1;
}

TMessageLayout LayoutMessageDialog(int extentWidth, int extentHeight, int textWidth, int textHeight,
                                   std::uint8_t kind, TMsgDlgButtons buttons, bool checkBox) {
    buttons = ShownButtons(buttons);
    const int avgW = extentWidth / 52;
    const int avgH = extentHeight;
    // Horizontal measures count quarters of the average width and vertical ones eighths of the
    // height. With an average character of 8 by 16, both margins are 16, a button is 100 by 28 and
    // the button spacing is 8.
    const int hMargin = MulDiv(8, avgW, 4);
    const int vMargin = MulDiv(8, avgH, 8);
    const int hSpacing = MulDiv(10, avgW, 4);
    const int vSpacing = MulDiv(10, avgH, 8);
    const int buttonWidth = MulDiv(50, avgW, 4);
    const int buttonHeight = MulDiv(14, avgH, 8);
    const int buttonSpacing = MulDiv(4, avgW, 4);
    const int checkBoxHeight = MulDiv(10, avgH, 8);

    TMessageLayout l;
    l.HasIcon = ShownKind(kind) != mkCustom;
    int blockWidth = textWidth;
    int blockHeight = textHeight;
    if (l.HasIcon) {
        // The icon's 32 pixels and the gap after it widen the block, and a one-line message still
        // leaves room for the icon's full height.
        blockWidth += 32 + hSpacing;
        blockHeight = std::max(textHeight, 32);
    }
    int n = 0;
    for (int b = 0; b < kButtonCount; ++b) n += (buttons >> b) & 1;
    // Three buttons of 100 with spacing 8 take 316. The test for zero keeps an empty set from
    // giving a negative width.
    const int groupWidth = n == 0 ? 0 : n * buttonWidth + (n - 1) * buttonSpacing;

    l.ClientWidth = std::max(blockWidth, groupWidth) + 2 * hMargin;
    l.ClientHeight = blockHeight + buttonHeight + vSpacing + 2 * vMargin;
    // Must match the row placed below the buttons at the end: one vertical spacing plus the box's
    // height.
    if (checkBox) l.ClientHeight += checkBoxHeight + vSpacing;

    if (l.HasIcon) l.Icon = {hMargin, vMargin, 32, 32};
    // The difference is 0 without an icon, and the icon's width plus the spacing with one, so the
    // text starts right of the icon.
    l.Message = {blockWidth - textWidth + hMargin, vMargin, textWidth, textHeight};

    int x = (l.ClientWidth - groupWidth) / 2;
    const int y = blockHeight + vMargin + vSpacing;
    // Buttons stand from left to right in bit order. x advances only for buttons present, so
    // absent ones leave no gap and keep an empty rectangle.
    for (int b = 0; b < kButtonCount; ++b) {
        if (!((buttons >> b) & 1)) continue;
        l.Buttons[b] = {x, y, buttonWidth, buttonHeight};
        x += buttonWidth + buttonSpacing;
    }
    if (checkBox)
        l.CheckBox = {hSpacing, y + buttonHeight + vSpacing, l.ClientWidth - hSpacing, checkBoxHeight};
    l.DefaultButton = DefaultButtonOf(buttons);
    l.CancelButton = CancelButtonOf(buttons);
    return l;
}

}  // namespace vqviews
