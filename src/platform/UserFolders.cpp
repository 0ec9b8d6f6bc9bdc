#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tolvex {

namespace {

const char* homeOrNull() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid()))
            home = pw->pw_dir;
    }
    return home && *home ? home : nullptr;
}

} // namespace

std::string userConfigFolder() {
    if (const char* dir = std::getenv("TOLVEX_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/QARIN";
    const char* home = homeOrNull();
    return std::string(home ? home : "/tmp") + "/.config/QARIN";
}

std::string userHomeFolder() {
    const char* home = homeOrNull();
    return home ? home : "/";
}

} // namespace tolvex
