#pragma once

#include <string>
#include <sys/types.h>

namespace tolvex::testing {

// A MariaDB server of its own for a test: a fresh data folder made by mariadb-install-db, the
// server listening on port 3306 (MySQL's own) of an unused loopback address 127.x.y.z and on
// its own socket. Stopped and removed with this object.
class MariaDbServer {
public:
    // Throws std::runtime_error when the server cannot be made or started.
    MariaDbServer();
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return 3306; }
    std::string socket() const { return dir_ + "/mysqld.sock"; }

    // Runs statements as the server's root user (UTF-8 client); throws with the client's
    // output when they fail.
    void run(const std::string& sql) const;

    // Stops the server process (SIGSTOP): connections are still accepted by the system, but
    // nothing answers until thaw().
    void freeze();
    void thaw();

private:
    bool start();
    void stop();

    std::string dir_;
    std::string host_;
    pid_t pid_ = -1; // the watchdog that runs the server
    int watchdogPipe_ = -1;
    pid_t frozen_ = -1;
};

} // namespace tolvex::testing
