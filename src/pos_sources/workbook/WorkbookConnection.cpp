#include "pos_sources/workbook/WorkbookConnection.h"

#include "pos_sources/jet/JetFunctions.h"
#include "pos_sources/workbook/XlsReader.h"
#include "pos_sources/workbook/XlsxReader.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "pos_sources/SqliteStatement.h"

#include <sqlite3.h>

namespace tolvex::workbook {

namespace {

constexpr long kNoSuchTable = kAdoNoSuchTable;
constexpr long kMissingParameter = kAdoMissingParameter;
constexpr long kCommandError = kAdoCommandError;
constexpr long kProviderError = kAdoProviderError;

[[noreturn]] void throwSqlError(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    if (message.rfind("no such table: ", 0) == 0)
        throw DbError(kNoSuchTable,
                      "The Microsoft Jet database engine could not find the object '" +
                          message.substr(15) +
                          "'.  Make sure the object exists and that you spell its name and the "
                          "path name correctly.");
    // Jet takes an unknown column name for a parameter that was given no value.
    if (message.rfind("no such column: ", 0) == 0)
        throw DbError(kMissingParameter, "No value given for one or more required parameters.");
    throw DbError(kCommandError, message);
}

class Statement : public SqliteStatement {
public:
    Statement(sqlite3* db, const std::string& sql) : SqliteStatement(db, sql, throwSqlError) {}
};

// Column names of a sheet's first row, as the providers give them.
std::vector<std::string> columnNames(const WorkbookSheet& sheet, std::size_t width) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < width; ++i) {
        const std::string* header = nullptr;
        if (!sheet.rows.empty() && i < sheet.rows[0].size() && sheet.rows[0][i] &&
            !sheet.rows[0][i]->empty())
            header = &*sheet.rows[0][i];
        std::string name = header ? *header : "F" + std::to_string(i + 1);
        if (!seen.insert(asciiLower(name)).second) {
            name = "F" + std::to_string(i + 1);
            seen.insert(asciiLower(name));
        }
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace

std::string engineSql(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    out.reserve(sql.size() + 8);
    auto isWord = [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
    };
    for (std::size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'' || c == '"') {
            std::size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == static_cast<char>(c) && end + 1 < sql.size() &&
                    sql[end + 1] == static_cast<char>(c))
                    end += 2;
                else if (sql[end] == static_cast<char>(c))
                    break;
                else
                    ++end;
            }
            end = std::min(end + 1, sql.size());
            if (c == '"') {
                std::string name;
                for (std::size_t k = i + 1; k + 1 < end; ++k) {
                    name += sql[k];
                    if (sql[k] == '"')
                        ++k;
                }
                names.push_back(name);
            }
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            end = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            std::size_t end = sql.find("*/", i + 2);
            end = end == std::string::npos ? sql.size() : end + 2;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '[') {
            std::string name;
            std::size_t k = i + 1;
            for (; k < sql.size(); ++k) {
                if (sql[k] == ']') {
                    if (k + 1 < sql.size() && sql[k + 1] == ']') {
                        name += ']';
                        ++k;
                        continue;
                    }
                    break;
                }
                name += sql[k];
            }
            names.push_back(name);
            out += sqliteQuoted(name);
            i = std::min(k + 1, sql.size());
        } else if (isWord(c) && !std::isdigit(c)) {
            std::size_t end = i;
            while (end < sql.size() && isWord(static_cast<unsigned char>(sql[end])))
                ++end;
            names.push_back(sql.substr(i, end - i));
            out.append(sql, i, end - i);
            i = end;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

WorkbookConnection::WorkbookConnection() = default;

WorkbookConnection::~WorkbookConnection() {
    close();
}

void WorkbookConnection::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    workbook_ = {};
    loaded_.clear();
}

bool WorkbookConnection::open(const std::string& connectionString, const std::string& path,
                              WorkbookFormat format) {
    close();
    connectionString_ = connectionString;
    try {
        Workbook workbook =
            format == WorkbookFormat::Xls ? readXlsFileIsolated(path) : readXlsxFileIsolated(path);
        return open(connectionString, std::move(workbook));
    } catch (const std::exception&) {
        close();
        return false;
    }
}

bool WorkbookConnection::open(const std::string& connectionString, Workbook workbook) {
    close();
    connectionString_ = connectionString;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        !jet::registerJetFunctions(db)) {
        sqlite3_close_v2(db);
        return false;
    }
    // The engine holds copies of the workbook's sheets and nothing else.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // A "name" is always a name: a missing column must fail, not read as a text literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    db_ = db;
    workbook_ = std::move(workbook);
    loaded_.assign(workbook_.sheets.size(), false);
    return true;
}

