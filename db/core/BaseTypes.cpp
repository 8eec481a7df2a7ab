// The base type table.
#include "db/core/BaseTypes.h"

#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Answers lookups on a fixed table of base types by index and writes numbers as fixed-width
// base-36 text. The lookups go through one row accessor that checks the index first, so they hold
// no checks of their own. The table is constant, so calls share no mutable state.
struct TBaseTypeRow {
    const char* shortName;
    std::uint32_t nameMessage;
    const char* extension;
    std::int32_t flags;
};

constexpr TBaseTypeRow kTypes[kBaseTypes] = {
    {"VQ Win", 934, ".rvx", 127}, {"VQ DOS", 935, ".bfi", 17}, {"PGN", 936, ".pgn", 15},
    {"CB .cbf", 937, ".cbf", 1},  {"CD ref", 938, ".ror", 1},  {"CB .cbh", 944, ".cbh", 17},
};

const TBaseTypeRow& Row(std::int32_t type) {
    CheckBaseTypeIndex(type);
    return kTypes[type];
}

// Fills the text from the right, least significant digit first, so small values keep their leading
// zeros and digits that do not fit are dropped: with two digits, 37 gives "11" and 1296 gives
// "00".
std::string Base36(std::uint32_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        const std::uint32_t d = value % 36;
        text[static_cast<std::size_t>(i)] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= 36;
    }
    return text;
}

}  // namespace

std::int32_t GetBaseTypeCount() {
    return kBaseTypes;
}

void CheckBaseTypeIndex(std::int32_t type) {
    if (type < 0 || type >= kBaseTypes) FatalError(Err::BaseUnsupportedBaseType);
}

TString BaseTypeName(std::int32_t type) {
    return LookupMessage(Row(type).nameMessage);
}

TString BaseTypeShortName(std::int32_t type) {
    return TString::Copy(Row(type).shortName);
}

TString BaseTypeExtension(std::int32_t type) {
    return TString::Copy(Row(type).extension);
}

std::int32_t BaseTypeFlags(std::int32_t type) {
    return Row(type).flags;
}

std::string FormatBase36(std::uint32_t value) {
    return Base36(value, 6);
}

std::string FormatBase36Pair(std::uint32_t value) {
    return Base36(value, 2);
}

}  // namespace vqdb
