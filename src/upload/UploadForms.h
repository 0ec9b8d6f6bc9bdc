#pragma once

namespace tolvex::upload {

// Registers the upload window of every product and the help picture window with the form
// registry under their names.
void registerUploadForms();

} // namespace tolvex::upload
