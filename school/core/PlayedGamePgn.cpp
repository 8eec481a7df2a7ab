// The played game as PGN and its append to a file.
#include "school/core/PlayedGamePgn.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/EInOutError.h"
#include "base/Files.h"
#include "base/TIniFile.h"
#include "chess/NotationSettings.h"
#include "chess/TMoveCode.h"
#include "chess/VVQGamer.h"

namespace vqschool {

namespace {

// Builds a played game's PGN text and appends finished text to a file. PlayedGamePgn takes the
// result from the last position first, then writes the moves under English piece letters, and
// finally joins tags, moves and result. The game object and the program-wide piece language are
// shared state that changes during this work: PlayedGameResult goes back to the entry it started
// from, and a destructor puts the language back.
constexpr char kComputer[] = "Computer";
// The piece-letter language the file is written in: English.
constexpr std::uint8_t kFileLanguage = 2;

// Switches the program's piece letters for the life of the object.
class TLanguageSwitch {
public:
    // previous_ is read in the initializer list, before the body overwrites the language. The game
    // reloads its notation settings last, once the new letters are applied.
    TLanguageSwitch(vqchess::VVQGamer& game, std::uint8_t language)
        : game_(game), previous_(vqchess::GetPieceLanguage()) {
        vqchess::SetPieceLanguage(language);
        vqchess::ApplyPieceLanguage();
        game_.LoadNotationSettings();
    }
    // Also runs when writing the moves throws, so the program is not left with English letters.
    // The game must outlive this object.
    ~TLanguageSwitch() {
        vqchess::SetPieceLanguage(previous_);
        vqchess::ApplyPieceLanguage();
        game_.LoadNotationSettings();
    }
    // A copy would restore the language a second time when it is destroyed.
    TLanguageSwitch(const TLanguageSwitch&) = delete;
    TLanguageSwitch& operator=(const TLanguageSwitch&) = delete;

private:
    vqchess::VVQGamer& game_;
    std::uint8_t previous_;
};

}  // namespace

std::pair<std::string, std::string> PlayedGamePlayers(const TPlayedGameInfo& info) {
    // The side to move at the start belongs to whoever made the first move.
    const std::string first = info.EngineFirst ? kComputer : info.Pupil;
    const std::string second = info.EngineFirst ? info.Pupil : kComputer;
    // With Black to start and the engine moving first, first is "Computer" and goes into the
    // second place, so the computer is Black.
    return info.WhiteStarts ? std::pair{first, second} : std::pair{second, first};
}

TGameEnd PositionEnd(vqchess::VVQGamer& game) {
    const int side = game.SideToMove();
    // Check alone ends nothing; it only tells mate from stalemate once no legal move is left.
    if (game.HasLegalMove(side)) return TGameEnd::None;
    return game.IsInCheck(side) ? TGameEnd::Mate : TGameEnd::Stalemate;
}

std::string PlayedGameResult(vqchess::VVQGamer& game) {
    const int entry = game.CurrentIndex();
    // Kept with the entry so that GoToIndex below gets both back after the jump to the last ply.
    const bool board = game.BoardPly() == game.CurrentPly();
    std::string result = "*";
    const int last = game.LastPly();
    // Without a played move the start position is not examined and the result stays "*".
    if (last > 0) {
        game.GoToPly(last, true);
        const TGameEnd end = PositionEnd(game);
        // The side to move is the mated one, so White to move means "0-1". Mate is tested before
        // the draw and wins over it.
        if (end == TGameEnd::Mate)
            result = game.SideToMove() == vqchess::White ? "0-1" : "1-0";
        else if (end == TGameEnd::Stalemate || game.IsDrawPosition())
            result = "1/2-1/2";
        game.GoToIndex(entry, board);
    }
    return result;
}

std::string PgnTagLine(std::string_view name, std::string_view value) {
    std::string line = "[" + std::string(name) + " \"";
    for (char c : value) {
        if (c == '"' || c == '\\') line += '\\';
        line += c;
    }
    return line + "\"]\r\n";
}

std::string PlayedGamePgn(vqchess::VVQGamer& game, const TPlayedGameInfo& info) {
    const std::string result = PlayedGameResult(game);
    std::string moves;
    {
        // The block ends the switch as soon as the moves are copied into their own string, before
        // the tags are built.
        TLanguageSwitch english(game, kFileLanguage);
        moves = std::string(game.WriteGameText());
    }
    game.GoToIndex(game.LastIndex() - 1, true);
    const auto [white, black] = PlayedGamePlayers(info);
    std::string text = PgnTagLine("Event", "?") + PgnTagLine("Site", "?") +
                       PgnTagLine("Date", info.Date.empty() ? "????.??.??" : info.Date) +
                       PgnTagLine("Round", "?") + PgnTagLine("White", white) + PgnTagLine("Black", black) +
                       PgnTagLine("Result", result) + PgnTagLine("Remark", info.Remark);
    // The movetext ends with the result, on the moves' last line.
    while (!moves.empty() && (moves.back() == '\n' || moves.back() == '\r' || moves.back() == ' '))
        moves.pop_back();
    if (!moves.empty() && moves.back() != '\n') moves += ' ';
    return text + moves + result + "\r\n";
}

void AppendPgnGame(const std::string& path, std::string_view text) {
    std::string contents;
    if (vqbase::PathExists(path)) {
        std::vector<std::uint8_t> old;
        const vqbase::TReadResult read = vqbase::ReadWholeFile(path, old);
        // The file is rewritten as a whole from contents, so going on after a failed read would
        // replace the old games with the new one alone.
        if (!read.Ok) throw vqbase::EInOutError("Cannot read " + path + ": " + std::strerror(read.Error));
        contents.assign(old.begin(), old.end());
        contents += "\r\n\r\n";
    }
    contents += text;
    vqbase::ReplaceFileContents(path, contents);
}

}  // namespace vqschool
