#pragma once

#include "pos_sources/FileDatabase.h"

#include <set>
#include <string>

namespace tolvex::jet {

// An Access database file opened read-only, standing in for the Jet OLE DB provider. The
// tables are read by the reader program; a statement runs as written, with its parameters
// bound, in the file database engine.
class JetConnection final : public FileDatabase {
public:
    JetConnection();

    // Opens the file as the Jet engine would: a Jet 3 or Jet 4 database, undamaged as far as
    // its catalog goes, and the database password matching. False when any of it fails;
    // the connection then stays closed.
    // The connection string is kept as given; the file and the password come apart from it.
    bool open(const std::string& connectionString, const std::string& path,
              const std::string& databasePassword);
    const std::string& connectionString() const { return connectionString_; }

    // The idle time after which a reader that gives no sign of progress is ended.
    void setReaderIdleSeconds(int seconds);
    // The reader's process id; -1 when none runs.
    pid_t readerPid() const;

private:
    std::string connectionString_;
};

// The identifiers of a statement: bare words, [bracketed] and "quoted" names; string
// literals and comments skipped.
std::set<std::string> statementIdentifiers(const std::string& sql);

} // namespace tolvex::jet
