// The painting and the recording canvas.
#include "platform/TCanvas.h"

#include <QFontMetrics>
#include <cstdio>

#include "platform/AnsiText.h"
#include "platform/TBitmap.h"
#include "platform/TImageList.h"

namespace vqplatform {
namespace {

// Implements the two canvas back ends and what they share. The painting one opens a QPainter on
// its target image when a call first needs it and keeps it open; since callers may change the
// public Pen, Brush and Font between calls, each drawing call sets what it needs on the painter
// again. End closes the painter so that the image can be replaced or written directly. The
// recording one paints nothing and turns each drawing call into a line of text. LineTo goes
// through the virtual Line, so both back ends receive lines in the same way.
QPainter::CompositionMode CompositionOf(TPenMode mode) {
    switch (mode) {
        case TPenMode::pmXor:
            return QPainter::RasterOp_SourceXorDestination;
        case TPenMode::pmNot:
            return QPainter::RasterOp_NotDestination;
        case TPenMode::pmNotXor:
            return QPainter::RasterOp_NotSourceXorDestination;
        case TPenMode::pmCopy:
            break;
    }
    return QPainter::CompositionMode_SourceOver;
}

Qt::PenStyle QtPenStyle(TPenStyle style) {
    switch (style) {
        case TPenStyle::psDash:
            return Qt::DashLine;
        case TPenStyle::psDot:
            return Qt::DotLine;
        case TPenStyle::psClear:
            return Qt::NoPen;
        case TPenStyle::psSolid:
            break;
    }
    return Qt::SolidLine;
}

QBrush QtBrush(const TBrush& brush) {
    // The style's value is the index, so the order here has to follow the enumerators of
    // TBrushStyle.
    static const Qt::BrushStyle patterns[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                              Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                              Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(QColor::fromRgb(brush.Color), patterns[static_cast<int>(brush.Style)]);
}

const char* PenStyleName(TPenStyle style) {
    // Indexed by the enumerator's value, as is the table in ModeName: a new or moved enumerator
    // needs the same change here.
    static const char* const names[] = {"solid", "dash", "dot", "clear"};
    return names[static_cast<int>(style)];
}

const char* ModeName(TPenMode mode) {
    static const char* const names[] = {"copy", "xor", "not", "notxor"};
    return names[static_cast<int>(mode)];
}

std::string RectText(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
}

// Points are parted by spaces and coordinates by commas: (1,2) and (3,4) give "1,2 3,4". No points
// give an empty string.
std::string PointsText(std::span<const QPoint> points) {
    std::string s;
    for (const QPoint& p : points) {
        if (!s.empty()) s += ' ';
        s += std::to_string(p.x()) + "," + std::to_string(p.y());
    }
    return s;
}

}  // namespace

std::string ColorText(TColor color) {
    // Room for '#', six digits and the closing null. The mask drops the alpha byte, which would
    // otherwise lengthen the text: 0xFF0A0B0C gives "#0A0B0C".
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(color & 0xFFFFFF));
    return buffer;
}

void TCanvas::LineTo(int x, int y) {
    Line(pos_, QPoint(x, y));
    pos_ = QPoint(x, y);
}

int TCanvas::TextWidth(std::string_view text) const {
    return QFontMetrics(ToQFont(Font)).horizontalAdvance(FromAnsi(text));
}

// The height is the font's line height whatever the text, so an empty string measures as tall as
// any other.
int TCanvas::TextHeight(std::string_view) const {
    return QFontMetrics(ToQFont(Font)).height();
}

// ---- painting

void TPainterCanvas::SetTarget(QImage* target) {
    // An open painter still refers to the old image, so it has to close before the pointer
    // changes.
    End();
    target_ = target;
}

void TPainterCanvas::End() const {
    painter_.reset();
}

// Gives the open painter, or opens one; null when there is no image to paint on, which callers
// must check. It is const because painter_ is mutable.
QPainter* TPainterCanvas::Begin() const {
    if (!painter_) {
        if (target_ == nullptr || target_->isNull()) return nullptr;
        painter_.emplace(target_);
        // Closing a painter loses its settings, so the hints are set at each opening.
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, false);
    }
    return &*painter_;
}

// For the shapes drawn with the pen. Fills, text and images call Begin instead and set the few
// things they need themselves.
QPainter* TPainterCanvas::Painter() {
    QPainter* p = Begin();
    if (p == nullptr) return nullptr;
    UsePen(*p);
    UseBrush(*p);
    return p;
}

