#pragma once

#include <optional>

namespace tolvex {

// Whether the SOAP component the service client needs is installed. The client is built into
// this program, so the answer is always yes, unless a test forces another answer.
bool soapComponentInstalled();

// nullopt restores the real answer.
void setSoapComponentInstalledForTesting(std::optional<bool> installed);

} // namespace tolvex
