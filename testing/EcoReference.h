// The outside reference games: the opening file of the PGN tool (eco.pgn),
// its movetexts, and the positions the tool writes after every ply, in the
// chess model's FEN form.
#pragma once

#include <string>
#include <vector>

namespace vqtesting {

inline constexpr const char* kEcoFile = "/usr/share/pgn-extract/eco.pgn";
inline constexpr const char* kPgnExtractTool = "/usr/games/pgn-extract";

// Whether the tool and its opening file are installed.
bool EcoReferenceInstalled();

// The movetext of each game of a PGN text: the lines after its tags, each
// ended by lineEnd, without text before the first game's tags.
std::vector<std::string> PgnMovetexts(const std::string& text, const std::string& lineEnd);

// The reference names the passed square after every double step; the model
// names it only with a pawn of the side to move beside the pawn that
// stepped. The EPD line's first four fields, the square dropped where the
// model drops it.
std::string ModelFen(const std::string& epd);

// The positions of each game of the PGN file, the start included, as the
// tool writes them (-Wepd) and ModelFen turns them. Empty when the tool
// fails.
std::vector<std::vector<std::string>> ReferencePositions(const std::string& pgnFile);

}  // namespace vqtesting
