#pragma once

#include "platform/Dialogs.h"

namespace tolvex {

// The Open-file dialog that asks for the POS's MDB file, from the settings window's file
// button and from the upload's connection when the stored path does not open; a cancel
// counts as an error.
OpenFileRequest mdbFileRequest();

} // namespace tolvex
