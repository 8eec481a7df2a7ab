// The move-byte substitution of the base tree data: a code c stored at index
// k of the tree data is written as S[(c + k) & 255] and read back as
// (S^-1[b] - k) & 255. S is the project's own fixed permutation
// (MoveByteTable.inc, made by tools/fixtures/make_move_byte_table.py).
#pragma once

#include <cstdint>

namespace vqdb {

// S, 256 bytes.
const std::uint8_t* GetMoveByteTable();
// Builds S^-1 (once, at start-up).
void BuildMoveByteInverse();
// S^-1, 256 bytes; valid after BuildMoveByteInverse.
const std::uint8_t* GetMoveByteInverse();

inline std::uint8_t EncodeTreeByte(std::uint8_t code, std::uint64_t index) {
    return GetMoveByteTable()[(code + index) & 255];
}
inline std::uint8_t DecodeTreeByte(std::uint8_t stored, std::uint64_t index) {
    return static_cast<std::uint8_t>((GetMoveByteInverse()[stored] - index) & 255);
}

}  // namespace vqdb
