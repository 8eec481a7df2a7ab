// The progress dialog of a print job: the job's title as caption, a status
// line, the page line, a progress bar and a cancel button, in a fixed
// 293 × 133 client. Not modal; it lives for one job.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

namespace vqprint {

class TPPPrnPrgDlg : public QDialog {
public:
    // Without a cancel button the client is 98 pixels high at 96 dpi.
    explicit TPPPrnPrgDlg(bool showCancel);

    QFrame* Bevel;
    QLabel* lblStatus;
    QLabel* lblPageNumber;
    QProgressBar* ProgBar;
    QPushButton* btnCancel;

    // Called by the cancel button.
    std::function<void()> OnCancel;

protected:
    void reject() override;
};

}  // namespace vqprint
