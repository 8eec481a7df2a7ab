// The preview window: a top panel of buttons (print all, print the shown
// page, first, previous, next and last page), the page number and count,
// the zoom box, and below it the page printer (pgPrn) the game printer
// writes into. Stay-on-top and not modal; it saves its place and zoom into
// the print options when hidden and takes them back when shown. While a job
// prints its buttons are disabled; closing it then cancels the job.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/TTimer.h"
#include "print/TNewPrintOptions.h"
#include "print/TPagePrinter.h"

namespace vqprint {

// The window's texts in the program's language (Windows-1251).
struct TPreviewCaptions {
    std::string Caption = "Print Preview";
    std::string PrintAll = "&Print All";
    std::string Current = "&Current";
    std::string Page = "Page";
    std::string Of = "of";
    std::string Zoom = "&Zoom";
    std::string Close = "&Close";
};

class TVQPrintPreview : public QWidget {
public:
    // The printer is not owned and may be null; the options (the program's
    // by default) keep the window's place and zoom.
    explicit TVQPrintPreview(TPrinterDevice* printer, const TPreviewCaptions& captions = {},
                             TNewPrintOptions* options = PrintOptions());
    ~TVQPrintPreview() override;

    TPagePrinter& pgPrn() { return *pgPrn_; }

    QWidget* pnlTop;
    QPushButton* btnPrint;
    QPushButton* btnCurrent;
    QLabel* lblPage;
    QLineEdit* edPage;
    QLabel* lblTotalPages;
    QLineEdit* edTotal;
    QPushButton* btnHome;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnEnd;
    QLabel* Label1;
    QComboBox* cbZoom;
    QLabel* Label2;
    QPushButton* btnClose;
    vqplatform::TTimer ZoomTimer;
    int HelpContext = 9050;

    void FormShow();
    void FormHide();
    void pgPrnNewPage();
    void cbZoomChange();
    void ZoomTimerTimer();
    void btnHomeClick();
    void btnPrevPageClick();
    void btnNextPageClick();
    void btnEndClick();
    // A typed character: Enter shows the typed page; any character other
    // than a digit, Tab and Backspace is discarded (key becomes 0).
    void edPageKeyPress(char& key);
    void btnPrintClick();
    void btnCurrentClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape presses btnClose, the cancel button.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableButtons();
    void ShowPage(int n);
    void RunPrint();

    TNewPrintOptions* options_;
    std::unique_ptr<TPagePrinter> pgPrn_;
};

}  // namespace vqprint
