// A drawing surface with a pen, a brush and a font, after the canvas the
// views are written against. Two back ends: TPainterCanvas paints on an
// image through a QPainter; TRecordingCanvas paints nothing and logs each
// call as a line of text (pen, brush, mode, coordinates, image index, text),
// so geometry can be tested without looking at pixels.
//
// Rectangles exclude their right and bottom edges. A line includes both
// end points. Text is Windows-1251 and placed by its top-left corner; with a
// solid brush its box is filled first.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Graphics.h"
#include "platform/TFont.h"

namespace vqplatform {

class TBitmap;
class TImageList;

class TCanvas {
public:
    TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    virtual ~TCanvas() = default;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    void MoveTo(int x, int y) { pos_ = QPoint(x, y); }
    QPoint PenPos() const { return pos_; }
    // A line from the pen position; the pen position becomes (x, y).
    void LineTo(int x, int y);

    // The brush over the rectangle, no outline.
    virtual void FillRect(const TRect& rect) = 0;
    // Outline with the pen, inside with the brush.
    virtual void Rectangle(const TRect& rect) = 0;
    virtual void Ellipse(const TRect& rect) = 0;
    virtual void Polygon(std::span<const QPoint> points) = 0;
    virtual void Polyline(std::span<const QPoint> points) = 0;
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // The whole bitmap at (x, y); a transparent bitmap leaves the canvas
    // unchanged under its transparent colour.
    virtual void Draw(int x, int y, const TBitmap& bitmap) = 0;
    // Image `index` of the list at (x, y); nothing for an index outside it.
    virtual void DrawImage(int x, int y, const TImageList& list, int index) = 0;
    // Part `source` of a bitmap, scaled into `dest`.
    virtual void CopyRect(const TRect& dest, const TBitmap& bitmap, const TRect& source) = 0;
    virtual TColor Pixel(int x, int y) const = 0;
    virtual void SetPixel(int x, int y, TColor color) = 0;

    int TextWidth(std::string_view text) const;
    int TextHeight(std::string_view text) const;

protected:
    virtual void Line(QPoint from, QPoint to) = 0;

private:
    QPoint pos_;
};

// Paints on an image it does not own. The painter stays open between calls
// and is closed by End(), which the owner calls before it reads or resizes
// the image.
class TPainterCanvas : public TCanvas {
public:
    explicit TPainterCanvas(QImage* target = nullptr) : target_(target) {}
    ~TPainterCanvas() override { End(); }

    void SetTarget(QImage* target);
    void End() const;
    // The open painter with the canvas's pen and brush set; null without a
    // target image.
    QPainter* Painter();

    void FillRect(const TRect& rect) override;
    void Rectangle(const TRect& rect) override;
    void Ellipse(const TRect& rect) override;
    void Polygon(std::span<const QPoint> points) override;
    void Polyline(std::span<const QPoint> points) override;
    void TextOut(int x, int y, std::string_view text) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void DrawImage(int x, int y, const TImageList& list, int index) override;
    void CopyRect(const TRect& dest, const TBitmap& bitmap, const TRect& source) override;
    TColor Pixel(int x, int y) const override;
    void SetPixel(int x, int y, TColor color) override;

protected:
    void Line(QPoint from, QPoint to) override;

private:
    QPainter* Begin() const;
    void UsePen(QPainter& p);
    void UseBrush(QPainter& p);

    QImage* target_;
    mutable std::optional<QPainter> painter_;
};

// Logs every drawing call; Pixel reads give 0.
class TRecordingCanvas : public TCanvas {
public:
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

    void FillRect(const TRect& rect) override;
    void Rectangle(const TRect& rect) override;
    void Ellipse(const TRect& rect) override;
    void Polygon(std::span<const QPoint> points) override;
    void Polyline(std::span<const QPoint> points) override;
    void TextOut(int x, int y, std::string_view text) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void DrawImage(int x, int y, const TImageList& list, int index) override;
    void CopyRect(const TRect& dest, const TBitmap& bitmap, const TRect& source) override;
    TColor Pixel(int, int) const override { return 0; }
    void SetPixel(int x, int y, TColor color) override;

protected:
    void Line(QPoint from, QPoint to) override;

private:
    std::string PenText() const;
    std::string BrushText() const;

    std::vector<std::string> lines_;
};

// "#RRGGBB".
std::string ColorText(TColor color);

}  // namespace vqplatform
