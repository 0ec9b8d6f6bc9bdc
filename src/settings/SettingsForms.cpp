/*
 * Registers one factory per product under that product's settings window name. When the registry
 * calls a factory, it builds a new SettingsWindow for that product.
 */
#include "settings/SettingsForms.h"

#include "forms/FormRegistry.h"
#include "forms/ProductWindows.h"
#include "settings/SettingsWindow.h"

namespace tolvex::settings {

void registerSettingsForms() {
    auto& registry = forms::FormRegistry::instance();
    for (const PosProduct& product : posProducts())
        registry.registerForm(forms::settingsWindowName(product.product),
                              [&product] { return new SettingsWindow(product.product); });
}

} // namespace tolvex::settings
