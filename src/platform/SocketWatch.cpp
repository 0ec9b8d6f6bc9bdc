/*
 * Finds this process's connected TCP sockets by probing every number listed in /proc/self/fd, and
 * bounds calls on one such socket. Each watch owns one thread that sleeps until a Call sets a
 * deadline, then shuts the socket down if that deadline passes while the call is still open. begin
 * and end share depth_ and deadline_ with the thread under mutex_; only the outermost call sets or
 * clears the deadline. The destructor stops and joins the thread, so a watch must outlive its
 * Calls.
 */
#include "platform/SocketWatch.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace tolvex {

namespace {

// A descriptor that is not a socket fails the first getsockopt; a listening or unconnected socket
// fails getpeername.
bool isConnectedTcp(int fd) {
    int type = 0, domain = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 ||
        (domain != AF_INET && domain != AF_INET6))
        return false;
    sockaddr_storage peer{};
    length = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

std::optional<ino_t> inodeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    return st.st_ino;
}

} // namespace

std::set<int> connectedTcpSockets() {
    std::set<int> sockets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    // Numbers are gathered first and probed only after closedir; "." and ".." fail the number
    // check, and the listing's own descriptor is skipped.
    std::vector<int> fds;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != ::dirfd(dir))
            fds.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    for (int fd : fds)
        if (isConnectedTcp(fd))
            sockets.insert(fd);
    return sockets;
}

SocketWatch::SocketWatch(int socket, std::chrono::milliseconds limit)
    : socket_(socket), limit_(limit) {
    // A descriptor that is no socket leaves inode 0, and run then never shuts anything down.
    inode_ = inodeOf(socket).value_or(0);
    thread_ = std::thread([this] { run(); });
}

SocketWatch::~SocketWatch() {
    {
        // Set under the lock, so run cannot miss it between its check and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

std::unique_ptr<SocketWatch> SocketWatch::onNewSocket(const std::set<int>& before,
                                                      std::chrono::milliseconds limit) {
    std::optional<int> opened;
    // A second new socket leaves it unclear which one is the library's, so no watch is made.
    for (int fd : connectedTcpSockets()) {
        if (before.count(fd))
            continue;
        if (opened)
            return nullptr;
        opened = fd;
    }
    if (!opened)
        return nullptr;
    return std::make_unique<SocketWatch>(*opened, limit);
}

SocketWatch::Call::Call(SocketWatch* watch) : watch_(watch) {
    if (watch_)
        watch_->begin();
}

SocketWatch::Call::~Call() {
    if (watch_)
        watch_->end();
}

bool SocketWatch::fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

// Only an idle thread is woken: one waiting for an earlier deadline wakes then anyway and
// finds the later one; a wake-up per call would cost more than a short call itself.
void SocketWatch::begin() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // A nested call only raises depth, from 1 to 2 say, and keeps the outer call's deadline.
        if (depth_++ > 0)
            return;
        deadline_ = std::chrono::steady_clock::now() + limit_;
        wake = idle_;
    }
    if (wake)
        changed_.notify_one();
}

void SocketWatch::end() {
    std::lock_guard lock(mutex_);
    if (--depth_ == 0)
        deadline_.reset();
}

void SocketWatch::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!deadline_) {
            idle_ = true;
            changed_.wait(lock);
            idle_ = false;
            continue;
        }
        const auto deadline = *deadline_;
        changed_.wait_until(lock, deadline);
        // Loops on a spurious wake, on a stop, or when the call ended and another began with a new
        // deadline before this wake.
        if (stopping_ || !deadline_ || *deadline_ != deadline ||
            std::chrono::steady_clock::now() < deadline)
            continue;
        deadline_.reset();
        // The library may have closed its socket meanwhile and the number been given to
        // another: only the socket that was watched is shut down.
        if (inode_ != 0 && inodeOf(socket_) == inode_) {
            ::shutdown(socket_, SHUT_RDWR);
            // Stays true for the life of the watch.
            fired_ = true;
        }
    }
}

} // namespace tolvex
