// Shapes drawn alike by the art generators, so the board's question marks and
// the skin's question cursors match.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace artshapes {

// A question mark in the box (x, y, w, h): white with a black rim, or black.
inline void QuestionMark(QImage& image, double x, double y, double w, double h, bool white) {
    const auto X = [&](double u) { return x + u * w; };
    const auto Y = [&](double v) { return y + v * h; };
    QPainterPath hook;
    const QRectF arc(X(0.28), Y(0.12), 0.44 * w, 0.40 * h);
    hook.arcMoveTo(arc, 160);
    hook.arcTo(arc, 160, -250);
    hook.lineTo(X(0.5), Y(0.66));
    const double unit = std::min(1.5 * w, h);  // narrow marks keep their weight
    const double stroke = std::max(1.0, std::floor(0.13 * unit));
    const double dot = std::max(1.0, std::floor(0.09 * unit));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto draw = [&](QColor colour, double grow) {
        p.setPen(QPen(colour, stroke + 2 * grow, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(X(0.5), Y(0.83)), dot + grow, dot + grow);
    };
    draw(QColor(Qt::black), white ? 1.0 : 0.0);
    if (white) draw(QColor(Qt::white), 0.0);
}

}  // namespace artshapes
