// The program's title picture as the start-up splash and as the About box.
// The splash is a frameless form on top of the others that stays at least
// one timer interval: keys and clicks close it only after the timer fired,
// and CloseSplashScreen waits for it. The About box is a modal dialog that
// Escape or a click on the picture closes.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include "platform/TModalDialog.h"
#include "platform/TTimer.h"

namespace vqviews {

class TdlgAbout : public vqplatform::TModalDialog {
public:
    explicit TdlgAbout(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* Image1;
    vqplatform::TTimer Timer1;
    bool MayClose = false;

    // Shows the bitmap resource "COURSE" and takes its size.
    void LoadPicture();
    // Whether the form has a border (the About box) or not (the splash).
    bool Bordered() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The splash: made without owner, shown and painted at once.
void ShowSplashScreen();
// Handles the window messages until the splash's timer fired, then frees it.
// Messages and waits go through the clock in use.
void CloseSplashScreen();
// The splash shown, or null.
TdlgAbout* SplashScreen();
// The About box, modal.
void ShowAboutBox(QWidget* owner = nullptr);

}  // namespace vqviews
