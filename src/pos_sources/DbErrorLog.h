#pragma once

#include <string>

namespace tolvex {

// The number ADO gives an error that carries none of its own.
inline constexpr long kUnexpectedErrorNumber = -2147467259;

// Writes the error being handled to the error log: a DbError with its own number and
// description, anything else with the unexpected-error number. Call it inside a catch block.
void logCurrentError(const std::string& procedure, const std::string& context);

} // namespace tolvex
