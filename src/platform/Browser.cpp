/*
 * Keeps one process-wide opener. browser() returns the port last given to setBrowser, or else one
 * that opens nothing and returns false. Only the pointer is kept, so the port must stay alive, and
 * passing null brings back the fallback.
 */
#include "platform/Browser.h"

#include "platform/ShellOpen.h"

namespace tolvex {
namespace {

class NoBrowser final : public BrowserPort {
public:
    bool open(const std::string&) override { return false; }
};

class DesktopBrowser final : public BrowserPort {
public:
    bool open(const std::string& url) override { return openInBrowser(url); }
};

NoBrowser fallbackPort;
BrowserPort* installedPort = nullptr;

} // namespace

BrowserPort& browser() {
    return installedPort ? *installedPort : fallbackPort;
}

void setBrowser(BrowserPort* port) {
    installedPort = port;
}

BrowserPort& desktopBrowser() {
    static DesktopBrowser port;
    return port;
}

} // namespace tolvex
