// A greyscale page as pdftoppm -gray writes it (binary PGM, "P5", 8 bits),
// for tests that look for ink on printed pages.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include "testing/Files.h"

namespace vqprint {

struct TGray {
    int Width = 0, Height = 0;
    std::string Pixels;
    int At(int x, int y) const {
        return static_cast<unsigned char>(Pixels[static_cast<std::size_t>(y) * Width + x]);
    }
    bool Ink(int x, int y) const { return At(x, y) < 128; }
};

// The image of the file; empty (0 × 0) when it is not an 8-bit binary PGM.
inline TGray ReadPgm(const std::string& path) {
    const std::string bytes = vqtesting::ReadText(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    TGray g;
    in >> magic >> g.Width >> g.Height >> maxval;
    in.get();
    if (!in || magic != "P5" || maxval != 255 || g.Width <= 0 || g.Height <= 0) return {};
    g.Pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    if (g.Pixels.size() != static_cast<std::size_t>(g.Width) * g.Height) return {};
    return g;
}

}  // namespace vqprint
