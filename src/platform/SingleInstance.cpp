#include "platform/SingleInstance.h"

#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvex {
namespace {

// A folder in which no other user can make or hold the lock: a directory (not a link) of this
// user that no one else may write. Made private when missing.
bool privateFolder(const std::string& folder, bool create) {
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

} // namespace

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstanceLock::acquire(const std::string& name) {
    if (fd_ >= 0)
        return true;
    const std::string uid = std::to_string(::getuid());
    // The runtime folder is the user's own; /tmp is shared, so a private folder is made there;
    // the user's config folder is the last resort when someone else holds that name in /tmp.
    std::vector<std::pair<std::string, bool>> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        folders.emplace_back(runtime, false);
    folders.emplace_back("/tmp/" + name + "-" + uid, true);
    if (const std::string config = userConfigFolder(); !config.empty())
        folders.emplace_back(config, false);
    for (const auto& [folder, create] : folders) {
        if (!privateFolder(folder, create))
            continue;
        std::string path = folder + "/" + name + "-" + uid + ".lock";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }
    // No lock can be made anywhere: a second copy is a smaller harm than a program that ends
    // without a word at every start.
    return true;
}

} // namespace tolvex
