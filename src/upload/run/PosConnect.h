#pragma once

#include "core/PosProducts.h"
#include "platform/Dialogs.h"

namespace tolvex::upload {

class UploadView;

// Reads the product's server (product B: the server or the Access file, with its password)
// from Tolvex.INI, puts the product's default in place of a missing or blank one and opens
// PosConn with the product's connector. Product B asks for another Access file once when the
// stored one does not open (cancelling raises the dialog's cancel error) and stores what
// connected. False when the last attempt failed.
bool connectPos(const PosProduct& product, bool useSqlServer, UploadView& view,
                DialogsPort& dialogs);

} // namespace tolvex::upload
