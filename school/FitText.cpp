// Texts that fit their label.
#include "school/FitText.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace vqschool {

void FitLabelFont(QLabel* label, int smallest) {
    if (label == nullptr) return;
    // The font the label was made with is the largest it takes.
    if (!label->property("fitBaseFont").isValid()) label->setProperty("fitBaseFont", label->font());
    QFont font = label->property("fitBaseFont").value<QFont>();
    const QRect room(0, 0, std::max(1, label->width()), 0);
    int size = font.pointSize();
    if (size <= 0) return;  // a pixel-sized font stays as it is
    for (; size > smallest; --size) {
        font.setPointSize(size);
        const QRect need = QFontMetrics(font).boundingRect(room, Qt::TextWordWrap, label->text());
        if (need.height() <= label->height() && need.width() <= label->width()) break;
    }
    font.setPointSize(size);
    label->setFont(font);
}

}  // namespace vqschool
