#pragma once

namespace tolvex::settings {

// Registers the five settings windows with the form registry under their class names.
void registerSettingsForms();

} // namespace tolvex::settings
