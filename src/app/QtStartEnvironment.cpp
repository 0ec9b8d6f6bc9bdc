/*
 * Connects the start-up's environment to the program through a named single-instance lock, the
 * service calls, and windows that the form registry finds by name. Each override makes one call
 * and hands back its result unchanged.
 */
#include "app/QtStartEnvironment.h"

#include "forms/FormRegistry.h"
#include "forms/ProductWindows.h"
#include "service/modMerrowSoap.h"
#include "settings/SettingsForms.h"
#include "signin/SignInForms.h"
#include "signin/frmLogin.h"
#include "upload/UploadForms.h"

#include <QPointer>

namespace tolvex::app {

QtStartEnvironment::QtStartEnvironment(std::string lockName) : lockName_(std::move(lockName)) {}

bool QtStartEnvironment::acquireSingleInstance() {
    return lock_.acquire(lockName_);
}

bool QtStartEnvironment::soapConnect() {
    return Soap_Connect();
}

bool QtStartEnvironment::webLogin(const std::string& id, const std::string& password,
                                  std::string& message) {
    return Web_Login(id, password, message);
}

void QtStartEnvironment::showSignInWindow() {
    auto* window = forms::FormRegistry::instance().form<signin::frmLogin>("frmLogin");
    if (window)
        window->exec();
}

// If there is no product, or its upload window cannot be shown, MainForm is shown instead; the
// short-circuit keeps *product from being read when the optional is empty.
void QtStartEnvironment::showFirstWindow(std::optional<Product> product) {
    if (!product || !forms::showForm(forms::uploadWindowName(*product)))
        forms::showForm(QStringLiteral("MainForm"));
}

void registerForms() {
    signin::registerSignInForms();
    upload::registerUploadForms();
    settings::registerSettingsForms();
}

} // namespace tolvex::app
