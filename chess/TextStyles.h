// The eleven text styles of the game-text views, their one-line descriptions
// ("name/size/flags/colour") and the byte form of a styled text: a style
// byte, then pieces of a switch (byte 1 and a switch byte) and characters.
// Everything here is free of any window system: the views build the font
// metrics (TStyleMetrics is their base) and the course configuration reads
// and writes the descriptions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vqchess {

// Style flags of a text style.
inline constexpr std::uint8_t fsBold = 0x01;
inline constexpr std::uint8_t fsItalic = 0x02;
inline constexpr std::uint8_t fsUnderline = 0x04;
inline constexpr std::uint8_t fsStrikeOut = 0x08;

// Font metrics of one style; the renderer derives from it to keep the font.
struct TStyleMetrics {
    virtual ~TStyleMetrics() = default;
    std::int32_t Height = 0;
    std::int32_t Ascent = 0;
    std::int32_t Descent = 0;
    std::int32_t Ascent2 = 0;
    std::uint16_t CharCount = 0;
    std::uint8_t FirstChar = 0;
};

// Colours are 0x00BBGGRR; a colour with the top bit set is a system colour
// whose low byte is its index.
struct THtextStyle {
    std::string FontName;
    std::int32_t Size = 10;
    std::uint8_t Flags = 0;
    std::uint32_t Color = 0;
    std::uint32_t BackColor = 0xFFFFFF;
    std::unique_ptr<TStyleMetrics> Metrics;
};

inline constexpr int kTextStyleCount = 11;

// Indexed 1..11 by the style byte; entry 0 is not used.
extern std::array<THtextStyle, kTextStyleCount + 1> StyledTextStyles;
extern std::int32_t StyleBaseSize;
extern std::int32_t StyleBaseSize2;
extern std::int32_t StyleLineHeight;
extern std::int32_t StyleLineAscent;
// Set while the metrics of all eleven styles exist.
extern bool StyleFontsBuilt;

// Style n, or style 1 for a style byte outside 1..11.
THtextStyle& TextStyle(int n);
// The initial table, base sizes and line values; metrics are dropped.
void ResetTextStyles();

// A style description.
struct TStyleDescription {
    std::string FontName;
    std::int32_t Size = 0;
    std::uint8_t Flags = 0;
    std::uint32_t Color = 0;

    bool operator==(const TStyleDescription&) const = default;
};

// "B", "I", "U", "S" in any order (upper case); other characters ignored.
std::uint8_t ParseStyleFlags(std::string_view letters);
// The letters of the flags in the order B, I, U, S.
std::string StyleFlagsText(std::uint8_t flags);
// Reads "name/size/flags/colour"; a missing or non-numeric size gives
// baseSize, a missing or non-numeric colour 0 (a leading "$" reads hex).
TStyleDescription ParseStyleDescription(std::string_view text, std::int32_t baseSize);
// Writes the description with decimal size and colour (a system colour is
// written as its signed 32-bit value).
std::string FormatStyleDescription(const TStyleDescription& d);

// Stores a description into style n (1..11; others are ignored): name,
// size, flags and text colour. The metrics are not rebuilt.
void ParseTextStyle(int n, std::string_view description);
// The description of style n (1..11; others give the empty text).
std::string FormatTextStyle(int n);

// Byte codes of a styled text.
inline constexpr char kStyledSwitch = '\x01';
inline constexpr unsigned char kInvalidSwitch = 255;
inline constexpr std::size_t kStyledTextLimit = 128;

// One piece of a styled text: its switch byte and its characters.
struct TStyledPiece {
    std::uint8_t Switch = 1;
    std::string_view Text;
};

// Walks the pieces of a styled text (its first 128 bytes) after the style
// byte. A piece without a switch in front takes switch 1; a lone byte 1 at
// the end ends the text. Next throws EChessInvalid "Incorrect chess switch"
// on the switch byte 255, after the pieces before it.
class TStyledPieceWalk {
public:
    explicit TStyledPieceWalk(std::string_view text);
    std::uint8_t Style() const { return style_; }
    // True when the piece given last was the last one.
    bool AtEnd() const { return rest_.empty() || rest_ == std::string_view(&kStyledSwitch, 1); }
    // The next piece (possibly empty); false at the end.
    bool Next(TStyledPiece& piece);

private:
    std::string_view rest_;
    std::uint8_t style_ = 1;
};

// The style byte of a text, 1 for one outside 1..11 or an empty text.
std::uint8_t StyledTextStyle(std::string_view text);

// Merges neighbouring pieces of the same switch byte; gives the empty text
// when nothing visible is left.
std::string CompactStyledText(std::string_view text);

// Builds a styled text of one piece: style byte, switch and characters.
std::string MakeStyledText(std::uint8_t style, std::uint8_t switchByte, std::string_view chars);

}  // namespace vqchess
