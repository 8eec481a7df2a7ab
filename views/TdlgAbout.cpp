// The splash and the About box.
#include "views/TdlgAbout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <memory>

#include "platform/TClock.h"
#include "platform/TResourceStore.h"

namespace vqviews {

namespace {

// Shows one picture form in two roles. As the splash it is held in a static pointer, and its timer
// sets MayClose, which CloseSplashScreen waits for while it keeps messages moving. As the About
// box it lives on the stack, has a border and runs modally with the timer off. The window flags
// tell the key and mouse handlers which role applies.
constexpr int kSplashWait = 10;  // milliseconds between message passes

std::unique_ptr<TdlgAbout>& Splash() {
    static std::unique_ptr<TdlgAbout> splash;
    return splash;
}

}  // namespace

TdlgAbout::TdlgAbout(QWidget* parent) : TModalDialog(parent) {
    setObjectName(QStringLiteral("dlgAbout"));
    setWindowTitle(QStringLiteral("..."));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    QPalette palette = Panel1->palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 128));
    Panel1->setPalette(palette);
    // The picture covers the panel's whole client area; the bevel lies
    // under it.
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Clicks land on the label that covers the form, so the form has to watch the label's events.
    Image1->installEventFilter(this);
    // Fires once: it switches itself off after giving leave to close.
    Timer1.OnTimer = [this] {
        MayClose = true;
        Timer1.SetEnabled(false);
    };
}

void TdlgAbout::LoadPicture() {
    const vqplatform::TBitmap picture = vqplatform::Resources().LoadBitmap("COURSE");
    // Without the bitmap the form still gets a usable size and shows the coloured panel.
    const QSize size = picture.Empty() ? QSize(515, 290) : QSize(picture.Width(), picture.Height());
    if (!picture.Empty()) Image1->setPixmap(QPixmap::fromImage(picture.Image()));
    Panel1->setGeometry(0, 0, size.width(), size.height());
    Image1->setGeometry(0, 0, size.width(), size.height());
    setFixedSize(size);
}

bool TdlgAbout::Bordered() const {
    return !windowFlags().testFlag(Qt::FramelessWindowHint);
}

void TdlgAbout::keyPressEvent(QKeyEvent* event) {
    // In the About box MayClose stays false, so only Escape closes it by key. Other keys are
    // accepted without the base class, which keeps QDialog's own key handling out.
    if (MayClose || (Bordered() && event->key() == Qt::Key_Escape)) {
        close();
        return;
    }
    event->accept();
}

bool TdlgAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        if (Bordered() || MayClose) close();
        return true;
    }
    return TModalDialog::eventFilter(watched, event);
}

void ShowSplashScreen() {
    auto& splash = Splash();
    splash = std::make_unique<TdlgAbout>();
    splash->MayClose = false;
    splash->LoadPicture();
    const QSize screen = vqplatform::ScreenSize();
    splash->move((screen.width() - splash->width()) / 2, (screen.height() - splash->height()) / 2);
    splash->Timer1.SetEnabled(true);
    splash->show();
    // Paints at once, since the event loop may not run during start-up.
    splash->repaint();
}

void CloseSplashScreen() {
    auto& splash = Splash();
    if (!splash) return;
    vqplatform::TClock& clock = vqplatform::Clock();
    for (;;) {
        clock.ProcessMessages();
        // Checked again after each pass, because a handler may have freed the splash meanwhile;
        // the reference to the static pointer shows that.
        if (!splash || splash->MayClose) break;
        clock.Sleep(kSplashWait);
    }
    splash.reset();
}

TdlgAbout* SplashScreen() {
    return Splash().get();
}

void ShowAboutBox(QWidget* owner) {
    TdlgAbout about(owner);
    about.Timer1.SetEnabled(false);
    about.MayClose = false;
    about.LoadPicture();
    // Replaces the constructor's frameless flags, which makes Bordered() true. This comes before
    // showing, as changing the flags hides a visible window.
    about.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
    about.ShowModal();
}

}  // namespace vqviews
