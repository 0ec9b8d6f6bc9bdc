#include "pos_sources/FileDatabase.h"

#include "core/ErrorNumbers.h"
#include "pos_sources/jet/JetFunctions.h"

#include <optional>

#include <sqlite3.h>

namespace tolvex {

namespace {

std::string declaredType(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Integer:
        return "INTEGER";
    case ColumnKind::Real:
        return "REAL";
    case ColumnKind::Binary:
        return "BLOB";
    case ColumnKind::Date:
        return "TEXT";
    case ColumnKind::Text:
        break;
    }
    // Jet compares text without regard to letter case.
    return "TEXT COLLATE NOCASE";
}

} // namespace

FileDatabase::~FileDatabase() {
    close();
}

void FileDatabase::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    source_.reset();
    names_.clear();
    tables_.clear();
    loaded_.clear();
}

bool FileDatabase::openSource(std::unique_ptr<TableSource> source) {
    close();
    try {
        std::vector<std::string> names = source->tableNames();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK ||
            !jet::registerJetFunctions(db)) {
            sqlite3_close_v2(db);
            return false;
        }
        // The engine holds copies of the file's tables and nothing else: no other file may
        // be attached to it (ATTACH counts as read-only and would create files).
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        if (rules_.quotedTextIsName) {
            // A "name" is always a name: a missing column must fail, not read as a text.
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        }
        db_ = db;
        source_ = std::move(source);
        for (auto& name : names)
            tables_.emplace(asciiLower(name), name);
        names_ = std::move(names);
        return true;
    } catch (const std::exception&) {
        close();
        return false;
    }
}

std::string FileDatabase::prepare(const std::string& sql) {
    std::vector<std::string> names;
    std::string engineSql = rules_.engineSql(sql, names);
    for (const auto& word : names) {
        auto it = tables_.find(asciiLower(word));
        if (it != tables_.end() && !loaded_[it->first]) {
            loadTable(it->second);
            loaded_[it->first] = true;
        }
    }
    return engineSql;
}

void FileDatabase::loadTable(const std::string& name) {
    // The table is made and filled in one transaction, as its rows arrive: a source that
    // fails midway leaves no table behind.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        rules_.throwSqlError(db_);
    try {
        std::optional<SqliteStatement> insert;
        std::vector<bool> binary;
        source_->readTable(
            name,
            [&](const std::vector<TableColumn>& columns) {
                std::string create = "CREATE TABLE " + sqliteQuoted(name) + " (";
                std::string values = "INSERT INTO " + sqliteQuoted(name) + " VALUES (";
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    create += (i ? ", " : "") + sqliteQuoted(columns[i].name) + " " +
                              declaredType(columns[i].kind);
                    values += i ? ", ?" : "?";
                    binary.push_back(columns[i].kind == ColumnKind::Binary);
                }
                if (sqlite3_exec(db_, (create + ")").c_str(), nullptr, nullptr, nullptr) !=
                    SQLITE_OK) {
                    if (rules_.badTableText)
                        throw DbError(errors::kUnspecifiedError, rules_.badTableText);
                    rules_.throwSqlError(db_);
                }
                insert.emplace(db_, values + ")", rules_.throwSqlError);
            },
            [&](const TableRow& row) {
                sqlite3_stmt* statement = insert->get();
                // The row lives until the insert is done: no copy of its values.
                for (std::size_t i = 0; i < row.size() && i < binary.size(); ++i) {
                    const FieldValue& v = row[i];
                    const int at = static_cast<int>(i + 1);
                    int rc;
                    if (const auto* s = std::get_if<std::string>(&v))
                        rc = binary[i] ? sqlite3_bind_blob64(statement, at, s->data(), s->size(),
                                                             SQLITE_STATIC)
                                       : sqlite3_bind_text64(statement, at, s->data(), s->size(),
                                                             SQLITE_STATIC, SQLITE_UTF8);
                    else if (const auto* n = std::get_if<std::int64_t>(&v))
                        rc = sqlite3_bind_int64(statement, at, *n);
                    else if (const auto* d = std::get_if<double>(&v))
                        rc = sqlite3_bind_double(statement, at, *d);
                    else
                        rc = sqlite3_bind_null(statement, at);
                    if (rc != SQLITE_OK)
                        rules_.throwSqlError(db_);
                }
                while (insert->step()) {
                }
                sqlite3_reset(statement);
            });
    } catch (const TableReadError& e) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DbError(errors::kUnspecifiedError, e.what());
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        DbError error(errors::kCommandError, sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    }
}

std::vector<std::string> FileDatabase::queryEach(const std::string& sql,
                                                 const std::vector<FieldValue>& params,
                                                 const std::function<bool(const Row&)>& onRow) {
    if (!db_)
        return ClosedConnection().queryEach(sql, params, onRow);
    SqliteStatement statement(db_, prepare(sql), rules_.throwSqlError);
    if (!sqlite3_stmt_readonly(statement.get()))
        throw DbError(errors::kUnspecifiedError, "Operation must use an updateable query.");
    statement.bind(params);
    std::vector<std::string> columns = statement.columns();
    while (statement.step())
        if (!onRow(statement.row()))
            break;
    return columns;
}

long long FileDatabase::execute(const std::string& sql, const std::vector<FieldValue>& params) {
    if (!db_)
        return ClosedConnection().execute(sql, params);
    // The file is opened read-only: nothing may pretend to have changed it.
    SqliteStatement statement(db_, prepare(sql), rules_.throwSqlError);
    if (!sqlite3_stmt_readonly(statement.get()))
        throw DbError(errors::kUnspecifiedError, "Operation must use an updateable query.");
    statement.bind(params);
    while (statement.step()) {
    }
    return -1;
}

} // namespace tolvex
