/*
 * Connects the shared PosConn to SQL Server or MySQL through ODBC. A login is registered as a log
 * secret, translated into an ODBC target, and opened by the data engines in a fresh connection.
 * Before any step that can fail, PosConn is set to a ClosedConnection, so a failed attempt leaves
 * a closed connection rather than the previous one. The two SQL Server entry points differ only in
 * the last login field and in whether a success is logged; the MySQL one logs nothing.
 */
#include "pos_sources/basDatabase.h"

#include "core/ErrorNumbers.h"
#include "core/LogSecrets.h"
#include "core/basEnvironment.h"
#include "pos_sources/DataEngines.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/odbc/ConnectionStrings.h"
#include "pos_sources/odbc/OdbcTranslator.h"

#include <exception>
#include <memory>

namespace tolvex {

namespace {

// Replaces PosConn with a new connection and opens it: the previous one is released (and so
// closed) before the new open is tried.
void openFreshConnection(const OdbcTarget& target) {
    const DataEngines& engines = dataEngines();
    PosConn.reset();
    PosConn = engines.odbcConnection(target.text, target.timeouts);
    // If the open throws, PosConn keeps the new, unopened connection, and the caller's catch
    // handles the failure.
    engines.openOdbc(*PosConn, target.connectionString);
}

bool connectSqlServer(const char* procedure, const SqlServerLogin& login, bool logSuccess) {
    std::string connectionString;
    try {
        PosConn = std::make_unique<ClosedConnection>(); // the previous connection goes first
        registerLogSecret(login.password);
        connectionString = sqlServerConnectionString(login);
        OdbcTarget target = translateSqlServer(login);
        openFreshConnection(target);
        if (logSuccess)
            Error_Log("0", procedure, connectionString, "");
        return true;
    } catch (...) {
        // connectionString is still empty when the failure came before it was built, and the log
        // line then has no context.
        const ErrorInfo error = currentError(errors::kUnspecifiedError);
        Error_Log(error.number, procedure, connectionString, error.description);
    }
    return false;
}

} // namespace

bool DataBase_Connect(const std::string& server, const std::string& catalog,
                      const std::string& user, const std::string& password, bool integrated) {
    // The last login field is true here and false in DataBase_Connect1; only DataBase_Connect1
    // also logs a success.
    return connectSqlServer("DataBase_Connect", {server, catalog, user, password, integrated, true},
                            false);
}

bool DataBase_Connect1(const std::string& server, const std::string& catalog,
                       const std::string& user, const std::string& password, bool integrated) {
    return connectSqlServer("DataBase_Connect1",
                            {server, catalog, user, password, integrated, false}, true);
}

// Fails without a log line, as the callers report it themselves.
bool DataBase_ConnectMySql(const std::string& server, const std::string& database,
                           const std::string& user, const std::string& password) {
    try {
        PosConn = std::make_unique<ClosedConnection>();
        registerLogSecret(password);
        MySqlLogin login{server, database, user, password};
        OdbcTarget target = translateMySql(login);
        openFreshConnection(target);
        return true;
    } catch (...) {
        // Any exception, the translator's included, becomes false.
        return false;
    }
}

} // namespace tolvex
