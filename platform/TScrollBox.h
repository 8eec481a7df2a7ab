// A scroll box holding one paint box, over QScrollArea: horizontal and
// vertical ranges (the scrolled picture's size), positions, 16-pixel steps,
// and the client size. The paint box fills the box, or the range where that
// is larger, and paints through a handler on a canvas of its size.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "platform/TCanvas.h"

namespace vqplatform {

class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Paints the whole box on a canvas of the given size.
    std::function<void(TCanvas& canvas, int width, int height)> OnPaint;
    int PixelsPerInchX() const { return logicalDpiX(); }
    int PixelsPerInchY() const { return logicalDpiY(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TScrollBox : public QScrollArea {
public:
    explicit TScrollBox(QWidget* parent = nullptr);

    TPaintBox* PaintBox() const { return box_; }
    int HorzRange() const { return range_.width(); }
    int VertRange() const { return range_.height(); }
    void SetRange(int horz, int vert);
    int HorzPosition() const;
    int VertPosition() const;
    void SetHorzPosition(int position);
    void SetVertPosition(int position);
    int ClientWidth() const;
    int ClientHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitBox();

    TPaintBox* box_;
    QSize range_;
};

// The style's width of a vertical scroll bar (and height of a horizontal one).
int ScrollBarExtent();

}  // namespace vqplatform
