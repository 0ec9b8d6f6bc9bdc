#pragma once

#include <string>

namespace tolvex {

// Writes the error being handled to the error log: a DbError with its own number and
// description, anything else with the unspecified-error number (errors::kUnspecifiedError). Call it
// inside a catch block.
void logCurrentError(const std::string& procedure, const std::string& context);

} // namespace tolvex
