#pragma once

#include "pos_sources/PosConnection.h"

#include <memory>
#include <string>

namespace tolvex {

// The open member workbook of product E's workbook mode: none at start. Each connect
// procedure replaces it and leaves it none when the open fails. The workbook fill reads it
// with the query "SELECT * From [<sheet>] WHERE LEN([휴대전화]) > 8" (the sheet name as
// ExcelFile_FirstTable gives it, "]" doubled inside the brackets; rows in sheet order, every
// column as text, an empty cell as NULL, the first row giving the column names) and resets it
// when done, in every outcome. The workbook provider's connection (WorkbookConnection) stands
// behind it, made in the data module.
extern std::unique_ptr<PosConnection> ExcelConn;

// Finds and opens the member workbook and names its first table. The day's export
// "회원목록(yyyymmdd).xls" in the workbook folder (VANTOR/EXCELFILEPATH, the program folder
// when "0" or blank) is taken when it exists; otherwise the user picks a file in the Open-file
// dialog of the dialogs port. An .xls file that does not open is re-saved through LibreOffice
// as "회원정보.xls" in the program folder (first sheet "회원") and the copy is opened.
// True: ExcelConn is open and tableName holds the first table's name ("<sheet>$"; empty when
// the workbook lists none). False: the user has been told, or cancelled the dialog (ExcelConn
// then unchanged); the caller ends its upload. Message boxes are titled "Excel불러오기오류".
bool ExcelFile_Open(std::string& tableName);

// Open ExcelConn on an Excel 97-2003 (.xls) or an Office Open XML (.xlsx) workbook, with
// the connection strings of the Jet and ACE providers kept for the record. True when open;
// false leaves ExcelConn none. No message, no log.
bool ExcelFile_ConnectXls(const std::string& path);
bool ExcelFile_ConnectXlsx(const std::string& path);

// The first table the connection lists (its first worksheet, "<sheet>$"); empty when it lists
// none, when the connection is none, or on any error.
std::string ExcelFile_FirstTable(const PosConnection* connection);

enum class ConvertResult {
    Converted,    // "회원정보.xls" written
    Failed,       // the spreadsheet program ran but could not open, rename or save the file
    ProgramError, // the spreadsheet program is missing or could not be run to its end
};
// Re-saves the workbook at path as "회원정보.xls" in the program folder, its first sheet
// renamed "회원", in the Excel 97-2003 format; an earlier copy is deleted first.
ConvertResult ExcelFile_Convert(const std::string& path);

// The pieces, exposed for the tests.
std::string xlsConnectionString(const std::string& path);
std::string xlsxConnectionString(const std::string& path);
std::string dayExportFileName(const std::string& workbookFolder);
std::string convertedCopyPath();

} // namespace tolvex
