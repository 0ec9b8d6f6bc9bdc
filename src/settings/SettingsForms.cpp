#include "SettingsForms.h"

#include "FormRegistry.h"
#include "frmConfig_Brenvo.h"
#include "frmConfig_LumoraPos.h"
#include "frmConfig_Vantor.h"
#include "frmConfig_Varden.h"
#include "frmConfig_ZELT.h"

namespace tolvex::settings {

void registerSettingsForms() {
    auto& registry = forms::FormRegistry::instance();
    registry.registerForm(QStringLiteral("frmConfig_Varden"), [] { return new frmConfig_Varden; });
    registry.registerForm(QStringLiteral("frmConfig_LumoraPos"),
                          [] { return new frmConfig_LumoraPos; });
    registry.registerForm(QStringLiteral("frmConfig_Brenvo"), [] { return new frmConfig_Brenvo; });
    registry.registerForm(QStringLiteral("frmConfig_ZELT"), [] { return new frmConfig_ZELT; });
    registry.registerForm(QStringLiteral("frmConfig_Vantor"), [] { return new frmConfig_Vantor; });
}

} // namespace tolvex::settings
