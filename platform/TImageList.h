// A list of images of one size. A masked add turns the mask colour's pixels
// transparent once, so drawing an image is a single image draw.
#pragma once

#include <QImage>
#include <vector>

#include "platform/TBitmap.h"

namespace vqplatform {

class TImageList {
public:
    TImageList() = default;
    TImageList(int width, int height) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    void Clear() { images_.clear(); }
    // Clears the list and gives it a new image size.
    void SetSize(int width, int height);

    // The bitmap cut into images of the list's size from the left (as many as
    // fit), each as it is. Returns the index of the first, -1 when none fit.
    int Add(const TBitmap& bitmap);
    // The same with the pixels of `mask` transparent.
    int AddMasked(const TBitmap& bitmap, TColor mask);

    // ARGB32 premultiplied; a null image for an index outside the list.
    const QImage& Image(int index) const;
    void Draw(TCanvas& canvas, int x, int y, int index) const { canvas.DrawImage(x, y, *this, index); }

private:
    int AddCut(const TBitmap& bitmap, bool masked, TColor mask);

    int width_ = 0;
    int height_ = 0;
    std::vector<QImage> images_;
};

}  // namespace vqplatform
