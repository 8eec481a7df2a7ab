// The options dialog's print page: the printer, the margins and columns of
// the global print options, and a picture of the page.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "platform/TSpinControls.h"
#include "school/TOwnerDrawPanel.h"
#include "views/TFractionSpinEdit.h"

namespace vqprint {
class TNewPrintOptions;
}

namespace vqschool {

struct TPrintPageSettings;

// The Print page's part of the print options, kept in the course
// configuration over a restart: put into the options at start, taken from
// them when the options dialog closes.
void ApplyPrintPageSettings(const TPrintPageSettings& settings, vqprint::TNewPrintOptions& options);
void KeepPrintPageSettings(const vqprint::TNewPrintOptions& options, TPrintPageSettings& settings);

class TOptionsPrintPage : public QWidget {
public:
    TOptionsPrintPage();
    ~TOptionsPrintPage() override;

    QLabel* Label9;
    QComboBox* cbxPrinters;
    QPushButton* btnPrinterSetup;
    QLabel* Label16;
    QLabel* lblPageSize;
    QLabel* Label18;
    QLabel* Label10;
    QLabel* Label12;
    QLabel* Label11;
    QLabel* Label13;
    vqviews::TFractionSpinEdit* seLeftMargin;
    vqviews::TFractionSpinEdit* seTopMargin;
    vqviews::TFractionSpinEdit* seRightMargin;
    vqviews::TFractionSpinEdit* seBottomMargin;
    QLabel* Label19;
    QLabel* Label14;
    vqplatform::TSpinEdit* seNColumns;
    QLabel* Label15;
    vqviews::TFractionSpinEdit* seInterColWidth;
    QLabel* Label25;
    QCheckBox* cbLineBetweenColumns;
    QLabel* Label17;
    TOwnerDrawPanel pnlPagePreview;
    QPushButton* bbDefPrint;

    void InitPrintPage();
    void LoadPrintOptions(const vqprint::TNewPrintOptions& options);
    void StorePrintOptions(vqprint::TNewPrintOptions& options);
    void SelectOptionsPrinter();
    void UpdateMarginMinima();
    void ShowPageSize();
    void btnPrinterSetupClick();
    void cbxPrintersChange();
    void seNColumnsChange();
    void seLeftMarginValueChanged();
    void pnlPagePreviewPaint(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect);
    // The smallest margins of the current printer, millimetres.
    int MinLeft = 0, MinTop = 0, MinRight = 0, MinBottom = 0;
    const vqprint::TNewPrintOptions* PrintCopy() const { return printCopy_.get(); }

private:
    // An edit's value; a text that does not read keeps the last value.
    double MarginValue(vqviews::TFractionSpinEdit* edit);

    bool printReady_ = false;
    std::unique_ptr<vqprint::TNewPrintOptions> printCopy_;
};

}  // namespace vqschool
