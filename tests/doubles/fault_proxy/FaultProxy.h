#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tolvex::testing {

// An HTTP/1.1 proxy on loopback in front of a service, as a client reaches it: it keeps the
// client's connections alive, passes every request on, and can lose an answer the way a
// proxy or server that closes a connection at the wrong moment does.
class FaultProxy {
public:
    struct Request {
        int connection = 0;        // 1 for the first connection a client opened, and so on
        int orderOnConnection = 0; // 1 for a connection's first request
        std::string head;          // request line and headers
        bool answerLost = false;
    };

    explicit FaultProxy(int servicePort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return port_; }
    std::string hostSetting() const; // "127.0.0.1:port"

    // The next count requests whose head contains marker reach the service; the service's
    // answer is then thrown away and the client's connection closed without a byte of it.
    void loseAnswers(const std::string& marker, int count = 1);

    std::vector<Request> requests() const;
    void stop();

private:
    void acceptLoop();
    void serve(int client, int connection);
    bool takeLoss(const std::string& head);
    void track(int fd);
    void untrack(int fd);

    int servicePort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::set<int> open_;
    std::vector<Request> requests_;
    std::string lossMarker_;
    int lossCount_ = 0;
    int connections_ = 0;
};

} // namespace tolvex::testing
