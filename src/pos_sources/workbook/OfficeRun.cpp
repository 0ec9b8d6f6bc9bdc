#include "pos_sources/workbook/OfficeRun.h"

#include "platform/AtomicFile.h"
#include "platform/DoEvents.h"
#include "pos_sources/workbook/LibreOfficeResave.h"
#include "pos_sources/workbook/ResaveMacro.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tolvex::workbook {

namespace fs = std::filesystem;

namespace {

// LibreOffice's exit status that asks its launcher to start it again; soffice.bin is started
// here without that launcher, so that it ends with this program.
constexpr int kRestartRequested = 81;
constexpr const char* kTemplate = "template";
constexpr const char* kTemplateAttempt = "template.new-";
constexpr const char* kRuns = "runs";
constexpr const char* kRunLock = "run.lock";
// Held while runs are set up; never deleted.
constexpr const char* kSetupLock = "tolvex.lock";

void closeLock(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// An exclusive lock on the file, waited for until the deadline when `wait`; -1 when not taken.
int takeLock(const fs::path& path, bool wait, Deadline deadline) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if ((errno != EWOULDBLOCK && errno != EINTR) || !wait || millisecondsLeft(deadline) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        DoEvents();
    }
    closeLock(fd);
    return -1;
}

bool initialised(const fs::path& profile) {
    std::error_code ec;
    return fs::is_regular_file(profile / "user" / "basic" / "Standard" / "Module1.xba", ec);
}

// A folder that a killed program left: the LibreOffice still on its profile is ended first.
void removeLeftFolder(const fs::path& folder, const fs::path& profile) {
    endProgramsWithArgument(userInstallationArgument(profile));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Under the setup lock: every run folder whose lock is free, and every unfinished template,
// belongs to a program that has ended.
void removeLeftovers(const fs::path& root) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / kRuns, ec)) {
        int lock = takeLock(entry.path() / kRunLock, false, {});
        if (lock >= 0)
            removeLeftFolder(entry.path(), entry.path() / "profile");
        closeLock(lock);
    }
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.path().filename().string().rfind(kTemplateAttempt, 0) == 0)
            removeLeftFolder(entry.path(), entry.path());
}

std::vector<std::string> officeArguments(const fs::path& profile, const std::string& macro) {
    return {userInstallationArgument(profile),
            "--headless",
            "--invisible",
            "--nologo",
            "--norestore",
            "--nodefault",
            "--nolockcheck",
            "macro:///" + macro};
}

ProgramRun runOffice(const std::string& program, const fs::path& profile, const std::string& macro,
                     const std::vector<std::string>& environment, Deadline deadline) {
    ProgramOptions options;
    options.args = officeArguments(profile, macro);
    options.environment = environment;
    options.ownGroup = true;
    ProgramRun run;
    for (int start = 0; start < 2; ++start) {
        run = runProgram(program, options, millisecondsLeft(deadline), DoEvents);
        if (run.exitCode != kRestartRequested)
            break;
    }
    return run;
}

std::string makeTemporaryFolder(const fs::path& pattern) {
    std::string path = pattern.string();
    return ::mkdtemp(path.data()) ? path : std::string();
}

// Fills a new profile in a folder of its own and puts it in place whole, so that a profile
// that never finished filling is never used.
bool makeTemplate(const std::string& program, const fs::path& root, Deadline deadline) {
    const std::string attempt =
        makeTemporaryFolder(root / (std::string(kTemplateAttempt) + "XXXXXX"));
    if (attempt.empty())
        return false;
    const auto run = runOffice(program, attempt, "Standard.Module1.Main", {}, deadline);
    std::error_code ec;
    if (!run.started || run.timedOut || !initialised(attempt)) {
        fs::remove_all(attempt, ec);
        return false;
    }
    fs::remove(fs::path(attempt) / ".lock", ec);
    fs::remove_all(root / kTemplate, ec);
    fs::rename(attempt, root / kTemplate, ec);
    if (ec)
        fs::remove_all(attempt, ec);
    return initialised(root / kTemplate);
}

} // namespace

int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::string userInstallationArgument(const fs::path& profile) {
    return "-env:UserInstallation=" + fileUrl(profile.string());
}

OfficeRun::~OfficeRun() {
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    closeLock(lock_);
}

bool OfficeRun::prepare(const std::string& program, const fs::path& root, Deadline deadline) {
    std::error_code ec;
    fs::create_directories(root / kRuns, ec);
    int setup = takeLock(root / kSetupLock, true, deadline);
    if (setup < 0)
        return false;
    removeLeftovers(root);
    const bool ready = initialised(root / kTemplate) || makeTemplate(program, root, deadline);
    if (ready) {
        folder_ = makeTemporaryFolder(root / kRuns / "run-XXXXXX");
        if (!folder_.empty())
            lock_ = takeLock(folder_ / kRunLock, false, {});
    }
    closeLock(setup);
    if (!ready || lock_ < 0)
        return false;
    // The template only changes while no filled one exists: no lock is needed to copy it.
    fs::create_directories(profile(), ec);
    fs::copy(root / kTemplate / "user", profile() / "user",
             fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
    return !ec && initialised(profile());
}

bool OfficeRun::addModule(const std::string& name, const std::string& moduleXml) const {
    const fs::path standard = profile() / "user" / "basic" / "Standard";
    return writeOwnFile((standard / (name + ".xba")).string(), moduleXml) &&
           writeOwnFile((standard / "script.xlb").string(), standardLibrary(name));
}

ProgramRun OfficeRun::runMacro(const std::string& program, const std::string& macro,
                               const std::vector<std::string>& environment,
                               Deadline deadline) const {
    return runOffice(program, profile(), macro, environment, deadline);
}

} // namespace tolvex::workbook
