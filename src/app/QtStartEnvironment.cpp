#include "QtStartEnvironment.h"

#include "FormRegistry.h"
#include "ProductWindows.h"
#include "SignInForms.h"
#include "frmLogin.h"
#include "modMerrowSoap.h"

#ifdef TOLVEX_HAVE_UPLOAD_FORMS
#include "UploadForms.h"
#endif
#ifdef TOLVEX_HAVE_SETTINGS_FORMS
#include "SettingsForms.h"
#endif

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

void QtStartEnvironment::showFirstWindow(std::optional<Product> product) {
    if (!product || !forms::showForm(forms::uploadWindowName(*product)))
        forms::showForm(QStringLiteral("MainForm"));
}

void registerForms() {
    signin::registerSignInForms();
#ifdef TOLVEX_HAVE_UPLOAD_FORMS
    upload::registerUploadForms();
#endif
#ifdef TOLVEX_HAVE_SETTINGS_FORMS
    settings::registerSettingsForms();
#endif
}

} // namespace tolvex::app
