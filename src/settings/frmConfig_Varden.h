/*
 * Binds the shared settings window design to Product::A and adds nothing else.
 */
#pragma once

#include "SettingsWindow.h"

namespace tolvex::settings {

class frmConfig_Varden : public SettingsWindow {
    Q_OBJECT
public:
    explicit frmConfig_Varden(QWidget* parent = nullptr) : SettingsWindow(Product::A, parent) {}
};

} // namespace tolvex::settings
