// The move stream of a .cbh game block (encoding mode 0) turned into the
// elements a game is built from: an optional set-up position, the moves,
// and the variations in the module's order (each variation before the
// main-line move it replaces).
//
// Game block: a big-endian word (bit 31 a text, not a game; bit 30 a
// 28-byte start-position record follows; bits 24-29 the encoding mode;
// bits 0-23 the block's length, the word included), then the move bytes.
// Each byte s, with n the moves decoded before it, is the opcode
// Inverse[(s - n) mod 256] of a fixed substitution table. Opcodes name a
// piece by its kind and its place in its side's list of that kind (1st,
// 2nd, 3rd: scan order a1, a2 .. h8; captured pieces leave, promoted ones
// join while there is room), or a pawn by its slot, with a step vector
// added modulo 8 per axis; 235 introduces a two-byte move (from, to and
// promotion in file-major squares), 236 is a filler, 254 starts a branch
// at the current position and 255 ends one (the last 255 ends the game).
// The annotation block that may follow the game block gives texts before
// and after moves, move and position symbols (as the NAGs' signs), and
// coloured squares and arrows (as "[%csl ...]" and "[%cal ...]" texts);
// other records are skipped by their length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vq20gm.h"

namespace vqgm {

struct TCbhElements {
    std::vector<VQGM_Element> elements;
    // The board the position element points at, and the annotation texts
    // the annotation elements point at.
    std::vector<std::int8_t> board;
    std::vector<std::unique_ptr<std::string>> texts;
    // True when the whole stream decoded; otherwise the elements hold the
    // moves before the fault (variations closed).
    bool complete = false;
};

TCbhElements DecodeCbhGame(const std::uint8_t* bytes, std::uint32_t length);

}  // namespace vqgm
