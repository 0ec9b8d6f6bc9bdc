#include "ShellOpen.h"

#include "Process.h"

namespace tolvex {

bool openInBrowser(const std::string& url) {
    return startProgram("/usr/bin/xdg-open", {url});
}

} // namespace tolvex
