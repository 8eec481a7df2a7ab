// The move-byte substitution table and its inverse.
#include "db/core/MoveByteTable.h"

namespace vqdb {
namespace {

constexpr std::uint8_t kTable[256] = {
#include "db/core/MoveByteTable.inc"
};

std::uint8_t inverse[256];

}  // namespace

const std::uint8_t* GetMoveByteTable() {
    return kTable;
}

void BuildMoveByteInverse() {
    for (int i = 0; i < 256; ++i) inverse[kTable[i]] = static_cast<std::uint8_t>(i);
}

const std::uint8_t* GetMoveByteInverse() {
    return inverse;
}

}  // namespace vqdb
