// The options dialog's preferences page: move time and delay, the board,
// interface type, piece set, prompts after errors and the engine level.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include "platform/TSpinControls.h"
#include "school/TOptionsPages.h"

namespace vqschool {

class TOptionsPreferencesPage : public QWidget {
public:
    explicit TOptionsPreferencesPage(TOptionsState& state);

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

    // The controls from the configuration.
    void Load();
    // What is stored only at closing: markers, interface type, piece set.
    void Store();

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

private:
    int Frequency() const { return 10; }

    TOptionsState& state_;
    bool filling_ = false;  // the program sets controls: no handlers
};

}  // namespace vqschool
