// A bitmap: an RGB32 image with its canvas, a transparent colour for
// transparent drawing, and pixel access.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "platform/TCanvas.h"

namespace vqplatform {

class TBitmap {
public:
    TBitmap();
    // White, w × h.
    TBitmap(int width, int height);
    // Takes the image, converted to RGB32.
    explicit TBitmap(const QImage& image);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap();

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull(); }
    // New size; the contents become white.
    void SetSize(int width, int height);

    TCanvas& Canvas();
    // The image, with painting on the canvas finished.
    const QImage& Image() const;

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    bool Transparent = false;
    TColor TransparentColor = clWhite;
    // ARGB32 premultiplied, the transparent colour's pixels cleared when
    // Transparent is set.
    QImage MaskedImage() const;

    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

private:
    QImage image_;
    std::unique_ptr<TPainterCanvas> canvas_;
};

}  // namespace vqplatform
