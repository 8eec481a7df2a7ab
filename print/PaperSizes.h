// The paper sizes of the device settings by their Windows paper code (1 to
// 118): name, inch flag and size (inches when the flag is set, else
// millimetres), and the page-size text the print options page shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vqprint {

struct TPaperSize {
    std::int32_t Code;
    const char* Name;
    std::uint8_t Inches;
    double Width;
    double Height;
};

inline constexpr int kPaperSizeCount = 118;
extern const std::array<TPaperSize, kPaperSizeCount> PaperSizes;

// The record of a code, searched in code order; null when there is none.
const TPaperSize* FindPaperSize(std::int32_t code);

// 'Letter 8.5" x 11"', "A4 Sheet 210mm x 297mm"; for code 0 or a code not
// in the table the device's millimetres: "216mm x 279mm".
std::string PaperSizeText(std::int32_t code, int deviceWidthMm, int deviceHeightMm);

}  // namespace vqprint
