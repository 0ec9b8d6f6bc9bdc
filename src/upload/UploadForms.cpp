/*
 * Registers a factory for each product's upload window and one for the description window.
 */
#include "upload/UploadForms.h"

#include "forms/FormRegistry.h"
#include "forms/ProductWindows.h"
#include "upload/UploadWindow.h"
#include "upload/frmDescription.h"

namespace tolvex::upload {

void registerUploadForms() {
    auto& registry = forms::FormRegistry::instance();
    for (const PosProduct& product : posProducts())
        registry.registerForm(forms::uploadWindowName(product.product),
                              [&product] { return new UploadWindow(product); });
    registry.registerForm(QString::fromUtf8(frmDescription::kFormName),
                          [] { return new frmDescription; });
}

} // namespace tolvex::upload
