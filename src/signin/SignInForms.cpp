/*
 * Each lambda creates a new form whenever the registry asks. The registered names match the object
 * names the two constructors set.
 */
#include "signin/SignInForms.h"

#include "forms/FormRegistry.h"
#include "signin/MainForm.h"
#include "signin/frmLogin.h"

namespace tolvex::signin {

void registerSignInForms() {
    auto& registry = forms::FormRegistry::instance();
    registry.registerForm(QStringLiteral("frmLogin"), [] { return new frmLogin; });
    registry.registerForm(QStringLiteral("MainForm"), [] { return new MainForm; });
}

} // namespace tolvex::signin
