// VVQGamer: the display game. A TLine that renders each move in the user's
// notation style, piece-letter language and check / mate / capture signs,
// and fills one row of a game list from a game of the game module.
//
// Move texts, in this order: piece part, markup code, from part, capture
// part, to part, promotion part, suffix part. Unless compact is set, the
// markup code (the bytes 1, 1, read by the game-text views) also stands in
// front of a non-empty piece part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chess/TLine.h"

namespace vqchess {

inline constexpr std::string_view kMoveMarkup{"\x01\x01", 2};

// One row of a game list.
struct TGameListRow {
    std::string Moves;  // cell 0: the moves from the marked one on
    int FullMoves = 0;  // cell 1: full moves of the main line
    std::string Flags;  // cell 2: "D" set-up or " ", then variations "V"/"v"/" ", annotations "T"/"t"/" "
};

class VVQGamer : public TLine {
public:
    // Counted, with the notation settings loaded.
    VVQGamer();

    // Style and language from the notation settings; the language's six
    // letters, trimmed, become the game's piece letters.
    void LoadNotationSettings();
    int NotationStyle() const { return FStyle; }
    int Language() const { return FLanguage; }

    // Compact move texts carry no markup code.
    void SetCompact(bool on) { FCompact = on; }
    bool Compact() const { return FCompact; }
    void SetNullMoveDots(bool on) { FNullMoveDots = on; }
    // "..." when null moves show as dots, else empty.
    std::string NullMoveText() const { return FNullMoveDots ? "..." : ""; }
    // Complementary flags: setting one clears the other.
    void SetStyleFlag(bool on) {
        FStyleFlagA = on;
        FStyleFlagB = !on;
    }
    void SetOtherStyleFlag(bool on) {
        FStyleFlagB = on;
        FStyleFlagA = !on;
    }
    bool StyleFlag() const { return FStyleFlagA; }
    bool OtherStyleFlag() const { return FStyleFlagB; }
    // Set by a game list while it shows the start position selected.
    void SetStartSelected(bool on) { FStartSelected = on; }
    bool StartSelected() const { return FStartSelected; }

    // The move in the game's style with the check and mate signs of the
    // notation settings, or with the given suffixes.
    std::string MoveText(TMoveCode move) const;
    std::string CurrentMoveText() const { return MoveText(GetCurrentMove()); }
    std::string MoveTextWithSuffixes(TMoveCode move, std::string_view check, std::string_view mate) const;

private:
    std::string Letter(int pieceType) const;

    bool FCompact = false;
    std::uint8_t FStyle = 0;
    std::uint8_t FLanguage = 0;
    bool FNullMoveDots = true;
    bool FStyleFlagA = false;
    bool FStyleFlagB = true;
    bool FStartSelected = false;
};

// The piece letter of the notation settings' current language, trimmed.
std::string CurrentLanguageLetter(int pieceType);

// Fills a game-list row from a game data record, starting at the marked
// move. False, with an empty row, when the record does not pass its checks.
bool BuildGameListRow(const TGameData& data, const TStartMarker& start, TGameListRow& row);

}  // namespace vqchess
