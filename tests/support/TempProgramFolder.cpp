/*
 * Builds a fresh temporary base folder holding program and config subfolders, points TOLVEX_HOME
 * and TOLVEX_CONFIG_DIR at them, and installs a registry store, a data protection instance and the
 * settings file path inside them. The destructor undoes each of these in turn and then deletes the
 * base folder. The file helpers resolve names inside the program folder, and logLines reads the
 * error log named after today's local date. switchMachine replaces the protection with one built
 * for another machine id over the same key file.
 */
#include "TempProgramFolder.h"
#include "TestHelpers.h"

#include "core/RegistryPrimitive.h"
#include "core/basEnvironment.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvex::testing {

TempProgramFolder::TempProgramFolder() {
    namespace fs = std::filesystem;
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer becomes the unique
    // folder name; data() gives the writable buffer it needs.
    std::string templ = (fs::temp_directory_path() / "tolvex-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    base_ = templ;
    path_ = base_ + "/program";
    config_ = base_ + "/config";
    fs::create_directories(path_);
    fs::create_directories(config_);
    // The program finds its helper program and its data module beside it; the build's stand
    // in for them here.
    const fs::path built = fs::path(testBinaryDir()) / "program";
    std::error_code ec;
    // Links are made only for files the build produced, and a failed link is absorbed by ec, so
    // tests that need neither file still run.
    for (const char* name : {"tolvex_file_reader", "tolvex_pos_data.so"})
        if (fs::exists(built / name, ec))
            fs::create_symlink(built / name, fs::path(path_) / name, ec);
    // The earlier TOLVEX_HOME is kept so the destructor can restore it instead of unsetting it.
    if (const char* home = std::getenv("TOLVEX_HOME"))
        previousHome_ = home;
    setenv("TOLVEX_HOME", path_.c_str(), 1);
    setenv("TOLVEX_CONFIG_DIR", config_.c_str(), 1);
    // The registry and key file live in the config folder, so they are deleted along with the base
    // folder.
    registry_ = std::make_unique<RegistryStore>(config_ + "/registry");
    setRegistryStoreForTesting(registry_.get());
    protection_ = std::make_unique<DataProtection>(config_ + "/protection.key", "machine-A");
    DataProtection::setInstanceForTesting(protection_.get());
    setSettingsFilePath(iniPath());
}

TempProgramFolder::~TempProgramFolder() {
    setRegistryStoreForTesting(nullptr);
    DataProtection::setInstanceForTesting(nullptr);
    // An empty clock clears any clock a test installed.
    setClockForTesting({});
    // A test run's own program folder (the build's) comes back.
    if (previousHome_)
        setenv("TOLVEX_HOME", previousHome_->c_str(), 1);
    else
        unsetenv("TOLVEX_HOME");
    unsetenv("TOLVEX_CONFIG_DIR");
    std::error_code ec;
    // Owner permissions are added back first so remove_all can still enter and delete the program
    // folder after a test took them away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(base_, ec);
}

void TempProgramFolder::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary);
    out << content;
}

std::string TempProgramFolder::readFile(const std::string& name) const {
    // A missing file reads as empty, so logLines then returns no lines.
    return readWholeFile(file(name)).value_or("");
}

std::vector<std::string> TempProgramFolder::logLines() const {
    std::tm now = localNow();
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0; for 5 March 2024 the name is
    // "log/e20240305.log".
    std::snprintf(name, sizeof name, "log/e%04d%02d%02d.log", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday);
    std::vector<std::string> lines;
    std::istringstream in(readFile(name));
    std::string line;
    while (std::getline(in, line)) {
        // Only a trailing CR is stripped; getline has already taken the LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void TempProgramFolder::switchMachine(const std::string& machineId) {
    protection_ = std::make_unique<DataProtection>(config_ + "/protection.key", machineId);
    DataProtection::setInstanceForTesting(protection_.get());
}

} // namespace tolvex::testing
