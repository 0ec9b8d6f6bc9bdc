#include "UploadForms.h"

#include "FormRegistry.h"
#include "frmDescription.h"
#include "frmTolvex_Upload.h"
#include "frmTolvex_Upload_Brenvo.h"
#include "frmTolvex_Upload_LumoraPos.h"
#include "frmTolvex_Upload_Varden.h"
#include "frmTolvex_Upload_ZELT.h"

namespace tolvex::upload {

void registerUploadForms() {
    auto& registry = forms::FormRegistry::instance();
    registry.registerForm(QStringLiteral("frmTolvex_Upload"), [] { return new frmTolvex_Upload; });
    registry.registerForm(QStringLiteral("frmTolvex_Upload_Varden"),
                          [] { return new frmTolvex_Upload_Varden; });
    registry.registerForm(QStringLiteral("frmTolvex_Upload_LumoraPos"),
                          [] { return new frmTolvex_Upload_LumoraPos; });
    registry.registerForm(QStringLiteral("frmTolvex_Upload_Brenvo"),
                          [] { return new frmTolvex_Upload_Brenvo; });
    registry.registerForm(QStringLiteral("frmTolvex_Upload_ZELT"),
                          [] { return new frmTolvex_Upload_ZELT; });
    registry.registerForm(QString::fromUtf8(frmDescription::kFormName),
                          [] { return new frmDescription; });
}

} // namespace tolvex::upload
