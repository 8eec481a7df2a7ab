// The texts an exercise script gives the pupil: the task of a TASK block and
// the words of a TEXT block, each made one line; and the TEXT blocks written
// in a game's moves turned into comments of those moves, so that the
// notation list and the printed game show them.
#pragma once

#include <string>

#include "chess/TAnt.h"
#include "school/core/TCourseGameComponent.h"

namespace vqschool {

// The lines trimmed, empty ones dropped, joined by one blank.
std::string ScriptLinesText(const TScriptLines& lines);

// The text of the first TASK block of the list (not of nested scripts);
// empty without one.
std::string FirstTaskText(const TComponentList& list);

// For every move of the game (main line and variations) whose script lines
// (annotation kind `kindBase` + 1) hold TEXT blocks, appends each block's
// text as a comment after the move. Returns the number of comments added.
int AddScriptTextsAsComments(vqchess::TAnt& game, int kindBase);

}  // namespace vqschool
