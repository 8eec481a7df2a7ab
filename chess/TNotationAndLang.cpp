// Notation settings object and its default letter table.
#include "chess/TNotationAndLang.h"

namespace vqchess {

namespace {

// Fills and serves a table of piece letters indexed by language and piece type. The constructor
// copies the built-in rows into the object, lookups pass through one range check, and the user row
// can be overwritten later. The accessor returns one shared object, so a changed setting or letter
// is seen by later readers.
const std::string kNoLetter;

// Rows pawn … king per language.
const char* const kObjectLetters[kPieceLanguageCount][6] = {
    {"", "", "", "", "", ""},        {"", "\xA4", "\xA5", "\xA6", "\xA3", "\xA2"},
    {"", "N", "B", "R", "Q", "K"},   {"", "S", "L", "T", "D", "K"},
    {"", "C", "F", "T", "D", "R"},   {"", "C", "A", "T", "D", "R"},
    {"", "C", "A", "T", "D", "R"},   {"", "P", "L", "T", "D", "K"},
    {"P", "KT", "B", "R", "Q", "K"}, {"", "N", "B", "R", "Q", "K"},
};

}  // namespace

TNotationAndLang::TNotationAndLang()
    : StyleNames{"Short", "USCF", "Long", "Simple", ""}, LanguageNames{"Chess",       "English",
                                                                       "German",      "French",
                                                                       "Italian",     "Spanish",
                                                                       "Dutch",       "English alt.",
                                                                       "User-defined"} {
    // The source rows start at the pawn in column 0, while Letters is indexed by piece type from
    // 1. Knight, type 2, therefore comes from column 1, and entry 0 stays empty.
    for (int row = 0; row < kPieceLanguageCount; ++row)
        for (int piece = 1; piece <= 6; ++piece) Letters[row][piece] = kObjectLetters[row][piece - 1];
}

std::string TNotationAndLang::GetPieceLetter(int language, int pieceType) const {
    if (language < 0 || language >= kPieceLanguageCount || pieceType < 1 || pieceType > 6) return kNoLetter;
    return Letters[language][pieceType];
}

std::string TNotationAndLang::GetCurrentLetter(int pieceType) const {
    return GetPieceLetter(Language, pieceType);
}

void TNotationAndLang::SetUserLetter(int pieceType, std::string_view letter) {
    if (pieceType < 1 || pieceType > 6) return;
    // substr shortens long input and accepts short input: "Kt1" is stored as "Kt", and an empty
    // letter clears the entry.
    Letters[kUserLanguage][pieceType] = std::string(letter.substr(0, kPieceLetterLength));
}

TNotationAndLang& NotationAndLang() {
    static TNotationAndLang instance;
    return instance;
}

}  // namespace vqchess
