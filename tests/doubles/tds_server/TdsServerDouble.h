#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvex::testing {

struct TdsDoubleOptions {
    std::string user = "admin";
    std::string password = "pulan5302#";
    std::vector<std::string> databases = {"vantor"};
    // CREATE TABLE and INSERT ... VALUES statements, separated by lines "GO".
    std::string setupSql;
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    // When set, the double also answers SQL Server Browser requests on UDP port 1434 of its
    // host for this instance name.
    std::string instance;
};

// One request the double received: kind ("login", "logout", "batch", "sp_executesql",
// "sp_prepexec", "sp_execute", "sp_unprepare", ...), its SQL, and its parameters as
// "type=value" ("type" alone for null).
struct RecordedRequest {
    std::string kind;
    std::string sql;
    std::vector<std::string> params;
};

// The SQL Server test double, run as a child process for the life of this object.
class TdsServerDouble {
public:
    // Throws std::runtime_error when it cannot start.
    explicit TdsServerDouble(TdsDoubleOptions options);
    ~TdsServerDouble();
    TdsServerDouble(const TdsServerDouble&) = delete;
    TdsServerDouble& operator=(const TdsServerDouble&) = delete;

    // A double on port 1433, SQL Server's own, of an unused loopback address 127.x.y.z, so that
    // connection strings that name no port or ",1433" reach it.
    static std::unique_ptr<TdsServerDouble> onDefaultPort(TdsDoubleOptions options);

    const std::string& host() const { return host_; }
    int port() const { return port_; }

    std::vector<RecordedRequest> requests() const;
    // The statements only (no logins and logouts).
    std::vector<RecordedRequest> statements() const;

    void dropNextRequest();            // the next request closes its connection unanswered
    void delayAnswers(double seconds); // every answer waits this long; 0 ends it
    void load(const std::string& setupSql);
    // Stops the double's process (SIGSTOP): the system still takes connections and requests,
    // nothing answers until thaw() (SIGCONT).
    void freeze();
    void thaw();

private:
    void control(const std::string& command);

    std::string dir_;
    std::string host_;
    int port_ = 0;
    int controlPort_ = 0;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    bool frozen_ = false;
};

// An address 127.x.y.z other than 127.0.0.1, picked at random.
std::string randomLoopbackAddress();

} // namespace tolvex::testing
