#pragma once

#include <ctime>
#include <string>

namespace tolvex::testing {

// The local time of a wall-clock moment, for the clock seam.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second = 0);

// Running processes whose program file is `path`.
int runningCopies(const std::string& path);

} // namespace tolvex::testing
