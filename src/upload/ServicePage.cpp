/*
 * Builds a service page address and opens it in the browser after signing the member in again.
 */
#include "upload/ServicePage.h"

#include "core/InstallSettings.h"
#include "core/SignInState.h"
#include "platform/Browser.h"
#include "service/modMerrowSoap.h"

namespace tolvex::upload {

std::string ServicePageUrl(const std::string& certCode, const std::string& pageCode) {
    // Certificate code ABC and page H0101 give /WebVexConnect.aspx?strCertiCode=ABC&strPage=H0101
    // for webPageAddress.
    return webPageAddress("/WebVexConnect.aspx?strCertiCode=" + certCode + "&strPage=" + pageCode);
}

void openServicePage(const std::string& pageCode) {
    // Copies: the sign-in replaces the state it is given.
    const std::string id = signInState().LoginId;
    const std::string password = signInState().LoginPassword;
    std::string message;
    if (!Web_Login(id, password, message))
        return;
    browser().open(ServicePageUrl(signInState().CertCode, pageCode));
}

} // namespace tolvex::upload
