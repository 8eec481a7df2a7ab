// How games and lists are printed: the printer, the body, heading and band
// fonts, the page header and footer patterns, margins and columns, which
// part of a game and which of its variations, comments and diagrams, and
// where the preview window was. One instance lives from the program's start
// to its end (PrintOptions()); beside it, the table of six predefined styles.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/TPrintFonts.h"

namespace vqprint {

using vqplatform::TPrintFont;

// One predefined print style: its name, three heading patterns and three
// fonts (name, size, style byte: 1 bold, 2 italic). Only the name and the
// first font are read.
struct TPredefinedHeader {
    const char* Name;
    std::array<const char*, 3> Patterns;
    std::array<const char*, 3> FontNames;
    std::array<std::uint8_t, 3> FontSizes;
    std::array<std::uint8_t, 3> FontStyles;
};

inline constexpr int kPredefinedStyleCount = 6;
extern const std::array<TPredefinedHeader, kPredefinedStyleCount> PredefinedHeaders;

class TNewPrintOptions {
public:
    TNewPrintOptions();

    // Copies every field, the fonts by value.
    void Assign(const TNewPrintOptions& other) { *this = other; }

    // The body font: the first font of the predefined style in use, else
    // HeadingFont1.
    std::string BodyFontName() const;
    int BodyFontSize() const;
    std::uint8_t BodyFontStyle() const;

    std::string PrinterName;
    bool UsePredefinedStyle = true;
    int PredefinedStyle = 0;
    std::string HeadingPattern1 = "~1~!~!~I";
    std::string HeadingPattern2 = "~!~P";
    std::string HeadingPattern3 = "\"~W - ~B\"~!~!~R (~Y)";
    TPrintFont HeadingFont1{"Arial", 10, 1, vqplatform::fsBold};
    TPrintFont HeadingFont2{"Arial", 12, 1, vqplatform::fsBold};
    TPrintFont HeadingFont3{"Arial", 9, 1, 0};
    TPrintFont HeaderFont{"Times New Roman", 8, 1, 0};
    TPrintFont FooterFont{"Times New Roman", 8, 1, 0};
    std::string HeaderPattern;
    std::string FooterPattern = "~!~1";
    bool HeaderGap = false;
    bool FooterGap = true;
    bool WholeGame = false;
    int StartMove = 1;
    bool StartWithWhite = true;
    int MaxMoves = 1000;
    bool ShowVariations = true;
    bool VariationsOnNewLine = true;
    bool VariationsInBrackets = true;
    bool ShowDiagrams = true;
    bool DiagramAtStart = false;
    bool DiagramAtFoundPosition = false;
    bool BoardCoordinates = false;
    bool ShowComments = true;
    bool CommentsOnNewLine = false;
    int MarginRight = 20;
    int MarginLeft = 20;
    int MarginTop = 25;
    int MarginBottom = 25;
    int Columns = 2;
    int ColumnGap = 12;
    bool ColumnLines = false;
    int PreviewLeft = 0;
    int PreviewTop = 0;
    int PreviewWidth = 0;
    int PreviewHeight = 0;
    int PreviewZoom = 0;

    // Carried and copied, read by nothing here.
    int Reserved1 = 2;
    int Reserved2 = 0;
    std::string ReservedText1 = "Undefined";
    std::string ReservedText2;
    bool ReservedFlag1 = false;
    bool ReservedFlag2 = false;
    std::string VariationMarker = " [~S]";
    bool VariationFlag = true;
    int VariationValue = 10;
    bool DiagramFlag = true;
    std::array<bool, 4> ReservedFlags1 = {true, true, false, true};
    std::string ReservedText3;
    std::array<bool, 7> ReservedFlags2 = {true, false, false, false, false, true, false};
    std::string ReservedFolder = ".\\";

private:
    const TPredefinedHeader* Style() const;
};

// The program's instance: made by the program's start, freed at its end.
// Null before it is made.
TNewPrintOptions* PrintOptions();
void SetPrintOptions(TNewPrintOptions* options);

}  // namespace vqprint
