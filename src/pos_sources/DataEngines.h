#pragma once

#include "pos_sources/PosConnection.h"
#include "pos_sources/odbc/OdbcTranslator.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvex {

namespace workbook {
enum class WorkbookFormat;
}

// The connections whose engines (unixODBC, SQLite) live in the data module, a library of the
// program folder that the program loads at its first connection: the program starts without
// those libraries. The program holds the connections as PosConnection only: their classes'
// code is in the module.
struct DataEngines {
    // An ODBC connection, not open yet.
    std::unique_ptr<PosConnection> (*odbcConnection)(DriverText text, OdbcTimeouts timeouts);
    // Opens a connection that odbcConnection made. Throws DbError when the login fails.
    void (*openOdbc)(PosConnection& connection, const std::string& odbcConnectionString);
    // An Access file opened as JetConnection::open does; none when it does not open.
    std::unique_ptr<PosConnection> (*openMdb)(const std::string& connectionString,
                                              const std::string& path,
                                              const std::string& databasePassword);
    // A workbook opened as WorkbookConnection::open does; none when it does not open.
    std::unique_ptr<PosConnection> (*openWorkbook)(const std::string& connectionString,
                                                   const std::string& path,
                                                   workbook::WorkbookFormat format);
    // The tables of a workbook connection, as WorkbookConnection::tableNames lists them.
    std::vector<std::string> (*workbookTables)(const PosConnection& workbook);
};

// The engines as the data module holds them (and as builds that link them use them).
const DataEngines& linkedDataEngines();

// The engines of the data module, loaded at the first call. Throws DbError, as a provider
// that is not installed, when the module cannot be loaded; a later call tries again.
const DataEngines& dataEngines();

// The data module's file name in the program folder.
inline constexpr const char* kDataModuleName = "tolvex_pos_data.so";

} // namespace tolvex
