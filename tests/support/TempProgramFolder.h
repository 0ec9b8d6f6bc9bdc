#pragma once

#include "ScriptedDialogs.h"
#include "platform/DataProtection.h"
#include "platform/RegistryStore.h"

#include <memory>
#include <optional>
#include <string>

namespace tolvex::testing {

// A throw-away program folder, config folder, registry store and protection key for one test;
// the scripted dialogs port answers message boxes. Everything is restored on destruction.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::string& path() const { return path_; }
    const std::string& configPath() const { return config_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string iniPath() const { return file("Tolvex.INI"); }

    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const;
    // Lines of today's error log, CR LF removed.
    std::vector<std::string> logLines() const;

    ScriptedDialogs& dialogs() { return dialogs_.port; }
    RegistryStore& registry() { return *registry_; }
    // Makes the protection act as on another computer with the same key file.
    void switchMachine(const std::string& machineId);

private:
    std::string base_;
    std::string path_;
    std::string config_;
    std::optional<std::string> previousHome_;
    ScopedScriptedDialogs dialogs_;
    std::unique_ptr<RegistryStore> registry_;
    std::unique_ptr<DataProtection> protection_;
};

} // namespace tolvex::testing

namespace tolvex {
// Short name for tests that use namespace tolvex (whose "testing" meets gtest's).
using TempProgramFolder = testing::TempProgramFolder;
} // namespace tolvex
