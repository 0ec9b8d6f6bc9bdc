#pragma once

#include "core/PosProducts.h"

namespace tolvex::settings {

// What sets one product's settings window apart, besides its connector.
struct SettingsLayout {
    Product product;
    const char* caption; // D and E share one
    const char* icon;
    bool hasFolderBox = false; // E's own background paints the workbook folder and server boxes
};

const SettingsLayout& settingsLayout(Product product);

} // namespace tolvex::settings
