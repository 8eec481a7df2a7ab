// Integer value noise and colour blending shared by the art generators: the
// same pixels on every machine, repeating with the tile so textures tile.
#pragma once

#include <QColor>
#include <cstdint>

namespace artnoise {

inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2654435769u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise 0-255 on a lattice of `cell` pixels (a divisor of `period`),
// bilinear in integers, repeating every `period` pixels.
inline int Noise(int x, int y, int cell, std::uint32_t seed, int period) {
    const int n = period / cell;
    const int gx = x / cell, gy = y / cell, fx = x % cell, fy = y % cell;
    const auto v = [&](int i, int j) {
        return static_cast<int>(Hash(static_cast<std::uint32_t>((i % n + n) % n),
                                     static_cast<std::uint32_t>((j % n + n) % n), seed) &
                                255);
    };
    const int top = v(gx, gy) * (cell - fx) + v(gx + 1, gy) * fx;
    const int bottom = v(gx, gy + 1) * (cell - fx) + v(gx + 1, gy + 1) * fx;
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// Three octaves of `Noise` at cells 32, 16 and 8.
inline int Fractal(int x, int y, std::uint32_t seed, int period) {
    return (4 * Noise(x, y, 32, seed, period) + 2 * Noise(x, y, 16, seed + 1, period) +
            Noise(x, y, 8, seed + 2, period)) /
           7;
}

inline QRgb Blend(QRgb a, QRgb b, int t) {
    const auto mix = [&](int ca, int cb) { return (ca * (255 - t) + cb * t) / 255; };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

}  // namespace artnoise
