// The scroll box and its paint box.
#include "platform/TScrollBox.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace vqplatform {

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    // Tells Qt not to clear the background first, which holds because paintEvent covers the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    QImage image(size(), QImage::Format_RGB32);
    // Gives the box a defined white ground when no handler is set or the handler leaves parts
    // unpainted.
    image.fill(Qt::white);
    {
        TPainterCanvas canvas(&image);
        if (OnPaint) OnPaint(canvas, width(), height());
        // The canvas is ended and destroyed before the image it painted on is drawn to the widget.
        canvas.End();
    }
    QPainter(this).drawImage(0, 0, image);
}

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent), box_(new TPaintBox) {
    // Leaves the box's size to FitBox. setWidget then hands ownership of the box to the scroll
    // area.
    setWidgetResizable(false);
    setWidget(box_);
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    FitBox();
}

void TScrollBox::SetRange(int horz, int vert) {
    // Negative ranges count as zero, so the box then just fills the client area.
    range_ = QSize(std::max(0, horz), std::max(0, vert));
    FitBox();
}

// Fits box and bars to range and client size. A range of 800 by 600 in a client of 500 by 700
// gives a box of 800 by 700, a horizontal bar of 0 to 300 and a vertical one of 0 to 0.
void TScrollBox::FitBox() {
    const QSize client = viewport()->size();
    box_->resize(std::max(range_.width(), client.width()), std::max(range_.height(), client.height()));
    // The bars follow at once, also before the box was first shown.
    horizontalScrollBar()->setRange(0, std::max(0, box_->width() - client.width()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setRange(0, std::max(0, box_->height() - client.height()));
    verticalScrollBar()->setPageStep(client.height());
    box_->update();
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    FitBox();
}

int TScrollBox::HorzPosition() const {
    return horizontalScrollBar()->value();
}

int TScrollBox::VertPosition() const {
    return verticalScrollBar()->value();
}

void TScrollBox::SetHorzPosition(int position) {
    // The bar clamps to the range FitBox gave it, so SetRange comes first: with a maximum of 300,
    // 450 becomes 300.
    horizontalScrollBar()->setValue(position);
}

void TScrollBox::SetVertPosition(int position) {
    verticalScrollBar()->setValue(position);
}

int TScrollBox::ClientWidth() const {
    return viewport()->width();
}

int TScrollBox::ClientHeight() const {
    return viewport()->height();
}

int ScrollBarExtent() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

}  // namespace vqplatform
