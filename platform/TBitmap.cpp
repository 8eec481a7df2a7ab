// Bitmaps over QImage.
#include "platform/TBitmap.h"

namespace vqplatform {

// Keeps an RGB32 image together with a canvas that paints straight into it through a pointer to
// the image_ member. The canvas leaves its painter open between calls, so the methods that replace
// the image or hand it out close the painter with End first, and the next drawing call opens a new
// one. Because that pointer refers to this object's own member, a copied bitmap gets a canvas of
// its own and does not take over the pen, brush or font.
TBitmap::TBitmap() : canvas_(std::make_unique<TPainterCanvas>(&image_)) {}

TBitmap::TBitmap(int width, int height) : TBitmap() {
    SetSize(width, height);
}

TBitmap::TBitmap(const QImage& image) : TBitmap() {
    if (!image.isNull()) image_ = image.convertToFormat(QImage::Format_RGB32);
}

TBitmap::TBitmap(const TBitmap& other)
    : Transparent(other.Transparent),
      TransparentColor(other.TransparentColor),
      image_(other.Image()),
      canvas_(std::make_unique<TPainterCanvas>(&image_)) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other) {
        canvas_->End();
        image_ = other.Image();
        Transparent = other.Transparent;
        TransparentColor = other.TransparentColor;
    }
    return *this;
}

TBitmap::~TBitmap() {
    canvas_->End();
}

void TBitmap::SetSize(int width, int height) {
    canvas_->End();
    // A zero or negative size gives a null image: Empty() is then true and the canvas draws
    // nothing.
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, QImage::Format_RGB32);
    image_.fill(clWhite);
}

TCanvas& TBitmap::Canvas() {
    // A painter writes into the image's own buffer: nothing may share it.
    if (!image_.isNull() && !image_.isDetached()) {
        canvas_->End();
        image_.detach();
    }
    return *canvas_;
}

const QImage& TBitmap::Image() const {
    canvas_->End();
    return image_;
}

TColor TBitmap::Pixel(int x, int y) const {
    // 0 has a zero alpha byte, so it differs from a black pixel, which reads as 0xFF000000.
    if (!image_.valid(x, y)) return 0;
    return image_.pixel(x, y) | 0xFF000000u;
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (!image_.valid(x, y)) return;
    canvas_->End();
    image_.setPixel(x, y, color | 0xFF000000u);
}

QImage TBitmap::MaskedImage() const {
    QImage out = Image().convertToFormat(QImage::Format_ARGB32);
    if (Transparent) {
        // Forcing the alpha byte on both sides compares colour alone: 0x00FFFFFF and 0xFFFFFFFF
        // both match white.
        const QRgb key = TransparentColor | 0xFF000000u;
        for (int y = 0; y < out.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                if ((row[x] | 0xFF000000u) == key) row[x] = 0;
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool TBitmap::LoadFromFile(const QString& path) {
    QImage loaded;
    // Loading into a local first leaves the present picture untouched when the file cannot be
    // read.
    if (!loaded.load(path)) return false;
    canvas_->End();
    image_ = loaded.convertToFormat(QImage::Format_RGB32);
    return true;
}

bool TBitmap::SaveToFile(const QString& path) const {
    return Image().save(path);
}

}  // namespace vqplatform
