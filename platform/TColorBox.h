// A colour box over Qt: the sixteen standard colours, each drawn as a
// swatch with its name, plus the current colour as a last entry when it is
// none of them. Colours are stored as the views store them (0x00BBGGRR, a
// set top bit naming a system colour).
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>

namespace vqplatform {

class TColorBox : public QComboBox {
public:
    explicit TColorBox(QWidget* parent = nullptr);

    // The sixteen standard colours in list order.
    static const std::uint32_t kStandard[16];

    std::uint32_t Selected() const;
    // Selects the colour; one that is none of the sixteen becomes (or
    // replaces) the extra last entry. OnChange is not called.
    void SetSelected(std::uint32_t color);
    // The user chose an entry.
    std::function<void()> OnChange;
};

}  // namespace vqplatform
