/*
 * Loads the data module at its first use and hands out the engine table it exports.
 */
#include "pos_sources/DataEngines.h"

#include "core/ErrorNumbers.h"
#include "platform/ProgramFolder.h"

#include <dlfcn.h>

namespace tolvex {

const DataEngines& dataEngines() {
    // Loaded once and kept to the end: the connections' code lives in it.
    static const DataEngines* engines = nullptr;
    if (engines)
        return *engines;
    const std::string path = joinPath(programFolder(), kDataModuleName);
    // RTLD_NOW resolves every symbol at load, so a module lacking one fails here.
    if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        using Entry = const DataEngines* (*)();
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, "tolvex_data_engines")))
            engines = entry();
    }
    // A missing module or entry point leaves engines null, so the next call tries again.
    if (!engines)
        throw DbError(errors::kProviderNotFound,
                      "Provider cannot be found. It may not be properly installed.");
    return *engines;
}

} // namespace tolvex
