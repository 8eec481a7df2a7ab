// PGN text of the game module: what the game-text reader takes from a PGN
// game. Of the tag section only the FEN tag counts.
#pragma once

#include <string>
#include <string_view>

namespace vqgm {

// The moves text of the first game of `pgn`: its bytes up to the start of
// the second game as the PGN base finds games (base/PgnScan.h; looked for
// only where that game could start before the reader stops at the first
// game's result), without a byte-order mark and its tags, a [FEN "…"] tag
// before them when the game has one (its value's escapes undone, as the
// base gives it). The text is a part of pgn when the game has no FEN tag,
// else it is built in storage.
std::string_view PgnMovesText(std::string_view pgn, std::string& storage);
// The same with every byte read one by one (the plain twin; the tests
// compare the two).
std::string_view PgnMovesTextPlain(std::string_view pgn, std::string& storage);

}  // namespace vqgm