void TPainterCanvas::UsePen(QPainter& p) {
    QPen pen(QColor::fromRgb(Pen.Color), std::max(Pen.Width, 0), QtPenStyle(Pen.Style));
    // Widths of 0 and 1 both draw a line one device pixel wide, and a negative width has been
    // raised to 0 above.
    pen.setCosmetic(Pen.Width <= 1);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The mode acts on the whole shape, so with an xor pen the brushed inside is combined by xor
    // too.
    p.setCompositionMode(CompositionOf(Pen.Mode));
}

void TPainterCanvas::UseBrush(QPainter& p) {
    if (Brush.Style == TBrushStyle::bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(QtBrush(Brush));
}

void TPainterCanvas::FillRect(const TRect& rect) {
    QPainter* p = Begin();
    if (p == nullptr || rect.Empty() || Brush.Style == TBrushStyle::bsClear) return;
    // The painter keeps the mode of the last pen-drawn shape; without this reset, a fill after an
    // xor line would be xored as well.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->fillRect(rect.ToQRect(), QtBrush(Brush));
}

void TPainterCanvas::Rectangle(const TRect& rect) {
    QPainter* p = Painter();
    if (p == nullptr || rect.Empty()) return;
    // Without an outline the inside takes the whole rectangle: 0,0,10,10 fills 10 by 10 pixels,
    // where the shortened drawRect below would fill only 9 by 9. The fill here is the plain brush
    // colour, without a pattern.
    if (Pen.Style == TPenStyle::psClear) {
        if (Brush.Style != TBrushStyle::bsClear) p->fillRect(rect.ToQRect(), QColor::fromRgb(Brush.Color));
        return;
    }
    // A one-pixel outline on the rectangle's outermost pixels.
    p->drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
}

void TPainterCanvas::Ellipse(const TRect& rect) {
    QPainter* p = Painter();
    if (p == nullptr || rect.Empty()) return;
    // The outline falls one pixel beyond the size given to Qt, so a rectangle 10 wide is passed as
    // 9 and ends on its last included pixel.
    p->drawEllipse(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
}

void TPainterCanvas::Polygon(std::span<const QPoint> points) {
    QPainter* p = Painter();
    if (p == nullptr || points.empty()) return;
    // Qt joins the last point to the first and fills by the odd-even rule, so an area enclosed
    // twice stays unfilled.
    p->drawPolygon(points.data(), static_cast<int>(points.size()));
}

void TPainterCanvas::Polyline(std::span<const QPoint> points) {
    QPainter* p = Painter();
    if (p == nullptr || points.empty()) return;
    p->drawPolyline(points.data(), static_cast<int>(points.size()));
}

void TPainterCanvas::Line(QPoint from, QPoint to) {
    QPainter* p = Painter();
    if (p == nullptr) return;
    p->drawLine(from, to);
}

void TPainterCanvas::TextOut(int x, int y, std::string_view text) {
    QPainter* p = Begin();
    if (p == nullptr) return;
    const QFont font = ToQFont(Font);
    const QString s = FromAnsi(text);
    const QFontMetrics metrics(font);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The box is as wide as the text's advance and one font height tall; a clear brush leaves the
    // background showing between the letters.
    if (Brush.Style != TBrushStyle::bsClear)
        p->fillRect(x, y, metrics.horizontalAdvance(s), metrics.height(), QColor::fromRgb(Brush.Color));
    p->setFont(font);
    p->setPen(QColor::fromRgb(Font.Color));
    // Qt places text by its baseline, so the ascent is added to the top: y = 10 with an ascent of
    // 12 draws at 22.
    p->drawText(x, y + metrics.ascent(), s);
}

void TPainterCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    QPainter* p = Begin();
    if (p == nullptr || bitmap.Empty()) return;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The masked image has zero alpha where the transparent colour was, so blending leaves the
    // canvas as it is there.
    if (bitmap.Transparent)
        p->drawImage(x, y, bitmap.MaskedImage());
    else
        p->drawImage(x, y, bitmap.Image());
}

void TPainterCanvas::DrawImage(int x, int y, const TImageList& list, int index) {
    const QImage& image = list.Image(index);
    if (image.isNull()) return;
    QPainter* p = Begin();
    if (p == nullptr) return;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(x, y, image);
}

void TPainterCanvas::CopyRect(const TRect& dest, const TBitmap& bitmap, const TRect& source) {
    QPainter* p = Begin();
    if (p == nullptr || bitmap.Empty() || dest.Empty() || source.Empty()) return;
    // Source mode replaces the destination pixels instead of blending them. The plain image is
    // used, so the bitmap's transparent colour is copied like any other.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(dest.ToQRect(), bitmap.Image(), source.ToQRect());
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

TColor TPainterCanvas::Pixel(int x, int y) const {
    if (target_ == nullptr || !target_->valid(x, y)) return 0;
    return target_->pixel(x, y) | 0xFF000000u;
}

void TPainterCanvas::SetPixel(int x, int y, TColor color) {
    if (target_ == nullptr || !target_->valid(x, y)) return;
    // The write below goes past the painter, so the painter closes first; the next drawing call
    // opens another.
    End();
    target_->setPixel(x, y, color | 0xFF000000u);
}

// ---- recording

std::string TRecordingCanvas::PenText() const {
    // For example "pen #FF0000 1 solid copy": colour, width, style and mode.
    return "pen " + ColorText(Pen.Color) + " " + std::to_string(Pen.Width) + " " + PenStyleName(Pen.Style) +
           " " + ModeName(Pen.Mode);
}

std::string TRecordingCanvas::BrushText() const {
    // The brush's pattern is not recorded, so a hatched brush reads the same as a solid one of its
    // colour.
    return Brush.Style == TBrushStyle::bsClear ? "brush clear" : "brush " + ColorText(Brush.Color);
}

// An empty rectangle or a clear brush, which the painting canvas skips, is still logged.
void TRecordingCanvas::FillRect(const TRect& rect) {
    lines_.push_back("FillRect " + RectText(rect) + " " + BrushText());
}

void TRecordingCanvas::Rectangle(const TRect& rect) {
    lines_.push_back("Rectangle " + RectText(rect) + " " + PenText() + " " + BrushText());
}

void TRecordingCanvas::Ellipse(const TRect& rect) {
    lines_.push_back("Ellipse " + RectText(rect) + " " + PenText() + " " + BrushText());
}

void TRecordingCanvas::Polygon(std::span<const QPoint> points) {
    lines_.push_back("Polygon " + PointsText(points) + " " + PenText() + " " + BrushText());
}

// No brush text, since a polyline has no inside to fill.
void TRecordingCanvas::Polyline(std::span<const QPoint> points) {
    lines_.push_back("Polyline " + PointsText(points) + " " + PenText());
}

void TRecordingCanvas::Line(QPoint from, QPoint to) {
    const QPoint points[] = {from, to};
    lines_.push_back("Line " + PointsText(points) + " " + PenText());
}

void TRecordingCanvas::TextOut(int x, int y, std::string_view text) {
    // The text goes in byte for byte, without escaping, so a quote or line break in it appears as
    // it is in the log.
    lines_.push_back("TextOut " + std::to_string(x) + "," + std::to_string(y) + " \"" + std::string(text) +
                     "\" font " + Font.Name + " " + std::to_string(Font.Size) + " " + ColorText(Font.Color) +
                     " " + BrushText());
}

void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    // Logs the size and not the contents, so two bitmaps of equal size read alike: "Draw 5,7
    // bitmap 16x16", with the key colour added when transparent.
    lines_.push_back("Draw " + std::to_string(x) + "," + std::to_string(y) + " bitmap " +
                     std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) +
                     (bitmap.Transparent ? " transparent " + ColorText(bitmap.TransparentColor) : ""));
}

void TRecordingCanvas::DrawImage(int x, int y, const TImageList& list, int index) {
    // A null image leaves no line, just as the painting canvas draws nothing for it.
    if (list.Image(index).isNull()) return;
    lines_.push_back("Image " + std::to_string(x) + "," + std::to_string(y) + " index " +
                     std::to_string(index) + " size " + std::to_string(list.Width()));
}

void TRecordingCanvas::CopyRect(const TRect& dest, const TBitmap& bitmap, const TRect& source) {
    lines_.push_back("CopyRect " + RectText(dest) + " from " + RectText(source) + " of " +
                     std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()));
}

void TRecordingCanvas::SetPixel(int x, int y, TColor color) {
    lines_.push_back("Pixel " + std::to_string(x) + "," + std::to_string(y) + " " + ColorText(color));
}

}  // namespace vqplatform
