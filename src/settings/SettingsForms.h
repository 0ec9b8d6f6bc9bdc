#pragma once

namespace tolvex::settings {

// Registers the settings window of every product with the form registry under its name.
void registerSettingsForms();

} // namespace tolvex::settings