std::vector<std::string> WorkbookConnection::tableNames() const {
    std::vector<std::string> names;
    for (const auto& sheet : workbook_.sheets)
        names.push_back(sheet.name + "$");
    return names;
}

std::string WorkbookConnection::prepareStatement(const std::string& sql) {
    std::vector<std::string> names;
    std::string translated = engineSql(sql, names);
    for (const auto& name : names)
        for (std::size_t i = 0; i < workbook_.sheets.size(); ++i)
            if (!loaded_[i] && asciiLower(workbook_.sheets[i].name + "$") == asciiLower(name))
                loadSheet(i);
    return translated;
}

void WorkbookConnection::loadSheet(std::size_t index) {
    WorkbookSheet& sheet = workbook_.sheets[index];
    std::size_t width = 0;
    for (const auto& row : sheet.rows)
        width = std::max(width, row.size());
    // Jet gives a sheet without cells one column, F1.
    width = std::max<std::size_t>(width, 1);
    std::vector<std::string> names = columnNames(sheet, width);
    std::string table = sqliteQuoted(sheet.name + "$");
    std::string create = "CREATE TABLE " + table + " (";
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < width; ++i) {
        // Jet compares text without regard to letter case.
        create += (i ? ", " : "") + sqliteQuoted(names[i]) + " TEXT COLLATE NOCASE";
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(kProviderError, "External table is not in the expected format.");
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    try {
        Statement statement(db_, insert);
        for (std::size_t r = 1; r < sheet.rows.size(); ++r) {
            const auto& cells = sheet.rows[r];
            for (std::size_t c = 0; c < width; ++c) {
                int rc = c < cells.size() && cells[c]
                             ? sqlite3_bind_text64(statement.get(), static_cast<int>(c + 1),
                                                   cells[c]->data(), cells[c]->size(),
                                                   SQLITE_STATIC, SQLITE_UTF8)
                             : sqlite3_bind_null(statement.get(), static_cast<int>(c + 1));
                if (rc != SQLITE_OK)
                    throwSqlError(db_);
            }
            while (statement.step()) {
            }
            sqlite3_reset(statement.get());
        }
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    loaded_[index] = true;
    // The engine has the rows now; the copy read from the file is no longer needed.
    sheet.rows.clear();
    sheet.rows.shrink_to_fit();
}

RecordSet WorkbookConnection::query(const std::string& sql, const std::vector<FieldValue>& params) {
    RecordSet result;
    result.columns = queryEach(sql, params, [&](const Row& row) {
        result.rows.push_back(row);
        return true;
    });
    return result;
}

std::vector<std::string>
WorkbookConnection::queryEach(const std::string& sql, const std::vector<FieldValue>& params,
                              const std::function<bool(const Row&)>& onRow) {
    if (!db_)
        return ClosedConnection().queryEach(sql, params, onRow);
    Statement statement(db_, prepareStatement(sql));
    if (!sqlite3_stmt_readonly(statement.get()))
        throw DbError(kProviderError, "Operation must use an updateable query.");
    statement.bind(params);
    std::vector<std::string> columns = statement.columns();
    while (statement.step())
        if (!onRow(statement.row()))
            break;
    return columns;
}

long long WorkbookConnection::execute(const std::string& sql,
                                      const std::vector<FieldValue>& params) {
    if (!db_)
        return ClosedConnection().execute(sql, params);
    // The workbook is opened read-only: nothing may pretend to have changed it.
    Statement statement(db_, prepareStatement(sql));
    if (!sqlite3_stmt_readonly(statement.get()))
        throw DbError(kProviderError, "Operation must use an updateable query.");
    statement.bind(params);
    while (statement.step()) {
    }
    return -1;
}

} // namespace tolvex::workbook
