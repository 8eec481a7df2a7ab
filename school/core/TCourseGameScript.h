// SCRIPT: a list of components. Reading cuts a text into blocks: a line
// beginning "{#KEYWORD" opens a block, the first line that holds its end tag
// "KEYWORD#}" (case as written) closes it, and the keyword's component reads
// the lines between. Lines outside a block and blocks that never close give
// nothing.
#pragma once

#include "school/core/TCourseGameComponent.h"

namespace vqschool {

class TCourseGameScript : public TCourseGameComponent {
public:
    TCourseGameScript() : TCourseGameComponent("SCRIPT") {}

    // Appends the blocks of `body` to Components.
    void Read(const TScriptLines& body) override;
    // "{#SCRIPT", each component's lines, "SCRIPT#}".
    void Write(TScriptLines& out) const override;

    TComponentList Components;
};

// Adds the lines of a component's Write to `out`.
void AppendComponentLines(const TCourseGameComponent& component, TScriptLines& out);

}  // namespace vqschool
