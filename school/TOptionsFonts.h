// The options dialog's notation fonts page: the fonts of the text styles
// over a preview game.
#pragma once

#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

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

}  // namespace vqschool
