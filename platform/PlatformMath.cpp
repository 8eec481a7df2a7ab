// Line points, rounding and the scaled product.
#include "platform/PlatformMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vqplatform {

// Independent helpers that stay in integers or end in one: line stepping, half-to-even rounding
// and a scaled product computed in 64 bits.
void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int, int)>& point) {
    // Bresenham: the major axis advances one step per point.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const int steps = std::max(dx, dy);
    int x = x1, y = y1;
    // Holds the minor-axis distance still owed, scaled by twice the major length so no fractions
    // arise. From (0, 0) to (4, 2) the points are (0, 0), (1, 0), (2, 1), (3, 1).
    int err = 0;
    for (int i = 0; i < steps; ++i) {
        point(x, y);
        if (dx >= dy) {
            x += sx;
            err += 2 * dy;
            if (err > dx) {
                y += sy;
                err -= 2 * dx;
            }
        } else {
            y += sy;
            err += 2 * dx;
            if (err > dy) {
                x += sx;
                err -= 2 * dy;
            }
        }
    }
}

int Round(double value) {
    const double f = std::floor(value);
    const double rest = value - f;
    double r = f;
    // 2.5 has the even floor 2 and stays there; 3.5 has the odd floor 3 and becomes 4; -2.5 floors
    // to -3 and becomes -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
    // Clamped before the cast, since converting an out-of-range double to int is undefined.
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    // Division truncates toward zero, so the remainder decides the correction: 7 * 1 / 2 gives 3
    // rest 1, then 4, and -7 gives -4.
    std::int64_t q = p / c;
    const std::int64_t rest = p % c;
    // Halves away from zero: |2 rest| >= |c|.
    if (2 * std::llabs(rest) >= std::llabs(static_cast<std::int64_t>(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(q);
}

}  // namespace vqplatform
