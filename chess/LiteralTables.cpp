// Constant text tables indexed by row number. Texts stand as the program has
// always shown them, spelling included. The opening names are in
// OpeningNames.cpp, written by tools/fixtures/make_opening_names.py.
#include "chess/LiteralTables.h"

namespace vqchess {

// Holds fixed lists of texts that are picked by position, so the place of a text in its array is
// its meaning and a swap of two rows changes what a row number yields. The views refer to string
// literals, which live as long as the program. EvalEngineName adds a range test and turns a number
// that counts from 1 into an index that counts from 0.
const std::array<std::string_view, 3> kMarkCommands = {"&Mark all", "&Unmark all", "&Invert selection"};
const std::array<std::string_view, 3> kDeleteCommands = {"&Delete all", "&Undelete all", "&Invert selection"};
const std::array<std::string_view, 3> kAddCommands = {"A&dd all", "&Remove all", "&Invert selection"};

// The array length is fixed at 45: with a text too few, the last rows would be empty views and no
// compile error would follow. A text left out in the middle would move the later ones up by a row.
const std::array<std::string_view, 45> kAnnotationPhrases = {
    "white stands slightly better",
    "black stands slightly better",
    "white has the upper hand",
    "black has the upper hand",
    "white has a decisive advantage",
    "black has a decisive advantage",
    "unclear",
    "with compensation for the material",
    "pawn",
    "knight",
    "bishop",
    "rook",
    "queen",
    "king",
    "with the idea",
    "only move",
    "better is",
    "zugzwang",
    "development advantage",
    "greater board room",
    "a very good move",
    "a mistake",
    "an excellent move",
    "a blunder",
    "a move deserving attention",
    "a dubious move",
    "center",
    "with counter-play",
    "with attack",
    "with initiative",
    "diagonal",
    "file",
    "king's side",
    "queen's side",
    "ending",
    "pair of bishops",
    "bishops of opposite color",
    "bishops of the same color",
    "time",
    "passed pawn",
    "a novelty",
    "editorial comment",
    "possible variant",
    "44-st comment",
    "45-st comment",
};

const std::array<std::string_view, 12> kTreeColumnNames = {
    "Primary moves", "Index", "Priority", "Prob%",  "Statistics", "Annotations",
    "Evaluations",   "CAP",   "Engine's", "Medium", "Quick",      "Book update",
};

const std::array<std::string_view, 6> kTreeKindNames = {
    "Current base tree", "Huge base tree", "Direct tree", "Engine book", "Evaluations", "Indexer",
};
// Rows must stay parallel to kTreeKindNames, so that one row number serves both tables; only row 3
// differs.
const std::array<std::string_view, 6> kTreeKindNamesUserBook = {
    "Current base tree", "Huge base tree", "Direct tree", "User Book", "Evaluations", "Indexer",
};

const std::array<std::string_view, 6> kServerPlayerStates = {
    "That player is available for a game",          "That player is currently playing a game",
    "That player is currently examining a game",    "That player is \"idle\" for at least 5 minites",
    "That player is not open for match challenges", "That player is playing multiple games concurrently",
};

// Engine number 1 is at index 0. A new engine goes at the end, since an insertion would renumber
// those after it.
const std::array<std::string_view, 18> kEvalEngineNames = {
    "Tiger 12.0",
    "Crafty",
    "Shredder3",
    "Shredder4",
    "Wchess",
    "Nimzo2000",
    "Zarkov5",
    "Comet",
    "Hiarcs 3-7",
    "MChess Pro 5",
    "MChess Pro 6",
    "MChess Pro 7",
    "Rebel 7",
    "Rebel 8",
    "Rebel 9",
    "Chess Genius 4 for Windows",
    "Chess Genius 5 for Windows",
    "Rebel 10",
};

std::string_view EvalEngineName(int number) {
    // The test also guards the index below: 2 gives index 1, Crafty, while 0 and 19 give an empty
    // view.
    if (number < 1 || number > static_cast<int>(kEvalEngineNames.size())) return {};
    return kEvalEngineNames[number - 1];
}

}  // namespace vqchess
