#pragma once

#include <string>
#include <vector>

namespace tolvex {

bool fileExists(const std::string& path);

// Starts a program by its path, without a shell; the arguments are passed one by one.
// `hidden` asks for no window (the program decides; kept for callers that say so).
// True when the program was started.
bool startProgram(const std::string& path, const std::vector<std::string>& args = {},
                  bool hidden = false);

// Ends every running copy of the program file at `programPath` that belongs to this user.
// Answers the number of processes signalled.
int endRunningCopies(const std::string& programPath);

} // namespace tolvex
