#include "UploadForms.h"

#include "FormRegistry.h"
#include "ProductWindows.h"
#include "UploadWindow.h"
#include "frmDescription.h"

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
