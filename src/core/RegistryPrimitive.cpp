/*
 * Reads and writes string values through a replaceable RegistryStore. Tests install their own
 * store; otherwise a function-local static is created on first use. Registry_WR stores values with
 * a trailing NUL and reads back up to the first NUL.
 */
#include "core/RegistryPrimitive.h"

#include <exception>

namespace tolvex {

namespace {
RegistryStore* storeOverride = nullptr;
} // namespace

RegistryStore& registryStore() {
    if (storeOverride)
        return *storeOverride;
    static RegistryStore store;
    return store;
}

void setRegistryStoreForTesting(RegistryStore* store) {
    storeOverride = store;
}

std::string Registry_WR(RegRoot root, const std::string& keyPath, const std::string& valueName,
                        const std::string& value, const std::string& mode) {
    try {
        if (mode == "W") {
            // Whether the store took the write is not examined, as with the registry.
            registryStore().write(root, keyPath, valueName, RegValue{REG_SZ, value + '\0'});
            return "0";
        }
        if (mode == "R") {
            auto stored = registryStore().read(root, keyPath, valueName);
            if (!stored || stored->type != REG_SZ)
                return "-1";
            const std::string& data = stored->data;
            // With no NUL, find gives npos and substr keeps the whole data.
            return data.substr(0, data.find('\0'));
        }
        return "-1";
    } catch (const std::exception&) {
        return "-1";
    }
}

} // namespace tolvex
