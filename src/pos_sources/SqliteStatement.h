#pragma once

#include "pos_sources/PosConnection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvex {

// A file provider's SQLite error as Jet reports it: an unknown table in the provider's own
// words (the table's name between before and after), an unknown column as a parameter that
// was given no value (Jet takes an unknown name for one), anything else as a command error.
[[noreturn]] void throwAsJetError(sqlite3* db, std::string_view noSuchTableBefore,
                                  std::string_view noSuchTableAfter);

// The declared type of a Currency column: REAL affinity, so it is kept and compared as a REAL
// column is; its values read back as their exact text of up to four decimals.
inline constexpr const char* kCurrencyType = "CURRENCY REAL";
// A Currency value as Jet prints it: the amount in ten-thousandths, without trailing zeros.
std::string currencyText(std::int64_t tenThousandths);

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
    std::vector<bool> currency_; // by result column: read from a Currency column
};

} // namespace tolvex
