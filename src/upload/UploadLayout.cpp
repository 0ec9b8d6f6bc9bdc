/*
 * Keeps one layout row per product and returns a product's row from that table.
 */
#include "upload/UploadLayout.h"

#include <array>

namespace tolvex::upload {

namespace {

// Flags left out keep their false defaults, so A and D only add the to-dates, and B adds progress
// controls, the hidden help button and the after labels.
constexpr std::array<UploadLayout, 5> kLayouts{{
    {.product = Product::E,
     .icon = "icon_vantor",
     .hasWorkbookHint = true,
     .hasProgressControls = true},
    {.product = Product::A, .icon = "icon_varden", .hasToDates = true},
    {.product = Product::B,
     .icon = "icon_lumorapos",
     .hasProgressControls = true,
     .hasHiddenHelpButton = true,
     .hasAfterLabels = true},
    {.product = Product::C,
     .icon = "icon_brenvo",
     .hasWorkbookHint = true,
     .hasProgressControls = true},
    {.product = Product::D, .icon = "icon_zelt", .hasToDates = true},
}};

} // namespace

const UploadLayout& uploadLayout(Product product) {
    return productRow(kLayouts, product);
}

} // namespace tolvex::upload
