// A 64-bit FNV-1a checksum of an image's size and ARGB pixels, used to freeze
// the generated art.
#pragma once

#include <QImage>
#include <cstdint>

namespace vqplatform {

std::uint64_t ImageChecksum(const QImage& image);

}  // namespace vqplatform
