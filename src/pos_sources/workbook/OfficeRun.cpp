#include "pos_sources/workbook/OfficeRun.h"

#include "platform/AtomicFile.h"
#include "platform/DoEvents.h"
#include "pos_sources/workbook/LibreOfficeResave.h"
#include "pos_sources/workbook/ResaveMacro.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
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
// LibreOffice's temporary files, in the folder of the run or of the template being filled.
constexpr const char* kTemporaryFolder = "tmp";
// The processor time that counts as progress, and how often it is looked at.
constexpr long long kProgressMilliseconds = 20;
constexpr int kWatchStepMilliseconds = 250;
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
    removeOfficeSocket(profile);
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

// The processor time a program and the children it waited for used, in milliseconds; -1 when
// it cannot be read.
long long processorMilliseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program's name, in parentheses, may hold anything; the fields follow the last one.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    // Fields 3 to 13, then 14 to 17: utime, stime, cutime, cstime.
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long long ticks[4] = {};
    for (long long& t : ticks)
        fields >> t;
    if (!fields)
        return -1;
    static const long perSecond = ::sysconf(_SC_CLK_TCK);
    return (ticks[0] + ticks[1] + ticks[2] + ticks[3]) * 1000 / (perSecond > 0 ? perSecond : 100);
}

// One start of LibreOffice, ended when it has used no processor time for `silence` (a hung
// one) or at the deadline, whichever comes first.
ProgramRun runWatched(const std::string& program, const ProgramOptions& options, Deadline deadline,
                      std::chrono::milliseconds silence) {
    ProgramRun run;
    Process office;
    if (!office.start(program, options))
        return run;
    run.started = true;
    long long used = processorMilliseconds(office.pid());
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        if (office.wait(std::min(kWatchStepMilliseconds, millisecondsLeft(deadline)), DoEvents)) {
            run.exitCode = office.exitCode();
            return run;
        }
        const long long now = processorMilliseconds(office.pid());
        // Where its processor time cannot be read, only the deadline ends it.
        if (now < 0 || now >= used + kProgressMilliseconds) {
            used = now;
            lastProgress = std::chrono::steady_clock::now();
        }
        if (millisecondsLeft(deadline) == 0 ||
            std::chrono::steady_clock::now() - lastProgress >= silence) {
            office.end();
            run.timedOut = true;
            return run;
        }
    }
}

ProgramRun runOffice(const std::string& program, const fs::path& profile, const fs::path& temporary,
                     const std::string& macro, const std::vector<std::string>& environment,
                     Deadline deadline, std::chrono::milliseconds silence) {
    std::error_code ec;
    fs::create_directories(temporary, ec);
    ProgramOptions options;
    options.args = officeArguments(profile, macro);
    options.environment = environment;
    options.environment.push_back("TMPDIR=" + temporary.string());
    options.ownGroup = true;
    ProgramRun run;
    for (int start = 0; start < 2; ++start) {
        run = runWatched(program, options, deadline, silence);
        removeOfficeSocket(profile);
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
bool makeTemplate(const std::string& program, const fs::path& root, Deadline deadline,
                  std::chrono::milliseconds silence) {
    const std::string attempt =
        makeTemporaryFolder(root / (std::string(kTemplateAttempt) + "XXXXXX"));
    if (attempt.empty())
        return false;
    const fs::path temporary = fs::path(attempt) / kTemporaryFolder;
    const auto run =
        runOffice(program, attempt, temporary, "Standard.Module1.Main", {}, deadline, silence);
    std::error_code ec;
    if (!run.started || run.timedOut || !initialised(attempt)) {
        fs::remove_all(attempt, ec);
        return false;
    }
    fs::remove(fs::path(attempt) / ".lock", ec);
    fs::remove_all(temporary, ec);
    fs::remove_all(root / kTemplate, ec);
    fs::rename(attempt, root / kTemplate, ec);
    if (ec)
        fs::remove_all(attempt, ec);
    return initialised(root / kTemplate);
}

} // namespace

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

int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::string userInstallationArgument(const fs::path& profile) {
    return "-env:UserInstallation=" + fileUrl(profile.string());
}

void removeOfficeSocket(const fs::path& profile) {
    // LibreOffice names it by the MD5 of the profile's URL as it writes it (these characters
    // left as they are, every other byte percent-encoded) in UTF-16 (little-endian here; the
    // URL is ASCII), each byte of the digest in hexadecimal without a leading zero.
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : fs::absolute(profile).lexically_normal().string()) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || std::strchr("/-_.~!$&'()*+,:=@", c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    std::string units;
    for (char c : url) {
        units += c;
        units += '\0';
    }
    GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(units.data()),
                      static_cast<gssize>(units.size()));
    guint8 digest[16];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum, digest, &length);
    g_checksum_free(sum);
    std::string name = "OSL_PIPE_" + std::to_string(::getuid()) + "_SingleOfficeIPC_";
    for (gsize i = 0; i < length; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%x", digest[i]);
        name += byte;
    }
    for (const char* folder : {"/tmp/", "/var/tmp/"}) {
        const std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
}

OfficeRun::~OfficeRun() {
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    closeLock(lock_);
}

bool OfficeRun::prepare(const std::string& program, const fs::path& root, Deadline deadline,
                        std::chrono::milliseconds silence) {
    std::error_code ec;
    fs::create_directories(root / kRuns, ec);
    int setup = takeLock(root / kSetupLock, true, deadline);
    if (setup < 0)
        return false;
    removeLeftovers(root);
    const bool ready =
        initialised(root / kTemplate) || makeTemplate(program, root, deadline, silence);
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
                               const std::vector<std::string>& environment, Deadline deadline,
                               std::chrono::milliseconds silence) const {
    return runOffice(program, profile(), folder_ / kTemporaryFolder, macro, environment, deadline,
                     silence);
}

} // namespace tolvex::workbook
