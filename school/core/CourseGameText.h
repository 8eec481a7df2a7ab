// Exercise games as text: a PGN file of course exercises, one game per
// exercise with the tags [Key "…"] (the exercise key), [Header "…"] (the
// exercise header) and [FEN "…"] (a set-up start), the move text with the
// per-move entries as "{%16…}" and the script lines as "{%17…}" comments,
// one record per comment, "}" written "^125" as the game text writer does.
// Also the checks a course build makes of each game: its script compiles
// cleanly, and its records read back the same after the game text writer
// wrote them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vqchess {
class TLine;
}

namespace vqschool {

struct TCourseGameText {
    int Line = 0;       // line of the game's first tag, from 1
    int MovesLine = 0;  // line of its move text
    std::string Key;
    std::string Header;
    std::string Fen;
    std::string Moves;
};

// Splits the text into games: a block of tag lines ("[Name "value"]", the
// value's "\"" and "\\" escapes read), then the move text up to the next
// tag line. Other tags are passed over.
std::vector<TCourseGameText> SplitCourseGames(std::string_view pgn);

// Reads the game into `line` (emptied first); false with the reader's
// message and the line of the file it stopped at when the text is refused.
bool ReadCourseGame(const TCourseGameText& game, vqchess::TLine& line, int& errorLine, std::string& error);

// What is wrong with a game read by ReadCourseGame, one text per problem
// ("ply 3: block TEXT never closes"); empty when nothing.
std::vector<std::string> CheckCourseGame(vqchess::TLine& line);

}  // namespace vqschool
