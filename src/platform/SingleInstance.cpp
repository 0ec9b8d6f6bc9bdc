#include "SingleInstance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace tolvex {

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstanceLock::acquire(const std::string& name) {
    if (fd_ >= 0)
        return true;
    std::vector<std::string> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        folders.push_back(runtime);
    folders.push_back("/tmp");
    for (const auto& folder : folders) {
        std::string path = folder + "/" + name + "-" + std::to_string(::getuid()) + ".lock";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
