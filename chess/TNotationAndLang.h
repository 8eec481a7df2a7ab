// Notation settings object read by the display game: notation style, piece
// letter language, the check / mate / capture signs and the letter table of
// every language. One global instance lives for the whole program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vqchess {

// Figurine-font glyphs of the pieces.
namespace Glyph {
inline constexpr char Pawn = '\xA7';    // 167
inline constexpr char Knight = '\xA4';  // 164
inline constexpr char Bishop = '\xA5';  // 165
inline constexpr char Rook = '\xA6';    // 166
inline constexpr char Queen = '\xA3';   // 163
inline constexpr char King = '\xA2';    // 162
}  // namespace Glyph

// Notation styles: 0 "Short", 1 "USCF", 2 "Long", 3 "Simple".
inline constexpr int kNotationStyleCount = 4;
// Piece-letter languages 0…9; 9 holds the user's own letters.
inline constexpr int kPieceLanguageCount = 10;
inline constexpr int kUserLanguage = 9;
// Piece letters are short strings of at most this many characters.
inline constexpr std::size_t kPieceLetterLength = 2;

class TNotationAndLang {
public:
    TNotationAndLang();

    // The letter of piece type 1…6 (pawn … king) in a language; empty outside.
    std::string GetPieceLetter(int language, int pieceType) const;
    std::string GetCurrentLetter(int pieceType) const;
    // Stores up to two characters as the user-defined letter of a piece type.
    void SetUserLetter(int pieceType, std::string_view letter);

    std::uint8_t Style = 1;
    std::uint8_t Language = 1;
    std::string CheckSign;
    std::string MateSign = "#";
    std::string CaptureSign = "x";
    std::array<std::string, 5> StyleNames;
    std::array<std::string, 9> LanguageNames;  // of languages 1…9
    // Row = language, entry = piece type; entry 0 holds no letter.
    std::array<std::array<std::string, 7>, kPieceLanguageCount> Letters;
};

// The program's notation settings object.
TNotationAndLang& NotationAndLang();

}  // namespace vqchess
