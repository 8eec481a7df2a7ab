// The database library's message numbers by name, from the one list of
// messages (MessageList.inc): `FatalError(Err::ArrayBoundsViolation)` rather
// than a bare number.
#pragma once

#include <cstdint>

namespace vqdb {

enum class Err : std::uint16_t {
#define VQDB_MESSAGE(name, number, text) name = number,
#include "db/core/MessageList.inc"
#undef VQDB_MESSAGE
};

constexpr std::uint16_t Number(Err code) {
    return static_cast<std::uint16_t>(code);
}

}  // namespace vqdb
