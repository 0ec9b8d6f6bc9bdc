#include "ShellOpen.h"

#include "Process.h"

#include <cstdlib>

namespace tolvex {

bool openInBrowser(const std::string& url) {
    // Tests and the demo replace the opener to see what would be opened.
    const char* opener = std::getenv("TOLVEX_URL_OPENER");
    return startProgram(opener && *opener ? opener : "/usr/bin/xdg-open", {url});
}

} // namespace tolvex
