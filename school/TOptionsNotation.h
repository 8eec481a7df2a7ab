// The options dialog's notation pages: the fonts of the text styles over a
// preview game, and the piece-letter language, notation type and signs.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "client/ui/TXStrGrid.h"
#include "platform/TColorBox.h"
#include "platform/TSpinControls.h"
#include "school/TOptionsPages.h"
#include "views/TChessList.h"

namespace vqschool {

class TOptionsFontsPage : public QWidget {
public:
    explicit TOptionsFontsPage(TOptionsState& state);
    ~TOptionsFontsPage() override;

    vqviews::TChessList ChessList1;
    std::array<QRadioButton*, 6> StylesRG;
    QToolButton* BoldSB;
    QToolButton* ItalicSB;
    QToolButton* UnderlineSB;
    vqplatform::TColorBox* ColorCB;
    vqplatform::TSpinEdit* SizeSE;
    QPushButton* bbDefNota;
    // Escape in the preview list: the dialog closes.
    std::function<void()> OnEscape;

    // The preview and the style controls at opening.
    void Load();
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetStyleFlag(std::uint8_t flag, bool on);

    TOptionsState& state_;
    bool filling_ = false;
};

class TOptionsLanguagePage : public QWidget {
public:
    explicit TOptionsLanguagePage(TOptionsState& state);
    ~TOptionsLanguagePage() override;

    vqclient::TXStrGrid LanguagesXGrid;
    std::array<QRadioButton*, 3> NotationRG;
    QLineEdit* CheckE;
    QLineEdit* MateE;
    QLineEdit* CaptureE;
    QGroupBox* UserDefineGB;
    vqclient::TXStrGrid UserPiecesXGrid;
    std::array<QLineEdit*, 6> PieceE;  // PawnE … KingE
    QPushButton* bbDefLang;
    // Escape in the grid: the dialog closes.
    std::function<void()> OnEscape;

    // The grids, the user letters and the notation at opening.
    void Load();
    // The grid row of the language current at opening.
    void Show(std::uint8_t language);
    int LanguageRow() const { return languageRow_; }
    void LanguagesXGridSelectCell(int col, int row);
    void LanguagesXGridClick();
    void PieceEExit(int piece);  // 1 … 6
    void ShowNotation();
    void bbDefLangClick();
    // The language, notation type, user letters and signs to the notation.
    void StoreLanguage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillLanguageGrid();

    TOptionsState& state_;
    int languageRow_ = 1;
};

}  // namespace vqschool
