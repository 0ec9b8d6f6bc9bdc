#include "SignInForms.h"

#include "FormRegistry.h"
#include "MainForm.h"
#include "frmLogin.h"

namespace tolvex::signin {

void registerSignInForms() {
    auto& registry = forms::FormRegistry::instance();
    registry.registerForm(QStringLiteral("frmLogin"), [] { return new frmLogin; });
    registry.registerForm(QStringLiteral("MainForm"), [] { return new MainForm; });
}

} // namespace tolvex::signin
