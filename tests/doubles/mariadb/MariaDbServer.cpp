/*
 * Runs a private MariaDB server for one test. The constructor makes a temporary folder and fills a
 * data directory with mariadb-install-db. It then tries up to ten random loopback addresses until
 * start() sees the server answer "SELECT 1". The server runs as a grandchild under a forked
 * watchdog that holds the read end of a pipe. When the write end closes, through stop() or because
 * the test process ended, the watchdog sends SIGTERM and then SIGKILL, and removes the folder.
 * run() feeds SQL through the mariadb client over the socket file. freeze and thaw signal the
 * server process named in its pid file.
 */
#include "MariaDbServer.h"
#include "StoppedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, passed to posix_spawn so children see the same variables.
extern char** environ;

namespace tolvex::testing {

namespace {

// argv[0] must be a full path because posix_spawn does not search PATH. stdin comes from input,
// stdout is appended to output, and stderr is a copy of stdout. The argv pointers point into args,
// which lives until the call returns. Throws when the program cannot be started.
pid_t spawn(std::vector<std::string> args, const std::string& input, const std::string& output) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + " (is mariadb-server installed?)");
    return pid;
}

// Starts the server under a watchdog process that ends it as soon as the test process is gone
// (the pipe from the test closes, also on a crash) and removes its folder, so that nothing
// outlives the test. Answers the watchdog; closing watchdogPipe stops the server.
pid_t spawnServer(std::vector<std::string> args, const std::string& output, int& watchdogPipe,
                  const std::string& folder) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC keeps the write end out of programs started later, such as the client, other
    // servers or the server itself. An extra copy of the write end would keep the pipe open after
    // the test process ends.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for mariadbd");
    pid_t watchdog = ::fork();
    if (watchdog < 0)
        throw std::runtime_error("cannot start " + args[0]);
    // The parent keeps only the write end; the watchdog keeps only the read end.
    if (watchdog > 0) {
        ::close(fds[0]);
        watchdogPipe = fds[1];
        return watchdog;
    }
    ::close(fds[1]);
    // In the watchdog: start the server, then watch both the pipe and the server.
    pid_t server = ::fork();
    if (server == 0) {
        // If execv fails, the server child exits with 127, which the watchdog then sees as a
        // server that ended.
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, 200);
        // A failed fork, or a server that ended on its own (reaped here), ends the watchdog;
        // start() takes the watchdog's exit as a failed start.
        if (server < 0 || ::waitpid(server, nullptr, WNOHANG) == server)
            ::_exit(1);
        // Readiness also comes from the pipe's hang-up when every write end is closed, which is
        // how both stop() and a crashed test are noticed.
        if (ready > 0) {
            ::kill(server, SIGTERM);
            // Up to 300 waits of 100 ms, about 30 s, for a clean shutdown before SIGKILL.
            for (int i = 0; i < 300 && ::waitpid(server, nullptr, WNOHANG) != server; ++i)
                ::usleep(100000);
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            ::_exit(0);
        }
    }
}

// Retries on EINTR. Returns the exit code, or -1 when the child was ended by a signal.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string randomLoopbackAddress() {
    // Seeded once per process and shared by every call.
    static std::mt19937 rng{std::random_device{}()};
    // 1 to 254 leaves out 0 and 255 in each of the last three octets.
    std::uniform_int_distribution<int> octet(1, 254);
    return "127." + std::to_string(octet(rng)) + "." + std::to_string(octet(rng)) + "." +
           std::to_string(octet(rng));
}

std::vector<std::string> asUser(std::vector<std::string> args) {
    // The server refuses to run as root unless told to.
    if (::geteuid() == 0)
        args.push_back("--user=root");
    return args;
}

} // namespace

