// PGN text of the game module: what the game-text reader takes from a PGN
// game. Of the tag section only the set-up tags count.
#pragma once

#include <string>
#include <string_view>

namespace vqgm {

// The text without its tags other than [FEN …] and [SetUp …]; a tag ends at
// its "]" outside the quoted value, and moves may follow it on its line.
// The text is a part of pgn when it has no set-up tag, else it is built in
// storage.
std::string_view PgnMovesText(std::string_view pgn, std::string& storage);
// The same with every tag scanned byte by byte through the general loop
// (the plain twin; the tests compare the two).
std::string_view PgnMovesTextPlain(std::string_view pgn, std::string& storage);

}  // namespace vqgm
