#include "pos_sources/DataEngines.h"

// The one name the program looks up in the data module.
extern "C" __attribute__((visibility("default"))) const tolvex::DataEngines* tolvex_data_engines() {
    return &tolvex::linkedDataEngines();
}
