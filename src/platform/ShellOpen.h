#pragma once

#include <string>

namespace tolvex {

// Opens an address in the user's browser (xdg-open, started without a shell, the address as
// one argument). True when the opener was started. Windows go through the browser port
// (Browser.h), which tests replace.
bool openInBrowser(const std::string& url);

} // namespace tolvex
