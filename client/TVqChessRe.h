// The notation settings of the game text and its printing: one object made
// by main after the database client. It switches the game module to comments
// with their kind markers, holds the default display styles that the game
// printer picks by kind and the choice between scores and evaluation signs
// in print; when it goes, it clears what chess engines left in the
// program's private temporary folder. Beside it: the decoding of evaluation
// annotations for display and the opening-classification lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chess/TNotaEval.h"
#include "client/TOptionsItem.h"

namespace vqclient {

class TVqChessRe {
public:
    // `leftoversFolder`: where DeleteEngineLeftovers runs at the end (empty:
    // nowhere).
    explicit TVqChessRe(std::string leftoversFolder = DefaultLeftoversFolder());
    ~TVqChessRe();
    TVqChessRe(const TVqChessRe&) = delete;
    TVqChessRe& operator=(const TVqChessRe&) = delete;

    // The live object made first; null when there is none.
    static TVqChessRe* Global() { return global_; }
    // The program's private temporary folder when it was made, else empty.
    static std::string DefaultLeftoversFolder();

    std::unique_ptr<TOptionsItem> DefaultStyles;
    bool ScoreAsNumberA = false;
    bool ScoreAsNumberB = false;

private:
    std::string leftoversFolder_;
    static TVqChessRe* global_;
};

// An evaluation annotation as the game printer shows it.
struct TEvalDisplay {
    int Score = 0;
    int Percent = 0;
    int Depth = 0;
    std::string Engine;     // at most 30 characters
    std::string ScoreText;  // at most 15 characters
    std::string Text;       // at most 45 characters
};

// Decodes an annotation of kind 6 or 29: with the score flag (ScoreAsNumberA
// when `firstFlag`, else ScoreAsNumberB; set when no TVqChessRe lives) a
// blank and the score text, else the sign text of its percentage; then a
// blank and the engine name when there is one; cut at 45 characters.
void DecodeSymbolForDisplay(int kind, std::span<const std::uint8_t> stored, TEvalDisplay& display,
                            bool firstFlag);
// The same from a decoded record.
void DecodeSymbolForDisplay(const vqchess::TEvaluation& evaluation, TEvalDisplay& display, bool firstFlag);

// The opening-classification item up to its first "#"; empty when the index
// is outside the list, the item has no "#", or there is no list. The program
// keeps no such list, so the one-argument form is always empty.
std::string ListItemBeforeHash(int index);
std::string ListItemBeforeHash(int index, const std::vector<std::string>* list);

// Deletes the files "game.*" and "log.*" in the folder (ending in "/") and
// in its immediate subfolders; gives the number deleted.
int DeleteEngineLeftovers(const std::string& folder);

}  // namespace vqclient
