// The texts of TASK and TEXT blocks, and TEXT blocks made move comments.
#include "school/core/ScriptTexts.h"

#include "chess/AnnotationStore.h"
#include "chess/CommonX.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/TCourseGameScript.h"

namespace vqschool {

// Turns the line lists of script blocks into single-line texts and copies those of TEXT blocks
// into a game's comments. AddScriptTextsAsComments parses the script lines stored at each entry,
// picks out the text blocks by their dynamic type and passes them through ScriptLinesText, as
// FirstTaskText does for a task.
std::string ScriptLinesText(const TScriptLines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        const std::string part = vqchess::TrimBlanks(line);
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string FirstTaskText(const TComponentList& list) {
    // The first task decides even if its lines are all blank; a later one is not tried.
    for (const auto& item : list)
        if (const auto* task = dynamic_cast<const TCourseGameTask*>(item.get()))
            return ScriptLinesText(task->Lines);
    return {};
}

int AddScriptTextsAsComments(vqchess::TAnt& game, int kindBase) {
    // Checked before the narrowing to 8 bits; 30 is the highest base accepted, giving kind 31.
    if (kindBase < 0 || kindBase + 1 >= 32) return 0;
    const auto scriptKind = static_cast<std::uint8_t>(kindBase + 1);
    int added = 0;
    for (int entry = 1; entry <= game.LastIndex(); ++entry) {
        const auto lines = game.GetTextList(entry, scriptKind);
        if (!lines || lines->empty()) continue;
        TCourseGameScript script;
        script.Read(*lines);
        for (const auto& item : script.Components) {
            const auto* block = dynamic_cast<const TCourseGameTexts*>(item.get());
            if (block == nullptr) continue;
            const std::string text = ScriptLinesText(block->Lines);
            // Blank blocks are passed over, and only appends that AppendText reports as done are
            // counted.
            if (!text.empty() && game.AppendText(entry, vqchess::kKindComment, text)) ++added;
        }
    }
    return added;
}

}  // namespace vqschool
