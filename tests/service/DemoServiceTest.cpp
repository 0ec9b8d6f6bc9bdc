#include "ServiceFixture.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvex::testing {
namespace {

// The demo stack's service: the executable, started as the demo scripts start it.
class DemoService {
public:
    // Spawns the service with port 0 and its standard output on a pipe, then reads the first
    // printed line as the banner that host() parses.
    DemoService() {
        const std::string program = SOAP_SERVICE_DOUBLE_PROGRAM;
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {program, "--port", "0"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Closes the parent's write end; without this, the reads in stop() would never see end of
        // file.
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
        banner_ = readLine();
    }
    // Signals only while pid_ is positive, so after stop() it just closes the pipe.
    ~DemoService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // Returns the text between " on " and the next space in the banner, or the rest of the line
    // when no space follows.
    std::string host() const {
        auto start = banner_.find(" on ");
        auto end = banner_.find(' ', start + 4);
        return banner_.substr(start + 4, end - start - 4);
    }

    // Ends the service and answers everything it printed after its first line.
    std::string stop() {
        kill(pid_, SIGTERM);
        std::string rest;
        char buffer[4096];
        // Reads until end of file, which comes once the terminated service closes its output; only
        // then is it reaped.
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;)
            rest.append(buffer, static_cast<std::size_t>(n));
        waitpid(pid_, &status_, 0);
        // Marks the process as gone so the destructor does not signal it again.
        pid_ = -1;
        return rest;
    }
    int status() const { return status_; }

private:
    std::string readLine() {
        std::string line;
        char c;
        // Reads one byte at a time so nothing past the first line is taken from the pipe, and
        // stop() still returns all later output.
        while (read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    std::string banner_;
};

using DemoServiceTest = ServiceFixture;

TEST_F(DemoServiceTest, DemoAccountSignsInAndUploadsArePrinted) {
    DemoService demo;
    ASSERT_FALSE(demo.host().empty());
    useHost(demo.host());
    ASSERT_TRUE(Soap_Connect());
    std::string message;
    EXPECT_FALSE(Web_Login("demo", "wrong", message));
    EXPECT_EQ(message, "회원인증 - 실패");
    ASSERT_TRUE(Web_Login("demo", "demo1234", message));
    EXPECT_EQ(signInState().CertCode, "DEMO-CERT-0001");

    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string code;
    auto document = memberDocument({{"01012345678", "홍길동"}, {"01098765432", "김 & 이"}});
    EXPECT_TRUE(
        UploadData_Execute(document, "데모그룹", first, second, accepted, refused, third, code));
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(refused, 0);

    std::string printed = demo.stop();
    // The service must end with status zero on SIGTERM, not by the signal itself.
    EXPECT_TRUE(WIFEXITED(demo.status()) && WEXITSTATUS(demo.status()) == 0);
    EXPECT_THAT(printed, ::testing::HasSubstr("sign-in: ID demo -> R1001"));
    EXPECT_THAT(printed, ::testing::HasSubstr("upload: ID demo, group \"데모그룹\", 2 members"));
    EXPECT_THAT(printed, ::testing::HasSubstr("01098765432 김 & 이"));
    // The right password must appear nowhere in the service's printed output.
    EXPECT_EQ(printed.find("demo1234"), std::string::npos) << "a password was printed";
}

} // namespace
} // namespace tolvex::testing
