#pragma once

namespace tolvex::upload {

// Registers the five upload windows and their help picture window with the form registry
// under their class names.
void registerUploadForms();

} // namespace tolvex::upload
