#include "pos_sources/PosConnection.h"

namespace tolvex {

// The program's one POS connection: apart from the connection classes, which the data module
// holds copies of.
std::unique_ptr<PosConnection> PosConn;
bool DbIsLocal = false;

} // namespace tolvex
