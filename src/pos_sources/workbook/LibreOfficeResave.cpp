#include "pos_sources/workbook/LibreOfficeResave.h"

#include "core/XmlText.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"
#include "pos_sources/workbook/HtmlWorkbook.h"
#include "pos_sources/workbook/OfficeRun.h"
#include "pos_sources/workbook/ResaveMacro.h"

#include <filesystem>

namespace tolvex::workbook {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultProgram = "/usr/lib/libreoffice/program/soffice.bin";
// A conversion that LibreOffice keeps working on is still ended at last: one going round in
// circles uses the processor as much as a sound one. The first one on a machine also fills the
// profile, which took two minutes on a busy machine.
constexpr int kDefaultWholeSeconds = 900;

std::string& programOverride() {
    static std::string path;
    return path;
}
std::string& profileOverride() {
    static std::string path;
    return path;
}
std::chrono::milliseconds& silence() {
    static std::chrono::milliseconds bound = kDefaultSilence;
    return bound;
}
int& wholeSeconds() {
    static int seconds = kDefaultWholeSeconds;
    return seconds;
}

std::string program() {
    return programOverride().empty() ? kDefaultProgram : programOverride();
}

fs::path profileFolder() {
    if (!profileOverride().empty())
        return profileOverride();
    // Empty without a settings folder of the user's own: a profile elsewhere could be one
    // somebody else prepared.
    const std::string folder = userConfigFolder();
    return folder.empty() ? fs::path() : fs::path(folder) / "libreoffice";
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

bool has(const std::string& progress, const char* step) {
    return progress.find(step) != std::string::npos;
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
void setResaveTimeoutForTesting(int silent, int whole) {
    silence() = silent > 0 ? std::chrono::seconds(silent) : kDefaultSilence;
    wholeSeconds() = whole > 0 ? whole : kDefaultWholeSeconds;
}

ResaveOutcome resaveAsExcel97(const std::string& source, const std::string& target,
                              const std::string& sheetName) {
    try {
        // Each LibreOffice run is ended when it stops making progress; this bounds the whole.
        const Deadline deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(wholeSeconds());
        std::error_code ec;
        if (!fs::is_regular_file(program(), ec))
            return ResaveOutcome::ProgramFailed;
        // LibreOffice opens a copy of its own: the shop's file is never written to and gets no
        // lock file beside it. Never a blocking read: a FIFO is no workbook.
        auto bytes = readRegularFile(source);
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

        OfficeRun run;
        const fs::path profiles = profileFolder();
        if (profiles.empty() || !run.prepare(program(), profiles, deadline, silence()))
            return ResaveOutcome::ProgramFailed;
        std::string module(kResaveModule);
        // The module is XML and writes its quotes as entities.
        module.replace(module.find("@SHEET_NAME@"), 12,
                       xmlEscaped(basicText(sheetName), {.quote = "&quot;"}));
        const fs::path input = run.folder() / "source.xls";
        const fs::path copy = run.folder() / "copy.xls";
        const fs::path status = run.folder() / "status.txt";
        if (!run.addModule("TolvexResave", module) || !writeOwnFile(input.string(), *bytes))
            return ResaveOutcome::ProgramFailed;

        const auto office = run.runMacro(program(), "Standard.TolvexResave.Main",
                                         {"TOLVEX_RESAVE_SOURCE=" + fileUrl(input.string()),
                                          "TOLVEX_RESAVE_TARGET=" + fileUrl(copy.string()),
                                          "TOLVEX_RESAVE_STATUS=" + fileUrl(status.string()),
                                          "TOLVEX_RESAVE_FILTER=" + filter},
                                         deadline, silence());
        const std::string progress = readRegularFile(status.string()).value_or("");
        // Not started, or the workbook could not be opened (a password-protected one, say).
        if (!office.started || !has(progress, "started") || !has(progress, "opened"))
            return ResaveOutcome::ProgramFailed;
        // Only this run's copy of this run's source is taken; a run cut short leaves none.
        if (!office.timedOut && has(progress, "saved")) {
            auto saved = readRegularFile(copy.string());
            if (saved && writeOwnFile(target, *saved, 0644))
                return ResaveOutcome::Saved;
        }
        return ResaveOutcome::NotAWorkbook;
    } catch (const std::exception&) {
        return ResaveOutcome::ProgramFailed;
    }
}

} // namespace tolvex::workbook
