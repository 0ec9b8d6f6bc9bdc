#include "pos_sources/FileDatabase.h"

#include "core/ErrorNumbers.h"
#include "pos_sources/jet/JetFunctions.h"

#include <optional>
#include <set>

#include <sqlite3.h>

namespace tolvex {

namespace {

std::string declaredType(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Integer:
        return "INTEGER";
    case ColumnKind::Real:
        return "REAL";
    case ColumnKind::Currency:
        // Kept and compared as REAL; the name makes it read as its exact text.
        return kCurrencyType;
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

std::string columnSql(const TableColumn& column) {
    return sqliteQuoted(column.name) + " " + declaredType(column.kind);
}

std::string insertSql(const std::string& table, std::size_t width) {
    std::string sql = "INSERT INTO " + sqliteQuoted(table) + " VALUES (";
    for (std::size_t i = 0; i < width; ++i)
        sql += i ? ", ?" : "?";
    return sql + ")";
}

// Makes the table; the error as the provider reports a table it cannot make.
void createTable(sqlite3* db, const FileDatabaseRules& rules, const std::string& name,
                 const std::vector<TableColumn>& columns) {
    std::string create = "CREATE TABLE " + sqliteQuoted(name) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        create += (i ? ", " : "") + columnSql(columns[i]);
    if (sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (rules.badTableText)
            throw DbError(errors::kUnspecifiedError, rules.badTableText);
        rules.throwSqlError(db);
    }
}

// The row lives until the insert is done: no copy of its values.
void insertRow(sqlite3* db, const FileDatabaseRules& rules, SqliteStatement& insert,
               const std::vector<bool>& binary, const TableRow& row) {
    sqlite3_stmt* statement = insert.get();
    for (std::size_t i = 0; i < row.size() && i < binary.size(); ++i) {
        const FieldValue& v = row[i];
        const int at = static_cast<int>(i + 1);
        int rc;
        if (const auto* s = std::get_if<std::string>(&v))
            rc = binary[i] ? sqlite3_bind_blob64(statement, at, s->data(), s->size(), SQLITE_STATIC)
                           : sqlite3_bind_text64(statement, at, s->data(), s->size(), SQLITE_STATIC,
                                                 SQLITE_UTF8);
        else if (const auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(statement, at, *n);
        else if (const auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(statement, at, *d);
        else
            rc = sqlite3_bind_null(statement, at);
        if (rc != SQLITE_OK)
            rules.throwSqlError(db);
    }
    while (insert.step()) {
    }
    sqlite3_reset(statement);
}

// The tables a source hands on at the open, loaded as their rows arrive, in the transaction
// the caller holds. A table that cannot be made or filled is dropped and
// its error kept for its first use.
class AtOpenLoad final : public TablesSink {
public:
    AtOpenLoad(sqlite3* db, const FileDatabaseRules& rules) : db_(db), rules_(rules) {}

    void table(const std::string& name, const std::vector<TableColumn>& columns) override {
        insert_.reset();
        name_ = name;
        key_ = asciiLower(name);
        // Of two tables of one name, the first stands, as when tables are read by name.
        skip_ = !keys_.insert(key_).second;
        if (skip_)
            return;
        binary_.clear();
        for (const auto& column : columns)
            binary_.push_back(column.kind == ColumnKind::Binary);
        guarded([&] {
            createTable(db_, rules_, name_, columns);
            insert_.emplace(db_, insertSql(name_, binary_.size()), rules_.throwSqlError);
        });
    }
    void widen(const std::vector<TableColumn>& columns) override {
        guarded([&] {
            insert_.reset();
            for (const auto& column : columns) {
                const std::string alter =
                    "ALTER TABLE " + sqliteQuoted(name_) + " ADD COLUMN " + columnSql(column);
                if (sqlite3_exec(db_, alter.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                    if (rules_.badTableText)
                        throw DbError(errors::kUnspecifiedError, rules_.badTableText);
                    rules_.throwSqlError(db_);
                }
                binary_.push_back(column.kind == ColumnKind::Binary);
            }
            insert_.emplace(db_, insertSql(name_, binary_.size()), rules_.throwSqlError);
        });
    }
    void row(const TableRow& row) override {
        guarded([&] { insertRow(db_, rules_, *insert_, binary_, row); });
    }
    void tableEnd() override { insert_.reset(); }
    void restart() override {
        insert_.reset();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            rules_.throwSqlError(db_);
        keys_.clear();
        failed.clear();
        skip_ = false;
    }

    // The lower-cased names of the tables handed on, loaded or failed.
    const std::set<std::string>& handedOn() const { return keys_; }
    std::map<std::string, DbError> failed; // lower-cased name -> its load's error

private:
    template <typename F> void guarded(F&& work) {
        if (skip_)
            return;
        try {
            work();
        } catch (const DbError& e) {
            insert_.reset();
            skip_ = true;
            failed.insert_or_assign(key_, e);
            const std::string drop = "DROP TABLE IF EXISTS " + sqliteQuoted(name_);
            sqlite3_exec(db_, drop.c_str(), nullptr, nullptr, nullptr);
        }
    }

    sqlite3* db_;
    const FileDatabaseRules& rules_;
    std::optional<SqliteStatement> insert_;
    std::vector<bool> binary_;
    std::string name_, key_;
    std::set<std::string> keys_;
    bool skip_ = false;
};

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
    failed_.clear();
}

bool FileDatabase::openSource(std::unique_ptr<TableSource> source) {
    close();
    try {
        sqlite3* db = nullptr;
        // A connection is used by one thread at a time: no lock around every call.
        if (sqlite3_open_v2(":memory:", &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK ||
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
        std::vector<std::string> names;
        if (!loadAtOpen(names))
            names = source_->tableNames();
        for (auto& name : names)
            tables_.emplace(asciiLower(name), name);
        names_ = std::move(names);
        return true;
    } catch (const std::exception&) {
        close();
        return false;
    }
}

bool FileDatabase::loadAtOpen(std::vector<std::string>& names) {
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        rules_.throwSqlError(db_);
    AtOpenLoad load(db_, rules_);
    bool answered = false;
    try {
        answered = source_->readAtOpen(load, names);
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        rules_.throwSqlError(db_);
    }
    if (answered) {
        for (const auto& key : load.handedOn())
            loaded_[key] = true;
        failed_ = std::move(load.failed);
    }
    return answered;
}

std::string FileDatabase::prepare(const std::string& sql) {
    std::vector<std::string> names;
    std::string engineSql = rules_.engineSql(sql, names);
    for (const auto& word : names) {
        auto it = tables_.find(asciiLower(word));
        if (it == tables_.end())
            continue;
        if (auto failed = failed_.find(it->first); failed != failed_.end())
            throw failed->second;
        if (!loaded_[it->first]) {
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
                for (const auto& column : columns)
                    binary.push_back(column.kind == ColumnKind::Binary);
                createTable(db_, rules_, name, columns);
                insert.emplace(db_, insertSql(name, columns.size()), rules_.throwSqlError);
            },
            [&](const TableRow& row) { insertRow(db_, rules_, *insert, binary, row); });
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
    Row row;
    while (statement.step()) {
        statement.readRow(row);
        if (!onRow(row))
            break;
    }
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
