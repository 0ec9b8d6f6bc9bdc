#include "platform/AtomicFile.h"

#include "platform/FileProblems.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvex {
namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// The file a write lands in: the file a symbolic link points to (through any chain of links,
// also one not made yet), else the path itself.
std::optional<std::string> writeTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current.string();
        std::error_code ec;
        fs::path next = fs::read_symlink(current, ec);
        if (ec)
            break;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    reportFileProblem("설정 파일의 링크를 따라갈 수 없어 쓰지 않았습니다: " + path);
    return std::nullopt;
}

} // namespace

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return buffer.str();
}

bool appendToFile(const std::string& path, const std::string& text, unsigned mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                    static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, text);
    return ::close(fd) == 0 && ok;
}

namespace {

struct RegularRead {
    enum class Status { Read, Missing, Unopened, NotRegular, TooLarge, Failed };
    Status status = Status::Missing;
    int error = 0;
    long long size = 0;
    std::string content;
};

// Reads a file without ever blocking or reading without bound: only a regular file of at
// most maxBytes. Non-blocking, so that opening a FIFO does not wait for a writer; whatever
// opens is then checked through its descriptor, so a file swapped in between is checked too.
RegularRead readRegular(const std::string& path, std::size_t maxBytes) {
    RegularRead result;
    auto failed = [&](RegularRead::Status status, int error) {
        result.status = status;
        result.error = error;
        return result;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failed(
            errno == ENOENT ? RegularRead::Status::Missing : RegularRead::Status::Unopened, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return failed(RegularRead::Status::Unopened, error);
    }
    result.size = st.st_size;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(RegularRead::Status::NotRegular, 0);
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return failed(RegularRead::Status::TooLarge, 0);
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[16384];
    int error = 0;
    // Up to one byte past the bound: a file that grows meanwhile is caught too.
    while (content.size() <= maxBytes) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != 0)
        return failed(RegularRead::Status::Failed, error);
    if (content.size() > maxBytes)
        return failed(RegularRead::Status::TooLarge, 0);
    result.status = RegularRead::Status::Read;
    result.content = std::move(content);
    return result;
}

} // namespace

std::optional<std::string> readRegularFile(const std::string& path) {
    auto read = readRegular(path, std::string().max_size());
    if (read.status != RegularRead::Status::Read)
        return std::nullopt;
    return std::move(read.content);
}

SettingsFileRead readSettingsFile(const std::string& path, std::size_t maxBytes) {
    SettingsFileRead result;
    auto read = readRegular(path, maxBytes);
    std::string why;
    switch (read.status) {
    case RegularRead::Status::Read:
        result.status = SettingsFileRead::Status::Read;
        result.content = std::move(read.content);
        return result;
    case RegularRead::Status::Missing:
        return result;
    case RegularRead::Status::Unopened:
    case RegularRead::Status::Failed:
        why = "설정 파일을 읽을 수 없습니다 (" + errorText(read.error) + ")";
        break;
    case RegularRead::Status::NotRegular:
        why = "설정 파일이 일반 파일이 아니어서 읽지 않았습니다";
        break;
    case RegularRead::Status::TooLarge:
        why =
            static_cast<unsigned long long>(read.size) > maxBytes
                ? "설정 파일이 너무 커서 읽지 않았습니다 (" + std::to_string(read.size) + " 바이트)"
                : std::string("설정 파일이 너무 커서 읽지 않았습니다");
        break;
    }
    reportFileProblem(why + ": " + path);
    result.status = SettingsFileRead::Status::Refused;
    return result;
}

namespace {

// Writes a fresh sibling temporary file (created exclusively: nothing planted beforehand is
// opened), flushes it to disk and renames it over `target`; `existing` is the file replaced,
// whose permissions and owner the new one keeps.
bool replaceThroughTemporary(const std::string& target, const std::string& content, unsigned mode,
                             const struct stat* existing) {
    namespace fs = std::filesystem;
    fs::path targetPath(target);
    const fs::path folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);

    std::string temp = (folder / (targetPath.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    if (existing) {
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            (void)!::fchown(fd, existing->st_uid, existing->st_gid);
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
    } else {
        ok = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    }
    ok = ok && writeAll(fd, content);
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
    auto resolved = writeTarget(path);
    if (!resolved)
        return false;
    const std::string& target = *resolved;

    struct stat existing {};
    bool replacing = false;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            reportFileProblem("설정 파일이 일반 파일이 아니어서 쓰지 않았습니다: " + target);
            return false;
        }
        replacing = true;
    }
    return replaceThroughTemporary(target, content, mode, replacing ? &existing : nullptr);
}

namespace {

// Longer than any save takes; a writer that holds the lock longer is stuck.
constexpr auto kLockWait = std::chrono::seconds(10);

int openLockFile(const std::string& lockPath) {
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(lockPath.c_str(), O_RDWR | flags, 0644);
    // Another user's lock file: reading is enough to lock it.
    if (fd < 0 && errno == EACCES)
        fd = ::open(lockPath.c_str(), O_RDONLY | flags, 0644);
    return fd;
}

} // namespace

SettingsFileLock::SettingsFileLock(const std::string& path) {
    namespace fs = std::filesystem;
    auto resolved = writeTarget(path);
    if (!resolved)
        return;
    const fs::path target(*resolved);
    const std::string lockPath = target.string() + ".lock";
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
    }
    auto refuse = [&](const std::string& why) {
        reportFileProblem("설정 파일을 잠글 수 없어 바꾸지 않았습니다: " + lockPath + " (" + why +
                          ")");
    };
    const int fd = openLockFile(lockPath);
    if (fd < 0) {
        refuse(errorText(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse("일반 파일이 아닙니다");
        return;
    }
    // It holds nothing: readable by all, so that a strict umask of ours never locks out another
    // user who shares the folder (reading is enough to lock it).
    if (st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444)
        (void)::fchmod(fd, (st.st_mode & 07777) | 0444);
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() > until) {
            ::close(fd);
            refuse(errorText(error));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fd_ = fd;
}

SettingsFileLock::~SettingsFileLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

bool writeOwnFile(const std::string& path, const std::string& content, unsigned mode) {
    return replaceThroughTemporary(path, content, mode, nullptr);
}

} // namespace tolvex
