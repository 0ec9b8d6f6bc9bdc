#pragma once

class QLineEdit;

namespace tolvex::forms {

// Makes a text box show every character as "*", at once, as the windows' password boxes do.
void showAsPasswordBox(QLineEdit* box);

} // namespace tolvex::forms
