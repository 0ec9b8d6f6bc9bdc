#include "UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tolvex {

std::string userConfigFolder() {
    if (const char* dir = std::getenv("TOLVEX_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/QARIN";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid()))
            home = pw->pw_dir;
    }
    return std::string(home ? home : "/tmp") + "/.config/QARIN";
}

} // namespace tolvex
