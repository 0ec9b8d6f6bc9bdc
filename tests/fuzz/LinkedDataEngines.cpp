#include "pos_sources/DataEngines.h"

namespace tolvex {

// The fuzz targets link the engines themselves, in place of the data module the program loads.
const DataEngines& dataEngines() {
    return linkedDataEngines();
}

} // namespace tolvex
