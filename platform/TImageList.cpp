// Image lists cut from strips.
#include "platform/TImageList.h"

namespace vqplatform {

// Cuts horizontal strips into equally sized images and hands them out by index. Both add methods
// go through AddCut, which appends to the list; SetSize empties it first, so images of different
// sizes never mix.
void TImageList::SetSize(int width, int height) {
    images_.clear();
    width_ = width;
    height_ = height;
}

int TImageList::Add(const TBitmap& bitmap) {
    return AddCut(bitmap, false, 0);
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor mask) {
    return AddCut(bitmap, true, mask);
}

// With width 16, a strip 40 wide gives images at 0 and 16; the last 8 columns and any rows below
// the image height are dropped.
int TImageList::AddCut(const TBitmap& bitmap, bool masked, TColor mask) {
    if (width_ <= 0 || height_ <= 0 || bitmap.Height() < height_ || bitmap.Width() < width_) return -1;
    const QImage source = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
    const int first = Count();
    // Alpha is forced to opaque on both sides of the comparison, so only the colour decides.
    const QRgb key = mask | 0xFF000000u;
    for (int left = 0; left + width_ <= source.width(); left += width_) {
        QImage image = source.copy(left, 0, width_, height_);
        if (masked)
            for (int y = 0; y < height_; ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width_; ++x)
                    if ((row[x] | 0xFF000000u) == key) row[x] = 0;
            }
        images_.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return first;
}

// The reference points into the vector, so a later add or clear can invalidate it.
const QImage& TImageList::Image(int index) const {
    static const QImage none;
    if (index < 0 || index >= Count()) return none;
    return images_[static_cast<std::size_t>(index)];
}

}  // namespace vqplatform
