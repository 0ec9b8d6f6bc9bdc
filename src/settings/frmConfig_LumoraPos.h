/*
 * Binds the shared settings window design to Product::B and adds nothing else.
 */
#pragma once

#include "SettingsWindow.h"

namespace tolvex::settings {

class frmConfig_LumoraPos : public SettingsWindow {
    Q_OBJECT
public:
    explicit frmConfig_LumoraPos(QWidget* parent = nullptr) : SettingsWindow(Product::B, parent) {}
};

} // namespace tolvex::settings
