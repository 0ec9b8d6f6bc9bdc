#include "platform/UserFolders.h"

#include "platform/FileProblems.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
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

std::string wantedConfigFolder() {
    if (const char* dir = std::getenv("TOLVEX_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/QARIN";
    const char* home = homeOrNull();
    // Without a home there is no folder of this user's own; one in a shared place could be
    // made, or filled beforehand, by anybody.
    return home ? std::string(home) + "/.config/QARIN" : std::string();
}

// Empty when the folder is fit for this user's settings, else why not.
std::string unfitBecause(const std::string& folder) {
    namespace fs = std::filesystem;
    if (folder.empty())
        return "사용자의 홈 폴더가 없습니다";
    std::error_code ec;
    const fs::path path(folder);
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::strerror(errno);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "폴더가 아닙니다";
    if (st.st_uid != ::geteuid())
        return "다른 사용자의 폴더입니다";
    if ((st.st_mode & 022) != 0 && ::chmod(folder.c_str(), st.st_mode & 07755) != 0)
        return "다른 사용자도 쓸 수 있는 폴더입니다";
    return {};
}

// Told once per folder, not at every use.
void reportOnce(const std::string& folder, const std::string& why) {
    static std::mutex lock;
    static std::string reported;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (reported == folder + '\n' + why)
            return;
        reported = folder + '\n' + why;
    }
    reportFileProblem("설정 폴더를 쓰지 않았습니다: " + (folder.empty() ? "(없음)" : folder) +
                      " (" + why + ")");
}

} // namespace

std::string userConfigFolder() {
    const std::string folder = wantedConfigFolder();
    const std::string why = unfitBecause(folder);
    if (!why.empty()) {
        reportOnce(folder, why);
        return {};
    }
    return folder;
}

std::string userHomeFolder() {
    const char* home = homeOrNull();
    return home ? home : "/";
}

} // namespace tolvex
