// The options dialog's language page: the piece-letter language, the
// notation type and the signs.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "client/ui/TXStrGrid.h"
#include "school/TOptionsPages.h"

namespace vqschool {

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
