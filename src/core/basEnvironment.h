#pragma once

#include <string>

namespace tolvex {

// The program's name: the procedure name of the stores' log lines and the title of every
// message box that has none of its own.
inline constexpr const char* kProgramTitle = "Tolvex_Upload";

// The settings file; the start-up sets it before any access.
void setSettingsFilePath(const std::string& path);
const std::string& settingsFilePath();
std::string defaultSettingsFilePath(); // the program folder's Tolvex.INI

// One key of the settings file. Mode "R": the value trimmed, "0" when missing or empty;
// "W": "OK" or "0"; other modes "0". An unexpected error answers "" and logs one line.
std::string IniFile_WR(const std::string& section, const std::string& key, const std::string& value,
                       const std::string& mode);

// One string value of the registry key SOFTWARE\QARIN\Tolvex (the section is ignored).
// Mode "R": trimmed text, "0" when missing or not a string; "W": "OK"; other modes "0".
// WINCLASS is kept in the protected form.
std::string User_Password(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& mode);

// Appends one line to the day's error log in the program folder's "log" folder, its secrets
// masked (LogSecrets.h).
void Error_Log(const std::string& errorNumber, const std::string& procedureName,
               const std::string& context, const std::string& description);
inline void Error_Log(long errorNumber, const std::string& procedureName,
                      const std::string& context, const std::string& description) {
    Error_Log(std::to_string(errorNumber), procedureName, context, description);
}

} // namespace tolvex
