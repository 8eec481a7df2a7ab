// Reading engines' move texts.
#include "engines/EngineMoveText.h"

#include <cctype>
#include <utility>

#include "chess/TNotaMoveText.h"

namespace vqengines {

// Turns one word of an engine's output into a move on the line's board. ReadEngineMoveWord trims
// the word with CleanEngineMoveWord, tries it as coordinates through ReadCoordinateMove, then
// falls back to written notation. The same word can mean different moves at different plies, so
// the line must stand at the right one beforehand.
bool ReadCoordinateMove(vqchess::TLine& line, std::string_view text, vqchess::TMoveCode& move) {
    if (text.size() != 4 && text.size() != 5) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text[1])) ||
        !std::isalpha(static_cast<unsigned char>(text[2])) ||
        !std::isdigit(static_cast<unsigned char>(text[3])))
        return false;
    if (text.size() == 4) {
        if (!vqchess::ParseSquarePair(line, text, move)) return false;
        // Only the board shows that "e7e8" is a promotion, so the match is repeated with the
        // letter added, as "e7e8q".
        if (!vqchess::MoveIsPromotion(move)) return true;
        // No letter: a queen.
        return line.MatchMoveInput(std::string(text) + "q", move) == vqchess::mtFound;
    }
    const int matched = line.MatchMoveInput(text, move);
    return matched == vqchess::mtFound;
}

std::string CleanEngineMoveWord(std::string word) {
    while (!word.empty() &&
           (word.back() == '+' || word.back() == '#' || word.back() == '!' || word.back() == '?'))
        word.pop_back();
    std::size_t i = 0;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
    while (i < word.size() && word[i] == '.') ++i;
    // "12...Nf6" loses its first five characters and leaves "Nf6"; a bare "12." leaves nothing.
    word.erase(0, i);
    return word;
}

bool ReadEngineMoveWord(vqchess::TLine& line, std::string word, vqchess::TMoveCode& move) {
    word = CleanEngineMoveWord(std::move(word));
    if (word.empty()) return false;
    if (ReadCoordinateMove(line, word, move)) return true;
    std::string plain;
    const bool castling = word.rfind("O-", 0) == 0 || word.rfind("0-", 0) == 0;
    // "e2-e4" fails the coordinate shape above and is tried from here as "e2e4"; "O-O" keeps its
    // hyphen.
    for (char c : word)
        if (c != '-' || castling) plain.push_back(c);
    if (line.FindMoveByText(plain, move) == vqchess::mtFound) return true;
    const int m = line.MatchMoveInput(plain, move);
    return m == vqchess::mtFound || m == vqchess::mtCapturesKing;
}

}  // namespace vqengines
