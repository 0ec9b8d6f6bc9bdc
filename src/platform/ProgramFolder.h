#pragma once

#include <string>

namespace tolvex {

// The folder of the running executable, or $TOLVEX_HOME when set. No trailing separator.
std::string programFolder();

// Joins a folder and a name with one separator.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace tolvex
