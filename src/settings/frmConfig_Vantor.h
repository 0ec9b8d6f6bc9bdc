/*
 * Binds the shared settings window design to Product::E and adds nothing else.
 */
#pragma once

#include "SettingsWindow.h"

namespace tolvex::settings {

class frmConfig_Vantor : public SettingsWindow {
    Q_OBJECT
public:
    explicit frmConfig_Vantor(QWidget* parent = nullptr) : SettingsWindow(Product::E, parent) {}
};

} // namespace tolvex::settings
