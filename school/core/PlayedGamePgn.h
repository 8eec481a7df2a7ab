// A game played in the play window as PGN: the seven tags of the standard
// with the pupil and "Computer" as the players, the position's title as
// Remark, the moves in English letters and the result, appended to a file
// through a new file and a rename so that a failure keeps the old file.
#pragma once

#include <string>
#include <string_view>

namespace vqchess {
class VVQGamer;
}

namespace vqschool {

struct TPlayedGameInfo {
    std::string Pupil;
    std::string Remark;  // the played position's title; empty for a set-up one
    bool WhiteStarts = true;
    // The engine made the game's first move.
    bool EngineFirst = false;
    // The day the game was played, "YYYY.MM.DD"; unknown ("????.??.??")
    // when empty.
    std::string Date;
};

// White's and Black's names: the side to move at the start is the pupil's,
// or the computer's when the engine made the first move.
std::pair<std::string, std::string> PlayedGamePlayers(const TPlayedGameInfo& info);

// How the position on the game's board ends the game: not at all, the side
// to move mated, or stalemated.
enum class TGameEnd { None, Mate, Stalemate };
TGameEnd PositionEnd(vqchess::VVQGamer& game);

// "1-0" or "0-1" when the game's last move mates, "1/2-1/2" when it
// stalemates or the last position is drawn, else "*".
std::string PlayedGameResult(vqchess::VVQGamer& game);

// A tag pair line: [Name "value"] with '"' and '\' escaped, then CR LF.
std::string PgnTagLine(std::string_view name, std::string_view value);

// The whole game text. The piece letters are English while it is written
// and the program's language is back afterwards; the game's cursor ends at
// its last entry.
std::string PlayedGamePgn(vqchess::VVQGamer& game, const TPlayedGameInfo& info);

// Appends the text to the file, "\r\n\r\n" between an existing file's
// contents and it; a new file starts with the text. Throws
// vqbase::EInOutError when the file cannot be read or written; the old
// file is then as it was.
void AppendPgnGame(const std::string& path, std::string_view text);

}  // namespace vqschool
