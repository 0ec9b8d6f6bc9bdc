#pragma once

#include <string>

namespace tolvex {

// Where per-user state lives (the registry store, the protection key):
// $TOLVEX_CONFIG_DIR when set, else $XDG_CONFIG_HOME/QARIN, else ~/.config/QARIN.
std::string userConfigFolder();

// The user's home folder: $HOME, else the account's home, else "/".
std::string userHomeFolder();

} // namespace tolvex
