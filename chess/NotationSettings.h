// Current notation settings of the program: style, piece-letter language, the
// six current piece letters, the user's letters and the three signs. Setters
// keep the notation settings object (TNotationAndLang) in step.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "chess/TNotationAndLang.h"

namespace vqchess {

std::uint8_t GetNotationStyle();
// Styles 0…3; false (nothing changed) for others.
bool SetNotationStyle(std::uint8_t style);

std::uint8_t GetPieceLanguage();
// Languages 0…9; false (nothing changed) for others.
bool SetPieceLanguage(std::uint8_t language);

// The six current letters := the table row of the current language.
// Returns the language.
std::uint8_t ApplyPieceLanguage();
// Pawn … king.
const std::array<std::string, 6>& CurrentPieceLetters();

// Letter of a piece ±1…6 (negative for Black, same letters) in a language;
// empty outside the table.
std::string GetPieceLetter(int language, int piece);

// The user's letter (row 9) of piece type 1…6, here and in the object.
void SetUserPieceLetter(int pieceType, std::string_view letter);
// The six user letters joined by "/".
std::string GetUserPieceLettersText();
// Six parts split at "/" (the last takes the rest) become the user letters.
void SetUserPieceLettersText(std::string_view text);

const std::string& CheckSign();
const std::string& MateSign();
const std::string& CaptureSign();
// Check, mate and capture signs, each padded on the left to two characters,
// joined by "/".
std::string GetNotationSignsText();
// "check/mate/capture": each part trimmed and cut to two characters.
void SetNotationSignsText(std::string_view text);
// The same from three texts, cut to two characters but not trimmed.
void SetNotationSigns(std::string_view check, std::string_view mate, std::string_view capture);

// Names of languages 0…9, of the four styles, and an example move per style.
std::span<const std::string_view> PieceLanguageNames();
std::span<const std::string_view> NotationStyleNames();
std::span<const std::string_view> NotationStyleExamples();

// Back to the start-up values, here and in the notation settings object.
void ResetNotationSettings();

}  // namespace vqchess
