/*
 * Runs a Python TDS server double as a child process and reads back what it recorded. The
 * constructor writes the setup SQL and an empty record file into a fresh folder under /tmp, spawns
 * /usr/bin/python3 with pipes on stdin and stdout, and waits for a "READY port controlPort" line.
 * Tests then steer the child with one-line commands on its control port, pause and resume it with
 * SIGSTOP and SIGCONT, and read record.txt through requests(). The destructor resumes the child,
 * closes its stdin so it ends, kills it if it outlasts about two seconds, and removes the folder.
 */
#include "TdsServerDouble.h"
#include "StoppedProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace tolvex::testing {

namespace {

// A backslash followed by t, n or r becomes a tab, newline or carriage return; any other character
// after a backslash stands for itself, so "a\\tb" gives a, tab, b. A lone backslash at the end is
// kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Splits on raw tabs before unescaping, so an escaped tab stays inside its field. An empty line
// gives one empty field and a trailing tab gives a trailing empty field.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(unescape(line.substr(start, tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Reads one byte at a time so nothing after the newline is taken from the descriptor. It stops at
// a newline, end of file or error, and drops the newline.
std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

std::string randomLoopbackAddress() {
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> octet(1, 254);
    return "127." + std::to_string(octet(rng)) + "." + std::to_string(octet(rng)) + "." +
           std::to_string(octet(rng));
}

TdsServerDouble::TdsServerDouble(TdsDoubleOptions options) : host_(options.host) {
    char pattern[] = "/tmp/tolvex-tds-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("no temporary folder for the TDS double");
    dir_ = pattern;
    std::ofstream(dir_ + "/setup.sql") << options.setupSql;
    // The record file exists from the start, so requests() finds an empty list rather than no
    // file.
    std::ofstream(dir_ + "/record.txt");

    std::vector<std::string> args = {"/usr/bin/python3", TOLVEX_TDS_DOUBLE_SCRIPT,
                                     "--host",           options.host,
                                     "--port",           std::to_string(options.port),
                                     "--user",           options.user,
                                     "--password",       options.password,
                                     "--setup",          dir_ + "/setup.sql",
                                     "--record",         dir_ + "/record.txt"};
    if (!options.instance.empty()) {
        args.push_back("--instance");
        args.push_back(options.instance);
    }
    for (const auto& db : options.databases) {
        args.push_back("--database");
        args.push_back(db);
    }
    // The pointers point into args, which must outlive the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        throw std::runtime_error("no pipe for the TDS double");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads the in pipe as stdin and writes the out pipe as stdout.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the parent's write end of its own stdin, or it would never see that
    // input close.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps the write end of the child's stdin; closing it later is what ends the
    // child.
    stdinFd_ = in[1];
    if (rc != 0) {
        ::close(out[0]);
        ::close(stdinFd_);
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("cannot start /usr/bin/python3 for the TDS double");
    }
    std::string ready = readLine(out[0]);
    ::close(out[0]);
    std::istringstream words(ready);
    std::string word;
    // A line "READY 1433 40123" sets port_ to 1433 and controlPort_ to 40123; an empty line from a
    // child that died leaves word empty.
    words >> word >> port_ >> controlPort_;
    if (word != "READY") {
        ::close(stdinFd_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("the TDS double did not start: " + ready);
    }
}

TdsServerDouble::~TdsServerDouble() {
    thaw(); // a stopped double would never see its input close
    if (stdinFd_ >= 0)
        ::close(stdinFd_); // the double ends when its input closes
    if (pid_ > 0) {
        // 100 polls of 20 ms give the child about two seconds to exit before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(20000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(dir_, ec);
}

// Tries up to 20 random loopback addresses on port 1433; each failed start is caught and only the
// last message is reported.
std::unique_ptr<TdsServerDouble> TdsServerDouble::onDefaultPort(TdsDoubleOptions options) {
    std::string lastError;
    for (int attempt = 0; attempt < 20; ++attempt) {
        options.host = randomLoopbackAddress();
        options.port = 1433;
        try {
            return std::make_unique<TdsServerDouble>(options);
        } catch (const std::exception& e) {
            lastError = e.what();
        }
    }
    throw std::runtime_error("no loopback address free for port 1433: " + lastError);
}

// Each line holds the kind, then the SQL, then the parameters; a line with only "login" gives
// empty SQL and no parameters.
std::vector<RecordedRequest> TdsServerDouble::requests() const {
    std::vector<RecordedRequest> out;
    std::ifstream in(dir_ + "/record.txt");
    std::string line;
    while (std::getline(in, line)) {
        auto fields = splitTabs(line);
        RecordedRequest r;
        r.kind = fields[0];
        r.sql = fields.size() > 1 ? fields[1] : "";
        for (std::size_t i = 2; i < fields.size(); ++i)
            r.params.push_back(fields[i]);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<RecordedRequest> TdsServerDouble::statements() const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
        if (r.kind != "login" && r.kind != "logout")
            out.push_back(r);
    return out;
}

// Opens one TCP connection per command to host_ on the control port, sends the command and a
// newline, and throws unless the answer line is exactly "OK".
void TdsServerDouble::control(const std::string& command) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(controlPort_));
    ::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot reach the TDS double's control port");
    }
    std::string line = command + "\n";
    ::send(fd, line.data(), line.size(), 0);
    std::string answer = readLine(fd);
    ::close(fd);
    if (answer != "OK")
        throw std::runtime_error("the TDS double refused: " + command);
}

void TdsServerDouble::dropNextRequest() {
    control("drop");
}

void TdsServerDouble::delayAnswers(double seconds) {
    // std::to_string prints six decimals, so 0.5 is sent as "delay 0.500000".
    control("delay " + std::to_string(seconds));
}

void TdsServerDouble::load(const std::string& setupSql) {
    // Each load overwrites the same file, and the child is given its path.
    std::string path = dir_ + "/load.sql";
    std::ofstream(path) << setupSql;
    control("load " + path);
}

void TdsServerDouble::freeze() {
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0)
        throw std::runtime_error("cannot stop the TDS double");
    // frozen_ is set before the wait, so if the wait throws, thaw in the destructor still resumes
    // the child.
    frozen_ = true;
    if (!waitUntilStopped(pid_))
        throw std::runtime_error("the TDS double did not stop");
}

void TdsServerDouble::thaw() {
    if (frozen_ && pid_ > 0)
        ::kill(pid_, SIGCONT);
    frozen_ = false;
}

} // namespace tolvex::testing
