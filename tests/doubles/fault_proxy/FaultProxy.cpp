/*
 * Relays HTTP/1.1 traffic between test clients on an ephemeral loopback port and a service on
 * servicePort_, and can drop chosen answers. The constructor binds the listener and starts an
 * accept thread. Each accepted client gets a worker thread running serve, which reads one request
 * at a time, logs it, forwards it over a fresh service connection and relays the answer back.
 * loseAnswers arms a marker and a counter that takeLoss consumes. One mutex guards the request
 * log, the loss settings, the worker list and the set of open sockets, and stop() relies on that
 * set to unblock and join every worker.
 */
#include "FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <stdexcept>

namespace tolvex::testing {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// send may write fewer bytes than asked, so it loops. MSG_NOSIGNAL makes a closed peer give an
// error instead of SIGPIPE. Returns false on any error or zero-byte send, with EINTR retried.
bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads into buffer until it holds at least size bytes; false when the peer closed first.
bool fill(int fd, std::string& buffer, std::size_t size) {
    char chunk[16384];
    while (buffer.size() < size) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // recv may deliver more than size; the surplus stays in buffer for the next message on the
        // connection.
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

// One HTTP message (head and a body framed by Content-Length or chunked) off the front of
// buffer; nullopt when the connection ends first. readToClose: a response without framing.
std::optional<std::string> readMessage(int fd, std::string& buffer, bool readToClose) {
    std::size_t headEnd;
    // Asking for buffer.size() + 1 waits for at least one more byte before the next search for the
    // blank line ending the head.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!fill(fd, buffer, buffer.size() + 1))
            return std::nullopt;
    headEnd += 4;
    const std::string head = lower(buffer.substr(0, headEnd));
    std::size_t end = headEnd;
    // The head is lowered so header names match in any case; 17 is the length of
    // "\r\ncontent-length:". For a 100-byte head with "Content-Length: 42", end becomes 142.
    if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        end += std::stoul(head.substr(at + 17));
        if (!fill(fd, buffer, end))
            return std::nullopt;
    } else if (head.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
        // The search starts at headEnd - 2 so that a body consisting only of the zero chunk,
        // "0\r\n\r\n" right after the head, still matches by reusing the head's last CRLF. Adding
        // 7 covers "\r\n0\r\n\r\n".
        while ((end = buffer.find("\r\n0\r\n\r\n", headEnd - 2)) == std::string::npos)
            if (!fill(fd, buffer, buffer.size() + 1))
                return std::nullopt;
        end += 7;
    } else if (readToClose) {
        while (fill(fd, buffer, buffer.size() + 1)) {
        }
        end = buffer.size();
    }
    // Bytes after this message, such as a pipelined next request, stay in buffer for the next
    // call.
    std::string message = buffer.substr(0, end);
    buffer.erase(0, end);
    return message;
}

// Returns a connected loopback socket, or -1 with the socket closed when socket or connect fails.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

FaultProxy::FaultProxy(int servicePort) : servicePort_(servicePort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so the kernel picks a free port, and getsockname reads it
    // back into port_.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("fault proxy: cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    // The accept thread starts only once port_ and listener_ are set.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy() {
    stop();
}

std::string FaultProxy::hostSetting() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void FaultProxy::loseAnswers(const std::string& marker, int count) {
    std::lock_guard lock(mutex_);
    lossMarker_ = marker;
    lossCount_ = count;
}

std::vector<FaultProxy::Request> FaultProxy::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FaultProxy::stop() {
    // exchange makes only the first call do the work, so the destructor after an explicit stop()
    // returns at once.
    if (stopping_.exchange(true))
        return;
    // The acceptor notices stopping_ within one 20 ms poll. Joining it first means no worker is
    // added after workers_ is swapped out below.
    if (acceptor_.joinable())
        acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // shutdown wakes workers blocked in recv on either side; each worker then closes its own
        // sockets through untrack.
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker.join();
}

void FaultProxy::acceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The short poll time-out is what lets the loop see stopping_ without a connection
        // arriving.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(mutex_);
        open_.insert(client);
        // Connection numbers start at 1 and are assigned under the mutex, in accept order.
        const int connection = ++connections_;
        workers_.emplace_back([this, client, connection] { serve(client, connection); });
    }
}

bool FaultProxy::takeLoss(const std::string& head) {
    std::lock_guard lock(mutex_);
    // Each matching request uses up one loss; with an empty marker, find returns 0, so every
    // request matches while the count lasts.
    if (lossCount_ <= 0 || head.find(lossMarker_) == std::string::npos)
        return false;
    --lossCount_;
    return true;
}

void FaultProxy::track(int fd) {
    std::lock_guard lock(mutex_);
    open_.insert(fd);
    // A service socket opened after stop() has already shut down the others is shut down here, so
    // its worker cannot block on it.
    if (stopping_)
        ::shutdown(fd, SHUT_RDWR);
}

void FaultProxy::untrack(int fd) {
    std::lock_guard lock(mutex_);
    open_.erase(fd);
    ::close(fd);
}

void FaultProxy::serve(int client, int connection) {
    std::string fromClient;
    // order restarts at 1 for each client connection and counts the requests read on it.
    for (int order = 1; !stopping_; ++order) {
        auto request = readMessage(client, fromClient, false);
        if (!request)
            break;
        const std::string head = request->substr(0, request->find("\r\n\r\n"));
        // The loss is decided before forwarding, so the service still receives and answers the
        // request.
        const bool lose = takeLoss(head);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({connection, order, head, lose});
        }
        // One service connection per request keeps the service's own idle time-outs out of
        // the picture.
        int service = connectTo(servicePort_);
        if (service < 0)
            break;
        track(service);
        std::string fromService;
        std::optional<std::string> answer;
        if (sendAll(service, *request))
            answer = readMessage(service, fromService, true);
        untrack(service);
        // A lost answer is read in full and then dropped. Breaking here closes the client
        // connection without sending any of it.
        if (!answer || lose || !sendAll(client, *answer))
            break;
        // The client connection ends when the service's answer asks for it.
        if (lower(*answer).find("\r\nconnection: close") != std::string::npos)
            break;
    }
    ::shutdown(client, SHUT_RDWR);
    // untrack both removes the client socket from open_ and closes it.
    untrack(client);
}

} // namespace tolvex::testing
