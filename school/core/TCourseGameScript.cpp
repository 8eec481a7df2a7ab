// SCRIPT: reading and writing a list of components.
#include "school/core/TCourseGameScript.h"

#include "chess/TextFunctions.h"

namespace vqschool {

// Cuts script text into blocks and writes them back in the same order. Read gathers lines from an
// opening tag to its end tag, then has the factory build the component, which may itself be a
// script. Lines outside blocks are skipped, and a block still open at the end adds nothing.
void TCourseGameScript::Read(const TScriptLines& body) {
    bool open = false;
    std::string keyword, endTag;
    TScriptLines pending;
    for (const std::string& source : body) {
        std::string line = source;
        if (!open) {
            if (!vqchess::ParseScriptTag(line, keyword, endTag)) continue;
            open = true;
            pending.clear();
        }
        // The opening line is searched too, so a block may open and close on one line.
        const auto at = line.find(endTag);
        if (at == std::string::npos) {
            pending.push_back(std::move(line));
            continue;
        }
        line.erase(at, endTag.size());
        pending.push_back(std::move(line));
        Components.push_back(CreateCourseGameComponent(keyword, pending));
        pending.clear();
        open = false;
    }
}

void TCourseGameScript::Write(TScriptLines& out) const {
    out.clear();
    out.push_back(OpeningTag(Name));
    for (const auto& component : Components) AppendComponentLines(*component, out);
    out.push_back(EndTag(Name));
}

void AppendComponentLines(const TCourseGameComponent& component, TScriptLines& out) {
    // Needs its own buffer: Write clears its argument, which would erase the lines already in out.
    TScriptLines lines;
    component.Write(lines);
    for (std::string& line : lines) out.push_back(std::move(line));
}

}  // namespace vqschool
