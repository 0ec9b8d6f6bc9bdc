#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/types.h>
#include <thread>

namespace tolvex {

// The descriptors of the connected TCP sockets this process holds.
std::set<int> connectedTcpSockets();

// Bounds the blocking calls that a library makes on a socket it owns: a call still running
// `limit` after it began has the socket shut down, so that the library sees the connection
// end and returns. The descriptor is never closed here; the library keeps owning it.
class SocketWatch {
public:
    SocketWatch(int socket, std::chrono::milliseconds limit);
    ~SocketWatch();
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // A watch on the one connected TCP socket opened since `before` was taken; none when
    // there is no such socket or more than one.
    static std::unique_ptr<SocketWatch> onNewSocket(const std::set<int>& before,
                                                    std::chrono::milliseconds limit);

    // One watched call, from its making to its end; a call made inside another counts as
    // part of it. No watch, no bound.
    class Call {
    public:
        explicit Call(SocketWatch* watch);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        SocketWatch* watch_;
    };

    // Whether a call outlasted the limit and the socket was shut down.
    bool fired() const;

private:
    void begin();
    void end();
    void run();

    const int socket_;
    ino_t inode_ = 0;
    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int depth_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool idle_ = false; // the thread waits for a call without any deadline
    bool fired_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tolvex
