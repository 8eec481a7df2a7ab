// The paper-size table and its page-size text.
#include "print/PaperSizes.h"

#include <cmath>
#include <sstream>

namespace vqprint {

// Maps numeric paper codes to a name and a size, and turns a code into a line of text for display.
// The table is constant; FindPaperSize scans it by code, and PaperSizeText formats the row found
// or falls back to the size the caller measured on the device. The number after the name picks the
// unit of the two sizes that follow: 1 for inches, 0 for millimetres. The code is the only key,
// since names and sizes repeat, as in rows 48 and 49. Rows beyond kPaperSizeCount would not
// compile, while missing ones would be filled with empty entries, so the count changes together
// with the rows.
const std::array<TPaperSize, kPaperSizeCount> PaperSizes = {{
    {1, "Letter", 1, 8.5, 11},
    {2, "Letter Small", 1, 8.5, 11},
    {3, "Tabloid", 1, 11, 17},
    {4, "Ledger", 1, 17, 11},
    {5, "Legal", 1, 8.5, 14},
    {6, "Statement", 1, 5.5, 8.5},
    {7, "Executive", 1, 7.25, 10.5},
    {8, "A3 sheet", 0, 297, 420},
    {9, "A4 Sheet", 0, 210, 297},
    {10, "A4 Small", 0, 210, 297},
    {11, "A5 sheet", 0, 148, 210},
    {12, "B4 (JIS)", 0, 257, 364},
    {13, "B5 (JIS)", 0, 182, 257},
    {14, "Folio", 1, 8.5, 13},
    {15, "Quarto", 0, 215, 275},
    {16, "10x14 in", 1, 10, 14},
    {17, "11x17 in", 1, 11, 17},
    {18, "Note", 1, 8.5, 11},
    {19, "Envelope #9", 1, 3.875, 8.875},
    {20, "Envelope #10", 1, 4.125, 9.5},
    {21, "Envelope #11", 1, 4.5, 10.375},
    {22, "Envelope #12", 1, 4.75, 11},
    {23, "Envelope #14", 1, 5, 11.5},
    {24, "C size sheet", 1, 17, 22},
    {25, "D size sheet", 1, 22, 34},
    {26, "E size sheet", 1, 34, 44},
    {27, "Envelope DL", 0, 110, 220},
    {28, "Envelope C5", 0, 162, 229},
    {29, "Envelope C3", 0, 324, 458},
    {30, "Envelope C4", 0, 229, 324},
    {31, "Envelope C6", 0, 114, 162},
    {32, "Envelope C65", 0, 114, 229},
    {33, "Envelope B4", 0, 250, 353},
    {34, "Envelope B5", 0, 176, 250},
    {35, "Envelope B6", 0, 176, 125},
    {36, "Envelope Italy", 0, 110, 230},
    {37, "Envelope Monarch", 1, 3.875, 7.5},
    {38, "6 3/4 Envelope", 1, 3.625, 6.5},
    {39, "US Std Fanfold", 1, 14.875, 11},
    {40, "German Std Fanfold", 1, 8.5, 12},
    {41, "German Legal Fanfold", 1, 8.5, 13},
    {42, "B4 (ISO)", 0, 250, 353},
    {43, "Japanese Postcard", 0, 100, 148},
    {44, "9 x 11 in", 1, 9, 11},
    {45, "10 x 11 in", 1, 10, 11},
    {46, "15 x 11 in", 1, 15, 11},
    {47, "Envelope Invite", 0, 220, 220},
    {48, "RESERVED--DO NOT USE", 0, 210, 297},
    {49, "RESERVED--DO NOT USE", 0, 210, 297},
    {50, "Letter Extra", 1, 9.5, 12},
    {51, "Legal Extra", 1, 9.5, 15},
    {52, "Tabloid Extra", 1, 11.69, 18},
    {53, "A4 Extra", 1, 9.27, 12.69},
    {54, "Letter Transverse", 1, 8.5, 11},
    {55, "A4 Transverse", 0, 210, 297},
    {56, "Letter Extra Transverse", 1, 9.5, 12},
    {57, "SuperA/SuperA/A4", 0, 227, 356},
    {58, "SuperB/SuperB/A3", 0, 305, 487},
    {59, "Letter Plus", 1, 8.5, 12.69},
    {60, "A4 Plus", 0, 210, 330},
    {61, "A5 Transverse", 0, 148, 210},
    {62, "B5 (JIS) Transverse", 0, 182, 257},
    {63, "A3 Extra", 0, 322, 445},
    {64, "A5 Extra", 0, 174, 235},
    {65, "B5 (ISO) Extra", 0, 201, 276},
    {66, "A2", 0, 420, 594},
    {67, "A3 Transverse", 0, 297, 420},
    {68, "A3 Extra Transverse", 0, 322, 445},
    {69, "Japanese Double Postcard", 0, 200, 148},
    {70, "A6", 0, 105, 148},
    {71, "Japanese Envelope Kaku #2", 0, 200, 148},
    {72, "Japanese Envelope Kaku #3", 0, 200, 148},
    {73, "Japanese Envelope Chou #3", 0, 200, 148},
    {74, "Japanese Envelope Chou #4", 0, 200, 148},
    {75, "Letter Rotated", 1, 11, 8.5},
    {76, "A3 Rotated", 0, 420, 297},
    {77, "A4 Rotated", 0, 297, 210},
    {78, "A5 Rotated", 0, 210, 148},
    {79, "B4 (JIS) Rotated", 0, 364, 257},
    {80, "B5 (JIS) Rotated", 0, 257, 182},
    {81, "Japanese Postcard Rotated", 0, 148, 100},
    {82, "Double Japanese Postcard Rotated", 0, 148, 200},
    {83, "A6 Rotated", 0, 148, 105},
    {84, "Japanese Envelope Kaku #2 Rotated", 0, 148, 200},
    {85, "Japanese Envelope Kaku #3 Rotated", 0, 148, 200},
    {86, "Japanese Envelope Chou #3 Rotated", 0, 148, 200},
    {87, "Japanese Envelope Chou #4 Rotated", 0, 148, 200},
    {88, "B6 (JIS)", 0, 128, 182},
    {89, "B6 (JIS) Rotated", 0, 182, 128},
    {90, "12 x 11 in", 1, 12, 11},
    {91, "Japanese Envelope You #4", 0, 200, 148},
    {92, "Japanese Envelope You #4 Rotated", 0, 148, 200},
    {93, "PRC 16K", 0, 146, 215},
    {94, "PRC 32K", 0, 97, 151},
    {95, "PRC 32K(Big)", 0, 97, 151},
    {96, "PRC Envelope #1", 0, 102, 165},
    {97, "PRC Envelope #2", 0, 102, 176},
    {98, "PRC Envelope #3", 0, 125, 176},
    {99, "PRC Envelope #4", 0, 110, 208},
    {100, "PRC Envelope #5", 0, 110, 220},
    {101, "PRC Envelope #6", 0, 120, 230},
    {102, "PRC Envelope #7", 0, 160, 230},
    {103, "PRC Envelope #8", 0, 120, 309},
    {104, "PRC Envelope #9", 0, 229, 324},
    {105, "PRC Envelope #10", 0, 324, 458},
    {106, "PRC 16K Rotated", 0, 215, 146},
    {107, "PRC 32K Rotated", 0, 151, 97},
    {108, "PRC 32K(Big) Rotated", 0, 151, 97},
    {109, "PRC Envelope #1 Rotated", 0, 165, 102},
    {110, "PRC Envelope #2 Rotated", 0, 176, 102},
    {111, "PRC Envelope #3 Rotated", 0, 176, 125},
    {112, "PRC Envelope #4 Rotated", 0, 208, 110},
    {113, "PRC Envelope #5 Rotated", 0, 220, 110},
    {114, "PRC Envelope #6 Rotated", 0, 230, 120},
    {115, "PRC Envelope #7 Rotated", 0, 230, 160},
    {116, "PRC Envelope #8 Rotated", 0, 309, 120},
    {117, "PRC Envelope #9 Rotated", 0, 324, 229},
    {118, "PRC Envelope #10 Rotated", 0, 458, 324},
}};

// Compares the Code field instead of indexing, so the lookup does not depend on the order of the
// rows. The pointer returned refers into the constant table: the caller never frees it.
const TPaperSize* FindPaperSize(std::int32_t code) {
    for (const TPaperSize& p : PaperSizes)
        if (p.Code == code) return &p;
    // Reached for 0, negative codes and codes above 118, so callers must test for null before
    // using the result.
    return nullptr;
}

namespace {

// A decimal fraction without trailing zeros: 8.5, 11, 12.69.
std::string Decimal(double value) {
    std::ostringstream s;
    // Fifteen significant digits are few enough to hide the binary error of a double, so 12.69
    // does not come out as 12.6899999999999995, and enough for every size in the table. The
    // stream's default notation drops the zeros that std::to_string would print, as in 8.500000.
    s.precision(15);
    s << value;
    return s.str();
}

// Takes long because std::lrint returns it; the device's int sizes widen without loss.
std::string Millimetres(long width, long height) {
    return std::to_string(width) + "mm x " + std::to_string(height) + "mm";
}

}  // namespace

// Code 9 gives "A4 Sheet 210mm x 297mm" and code 1 gives Letter 8.5" x 11". Width comes first just
// as the row has it, so a rotated paper such as code 77 reads 297mm x 210mm.
std::string PaperSizeText(std::int32_t code, int deviceWidthMm, int deviceHeightMm) {
    // Code 0 skips the scan and shares the path of an unknown code: the text is then the device
    // size alone, without a name, such as "200mm x 280mm".
    const TPaperSize* p = code != 0 ? FindPaperSize(code) : nullptr;
    if (p == nullptr) return Millimetres(deviceWidthMm, deviceHeightMm);
    if (p->Inches)
        return std::string(p->Name) + " " + Decimal(p->Width) + "\" x " + Decimal(p->Height) + "\"";
    // The table stores doubles for both units; the millimetre rows hold whole numbers, so rounding
    // changes none of them and only converts the type. A fractional millimetre size would lose its
    // fraction here.
    return std::string(p->Name) + " " + Millimetres(std::lrint(p->Width), std::lrint(p->Height));
}

}  // namespace vqprint
