// The table of base types: names, short names, default extensions and the
// flags that the host builds its lists of base types from.
#pragma once

#include <cstdint>
#include <string>

#include "db/core/TString.h"

namespace vqdb {

inline constexpr std::int32_t kBaseTypes = 6;

// 6.
std::int32_t GetBaseTypeCount();
// Each reports Error 901 for a type outside 0-5.
void CheckBaseTypeIndex(std::int32_t type);
// The type's name from the message table (934-938, 944).
TString BaseTypeName(std::int32_t type);
// "VQ Win", "VQ DOS", "PGN", "CB .cbf", "CD ref", "CB .cbh".
TString BaseTypeShortName(std::int32_t type);
// ".rvx", ".bfi", ".pgn", ".cbf", ".ror", ".cbh".
TString BaseTypeExtension(std::int32_t type);
// 127, 17, 15, 1, 1, 17; passed to the host unchanged.
std::int32_t BaseTypeFlags(std::int32_t type);

// The number modulo 36^6 in six base-36 digits (0-9, then a-z), most
// significant first.
std::string FormatBase36(std::uint32_t value);
// The number modulo 36^2 in two such digits.
std::string FormatBase36Pair(std::uint32_t value);

}  // namespace vqdb
