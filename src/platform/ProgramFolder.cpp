/*
 * Finds the folder the program treats as its home: $TOLVEX_HOME when it is set and not empty, else
 * the executable's folder from /proc/self/exe, else the current directory.
 */
#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tolvex {

std::string programFolder() {
    if (const char* home = std::getenv("TOLVEX_HOME"); home && *home) {
        std::string folder = home;
        // Trailing slashes are dropped, but a lone "/" is kept.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace tolvex
