// The reader of a DOS base's comments files for one game, as the conversion
// of a DOS game body sees it: its address stands, pointer-wide, in front of
// the body in memory (never in a file), 0 for none.
#pragma once

#include "vq20gm.h"

namespace vqdb {

class TDosCommentsReader {
public:
    virtual ~TDosCommentsReader() = default;
    // Appends the comment items stored for the game's start (1) or end (0).
    virtual void GameEdge(VQGM_Game* game, int atStart) = 0;
    // Appends the move with the comments and variations stored for its
    // ply; false when the game module refuses the move.
    virtual bool AppendMove(VQGM_Game* game, const VQGM_Element& move) = 0;
};

}  // namespace vqdb