MariaDbServer::MariaDbServer() {
    // mkdtemp replaces the XXXXXX in the array itself, so pattern holds the folder name
    // afterwards.
    char pattern[] = "/tmp/tolvex-mariadb-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("no temporary folder for MariaDB");
    dir_ = pattern;
    // An empty file to serve as the installer's standard input.
    std::ofstream(dir_ + "/empty");
    pid_t install =
        spawn(asUser({"/usr/bin/mariadb-install-db", "--no-defaults", "--datadir=" + dir_ + "/data",
                      "--auth-root-authentication-method=normal", "--skip-test-db",
                      // Temporary tables are named after the process id: servers of other
                      // test runs must not meet in /tmp.
                      "--tmpdir=" + dir_}),
              dir_ + "/empty", dir_ + "/install.log");
    if (waitFor(install) != 0) {
        std::string log = readFile(dir_ + "/install.log");
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("mariadb-install-db failed: " + log);
    }
    // A failed start has already closed its watchdog pipe, so each attempt begins with no server
    // running.
    for (int attempt = 0; attempt < 10; ++attempt) {
        host_ = randomLoopbackAddress();
        if (start())
            return;
    }
    std::string log = readFile(dir_ + "/server.log");
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("mariadbd did not start: " + log);
}

MariaDbServer::~MariaDbServer() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool MariaDbServer::start() {
    // The fixed port 3306 is possible because each server binds its own loopback address.
    pid_ =
        spawnServer(asUser({"/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + dir_ + "/data",
                            "--socket=" + socket(), "--port=3306", "--bind-address=" + host_,
                            "--pid-file=" + dir_ + "/mariadbd.pid", "--skip-name-resolve",
                            "--skip-log-bin", "--innodb-buffer-pool-size=32M", "--tmpdir=" + dir_}),
                    dir_ + "/server.log", watchdogPipe_, dir_);
    // Up to 300 rounds of about 100 ms each. run() throws while the server does not answer yet, so
    // a plain query is used to check readiness.
    for (int i = 0; i < 300; ++i) {
        // The watchdog ends only when the server ended, so the start failed and a new address is
        // worth trying.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1; // did not start, most likely the address was taken
            ::close(watchdogPipe_);
            watchdogPipe_ = -1;
            return false;
        }
        try {
            run("SELECT 1");
            return true;
        } catch (const std::runtime_error&) {
            ::usleep(100000);
        }
    }
    stop();
    return false;
}

void MariaDbServer::freeze() {
    std::string text = readFile(dir_ + "/mariadbd.pid");
    // The pid file names mariadbd itself; pid_ is the watchdog, which must keep running.
    pid_t server = static_cast<pid_t>(std::atol(text.c_str()));
    if (server <= 0 || ::kill(server, SIGSTOP) != 0)
        throw std::runtime_error("cannot stop mariadbd (pid file: " + text + ")");
    // frozen_ is set before the wait, so thaw() and stop() still send SIGCONT when the wait fails
    // and throws.
    frozen_ = server;
    if (!waitUntilStopped(server))
        throw std::runtime_error("mariadbd did not stop");
}

void MariaDbServer::thaw() {
    if (frozen_ > 0)
        ::kill(frozen_, SIGCONT);
    frozen_ = -1;
}

void MariaDbServer::stop() {
    thaw(); // a stopped server would never see the watchdog's SIGTERM
    if (watchdogPipe_ >= 0) {
        ::close(watchdogPipe_);
        watchdogPipe_ = -1;
    }
    // Waiting on the watchdog covers its time to end the server and remove the folder.
    if (pid_ > 0)
        waitFor(pid_);
    pid_ = -1;
}

// Goes through the socket file rather than TCP, so host_ plays no part. Each call truncates
// statements.sql and client.log. A non-zero client exit throws with the client's output, which
// start() relies on while polling.
void MariaDbServer::run(const std::string& sql) const {
    std::string input = dir_ + "/statements.sql";
    std::string output = dir_ + "/client.log";
    std::ofstream(input, std::ios::trunc) << sql << "\n";
    std::ofstream(output, std::ios::trunc);
    pid_t pid = spawn({"/usr/bin/mariadb", "--no-defaults", "--socket=" + socket(), "--user=root",
                       "--default-character-set=utf8mb4", "--batch"},
                      input, output);
    if (waitFor(pid) != 0)
        throw std::runtime_error("mariadb client failed: " + readFile(output));
}

} // namespace tolvex::testing
