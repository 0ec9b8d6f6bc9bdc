/*
 * Binds the shared settings window design to Product::C and adds nothing else.
 */
#pragma once

#include "SettingsWindow.h"

namespace tolvex::settings {

class frmConfig_Brenvo : public SettingsWindow {
    Q_OBJECT
public:
    explicit frmConfig_Brenvo(QWidget* parent = nullptr) : SettingsWindow(Product::C, parent) {}
};

} // namespace tolvex::settings
