#pragma once

#include "core/PosProducts.h"

namespace tolvex::upload {

// What sets one product's upload window apart from the others.
struct UploadLayout {
    Product product;
    const char* icon;
    bool hasToDates = false;          // "to" date pickers and the grade row (A, D)
    bool hasWorkbookHint = false;     // help button and the re-save notice (C, E)
    bool hasProgressControls = false; // carried (hidden unless E's workbook mode)
    bool hasHiddenHelpButton = false; // B carries the help button and never shows it
    bool hasAfterLabels = false;      // "이후" beside the from-dates (B)
};

const UploadLayout& uploadLayout(Product product);

} // namespace tolvex::upload
