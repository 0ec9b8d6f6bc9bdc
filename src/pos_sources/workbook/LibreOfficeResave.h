#pragma once

#include <string>

namespace tolvex::workbook {

enum class ResaveOutcome {
    Saved,         // the copy was written
    NotAWorkbook,  // the spreadsheet program ran but could not open, rename or save it
    ProgramFailed, // the spreadsheet program is missing, did not start or did not finish
};

// Re-saves a workbook through LibreOffice, standing in for Excel's automation: opens a copy of
// the file (the file itself is never written to), renames its first worksheet to `sheetName` and
// saves it at `target` in the Excel 97-2003 format. LibreOffice runs headless without a shell, with
// a private profile folder of its own (a LibreOffice the user has open is never touched), its
// output discarded, and is ended when it stops making progress; the macro it runs is the program's
// own and is written into the profile before every run. The file at `target` must not exist
// beforehand. HTML tables saved as ".xls" are first copied in UTF-8 with every cell marked as text,
// so that numbers with leading zeros or dashes keep the text the shop sees; a text file that is no
// table is refused.
ResaveOutcome resaveAsExcel97(const std::string& source, const std::string& target,
                              const std::string& sheetName);

// The LibreOffice start program: "/usr/lib/libreoffice/program/soffice" unless set here
// (tests point it at a missing file). Empty restores the default.
void setSpreadsheetProgramForTesting(const std::string& path);
// The private profile folder: "libreoffice" in the user's configuration folder unless set
// here (tests share one, to start LibreOffice as seldom as possible). Empty restores it.
void setResaveProfileFolderForTesting(const std::string& path);
// Seconds a LibreOffice run may use no processor time before it is ended as hung (default
// 60), and the seconds the whole conversion may take at most (default 900). 0 restores one.
void setResaveTimeoutForTesting(int silentSeconds, int wholeSeconds = 0);

// A local path as a file URL, every byte outside the unreserved set percent-encoded.
std::string fileUrl(const std::string& path);

} // namespace tolvex::workbook
