// The track bar, spin edit and spin button.
#include "platform/TSpinControls.h"

#include <QResizeEvent>
#include <climits>

namespace vqplatform {

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    // The handler is looked up at each signal, so the owner may set or replace it after
    // construction. Setting the value it already has raises no signal.
    connect(this, &QSlider::valueChanged, this, [this] {
        if (OnChange) OnChange();
    });
}

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // Replaces QSpinBox's default range of 0 to 99, which would clamp what SetValue passes.
    setRange(INT_MIN, INT_MAX);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (OnChange) OnChange();
    });
}

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
    UpButton = new QToolButton(this);
    UpButton->setObjectName("Up");
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(this);
    DownButton->setObjectName("Down");
    DownButton->setArrowType(Qt::DownArrow);
    connect(UpButton, &QToolButton::clicked, this, [this] {
        if (OnUpClick) OnUpClick();
    });
    connect(DownButton, &QToolButton::clicked, this, [this] {
        if (OnDownClick) OnDownClick();
    });
}

void TSpinButton::resizeEvent(QResizeEvent* event) {
    const int w = event->size().width();
    const int h = event->size().height();
    UpButton->setGeometry(0, 0, w, h / 2);
    // The lower button takes the odd pixel: a height of 25 gives 12 above and 13 below, with no
    // gap.
    DownButton->setGeometry(0, h / 2, w, h - h / 2);
}

}  // namespace vqplatform
