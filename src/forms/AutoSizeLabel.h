#pragma once

class QLabel;

namespace tolvex::forms {

// Fits a label's width to its text, in the font it draws with, as an auto-sized label does: a
// right-aligned label keeps its right edge and grows to the left, any other keeps its left
// edge.
void autoSizeWidth(QLabel* label);

} // namespace tolvex::forms
