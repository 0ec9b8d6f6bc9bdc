#pragma once

#include "pos_sources/PosConnection.h"
#include "pos_sources/SqliteStatement.h"
#include "pos_sources/TableSource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tolvex {

// What a file provider says in its own words: the rest of the engine is shared.
struct FileDatabaseRules {
    // Turns SQLite's errors into the provider's texts and numbers.
    SqliteStatement::ErrorThrower throwSqlError = nullptr;
    // The statement as the engine runs it; names receives every name it mentions.
    std::string (*engineSql)(const std::string& sql, std::vector<std::string>& names) = nullptr;
    // Jet's "name" is a text literal; a provider may make it a name only.
    bool quotedTextIsName = false;
    // The error when a table cannot be made in the engine; none: SQLite's own error.
    const char* badTableText = nullptr;
};

// A file opened read-only as a database: a file provider's in-memory SQL engine over the
// file's tables. A table a statement names is read from the source at its first use on this
// connection, in one transaction; a table the source hands on at the open (a workbook's first
// sheet, read as the file is) is loaded as its rows arrive, and one that could not be made
// fails its first use as it would have there. The engine knows the Jet functions the
// system's SQL uses. Only reading statements run: the file never changes.
class FileDatabase : public PosConnection {
public:
    explicit FileDatabase(const FileDatabaseRules& rules) : rules_(rules) {}
    ~FileDatabase() override;
    FileDatabase(const FileDatabase&) = delete;
    FileDatabase& operator=(const FileDatabase&) = delete;

    // The tables as the source names them, in its order.
    std::vector<std::string> tableNames() const { return names_; }

    bool isOpen() const override { return db_ != nullptr; }
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override;
    long long execute(const std::string& sql, const std::vector<FieldValue>& params) override;

protected:
    // Lists the source's tables and makes the engine. False when either fails; the
    // connection then stays closed. Throws nothing.
    bool openSource(std::unique_ptr<TableSource> source);
    void close();
    TableSource* source() const { return source_.get(); }

private:
    std::string prepare(const std::string& sql);
    void loadTable(const std::string& name);
    bool loadAtOpen(std::vector<std::string>& names);

    FileDatabaseRules rules_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<TableSource> source_;
    std::vector<std::string> names_;
    std::map<std::string, std::string> tables_; // lower-cased name -> name in the file
    std::map<std::string, bool> loaded_;        // lower-cased name -> read into the engine
    std::map<std::string, DbError> failed_;     // lower-cased name -> its load's error
};

} // namespace tolvex
