// The game exchange of tree records and the program: a game handed over as
// its game data record (counts and pointers into the game's own arrays).
#pragma once

#include "chess/GameData.h"
#include "chess/ObjPos.h"

namespace vqtrees {

// Fills data with pointers into the game, valid while the game is unchanged.
void LineGetGameData(const vqchess::ObjPos& line, vqchess::TGameData& data);

// Copies the game described by data into line; false (line left empty) when
// the record does not pass the game's checks.
bool LineLoadGameData(vqchess::ObjPos& line, const vqchess::TGameData& data);

}  // namespace vqtrees
