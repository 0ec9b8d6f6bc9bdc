#pragma once

namespace tolvex::upload {

// Registers the upload window of every product with the form registry under its name.
void registerUploadForms();

} // namespace tolvex::upload
