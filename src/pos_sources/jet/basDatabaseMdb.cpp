#include "pos_sources/jet/basDatabaseMdb.h"
#include "pos_sources/basDatabase.h"

#include "core/LogSecrets.h"
#include "pos_sources/DataEngines.h"

#include <exception>

namespace tolvex {

std::string mdbConnectionString(const std::string& path, const std::string& fileName,
                                const std::string& databasePassword) {
    std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;";
    text += "DATA SOURCE = " + path + fileName + ";";
    if (!databasePassword.empty())
        text += " Jet OLEDB:Database Password=" + databasePassword + ";";
    return text;
}

bool DataBase_ConnectMdb(const std::string& path, const std::string& fileName,
                         const std::string& databasePassword) {
    try {
        registerLogSecret(databasePassword);
        // The previous connection goes first, before the new one is tried.
        PosConn.reset();
        PosConn = std::make_unique<ClosedConnection>();
        const DataEngines& engines = dataEngines();
        // The file and the password are also handed over apart from the string, so that a ";"
        // in either cannot add attributes of its own.
        if (auto connection = engines.openMdb(mdbConnectionString(path, fileName, databasePassword),
                                              path + fileName, databasePassword))
            PosConn = std::move(connection);
        return PosConn->isOpen();
    } catch (const std::exception&) {
        if (!PosConn)
            PosConn = std::make_unique<ClosedConnection>();
        return false;
    }
}

} // namespace tolvex
