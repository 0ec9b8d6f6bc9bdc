#pragma once

#include "pos_sources/PosConnection.h"
#include "pos_sources/workbook/WorkbookData.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tolvex::workbook {

enum class WorkbookFormat { Xls, Xlsx };

// A workbook opened read-only, standing in for the Excel providers of Jet and ACE with
// HDR=YES and IMEX=1: each worksheet is a table named as those providers name it, the sheet's
// name followed by "$"; a sheet's first row gives the column names (an empty header cell
// gives "F" and the column's number, as does a repeated one); every cell is read as text,
// an empty cell as NULL; a sheet's table runs from column A to its widest row and from row 2
// to its last row.
//
// The workbook is read whole at the open, in a child process (the readers' libraries have
// crashed on damaged files). A table is copied into an in-memory SQL engine at
// its first use, with the Jet functions the system's SQL uses (Len counts characters as Jet
// does), and the statement then runs there: "[name]" as Jet writes it (with "]]" for a "]"
// in the name), parameters bound to "?". Only reading statements run; the file is never
// changed.
class WorkbookConnection final : public PosConnection {
public:
    WorkbookConnection();
    ~WorkbookConnection() override;
    WorkbookConnection(const WorkbookConnection&) = delete;
    WorkbookConnection& operator=(const WorkbookConnection&) = delete;

    // Opens the file with the reader of the format. False when it is no readable workbook
    // of that format (damaged, encrypted, another format); the connection then stays closed.
    // The connection string is kept as given.
    bool open(const std::string& connectionString, const std::string& path, WorkbookFormat format);
    // The same over a workbook already read (the fuzz target and the tests use it).
    bool open(const std::string& connectionString, Workbook workbook);
    const std::string& connectionString() const { return connectionString_; }

    // The tables as the Excel providers list them: "<sheet>$", in the workbook's sheet order.
    std::vector<std::string> tableNames() const;

    bool isOpen() const override { return db_ != nullptr; }
    RecordSet query(const std::string& sql, const std::vector<FieldValue>& params) override;
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override;
    long long execute(const std::string& sql, const std::vector<FieldValue>& params) override;

private:
    void close();
    std::string prepareStatement(const std::string& sql);
    void loadSheet(std::size_t index);

    sqlite3* db_ = nullptr;
    std::string connectionString_;
    Workbook workbook_;
    std::vector<bool> loaded_;
};

// A statement in Jet's spelling made ready for the SQL engine: every [bracketed] name
// becomes a "quoted" one ("]]" inside the brackets stands for "]"); string literals and
// comments are left as they are. `names` receives every name the statement mentions.
std::string engineSql(const std::string& sql, std::vector<std::string>& names);

} // namespace tolvex::workbook
