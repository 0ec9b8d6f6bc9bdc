#pragma once

#include <ctime>
#include <functional>

namespace tolvex {

// Local wall-clock time; tests replace the source to cross midnight.
std::tm localNow();
void setClockForTesting(std::function<std::time_t()> source); // empty restores the real clock

} // namespace tolvex
