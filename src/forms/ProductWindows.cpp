/*
 * Maps each product to the form names of its upload and settings windows through one constant
 * table; the lookups convert the chosen row's UTF-8 names to QString.
 */
#include "forms/ProductWindows.h"

#include <array>

namespace tolvex::forms {

namespace {

// One row per product; the table is static, so the span handed out stays valid for the program's
// life.
constexpr std::array<ProductWindows, 5> kWindows{{
    {.product = Product::E,
     .uploadWindow = "frmTolvex_Upload",
     .settingsWindow = "frmConfig_Vantor"},
    {.product = Product::A,
     .uploadWindow = "frmTolvex_Upload_Varden",
     .settingsWindow = "frmConfig_Varden"},
    {.product = Product::B,
     .uploadWindow = "frmTolvex_Upload_LumoraPos",
     .settingsWindow = "frmConfig_LumoraPos"},
    {.product = Product::C,
     .uploadWindow = "frmTolvex_Upload_Brenvo",
     .settingsWindow = "frmConfig_Brenvo"},
    {.product = Product::D,
     .uploadWindow = "frmTolvex_Upload_ZELT",
     .settingsWindow = "frmConfig_ZELT"},
}};

} // namespace

std::span<const ProductWindows> productWindows() {
    return kWindows;
}

QString uploadWindowName(Product product) {
    // The row comes from productRow, looked up by product.
    return QString::fromUtf8(productRow(kWindows, product).uploadWindow);
}

QString settingsWindowName(Product product) {
    return QString::fromUtf8(productRow(kWindows, product).settingsWindow);
}

} // namespace tolvex::forms
