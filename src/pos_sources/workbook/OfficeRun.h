#pragma once

#include "platform/Process.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvex::workbook {

using Deadline = std::chrono::steady_clock::time_point;

// How long a LibreOffice run may go without using processor time before it is taken for hung
// and ended. A slow machine only slows a sound run down; one waiting on nothing stops using
// the processor at once.
constexpr std::chrono::milliseconds kDefaultSilence = std::chrono::seconds(60);

// One LibreOffice run in a folder of its own under the private folder `root`, with a profile of
// its own copied from one that LibreOffice filled once (a profile's first start fills it and
// asks for a restart, which costs a second start). The folder is held by a lock while the run
// lives and removed when it ends; the folder of a run whose program was killed is known by its
// free lock, and the next run ends the LibreOffice left on it (this user's, that profile's)
// and removes it. So two runs never share a profile, a work file or a LibreOffice. LibreOffice's
// temporary files go to the run's folder, and the socket it leaves in /tmp when it is killed
// is removed with the folder. A LibreOffice that uses no processor time for `silence` is
// ended; every wait ends at the deadline and lets window messages through (DoEvents).
class OfficeRun {
public:
    OfficeRun() = default;
    ~OfficeRun();
    OfficeRun(const OfficeRun&) = delete;
    OfficeRun& operator=(const OfficeRun&) = delete;

    // `program` is LibreOffice's soffice.bin. False when no profile could be made ready in time.
    bool prepare(const std::string& program, const std::filesystem::path& root, Deadline deadline,
                 std::chrono::milliseconds silence = kDefaultSilence);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path profile() const { return folder_ / "profile"; }

    // Puts a Basic module into the profile's library "Standard", written as this program's
    // own files are (never through a link planted at its name).
    bool addModule(const std::string& name, const std::string& moduleXml) const;

    // Runs a macro ("Standard.Module.Sub") headless in this run's profile, with `environment`
    // added, in a process group of its own that is ended at the deadline.
    ProgramRun runMacro(const std::string& program, const std::string& macro,
                        const std::vector<std::string>& environment, Deadline deadline,
                        std::chrono::milliseconds silence = kDefaultSilence) const;

private:
    std::filesystem::path folder_;
    int lock_ = -1;
};

// Milliseconds until the deadline, 0 once it has passed.
int millisecondsLeft(Deadline deadline);

// The argument that names a profile on LibreOffice's command line; it also tells which
// running LibreOffice uses that profile.
std::string userInstallationArgument(const std::filesystem::path& profile);

// The command line of a headless LibreOffice on `profile` that runs one Basic macro.
std::vector<std::string> officeArguments(const std::filesystem::path& profile,
                                         const std::string& macro);

// The socket by which a LibreOffice on `profile` is found by a second start: LibreOffice makes
// it in /tmp (or /var/tmp), named after the profile, and leaves it there when it is killed.
// Removed here once no LibreOffice runs on that profile.
void removeOfficeSocket(const std::filesystem::path& profile);

} // namespace tolvex::workbook
