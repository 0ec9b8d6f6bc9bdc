/*
 * Opens the member workbook for an upload and keeps it in ExcelConn. ExcelFile_Open picks the file
 * (the day's export when it exists, otherwise one chosen in the open-file dialog) and connects
 * through the data engines with the format its extension names. An .xls that will not connect is
 * re-saved by ExcelFile_Convert to a copy in the program folder, and the copy is connected
 * instead. Each connect replaces ExcelConn, and ExcelFile_FirstTable then reads the first table's
 * name from it. Failures reach the user as information boxes through fail, which returns false so
 * callers can return its result directly.
 */
#include "pos_sources/workbook/modExcel.h"

#include "core/basEnvironment.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/Trim.h"
#include "pos_sources/DataEngines.h"
#include "pos_sources/workbook/LibreOfficeResave.h"
#include "pos_sources/workbook/WorkbookConnection.h"

#include <cstdio>
#include <filesystem>

namespace tolvex {

// Owned here; connect resets it before every open, so at most one workbook connection is held at a
// time.
std::unique_ptr<PosConnection> ExcelConn;

namespace {

constexpr const char* kTitle = "Excel불러오기오류";
constexpr const char* kUnreadable = "인식할 수 없는 파일이거나 비밀번호로 보호된 파일입니다.";
constexpr const char* kProcessingError = "엑셀파일 처리중 발생한 오류 입니다.";
constexpr const char* kNotExcel = "Excel파일형식이 아닙니다. ";
constexpr const char* kConvertedCopy = "회원정보.xls";
constexpr const char* kConvertedSheet = "회원";

bool fail(const char* message) {
    showMessage(message, kTitle, MsgIcon::Information);
    return false;
}

// Case-sensitive comparison; a suffix longer than the text gives false before compare could be
// called out of range.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool connect(const std::string& path, const std::string& connectionString,
             workbook::WorkbookFormat format) {
    try {
        // The previous connection is released before the new one opens, so a failed open cannot
        // leave the old workbook in place.
        ExcelConn.reset();
        ExcelConn = dataEngines().openWorkbook(connectionString, path, format);
        return ExcelConn != nullptr;
    } catch (const std::exception&) {
        ExcelConn.reset();
        return false;
    }
}

} // namespace

std::string xlsConnectionString(const std::string& path) {
    return "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + path +
           "; Extended Properties=\"Excel 8.0;HDR=YES;IMEX=1\";";
}

std::string xlsxConnectionString(const std::string& path) {
    return "Provider=Microsoft.ACE.OLEDB.12.0; Data Source=" + path +
           "; Extended Properties=\"Excel 12.0 Xml;HDR=YES\";";
}

std::string dayExportFileName(const std::string& workbookFolder) {
    std::tm now = localNow();
    // Room well past the eight digits, so snprintf has space for every field even at an int's
    // widest.
    char date[40];
    // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 prints as "01".
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday);
    // The separator always goes in, also after a folder that ends in one.
    return workbookFolder + "/" + "회원목록(" + date + ").xls";
}

std::string convertedCopyPath() {
    return joinPath(programFolder(), kConvertedCopy);
}

bool ExcelFile_ConnectXls(const std::string& path) {
    return connect(path, xlsConnectionString(path), workbook::WorkbookFormat::Xls);
}

bool ExcelFile_ConnectXlsx(const std::string& path) {
    return connect(path, xlsxConnectionString(path), workbook::WorkbookFormat::Xlsx);
}

std::string ExcelFile_FirstTable(const PosConnection* connection) {
    try {
        if (!connection || !connection->isOpen())
            return {};
        auto names = dataEngines().workbookTables(*connection);
        return names.empty() ? std::string() : names.front();
    } catch (const std::exception&) {
        return {};
    }
}

ConvertResult ExcelFile_Convert(const std::string& path) {
    try {
        const std::string copy = convertedCopyPath();
        std::error_code ec;
        // Removing a copy that does not exist is no error; ec is set only when removal itself
        // fails.
        std::filesystem::remove(copy, ec);
        // A copy still present after removal gives Failed, so an older conversion is never opened
        // as this one's result.
        if (ec || std::filesystem::exists(copy, ec))
            return ConvertResult::Failed;
        switch (workbook::resaveAsExcel97(path, copy, kConvertedSheet)) {
        case workbook::ResaveOutcome::Saved:
            return ConvertResult::Converted;
        case workbook::ResaveOutcome::NotAWorkbook:
            return ConvertResult::Failed;
        case workbook::ResaveOutcome::ProgramFailed:
            break;
        }
        // Reached by ProgramFailed and by any outcome the switch does not list.
        return ConvertResult::ProgramError;
    } catch (const std::exception&) {
        return ConvertResult::ProgramError;
    }
}

bool ExcelFile_Open(std::string& tableName) {
    try {
        std::string folder = IniFile_WR("VANTOR", "EXCELFILEPATH", "", "R");
        // A setting of "0", or one that trims to nothing, falls back to the program folder.
        if (folder == "0" || trimmedView(folder, kBlanks).empty())
            folder = programFolder();

        std::string file = dayExportFileName(folder);
        // Today's export is taken without asking; it and a chosen .xls both go on to the .xls
        // connect below.
        if (!fileExists(file)) {
            OpenFileRequest request;
            request.cancelError = true;
            request.title = "Excel파일불러오기";
            request.filter = "All Files (*.*)|*.*|Excel 97-2003 Files(*.xls)|*.xls|Excel 2007 "
                             "Files(*.xlsx)|*.xlsx";
            request.filterIndex = 2;
            request.initialFolder = folder;
            auto chosen = dialogs().openFile(request);
            // A cancelled dialog returns false with no message and ExcelConn untouched.
            if (!chosen)
                return false;
            file = *chosen;
            // Letter case counts: "A.XLS" is refused as not an Excel file.
            if (!endsWith(file, "xls") && !endsWith(file, "xlsx"))
                return fail(kNotExcel);
            // A FIFO or a device would block every reader of it: refused before any read.
            if (!fileExists(file))
                return fail(kUnreadable);
            // Only an .xlsx file reaches here; it has no conversion fallback, so a failed connect
            // is reported at once.
            if (!endsWith(file, "xls")) {
                if (!ExcelFile_ConnectXlsx(file))
                    return fail(kUnreadable);
                tableName = ExcelFile_FirstTable(ExcelConn.get());
                return true;
            }
        }

        // When the direct open fails, the file is re-saved and the copy opened; the conversion's
        // outcome picks the message.
        if (!ExcelFile_ConnectXls(file)) {
            switch (ExcelFile_Convert(file)) {
            case ConvertResult::ProgramError:
                return fail(kProcessingError);
            case ConvertResult::Failed:
                return fail(kUnreadable);
            case ConvertResult::Converted:
                if (!ExcelFile_ConnectXls(convertedCopyPath()))
                    return fail(kUnreadable);
                break;
            }
        }
        tableName = ExcelFile_FirstTable(ExcelConn.get());
        return true;
    } catch (const std::exception&) {
        // An exception anywhere in the flow ends with the processing-error message.
        return fail(kProcessingError);
    }
}

} // namespace tolvex
