#pragma once

namespace tolvex::forms {

// Korean fonts of the windows and pictures (돋움, 굴림, Dotum, Gulim) resolve to the Nanum
// fonts.
void installKoreanFonts();

// Qt's own texts (message box buttons, the file dialog) in Korean from Qt's translation, and
// the Korean locale for dates and calendars (Sunday first), whatever the machine's language.
// Call before the first window is made.
void installKoreanConventions();

// "Let window messages through" processes the pending Qt events once.
void installQtDoEvents();

// All of the above and the Qt dialogs port: what the program and the window tests need.
void installQtPorts();

} // namespace tolvex::forms
