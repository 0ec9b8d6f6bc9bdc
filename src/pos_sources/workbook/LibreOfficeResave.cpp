#include "LibreOfficeResave.h"

#include "HtmlWorkbook.h"
#include "ResaveMacro.h"
#include "TimedProgram.h"
#include "UserFolders.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolvex::workbook {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultProgram = "/usr/lib/libreoffice/program/soffice";
constexpr int kInitTimeoutSeconds = 120;

std::string& programOverride() {
    static std::string path;
    return path;
}
std::string& profileOverride() {
    static std::string path;
    return path;
}
int& timeoutSeconds() {
    static int seconds = 120;
    return seconds;
}

std::string program() {
    return programOverride().empty() ? kDefaultProgram : programOverride();
}

fs::path profileFolder() {
    if (!profileOverride().empty())
        return profileOverride();
    return fs::path(userConfigFolder()) / "libreoffice";
}

bool writeFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sheet name as a Basic expression of its characters, so that no text of ours is parsed
// by Basic.
std::string basicText(const std::string& utf8) {
    std::string expression;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1   ? lead
                           : n == 2 ? lead & 0x1F
                           : n == 3 ? lead & 0x0F
                                    : lead & 0x07;
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        expression += (expression.empty() ? "ChrW(" : " &amp; ChrW(") + std::to_string(cp) + ")";
    }
    return expression.empty() ? "&quot;&quot;" : expression;
}

std::vector<std::string> commonArguments(const fs::path& profile) {
    return {"-env:UserInstallation=" + fileUrl(profile.string()),
            "--headless",
            "--invisible",
            "--nologo",
            "--norestore",
            "--nodefault",
            "--nolockcheck"};
}

// A fresh profile is filled by LibreOffice at its first start, which replaces the user's Basic
// libraries; so a new profile is started once on its own before the library goes in.
bool prepareProfile(const fs::path& profile, const std::string& sheetName) {
    std::error_code ec;
    fs::create_directories(profile, ec);
    // A run that was ended leaves its lock; this profile is used by nobody else.
    fs::remove(profile / ".lock", ec);
    fs::path basic = profile / "user" / "basic";
    if (!fs::exists(basic / "Standard" / "script.xlb", ec)) {
        auto args = commonArguments(profile);
        args.push_back("--terminate_after_init");
        auto run = runTimedProgram(program(), args, {}, kInitTimeoutSeconds);
        fs::remove(profile / ".lock", ec);
        if (!run.started || run.timedOut || !fs::exists(basic / "Standard" / "script.xlb", ec))
            return false;
    }
    fs::path library = basic / "TolvexResave";
    fs::create_directories(library, ec);
    std::string module(kResaveModule);
    module.replace(module.find("@SHEET_NAME@"), 12, basicText(sheetName));
    constexpr std::string_view containers =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:libraries PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "libraries.dtd">
<library:libraries xmlns:library="http://openoffice.org/2000/library" xmlns:xlink="http://www.w3.org/1999/xlink">
 <library:library library:name="Standard" library:link="false"/>
 <library:library library:name="TolvexResave" xlink:href="$(USER)/basic/TolvexResave/script.xlb/" xlink:type="simple" library:link="false"/>
</library:libraries>
)";
    return writeFile(library / "script.xlb", kResaveLibrary) &&
           writeFile(library / "Resave.xba", module) && writeFile(basic / "script.xlc", containers);
}

} // namespace

std::string fileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string absolute = fs::absolute(path).lexically_normal().string();
    std::string url = "file://";
    for (unsigned char c : absolute) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

void setSpreadsheetProgramForTesting(const std::string& path) {
    programOverride() = path;
}
void setResaveProfileFolderForTesting(const std::string& path) {
    profileOverride() = path;
}
void setResaveTimeoutForTesting(int seconds) {
    timeoutSeconds() = seconds > 0 ? seconds : 120;
}

ResaveOutcome resaveAsExcel97(const std::string& source, const std::string& target,
                              const std::string& sheetName) {
    try {
        std::error_code ec;
        if (!fs::exists(program(), ec))
            return ResaveOutcome::ProgramFailed;
        fs::path profile = profileFolder();
        if (!prepareProfile(profile, sheetName))
            return ResaveOutcome::ProgramFailed;

        fs::path work = profile / "work";
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
        fs::path status = work / "status.txt";

        std::string input = source;
        std::string filter;
        auto bytes = readFile(source);
        if (!bytes)
            return ResaveOutcome::ProgramFailed; // the program could not open it either
        if (detectWorkbookFileKind(*bytes) == WorkbookFileKind::Html) {
            auto html = htmlForResave(*bytes);
            if (!html)
                return ResaveOutcome::NotAWorkbook;
            fs::path copy = work / "source.xls";
            if (!writeFile(copy, *html))
                return ResaveOutcome::ProgramFailed;
            input = copy.string();
            filter = "calc_HTML_WebQuery";
        }

        auto run = runTimedProgram(
            program(),
            [&] {
                auto args = commonArguments(profile);
                args.push_back("macro:///TolvexResave.Resave.Main");
                return args;
            }(),
            {"TOLVEX_RESAVE_SOURCE=" + fileUrl(input), "TOLVEX_RESAVE_TARGET=" + fileUrl(target),
             "TOLVEX_RESAVE_STATUS=" + fileUrl(status.string()), "TOLVEX_RESAVE_FILTER=" + filter},
            timeoutSeconds());
        std::string progress = readFile(status.string()).value_or("");
        fs::remove_all(work, ec);
        fs::remove(profile / ".lock", ec);
        if (!run.started || progress.find("started") == std::string::npos)
            return ResaveOutcome::ProgramFailed;
        if (progress.find("saved") != std::string::npos && fs::exists(target, ec))
            return ResaveOutcome::Saved;
        // A copy cut short by the time-out is not kept.
        fs::remove(target, ec);
        return run.timedOut && progress.find("opened") == std::string::npos
                   ? ResaveOutcome::ProgramFailed
                   : ResaveOutcome::NotAWorkbook;
    } catch (const std::exception&) {
        return ResaveOutcome::ProgramFailed;
    }
}

} // namespace tolvex::workbook
