// Texts that fit their label: a word-wrapped label whose text would need
// more lines than its height holds takes a smaller font, down to a floor,
// instead of losing its first and last lines.
#pragma once

class QLabel;

namespace vqschool {

// Sets the label's font to the largest size, from its own font's size down
// to `smallest` points, at which the wrapped text fits the label's rectangle.
void FitLabelFont(QLabel* label, int smallest = 6);

}  // namespace vqschool
