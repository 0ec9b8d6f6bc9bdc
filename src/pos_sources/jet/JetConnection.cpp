#include "pos_sources/jet/JetConnection.h"

#include "pos_sources/jet/JetFunctions.h"
#include "pos_sources/jet/JetHeader.h"

#include <cctype>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "pos_sources/SqliteStatement.h"

#include <sqlite3.h>

namespace tolvex::jet {

namespace {

constexpr long kNoSuchTable = kAdoNoSuchTable;
constexpr long kMissingParameter = kAdoMissingParameter;
constexpr long kCommandError = kAdoCommandError;
constexpr long kProviderError = kAdoProviderError;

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

[[noreturn]] void throwSqlError(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    if (message.rfind("no such table: ", 0) == 0)
        throw DbError(kNoSuchTable,
                      "The Microsoft Jet database engine cannot find the input table or query '" +
                          message.substr(15) +
                          "'.  Make sure it exists and that its name is spelled correctly.");
    // Jet takes an unknown name for a parameter that was given no value.
    if (message.rfind("no such column: ", 0) == 0)
        throw DbError(kMissingParameter, "No value given for one or more required parameters.");
    throw DbError(kCommandError, message);
}

class Statement : public SqliteStatement {
public:
    Statement(sqlite3* db, const std::string& sql) : SqliteStatement(db, sql, throwSqlError) {}
};

std::optional<std::string> readFirstPage(const std::string& path, std::size_t& fileSize) {
    // Not blocking: a named pipe given for a file must not hold the program up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string page(4096, '\0');
    std::size_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        fileSize = static_cast<std::size_t>(st.st_size);
        while (got < page.size()) {
            ssize_t n = ::read(fd, page.data() + got, page.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    page.resize(got);
    return page;
}

} // namespace

std::set<std::string> statementIdentifiers(const std::string& sql) {
    std::set<std::string> names;
    auto isWord = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    for (std::size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            std::size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == '\'' && end + 1 < sql.size() && sql[end + 1] == '\'')
                    end += 2;
                else if (sql[end] == '\'')
                    break;
                else
                    ++end;
            }
            i = end + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            i = end == std::string::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 2;
        } else if (c == '[' || c == '"' || c == '`') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            std::size_t end = sql.find(close, i + 1);
            if (end == std::string::npos)
                end = sql.size();
            names.insert(sql.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (isWord(c) && !std::isdigit(c)) {
            std::size_t end = i;
            while (end < sql.size() && isWord(static_cast<unsigned char>(sql[end])))
                ++end;
            names.insert(sql.substr(i, end - i));
            i = end;
        } else if (std::isdigit(c)) {
            while (i < sql.size() && isWord(static_cast<unsigned char>(sql[i])))
                ++i;
        } else {
            ++i;
        }
    }
    return names;
}

JetConnection::JetConnection() = default;

JetConnection::~JetConnection() {
    close();
}

void JetConnection::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    tables_.clear();
    loaded_.clear();
}

bool JetConnection::open(const std::string& connectionString, const std::string& path,
                         const std::string& databasePassword) {
    close();
    connectionString_ = connectionString;
    try {
        std::size_t fileSize = 0;
        auto firstPage = readFirstPage(path, fileSize);
        if (!firstPage)
            return false;
        auto header = readJetHeader(*firstPage);
        // Every Access file is whole pages: the header, the page map and the catalog at least.
        if (!header || fileSize % header->pageSize != 0 || fileSize < 3 * header->pageSize)
            return false;
        if (!passwordMatches(*header, databasePassword))
            return false;
        std::map<std::string, std::string> tables;
        for (const auto& name : reader_.listTables(path))
            tables.emplace(asciiLower(name), name);

        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK ||
            !registerJetFunctions(db)) {
            sqlite3_close_v2(db);
            return false;
        }
        // The engine holds copies of the file's tables and nothing else: no other file may
        // be attached to it (ATTACH counts as read-only and would create files).
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        db_ = db;
        path_ = path;
        tables_ = std::move(tables);
        return true;
    } catch (const std::exception&) {
        close();
        return false;
    }
}

std::vector<std::string> JetConnection::tableNames() const {
    std::vector<std::string> names;
    for (const auto& [key, name] : tables_)
        names.push_back(name);
    return names;
}

void JetConnection::loadNamedTables(const std::string& sql) {
    for (const auto& word : statementIdentifiers(sql)) {
        auto it = tables_.find(asciiLower(word));
        if (it != tables_.end() && !loaded_.count(it->first)) {
            loadTable(it->second);
            loaded_.insert(it->first);
        }
    }
}

void JetConnection::loadTable(const std::string& name) {
    // The table is made and filled in one transaction, as its rows arrive: a reader that
    // fails midway leaves no table behind.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throwSqlError(db_);
    try {
        std::optional<Statement> insert;
        std::vector<std::size_t> binaryColumns;
        reader_.readTable(
            path_, name,
            [&](const std::vector<JetColumn>& columns) {
                std::string create = "CREATE TABLE " + sqliteQuoted(name) + " (";
                std::string values = "INSERT INTO " + sqliteQuoted(name) + " VALUES (";
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    create += (i ? ", " : "") + sqliteQuoted(columns[i].name) + " " +
                              declaredType(columns[i].kind);
                    values += i ? ", ?" : "?";
                    if (columns[i].kind == ColumnKind::Binary)
                        binaryColumns.push_back(i);
                }
                if (sqlite3_exec(db_, (create + ")").c_str(), nullptr, nullptr, nullptr) !=
                    SQLITE_OK)
                    throwSqlError(db_);
                insert.emplace(db_, values + ")");
            },
            [&](const JetRow& row) {
                insert->bind(row);
                // Binary columns keep their bytes as such.
                for (std::size_t i : binaryColumns)
                    if (const auto* s = std::get_if<std::string>(&row[i]))
                        sqlite3_bind_blob64(insert->get(), static_cast<int>(i + 1), s->data(),
                                            s->size(), SQLITE_TRANSIENT);
                while (insert->step()) {
                }
                sqlite3_reset(insert->get());
            });
    } catch (const JetReadError& e) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DbError(kProviderError, e.what());
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        DbError error(kCommandError, sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    }
}

RecordSet JetConnection::query(const std::string& sql, const std::vector<FieldValue>& params) {
    RecordSet result;
    result.columns = queryEach(sql, params, [&](const Row& row) {
        result.rows.push_back(row);
        return true;
    });
    return result;
}

std::vector<std::string> JetConnection::queryEach(const std::string& sql,
                                                  const std::vector<FieldValue>& params,
                                                  const std::function<bool(const Row&)>& onRow) {
    if (!db_)
        return ClosedConnection().queryEach(sql, params, onRow);
    loadNamedTables(sql);
    Statement statement(db_, sql);
    if (!sqlite3_stmt_readonly(statement.get()))
        throw DbError(kProviderError, "Operation must use an updateable query.");
    statement.bind(params);
    std::vector<std::string> columns = statement.columns();
    while (statement.step())
        if (!onRow(statement.row()))
            break;
    return columns;
}

long long JetConnection::execute(const std::string& sql, const std::vector<FieldValue>& params) {
    if (!db_)
        return ClosedConnection().execute(sql, params);
    // The file is opened read-only: nothing may pretend to have changed it.
    loadNamedTables(sql);
    Statement statement(db_, sql);
    if (!sqlite3_stmt_readonly(statement.get()))
        throw DbError(kProviderError, "Operation must use an updateable query.");
    statement.bind(params);
    while (statement.step()) {
    }
    return -1;
}

} // namespace tolvex::jet
