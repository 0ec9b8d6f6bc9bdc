/*
 * Hands an address to xdg-open as one argument, started to outlive this program.
 */
#include "platform/ShellOpen.h"

#include "platform/Process.h"

namespace tolvex {

bool openInBrowser(const std::string& url) {
    ProgramOptions options;
    options.args = {url};
    return startOnItsOwn("/usr/bin/xdg-open", options) > 0;
}

} // namespace tolvex
