#pragma once

#include <string>

namespace tolvex {

// Opening an address in the user's browser. The app installs the desktop's opener, tests a
// recording one.
class BrowserPort {
public:
    virtual ~BrowserPort() = default;
    // True when the opener was started; callers do not look at it.
    virtual bool open(const std::string& url) = 0;
};

// The installed port; without one, nothing is opened, so that a test without its recorder
// never starts a real browser.
BrowserPort& browser();
void setBrowser(BrowserPort* port);

// The desktop's opener: xdg-open, started without a shell, the address as one argument.
BrowserPort& desktopBrowser();

} // namespace tolvex
