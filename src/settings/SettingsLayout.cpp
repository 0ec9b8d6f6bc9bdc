/*
 * Keeps each product's settings-window caption, icon and folder-box flag in a fixed table that
 * productRow looks up by product. Only product E sets hasFolderBox; all the others keep the false
 * default.
 */
#include "settings/SettingsLayout.h"

#include <array>

namespace tolvex::settings {

namespace {

constexpr std::array<SettingsLayout, 5> kLayouts{{
    {.product = Product::E,
     .caption = "반토르POS연동 설정",
     .icon = "settings_icon_vantor",
     .hasFolderBox = true},
    {.product = Product::A, .caption = "바르덴 POS연동 설정", .icon = "settings_icon_varden"},
    {.product = Product::B, .caption = "루모라POS 연동 설정", .icon = "settings_icon_lumorapos"},
    {.product = Product::C, .caption = "브렌보 연동 설정", .icon = "settings_icon_brenvo"},
    {.product = Product::D, .caption = "반토르POS연동 설정", .icon = "settings_icon_zelt"},
}};

} // namespace

const SettingsLayout& settingsLayout(Product product) {
    return productRow(kLayouts, product);
}

} // namespace tolvex::settings
