#pragma once

namespace tolvex::forms {

// Korean fonts of the windows and pictures (돋움, 굴림, Dotum, Gulim) resolve to the Nanum
// fonts.
void installKoreanFonts();

// "Let window messages through" processes the pending Qt events once.
void installQtDoEvents();

// Both of the above and the Qt dialogs port: what the program and the window tests need.
void installQtPorts();

} // namespace tolvex::forms
