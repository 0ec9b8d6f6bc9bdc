/*
 * Gives the program its settings-file, registry and error-log access. IniFile_WR reads and writes
 * keys of the settings file, whose path is Tolvex.INI in the program folder until
 * setSettingsFilePath replaces it. User_Password reads and writes values under one fixed registry
 * key through Registry_WR, passing WINCLASS through ProtectedText. Both log the file problems
 * reported during a call and answer text codes instead of throwing. Error_Log appends one masked
 * line per call to a per-day file and shows a message box when it cannot.
 */
#include "core/basEnvironment.h"

#include "platform/Trim.h"

#include "core/LogSecrets.h"
#include "core/ProtectedText.h"
#include "core/RegistryPrimitive.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/Dialogs.h"
#include "platform/FileProblems.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace tolvex {
namespace {

std::string& settingsPath() {
    // The default is computed on first use, and setSettingsFilePath simply overwrites it.
    static std::string path = defaultSettingsFilePath();
    return path;
}

bool equalsIgnoreCase(const std::string& a, const char* b) {
    std::string lb = b;
    // The sizes are compared first so std::equal never reads past the shorter text; bytes are
    // compared upper-cased, so "winclass" matches.
    return a.size() == lb.size() && std::equal(a.begin(), a.end(), lb.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// A value read from the settings file is cut to this many bytes by cutUtf8 before its NULs are
// removed.
constexpr std::size_t kIniBufferBytes = 1023;

// Every line break (CR LF, CR or LF) as one blank: a field cannot start a new log line.
std::string onOneLine(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // For example, "a\r\nb\rc" becomes "a b c": a CR LF pair counts as one break.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

constexpr const char* kRegistryKey = "SOFTWARE\\QARIN\\Tolvex";

} // namespace

void setSettingsFilePath(const std::string& path) {
    settingsPath() = path;
}

const std::string& settingsFilePath() {
    return settingsPath();
}

std::string defaultSettingsFilePath() {
    return joinPath(programFolder(), "Tolvex.INI");
}

std::string IniFile_WR(const std::string& section, const std::string& key, const std::string& value,
                       const std::string& mode) {
    try {
        ScopedFileProblemListener problems(
            [](const std::string& d) { Error_Log("0", kProgramTitle, "IniFile_WR", d); });
        IniFile ini(settingsFilePath());
        if (mode == "R") {
            auto read = ini.read(section, key);
            // A missing key and an empty value both answer "0", so a stored "0" cannot be told
            // apart from no value.
            if (!read || read->empty())
                return "0";
            std::string text = cutUtf8(*read, kIniBufferBytes);
            text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            text = trimmed(text);
            // A value of only blanks also reads as "0".
            return text.empty() ? "0" : text;
        }
        if (mode == "W")
            return ini.write(section, key, value) ? "OK" : "0";
        return "0";
    } catch (const std::exception& e) {
        Error_Log("0", kProgramTitle, "IniFile_WR", e.what());
        // An exception answers "", unlike the "0" of a failed read or write.
        return "";
    }
}

std::string User_Password(const std::string& /*section*/, const std::string& key,
                          const std::string& value, const std::string& mode) {
    try {
        ScopedFileProblemListener problems(
            [](const std::string& d) { Error_Log("0", kProgramTitle, "User_Password", d); });
        const bool isPassword = equalsIgnoreCase(key, "WINCLASS");
        if (mode == "R") {
            std::string stored = Registry_WR(RegRoot::LocalMachine, kRegistryKey, key, "", "R");
            // Registry_WR's "-1" for a missing or non-string value becomes "0", matching
            // IniFile_WR.
            if (stored == "-1")
                return "0";
            if (isPassword)
                stored = UnprotectStoredText(stored, "User_Password");
            return trimmed(stored);
        }
        if (mode == "W") {
            std::string toStore = value;
            if (isPassword)
                toStore = ProtectTextForStore(value, "User_Password");
            // Registry_WR answers "0" after any write attempt, so this answers "OK" unless the
            // primitive caught an exception.
            return Registry_WR(RegRoot::LocalMachine, kRegistryKey, key, toStore, "W") == "-1"
                       ? "0"
                       : "OK";
        }
        return "0";
    } catch (const std::exception& e) {
        Error_Log("0", kProgramTitle, "User_Password", e.what());
        return "0";
    }
}

void Error_Log(const std::string& errorNumber, const std::string& procedureName,
               const std::string& context, const std::string& description) {
    namespace fs = std::filesystem;
    bool written = false;
    try {
        const fs::path folder = fs::path(programFolder()) / "log";
        std::error_code ec;
        // symlink_status does not follow a link, so a dangling link named "log" counts as
        // existing. No folder is made, the is_directory check then fails, and the message box
        // shows.
        if (!fs::exists(fs::symlink_status(folder, ec)))
            fs::create_directory(folder, ec);
        std::tm now = localNow();
        char fileName[32];
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets; each calendar day gets
        // its own file.
        std::snprintf(fileName, sizeof fileName, "e%04d%02d%02d.log", now.tm_year + 1900,
                      now.tm_mon + 1, now.tm_mday);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d %02d:%02d:%02d ", now.tm_year % 100,
                      now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
        // Context and description are masked first, and every field goes through onOneLine, so
        // each call adds exactly one CR LF-ended line.
        std::string line = std::string(stamp) + "[" + onOneLine(errorNumber) + "] [" +
                           onOneLine(procedureName) + "---" + onOneLine(maskedLogContext(context)) +
                           "] \t" + onOneLine(maskedLogText(description)) + "\r\n";
        if (fs::is_directory(folder, ec)) {
            written = appendToFile((folder / fileName).string(), line);
        }
    } catch (...) {
        written = false;
    }
    // A failure to log is shown to the user rather than logged, since logging it would call
    // Error_Log again.
    if (!written)
        showMessage("[Error_Log] 에러 로그 기록중 오류가 발생하였습니다.", kProgramTitle,
                    MsgIcon::Critical);
}

} // namespace tolvex
