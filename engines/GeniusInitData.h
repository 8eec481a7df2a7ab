// The Genius engine's description file and initial data: the INIT-block
// reader, the compiler of data items, the hexadecimal override from
// Engines.ini, and the loader that combines them under the Engines.ini lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqengines {

// The largest initial data a description file may ask for.
constexpr long long kGeniusMaxInitData = 16LL * 1024 * 1024;

// The section name no settings file holds: the override is not read.
inline constexpr std::string_view kGeniusNoIniSection = "Do not read inifile";

// Hexadecimal digit pairs ("0"-"9", "A"-"F") over the buffer's start, as
// many as fit. False, nothing written, for any other character.
bool HexToBytes(std::string_view text, std::span<std::uint8_t> buffer);

// The value of the "0" and "1" characters, most significant first; others
// are ignored.
long long ReadBinaryDigits(std::string_view text);

// Compiles a data item ("[" ... "]") into the buffer, never past its end.
void CompileInitData(std::string_view text, std::span<std::uint8_t> buffer);

// The items of the description file's INIT block, each as its text: a
// string's characters, a data item from "[" to "]", a number's characters.
std::vector<std::string> ReadInitItems(std::string_view fileText);

// The number item's value, 0 when it does not convert.
long long InitNumber(std::string_view item);

struct TGeniusInitData {
    std::string Library;  // "/" first: absolute; else in the file's folder
    std::vector<std::uint8_t> Data;
};

// Reads the description file under the Engines.ini lock: the library's
// file name from item 0 (relative to the file's folder unless it starts
// with "/"; kept as given when it holds ":"), item 2 bytes compiled from
// item 3, then the "data" value of the section in iniPath's file decoded
// over the start. Nothing, with a debug line naming the file, when the file
// cannot be read or its size is negative or above kGeniusMaxInitData.
std::optional<TGeniusInitData> LoadInitData(const std::string& descriptionFile, std::string_view section,
                                            const std::string& iniPath);

// The Engines.ini "data" value of the section decoded into a new buffer of
// (length div 2) bytes, under the lock; nothing when the file, the section
// or the value is missing or the value is not hexadecimal.
std::optional<std::vector<std::uint8_t>> ReadInitOverride(const std::string& iniPath,
                                                          std::string_view section);

}  // namespace vqengines
