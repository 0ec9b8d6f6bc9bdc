#pragma once

#include <string>

namespace tolvex {

// The folder of this system that a dialog starts in when the windows name a Windows start
// folder: a drive's root ("C:\", "C:", "c:/") is the user's home folder; anything else is
// returned as given.
std::string localStartFolder(const std::string& windowsFolder);

} // namespace tolvex
