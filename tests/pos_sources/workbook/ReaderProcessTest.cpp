// The workbook readers run in the reader program, started with exec: a reader neither holds
// what the program holds nor inherits the state of the program's other threads.
#include "TestHelpers.h"
#include "WorkbookFixtures.h"
#include "platform/SingleInstance.h"
#include "pos_sources/workbook/WorkbookConnection.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;
using workbook::WorkbookConnection;
using workbook::WorkbookFormat;

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/tolvex-reader-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The files the process holds a descriptor of.
std::vector<std::string> openFiles(const std::string& pid) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", ec)) {
        auto target = fs::read_symlink(entry.path(), ec);
        if (!ec)
            files.push_back(target.string());
    }
    return files;
}

// A child forked without exec inherits every descriptor: the single-instance lock then
// outlives a program that was force-quit while that child hung. No reader holds it, one
// that waits for the program's next request nor one given a file that never ends.
TEST(FileReaderProcess, NoReaderHoldsTheSingleInstanceLock) {
    TempFolder dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> savedRuntime =
        runtime ? std::optional<std::string>(runtime) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    SingleInstanceLock lock;
    ASSERT_TRUE(lock.acquire("tolvex-reader-test"));
    std::string lockFile;
    for (const auto& file : openFiles("self"))
        if (file.rfind(dir.path(), 0) == 0)
            lockFile = file;
    ASSERT_FALSE(lockFile.empty());

    const std::string workbookFile =
        writeWorkbook(memberWorkbook(), Writer::Xlwt, dir.path(), "m.xls");
    WorkbookConnection held;
    ASSERT_TRUE(held.open("cs", workbookFile, WorkbookFormat::Xls));

    const std::string fifo = dir.path() + "/never-ends.xls";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> refused = false;
    std::thread opener([&] {
        WorkbookConnection connection;
        refused = !connection.open("cs", fifo, WorkbookFormat::Xls);
    });
    // Both readers had their time to start.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!refused && tolvex::testing::childProcesses().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto readers = tolvex::testing::childProcesses();
    EXPECT_FALSE(readers.empty());
    for (const auto& reader : readers)
        for (const auto& file : openFiles(std::to_string(reader.pid)))
            EXPECT_NE(file, lockFile) << "reader " << reader.pid;

    // Whatever waits on the pipe gets its end.
    int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ::close(end);
    opener.join();
    EXPECT_TRUE(refused);
    if (savedRuntime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// glibc's iconv keeps a lock while a descriptor opens or closes; a child forked without exec
// while another thread held it waited forever in FreeXL's iconv_open. A reader started with
// exec starts clean.
TEST(FileReaderProcess, WorkbooksOpenWhileAnotherThreadOpensAndClosesIconv) {
    TempFolder dir;
    const std::string file = writeWorkbook(memberWorkbook(), Writer::Xlwt, dir.path(), "m.xls");
    std::atomic<bool> stop = false;
    std::vector<std::thread> churn;
    for (const char* from : {"CP949", "UTF-16LE", "EUC-KR", "ISO-8859-1"})
        churn.emplace_back([&stop, from] {
            while (!stop) {
                iconv_t cd = ::iconv_open("UTF-8", from);
                if (cd != reinterpret_cast<iconv_t>(-1))
                    ::iconv_close(cd);
            }
        });
    for (int i = 0; i < 20; ++i) {
        WorkbookConnection connection;
        if (!connection.open("cs", file, WorkbookFormat::Xls)) {
            ADD_FAILURE() << "open " << i;
            continue;
        }
        EXPECT_EQ(connection.query("SELECT count(*) FROM [회원목록$]", {}).rows.size(), 1u);
    }
    stop = true;
    for (auto& thread : churn)
        thread.join();
}

} // namespace
} // namespace tolvex::testing
