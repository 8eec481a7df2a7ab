// The art checksum: FNV-1a over width, height and every pixel as four bytes.
#include "platform/ImageChecksum.h"

namespace vqplatform {

std::uint64_t ImageChecksum(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::uint64_t h = 14695981039346656037ull;
    const auto word = [&](std::uint32_t w) {
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 255;
            h *= 1099511628211ull;
        }
    };
    word(static_cast<std::uint32_t>(image.width()));
    word(static_cast<std::uint32_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) word(image.pixel(x, y));
    return h;
}

}  // namespace vqplatform
