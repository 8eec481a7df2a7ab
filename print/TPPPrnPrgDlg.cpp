// The print progress dialog's controls.
#include "print/TPPPrnPrgDlg.h"

#include "platform/TModalDialog.h"

namespace vqprint {

// Lays out the progress dialog at fixed positions, centres it on the screen and routes every way
// of dismissing it through the cancel button. The owner of the job updates the public labels and
// bar and sets OnCancel.
TPPPrnPrgDlg::TPPPrnPrgDlg(bool showCancel)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("PPPrnPrgDlg");
    setWindowTitle("Print Progress");
    setModal(false);
    Bevel = new QFrame(this);
    Bevel->setObjectName("Bevel");
    Bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel->setGeometry(8, 8, 277, 82);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setGeometry(16, 16, 261, 16);
    lblPageNumber = new QLabel(this);
    lblPageNumber->setObjectName("lblPageNumber");
    lblPageNumber->setAlignment(Qt::AlignCenter);
    lblPageNumber->setGeometry(16, 38, 261, 16);
    ProgBar = new QProgressBar(this);
    ProgBar->setObjectName("ProgBar");
    ProgBar->setGeometry(16, 62, 261, 18);
    ProgBar->setMinimum(0);
    ProgBar->setValue(0);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(109, 100, 75, 25);
    btnCancel->setDefault(true);
    // OnCancel is looked up at the click, so it may be set after construction; while empty, a
    // click does nothing.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (OnCancel) OnCancel();
    });
    int height = 133;
    if (!showCancel) {
        btnCancel->setEnabled(false);
        btnCancel->hide();
        // Scales the shorter height with the resolution: 98 at 96 dpi, 122 at 120 dpi.
        height = logicalDpiY() * 98 / 96;
    }
    setFixedSize(293, height);
    const QSize screen = vqplatform::ScreenSize();
    move((screen.width() - width()) / 2, (screen.height() - height) / 2);
}

// Escape and closing the window arrive here. The base method is not called, so the dialog stays
// open until its owner closes it; without a cancel button the request is ignored.
void TPPPrnPrgDlg::reject() {
    if (btnCancel->isEnabled()) btnCancel->click();
}

}  // namespace vqprint
