#include "LibreOfficeResave.h"

#include "HtmlWorkbook.h"
#include "Process.h"
#include "ResaveMacro.h"
#include "UserFolders.h"
#include "XmlText.h"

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
        expression += (expression.empty() ? "Chr(" : " & Chr(") + std::to_string(cp) + ")";
    }
    return expression.empty() ? "\"\"" : expression;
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
// library; so a new profile is started once on its own (running the empty macro of its
// template) before the module goes in. The module is written anew before every run.
bool prepareProfile(const fs::path& profile, const std::string& sheetName) {
    std::error_code ec;
    fs::create_directories(profile, ec);
    // A run that was ended leaves its lock; this profile is used by nobody else.
    fs::remove(profile / ".lock", ec);
    fs::path standard = profile / "user" / "basic" / "Standard";
    if (!fs::exists(standard / "Module1.xba", ec)) {
        auto args = commonArguments(profile);
        args.push_back("macro:///Standard.Module1.Main");
        ProgramOptions options;
        options.args = args;
        options.ownGroup = true;
        auto run = runProgram(program(), options, kInitTimeoutSeconds * 1000);
        fs::remove(profile / ".lock", ec);
        if (!run.started || run.timedOut || !fs::exists(standard / "Module1.xba", ec))
            return false;
    }
    std::string module(kResaveModule);
    // The module is XML and writes its quotes as entities.
    module.replace(module.find("@SHEET_NAME@"), 12,
                   xmlEscaped(basicText(sheetName), {.quote = "&quot;"}));
    return writeFile(standard / "TolvexResave.xba", module) &&
           writeFile(standard / "script.xlb", kStandardLibrary);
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

        // LibreOffice opens a copy of its own: the shop's file is never written to and gets no
        // lock file beside it.
        auto bytes = readFile(source);
        if (!bytes)
            return ResaveOutcome::ProgramFailed; // the program could not open it either
        std::string filter;
        const WorkbookFileKind kind = detectWorkbookFileKind(*bytes);
        // LibreOffice would make an empty sheet of these: no cells, no workbook.
        if (kind == WorkbookFileKind::Blank || kind == WorkbookFileKind::TablelessMarkup)
            return ResaveOutcome::NotAWorkbook;
        if (kind == WorkbookFileKind::Html) {
            auto html = htmlForResave(*bytes);
            if (!html)
                return ResaveOutcome::NotAWorkbook;
            *bytes = std::move(*html);
            filter = "calc_HTML_WebQuery";
        }
        const fs::path input = work / "source.xls";
        if (!writeFile(input, *bytes))
            return ResaveOutcome::ProgramFailed;

        ProgramOptions options;
        options.args = commonArguments(profile);
        options.args.push_back("macro:///Standard.TolvexResave.Main");
        options.environment = {"TOLVEX_RESAVE_SOURCE=" + fileUrl(input.string()),
                               "TOLVEX_RESAVE_TARGET=" + fileUrl(target),
                               "TOLVEX_RESAVE_STATUS=" + fileUrl(status.string()),
                               "TOLVEX_RESAVE_FILTER=" + filter};
        options.ownGroup = true;
        auto run = runProgram(program(), options, timeoutSeconds() * 1000);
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
