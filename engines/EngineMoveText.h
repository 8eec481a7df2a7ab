// Moves as engines write them: coordinates ("e2e4", "e7e8q") and the words
// of their variations, written notation with move numbers and marks.
#pragma once

#include <string>
#include <string_view>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"

namespace vqengines {

// Reads a coordinate move ("e2e4", "a7a8q"); a pawn reaching the last rank
// without a letter promotes to a queen.
bool ReadCoordinateMove(vqchess::TLine& line, std::string_view text, vqchess::TMoveCode& move);

// The word without a leading move number ("12.", "12...") and trailing
// marks ("+#!?"); empty when nothing else is left.
std::string CleanEngineMoveWord(std::string word);

// One word of an engine's variation on the line's board at its current ply:
// a leading move number ("12.", "12...") and trailing marks ("+#!?") are
// dropped; coordinates first, then written notation without "-" (kept in
// castling). False when the word is no legal move there.
bool ReadEngineMoveWord(vqchess::TLine& line, std::string word, vqchess::TMoveCode& move);

}  // namespace vqengines
