// The options dialog: preferences, notation fonts, language and signs, and
// the playing modules. It edits the course configuration while it is open
// (there is no cancel) and returns the set of changed option groups for the
// caller to refresh: 0x001 notation styles, 0x002 notation rebuilt, 0x004
// move time, 0x008 move delay, 0x010 coloured board, 0x020 invert for
// Black, 0x040 board size, 0x080 preferences defaults, 0x200 animated
// markers, 0x400 interface type, 0x800 piece set.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/ui/TXStrGrid.h"
#include "platform/TColorBox.h"
#include "platform/TModalDialog.h"
#include "platform/TSpinControls.h"
#include "school/TOwnerDrawPanel.h"
#include "views/TChessList.h"
#include "views/TFractionSpinEdit.h"

namespace vqprint {
class TNewPrintOptions;
}

namespace vqschool {

class TCourseCfg;

// Who opens the dialog: the play window shows the fonts page first and
// hides the playing modules.
enum class TOptionsOpener { MainWindow, PlayWindow };

// The file dialog of Browse: given the start folder and file, the chosen
// path or empty.
using TBrowseEngine = std::function<std::string(const std::string& folder, const std::string& file)>;

class TOptions : public vqplatform::TModalDialog {
public:
    // The print page shows only with printingEnabled.
    TOptions(QWidget* owner, TCourseCfg& cfg, TOptionsOpener opener = TOptionsOpener::MainWindow,
             bool printingEnabled = false);
    ~TOptions() override;

    QTabWidget* PageControl1;
    QWidget* Pages[5];
    // Preferences.
    vqplatform::TTrackBar* MoveTimeTB;
    vqplatform::TTrackBar* MoveDelayTB;
    QCheckBox* cbColoredBoard;
    QCheckBox* cbInvertBlack;
    QComboBox* cbBoardSize;
    QCheckBox* CBAniMarkers;
    QComboBox* CBIntType;
    QCheckBox* cbPrompt;
    QComboBox* CbPieces;
    QComboBox* PlaySetCB;
    QPushButton* bbDefPref;
    // Notation fonts.
    vqviews::TChessList ChessList1;
    std::array<QRadioButton*, 6> StylesRG;
    QToolButton* BoldSB;
    QToolButton* ItalicSB;
    QToolButton* UnderlineSB;
    vqplatform::TColorBox* ColorCB;
    vqplatform::TSpinEdit* SizeSE;
    QPushButton* bbDefNota;
    // Language.
    vqclient::TXStrGrid LanguagesXGrid;
    std::array<QRadioButton*, 3> NotationRG;
    QLineEdit* CheckE;
    QLineEdit* MateE;
    QLineEdit* CaptureE;
    QGroupBox* UserDefineGB;
    vqclient::TXStrGrid UserPiecesXGrid;
    std::array<QLineEdit*, 6> PieceE;  // PawnE … KingE
    QPushButton* bbDefLang;
    // Playing modules.
    QListWidget* lbPrograms;
    QPushButton* btAdd;
    QPushButton* btDelete;
    QPushButton* btSearch;
    QLineEdit* edName;
    QComboBox* cbType;
    QLineEdit* edPath;
    QPushButton* btBrowse;
    QComboBox* CbxBook;
    QComboBox* CbxScoreA;
    QPushButton* bbDefGame;
    // Print.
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
    QPushButton* OkBB;
    QPushButton* HelpBB;

    // The mounts file SearchEngines reads; the file dialog of Browse.
    std::string MountsFile = "/proc/self/mounts";
    TBrowseEngine BrowseEngine;

    std::uint16_t ChangeFlags() const { return changes_; }
    bool NotationChanged() const { return notationChanged_; }
    // The result once closed: the flags with 2 when the notation changed, else 1.
    std::uint16_t Result() const;

    // Preferences.
    void MoveTimeTBChange();
    void MoveDelayTBChange();
    void cbColoredBoardClick();
    void cbInvertBlackClick();
    void cbBoardSizeClick();
    void CBAniMarkersClick();
    void CBIntTypeChange();
    void cbPromptClick();
    void CbPiecesChange();
    void PlaySetCBChange();
    void bbDefPrefClick();
    // Notation fonts.
    void StylesRGClick();
    void BoldSBClick();
    void ItalicSBClick();
    void UnderLineSBClick();
    void ColorCBChange();
    void SizeSEDblClick();
    void bbDefNotaClick();
    void BuildPreviewGame();
    void RefreshPreview();
    void ShowStyle();
    int CheckedStyle() const;
    // Language.
    int LanguageRow() const { return languageRow_; }
    void LanguagesXGridSelectCell(int col, int row);
    void LanguagesXGridClick();
    void PieceEExit(int piece);  // 1 … 6
    void ShowNotation();
    void bbDefLangClick();
    // Leaving a page (index): the language page stores its settings.
    void PageControl1Changing(int leaving);
    // Playing modules.
    void FillPrograms();
    void UpdateProgramButtons();
    // The entry's name, type and path in the properties group.
    void ShowProgram(int row);
    void lbProgramsClickCheck();
    void cbTypeChange() { UpdateProgramButtons(); }
    void lbProgramsKeyDown(int key);
    void btBrowseClick();
    void btAddClick();
    void btDeleteClick();
    void btSearchClick();
    int SearchEngines();
    void CbxBookChange();
    void CbxScoreAChange();
    void bbDefGameClick();

    // Print.
    bool PrintingEnabled() const { return printingEnabled_; }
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

    void FormClose();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void BuildPreferences(QWidget* page);
    void BuildFonts(QWidget* page);
    void BuildLanguage(QWidget* page);
    void BuildEngines(QWidget* page);
    void BuildPrint(QWidget* page);
    // An edit's value; a text that does not read keeps the last value.
    double MarginValue(vqviews::TFractionSpinEdit* edit);
    void FillLanguageGrid();
    void StoreLanguage();
    void SetStyleFlag(std::uint8_t flag, bool on);
    int Frequency() const { return 10; }

    TCourseCfg& cfg_;
    TOptionsOpener opener_;
    std::uint16_t changes_ = 0;
    bool notationChanged_ = false;
    bool shown_ = false;
    bool filling_ = false;  // the program sets controls: no handlers
    bool closed_ = false;
    int currentPage_ = 0;
    int languageRow_ = 1;
    // The notation at opening.
    std::uint8_t language0_ = 0;
    std::uint8_t style0_ = 0;
    std::string userLetters0_;
    std::string check0_, mate0_, capture0_;
    // The print page.
    bool printingEnabled_ = false;
    bool printReady_ = false;
    std::unique_ptr<vqprint::TNewPrintOptions> printCopy_;
};

// Opens the dialog modally on the course configuration and gives the
// change set (never 0).
std::uint16_t ShowOptions(QWidget* owner, TOptionsOpener opener = TOptionsOpener::MainWindow);

}  // namespace vqschool
