// The colour box.
#include "platform/TColorBox.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include "platform/SystemColors.h"

namespace vqplatform {

// Fills a combo box with sixteen fixed colours, each entry carrying its stored value as item data,
// and allows one extra entry at index 16 for another colour. Selected reads the item data back, so
// names and swatches serve display only. A choice by the user reaches OnChange through Qt's
// activated signal, which setting the index from code does not emit.
const std::uint32_t TColorBox::kStandard[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                                0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

namespace {

// Paired with kStandard by index: entry 1 is 0x000080, red 0x80 in the low byte, hence "Maroon".
constexpr const char* kNames[16] = {"Black", "Maroon",  "Green",  "Olive", "Navy", "Purple",
                                    "Teal",  "Gray",    "Silver", "Red",   "Lime", "Yellow",
                                    "Blue",  "Fuchsia", "Aqua",   "White"};

QIcon Swatch(std::uint32_t color) {
    QPixmap p(16, 12);
    p.fill(QColor::fromRgb(ColorFromRef(color)));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 11);
    return QIcon(p);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    for (int i = 0; i < 16; ++i)
        addItem(Swatch(kStandard[i]), kNames[i], QVariant::fromValue<uint>(kStandard[i]));
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange) OnChange();
    });
}

std::uint32_t TColorBox::Selected() const {
    const int i = currentIndex();
    // No selection gives 0, the same value as black.
    return i < 0 ? 0 : itemData(i).toUInt();
}

void TColorBox::SetSelected(std::uint32_t color) {
    const QSignalBlocker block(this);
    // Dropping the old extra entry first keeps the new one at index 16.
    if (count() > 16) removeItem(16);
    for (int i = 0; i < 16; ++i)
        if (kStandard[i] == color) {
            setCurrentIndex(i);
            return;
        }
    // Eight hex digits padded with zeros: 0x00ABCDEF shows as "$00ABCDEF".
    addItem(Swatch(color), QString("$%1").arg(color, 8, 16, QChar('0')).toUpper(),
            QVariant::fromValue<uint>(color));
    setCurrentIndex(16);
}

}  // namespace vqplatform
