#pragma once

#include "platform/RegistryStore.h"

#include <string>

namespace tolvex {

// The registry primitive. Mode "W" writes a string value and answers "0"; "R" answers the
// text before the first NUL, or "-1" when the value is missing or not a string; other modes
// and unexpected errors "-1".
std::string Registry_WR(RegRoot root, const std::string& keyPath, const std::string& valueName,
                        const std::string& value, const std::string& mode);

// The registry store behind Registry_WR; tests point it at a folder of their own.
RegistryStore& registryStore();
void setRegistryStoreForTesting(RegistryStore* store); // nullptr restores the default

} // namespace tolvex
