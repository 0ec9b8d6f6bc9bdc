/*
 * Tests that SocketWatch picks out the one connected TCP socket opened since a connectedTcpSockets
 * snapshot, and that a Call outlasting the limit shuts that socket down. A loopback Listener makes
 * client connections that wait unaccepted in its backlog. readsEnd checks without blocking whether
 * a socket reads end of file. Each test takes the snapshot before connecting, so the new client is
 * the only difference.
 */
#include "platform/SocketWatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// A loopback listener; connections wait in its backlog, never accepted.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address is zeroed, so it binds to port 0 and the kernel picks a free port; length is
        // in-out for getsockname, which reads the chosen port back into addr_ for connect.
        socklen_t length = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &length);
    }
    ~Listener() { ::close(fd_); }
    int connect() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_), 0);
        return fd;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    sockaddr_in addr_{};
};

// Whether the peer's end reads as closed at once (a shut-down socket reads end of file).
bool readsEnd(int fd) {
    char c;
    // With MSG_DONTWAIT, recv returns -1 (EAGAIN) rather than blocking on an open, idle socket, so
    // only a real end of file gives 0.
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST(SocketWatch, FindsTheOneSocketOpenedSinceTheSnapshot) {
    Listener listener;
    const auto before = connectedTcpSockets();
    EXPECT_EQ(before.count(listener.fd()), 0u); // listening, not connected
    const int client = listener.connect();
    EXPECT_EQ(connectedTcpSockets().count(client), 1u);
    // One socket differs from the snapshot, so a watch is made; once a second connection also
    // differs, onNewSocket returns null.
    EXPECT_NE(SocketWatch::onNewSocket(before, 1s), nullptr);
    const int second = listener.connect();
    EXPECT_EQ(SocketWatch::onNewSocket(before, 1s), nullptr); // which one is not known
    ::close(second);
    ::close(client);
}

TEST(SocketWatch, ACallOutlastingTheLimitHasTheSocketShutDown) {
    Listener listener;
    const auto before = connectedTcpSockets();
    const int client = listener.connect();
    auto watch = SocketWatch::onNewSocket(before, 100ms);
    ASSERT_NE(watch, nullptr);
    { SocketWatch::Call quick(watch.get()); }
    // A Call that ends at once stays under 100 ms, so nothing fires and the client does not read
    // end of file.
    EXPECT_FALSE(watch->fired());
    EXPECT_FALSE(readsEnd(client));
    {
        SocketWatch::Call slow(watch.get());
        SocketWatch::Call inner(watch.get()); // part of the same call
        // 400 ms is four times the 100 ms limit, giving the watch time to fire while the call is
        // still open.
        std::this_thread::sleep_for(400ms);
    }
    EXPECT_TRUE(watch->fired());
    EXPECT_TRUE(readsEnd(client));
    ::close(client);
}

TEST(SocketWatch, ASocketThatTookTheNumberIsLeftAlone) {
    Listener listener;
    const auto before = connectedTcpSockets();
    const int client = listener.connect();
    auto watch = SocketWatch::onNewSocket(before, 100ms);
    ASSERT_NE(watch, nullptr);
    const int other = listener.connect();
    // dup2 closes the watched socket and puts another connection on its number; the test expects
    // the watch to leave that connection alone.
    ASSERT_EQ(::dup2(other, client), client); // the watched socket is gone, its number reused
    {
        SocketWatch::Call slow(watch.get());
        std::this_thread::sleep_for(400ms);
    }
    EXPECT_FALSE(watch->fired());
    EXPECT_FALSE(readsEnd(client));
    ::close(other);
    ::close(client);
}

} // namespace
} // namespace tolvex
