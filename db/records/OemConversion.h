// Conversion of text from the OEM code page (CP866) of the older DOS bases
// to the ANSI code page (Windows-1251) that the rest of the system uses.
#pragma once

#include <string>
#include <string_view>

namespace vqdb {

// Bytes below 0x80 are kept; box-drawing characters, which have no ANSI
// form, become '|', '-' or '+', and the other characters without one '?'.
char OemToAnsiChar(char c);
std::string OemToAnsi(std::string_view text);

}  // namespace vqdb
