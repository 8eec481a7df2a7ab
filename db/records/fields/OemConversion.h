// Conversion of text between the OEM code page (CP866) of the older DOS
// bases and PGN files marked as OEM, and the ANSI code page (Windows-1251)
// that the rest of the system uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vqdb {

// Bytes below 0x80 are kept; box-drawing characters, which have no ANSI
// form, become '|', '-' or '+', and the other characters without one '?'.
char OemToAnsiChar(char c);
std::string OemToAnsi(std::string_view text);

// The other way: bytes below 0x80 are kept; an ANSI character takes the OEM
// byte that reads back as it (the first such byte), and one without an OEM
// form becomes '?'.
char AnsiToOemChar(char c);
std::string AnsiToOem(std::string_view text);
// Both directions in place.
void OemToAnsiInPlace(char* text, std::size_t length);
void AnsiToOemInPlace(char* text, std::size_t length);

}  // namespace vqdb
