// SetUpRefusal: counts from the placement, the check test on the board.
#include "school/core/SetUpRules.h"

#include <cctype>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"

namespace vqschool {

// Decides whether a set-up position can be played and returns the reason against it, or an empty
// string. The piece counts and pawn ranks are read straight from the placement field; only then is
// the FEN loaded on a board for the check test. The first failure found is the one reported, with
// White's counts looked at before Black's.
std::string SetUpRefusal(std::string_view fen) {
    // Without a blank, find gives npos and the whole text is taken as the placement.
    const std::string_view placement = fen.substr(0, fen.find(' '));
    int pieces[2] = {0, 0};
    int kings[2] = {0, 0};
    int pawns[2] = {0, 0};
    for (const char c : placement) {
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        const int side = std::isupper(static_cast<unsigned char>(c)) ? 0 : 1;
        // Counts every letter, so the limit of 16 includes the king and the pawns.
        ++pieces[side];
        const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        kings[side] += kind == 'k';
        pawns[side] += kind == 'p';
    }
    static constexpr const char* kSide[2] = {"White", "Black"};
    for (int side = 0; side < 2; ++side) {
        const std::string name = kSide[side];
        if (kings[side] != 1)
            return name + " has " + std::to_string(kings[side]) + " kings: each side has one.";
        if (pieces[side] > 16)
            return name + " has " + std::to_string(pieces[side]) + " pieces: a side has at most 16.";
        if (pawns[side] > 8)
            return name + " has " + std::to_string(pawns[side]) + " pawns: a side has at most 8.";
    }
    // A pawn on the first or the last rank could never have come there.
    int rank = 8;
    // The placement runs from a8 along each rank, and a digit skips that many files: in "4P3" the
    // 4 moves from a to e, so a pawn there on the top rank is reported on e8.
    char file = 'a';
    for (const char c : placement) {
        if (c == '/') {
            --rank;
            file = 'a';
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            file = static_cast<char>(file + (c - '0'));
        } else {
            if ((c == 'P' || c == 'p') && (rank == 1 || rank == 8))
                return std::string(kSide[c == 'P' ? 0 : 1]) + " pawn on " + file + std::to_string(rank) +
                       ": pawns never stand on the first or the last rank.";
            ++file;
        }
    }
    vqchess::TGenerator board;
    // The counts above look at neither row lengths nor unknown letters, so a text that passed them
    // can still fail here.
    if (board.SetFEN(fen) == 0) return "The position cannot be read.";
    // The side to move is the one giving check, so the message names the other side's king.
    if (board.GivesCheck()) {
        const int toMove = board.SideToMove() == vqchess::White ? 0 : 1;
        return std::string(kSide[1 - toMove]) + " is in check with " + kSide[toMove] +
               " to move: its king would be taken.";
    }
    return {};
}

}  // namespace vqschool
