/*
 * Binds the shared settings window design to Product::D and adds nothing else.
 */
#pragma once

#include "SettingsWindow.h"

namespace tolvex::settings {

class frmConfig_ZELT : public SettingsWindow {
    Q_OBJECT
public:
    explicit frmConfig_ZELT(QWidget* parent = nullptr) : SettingsWindow(Product::D, parent) {}
};

} // namespace tolvex::settings
