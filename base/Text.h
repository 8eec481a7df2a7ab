// Small text helpers below every module: the blanks a caller trims, the
// upper case of the Windows-1251 code page (one table for all), and text
// made safe for markup or for a quoted string value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vqbase {

// Which bytes count as blank.
enum class Blanks : std::uint8_t {
    None,
    Spaces,      // ' '
    SpacesTabs,  // ' ' and TAB
    LineBlanks,  // ' ', TAB, CR and LF
    WhiteSpace,  // ' ', TAB, LF, VT, FF and CR (isspace in the C locale)
    Controls,    // every byte up to and including ' '
};

bool IsBlank(char c, Blanks blanks);

std::string_view TrimLeft(std::string_view s, Blanks blanks);
std::string_view TrimRight(std::string_view s, Blanks blanks);
std::string_view Trim(std::string_view s, Blanks blanks);

// Upper case by the rules of the Windows-1251 code page: ASCII, the
// Cyrillic block 0xE0-0xFF and the scattered letters of the other Cyrillic
// alphabets. Other bytes come back unchanged.
char UpperChar1251(char c);
std::string UpperCase1251(std::string_view text);
// A byte that has another case in Windows-1251.
bool IsLetter1251(char c);
// Equal when upper-cased by UpperChar1251.
bool SameText1251(std::string_view a, std::string_view b);

// Text for HTML or XML content and attribute values: & < > " as entities,
// every other byte unchanged.
std::string MarkupEscaped(std::string_view text);

// The two forms of a string value escaped by backslashes.
enum class StringEscapes : std::uint8_t {
    // A desktop entry's value: \\ \n \r \t.
    Desktop,
    // A script's string literal inside a page: \\ \n \r \" \' and "<" as
    // \x3C, so that no closing tag can end the script.
    Script,
};

// Text with the bytes of the form escaped by backslashes, every other byte
// unchanged.
std::string BackslashEscaped(std::string_view text, StringEscapes form);

}  // namespace vqbase
