#pragma once

#include "pos_sources/FileDatabase.h"
#include "pos_sources/workbook/WorkbookData.h"

#include <string>
#include <vector>

namespace tolvex::workbook {

enum class WorkbookFormat { Xls, Xlsx };

// A workbook opened read-only, standing in for the Excel providers of Jet and ACE with
// HDR=YES and IMEX=1: each worksheet is a table named as those providers name it, the sheet's
// name followed by "$"; a sheet's first row gives the column names (an empty header cell
// gives "F" and the column's number, as does a repeated one); every cell is read as text,
// an empty cell as NULL; a sheet's table runs from column A to its widest row and from row 2
// to its last row.
//
// The workbook is read by the reader program at the open (the readers' libraries have
// crashed on damaged files). A table is copied into the file database engine at its first
// use, and the statement then runs there: "[name]" as Jet writes it (with "]]" for a "]"
// in the name), parameters bound to "?".
class WorkbookConnection final : public FileDatabase {
public:
    WorkbookConnection();

    // Opens the file with the reader of the format. False when it is no readable workbook
    // of that format (damaged, encrypted, another format); the connection then stays closed.
    // The connection string is kept as given.
    bool open(const std::string& connectionString, const std::string& path, WorkbookFormat format);
    // The same over a workbook already read (the fuzz target and the tests use it).
    bool open(const std::string& connectionString, Workbook workbook);
    const std::string& connectionString() const { return connectionString_; }

    // The reader's process id; -1 when none runs.
    pid_t readerPid() const;

private:
    std::string connectionString_;
};

// A statement in Jet's spelling made ready for the SQL engine: every [bracketed] name
// becomes a "quoted" one ("]]" inside the brackets stands for "]"); string literals and
// comments are left as they are. `names` receives every name the statement mentions.
std::string engineSql(const std::string& sql, std::vector<std::string>& names);

} // namespace tolvex::workbook
