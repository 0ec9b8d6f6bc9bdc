#pragma once

#include <string>

namespace tolvex::upload {

// Page codes of the service's web pages that the upload windows open.
inline constexpr const char* kPaymentPage = "H0101";
inline constexpr const char* kSendMessagePage = "B0101";
inline constexpr const char* kAddressListPage = "D0101";

// The page's address on the web host for the given certification code, inserted as the
// service delivered it.
std::string ServicePageUrl(const std::string& certCode, const std::string& pageCode);

// Signs the member in again with the current sign-in state and, only when the service accepts
// the member, opens the page with the code of that sign-in. A refused or unreachable sign-in
// shows nothing and opens nothing.
void openServicePage(const std::string& pageCode);

} // namespace tolvex::upload
