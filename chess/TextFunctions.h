// Text functions of the course scripts and the options: word and quote
// cutting, menu-caption cleaning, square names, the script tag reader, time
// and integer-list conversions. Texts are 8-bit byte strings of any length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "chess/CommonX.h"

namespace vqchess {

// Left-trims `text`, then cuts and returns its first word (up to the first
// blank, which is dropped as well); without a blank the whole text is the word.
std::string CutFirstWord(std::string& text);

// Left-trims `text`, then cuts and returns it up to and including its second
// double quote. With fewer than two quotes the whole text is returned and
// `text` is left as it was.
std::string CutFirstQuoted(std::string& text);

// Trims `text`; when it is two or more characters that start and end with a
// double quote, both quotes go and the result is true.
bool Unquote(std::string& text);

// Without every "&", the first "..." and the first ":".
std::string CleanCaption(std::string_view caption);
std::string CleanCaptionPadded(std::string_view caption);

// "e4" → (4, 3); no range test. A missing character counts as 0.
TPoint SquareNameToPoint(std::string_view name);
std::string PointToSquareName(int file, int rank);

// "{#name rest" → tag name "name", end tag "name#}", text "rest", true.
// Otherwise false with both names empty and the text unchanged.
bool ParseScriptTag(std::string& text, std::string& tagName, std::string& endTag);

std::uint16_t HmsToSeconds(int hours, int minutes, int seconds);
void SecondsToHms(std::uint16_t seconds, int& hours, int& minutes, int& seconds_out);

std::string FormatIntList(std::span<const int> values);

// Comma-separated integers, each trimmed of blanks and 0 when not a number;
// an empty last part is not a value. Stores at most values.size() numbers and
// returns how many it stored.
std::size_t ParseIntList(std::string_view text, std::span<int> values);

// True when the text up to its first blank is a FEN board field (8 ranks of
// 8 squares of piece letters and digits, separated by "/") and nothing but
// line breaks follows the first line break; false for an empty text.
bool IsValidFenBoard(std::string_view text);

}  // namespace vqchess
