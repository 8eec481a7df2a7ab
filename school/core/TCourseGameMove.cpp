// MOVE as a script block.
#include "school/core/TCourseGameMove.h"

#include "chess/TextFunctions.h"
#include "school/core/ScriptWords.h"

namespace vqschool {

// Carries only the points through script text: Read takes the first word of the opening line and
// leaves Points unchanged when the body is empty.
void TCourseGameMove::Read(const TScriptLines& body) {
    if (body.empty()) return;
    std::string line = body[0];
    Points = CutInt16Word(line);
}

void TCourseGameMove::Write(TScriptLines& out) const {
    out.assign(1, OpeningTag(Name) + ' ' + std::to_string(Points) + " \"??\" " + EndTag(Name));
}

}  // namespace vqschool
