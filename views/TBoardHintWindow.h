// The program's hint window: a hint whose text is a FEN board field is shown
// as a small board (bms18) instead of text. It is a frameless tool window,
// shown without activation and transparent to the mouse, kept inside the
// desktop.
#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <string>

#include "platform/THintWindow.h"

namespace vqviews {

class TBoardGrid;

class TBoardHintWindow : public vqplatform::THintWindow {
public:
    TBoardHintWindow();
    ~TBoardHintWindow() override;

    // (0, 0)–(146, 142) for a position, else the wrapped text's size within
    // `maxWidth` and the window's margins.
    QRect CalcHintRect(int maxWidth, const std::string& text) const override;
    // Shows the hint at the rectangle (its bottom 4 pixels lower for a
    // position) moved inside the desktop.
    void ActivateHint(QRect rect, const std::string& text) override;
    void ReleaseHandle() override;

    bool TextMode() const { return textMode_; }
    // The board of the last position hint, or null.
    TBoardGrid* Board() const { return board_.get(); }

protected:
    void Paint() override;

private:
    std::unique_ptr<TBoardGrid> board_;
    std::string text_;
    bool textMode_ = true;
};

// Makes the board hint window the application's hint window class: every
// tooltip of the program goes through it.
void InstallBoardHintWindow();

// The desktop the hints are kept in: the primary screen's, or one set by tests.
QRect HintDesktop();
void SetHintDesktop(QRect desktop);
// A hint rectangle moved inside the desktop: up from the bottom and left
// from the right edge, then right of its left and below its top edge.
QRect PlaceHintRect(QRect rect, QRect desktop);

}  // namespace vqviews
