/*
 * Fills the DataEngines table with this library's own connection classes: each entry makes, opens
 * or lists one kind of connection and hands it back as a PosConnection, so callers need none of
 * these classes' headers.
 */
#include "pos_sources/DataEngines.h"

#include "pos_sources/jet/JetConnection.h"
#include "pos_sources/odbc/OdbcConnection.h"
#include "pos_sources/workbook/WorkbookConnection.h"

namespace tolvex {

namespace {

std::unique_ptr<PosConnection> odbcConnection(DriverText text, OdbcTimeouts timeouts) {
    return std::make_unique<OdbcConnection>(text, timeouts);
}

void openOdbc(PosConnection& connection, const std::string& odbcConnectionString) {
    // The connection must come from odbcConnection, as static_cast does no check of its type.
    static_cast<OdbcConnection&>(connection).open(odbcConnectionString);
}

std::unique_ptr<PosConnection> openMdb(const std::string& connectionString, const std::string& path,
                                       const std::string& databasePassword) {
    auto connection = std::make_unique<jet::JetConnection>();
    // A file that does not open yields no connection, not a closed one.
    if (!connection->open(connectionString, path, databasePassword))
        return nullptr;
    return connection;
}

std::unique_ptr<PosConnection> openWorkbook(const std::string& connectionString,
                                            const std::string& path,
                                            workbook::WorkbookFormat format) {
    auto connection = std::make_unique<workbook::WorkbookConnection>();
    if (!connection->open(connectionString, path, format))
        return nullptr;
    return connection;
}

std::vector<std::string> workbookTables(const PosConnection& workbook) {
    return static_cast<const workbook::WorkbookConnection&>(workbook).tableNames();
}

} // namespace

const DataEngines& linkedDataEngines() {
    // Built once, at the first call, and kept for the program's life, so the address handed out
    // stays valid.
    static const DataEngines engines{odbcConnection, openOdbc, openMdb, openWorkbook,
                                     workbookTables};
    return engines;
}

} // namespace tolvex
