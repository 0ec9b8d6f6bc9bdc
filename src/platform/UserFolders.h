#pragma once

#include <string>

namespace tolvex {

// Where per-user state lives (the registry store, the protection key, the LibreOffice
// profiles): $TOLVEX_CONFIG_DIR when set, else $XDG_CONFIG_HOME/QARIN, else ~/.config/QARIN.
// The folder is made (private) when missing; a folder of this user that others may write
// is made private. The empty text when there is no such folder of this user's own: no home
// folder to put it in (no shared fallback is used), a folder of another user, or one that
// cannot be made or made private; that is told to the file-problem listener, and callers
// then read nothing and save nothing.
std::string userConfigFolder();

// The user's home folder: $HOME, else the account's home, else "/".
std::string userHomeFolder();

} // namespace tolvex
