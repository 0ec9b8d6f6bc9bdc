#pragma once

#include "pos_sources/PosConnection.h"
#include "pos_sources/jet/JetReaderProcess.h"

#include <map>
#include <memory>
#include <set>
#include <string>

struct sqlite3;

namespace tolvex::jet {

// An Access database file opened read-only, standing in for the Jet OLE DB provider. The
// tables a statement names are read from the file (at their first use on this connection)
// into an in-memory SQL engine that knows the Jet functions the system's SQL uses; the
// statement then runs there as written, with its parameters bound.
class JetConnection final : public PosConnection {
public:
    JetConnection();
    ~JetConnection() override;
    JetConnection(const JetConnection&) = delete;
    JetConnection& operator=(const JetConnection&) = delete;

    // Opens the file as the Jet engine would: a Jet 3 or Jet 4 database, undamaged as far as
    // its catalog goes, and the database password matching. False when any of it fails;
    // the connection then stays closed.
    // The connection string is kept as given; the file and the password come apart from it.
    bool open(const std::string& connectionString, const std::string& path,
              const std::string& databasePassword);
    const std::string& connectionString() const { return connectionString_; }
    // The user tables of the open file, as its catalog spells them.
    std::vector<std::string> tableNames() const;

    bool isOpen() const override { return db_ != nullptr; }
    RecordSet query(const std::string& sql, const std::vector<FieldValue>& params) override;
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override;
    long long execute(const std::string& sql, const std::vector<FieldValue>& params) override;

    // The idle time after which a reader child that gives no sign of progress is ended.
    void setReaderIdleSeconds(int seconds) { reader_ = JetReaderProcess(seconds); }

private:
    void close();
    void loadNamedTables(const std::string& sql);
    void loadTable(const std::string& name);

    sqlite3* db_ = nullptr;
    std::string connectionString_;
    std::string path_;
    JetReaderProcess reader_;
    std::map<std::string, std::string> tables_; // lower-cased name -> name in the file
    std::set<std::string> loaded_;
};

// The identifiers of a statement: bare words, [bracketed] and "quoted" names; string
// literals and comments skipped.
std::set<std::string> statementIdentifiers(const std::string& sql);

} // namespace tolvex::jet
