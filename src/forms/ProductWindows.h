#pragma once

#include "core/PosProducts.h"

#include <QString>

#include <span>

namespace tolvex::forms {

// The form names of each product's windows: the upload, settings and sign-in windows reach
// each other through the form registry by these names, never through each other's headers.
struct ProductWindows {
    Product product;
    const char* uploadWindow;
    const char* settingsWindow;
};

std::span<const ProductWindows> productWindows();
QString uploadWindowName(Product product);
QString settingsWindowName(Product product);

} // namespace tolvex::forms
