#pragma once

class QLabel;

namespace tolvex::forms {

// Fits a label's width to its text, in the font it draws with. The left edge stays: the label
// grows to the right whatever its alignment, so a growing number never runs into what lies
// left of it.
void autoSizeWidth(QLabel* label);

} // namespace tolvex::forms
