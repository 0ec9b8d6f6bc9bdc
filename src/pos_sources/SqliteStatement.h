#pragma once

#include "pos_sources/PosConnection.h"

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvex {

// ADO's numbers for the errors the file providers report, so that the log reads as with Jet.
inline constexpr long kAdoNoSuchTable = -2147217865;
inline constexpr long kAdoMissingParameter = -2147217904;
inline constexpr long kAdoCommandError = -2147217900;
inline constexpr long kAdoProviderError = -2147467259;

// An identifier quoted for SQLite ("a""b").
std::string sqliteQuoted(const std::string& name);
// ASCII letters lowered, as Jet compares table names.
std::string asciiLower(std::string text);

// One prepared statement of a file provider's in-memory SQLite database. Errors go through the
// provider's own translation into the texts and numbers its OLE DB provider would give.
class SqliteStatement {
public:
    using ErrorThrower = void (*)(sqlite3* db);

    SqliteStatement(sqlite3* db, const std::string& sql, ErrorThrower throwError);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    void bind(const std::vector<FieldValue>& params);
    // False at the end of the rows.
    bool step();
    std::vector<std::string> columns() const;
    // The current row into row, whose texts keep their storage from row to row.
    void readRow(Row& row) const;

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    ErrorThrower throwError_;
};

} // namespace tolvex
