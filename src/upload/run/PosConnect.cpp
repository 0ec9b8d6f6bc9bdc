/*
 * Opens the POS connection for a product from settings read with IniFile_WR. connectPos picks the
 * stored server text or the product default and turns upload off for connectors other than
 * SqlServerOrAccess. It then connects by connector kind. connectSqlServerOrAccess also reads the
 * stored MDB password, may ask once for another Access file, and writes back whatever target
 * connected.
 */
#include "upload/run/PosConnect.h"

#include "core/CurrentError.h"
#include "core/ErrorNumbers.h"
#include "core/InstallSettings.h"
#include "core/ProtectedText.h"
#include "core/basEnvironment.h"
#include "platform/Trim.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/jet/MdbFileDialog.h"
#include "upload/run/UploadRun.h"

namespace tolvex::upload {
namespace {

// The error that cancelling an Open-file dialog raises when the caller asks for it.
struct CancelError : NumberedError {
    CancelError() : NumberedError(errors::kCancelSelected, "Cancel was selected.") {}
};

bool connectSqlServerOrAccess(const PosProduct& product, bool useSqlServer, std::string target,
                              const DbLogin& login, DialogsPort& dialogs) {
    const std::string section(product.iniSection);
    const std::string database(product.database);
    const std::string storedPassword = IniFile_WR(section, "MDBPASSWORD", "", "R");
    // A blank or "0" stored password means none; anything else goes through UnprotectMdbPassword
    // before use.
    const std::string mdbPassword =
        trimmed(storedPassword).empty() || trimmed(storedPassword) == "0"
            ? std::string()
            : UnprotectMdbPassword(storedPassword);
    bool connected = false;
    if (useSqlServer) {
        // DbIsLocal is a shared global, set here as a side effect before connecting.
        DbIsLocal = product.serverNamesCanBeLocal && isLocalServerText(target);
        connected = DataBase_Connect1(target, database, login.user, login.password, DbIsLocal);
    } else {
        connected = DataBase_ConnectMdb(target, "", mdbPassword);
        if (!connected) {
            // Only one retry: if the chosen file also fails, false is returned without asking
            // again.
            const auto chosen = dialogs.openFile(mdbFileRequest());
            // Cancelling throws instead of returning false, so runUpload's catch handles it rather
            // than its connection-failed message.
            if (!chosen)
                throw CancelError();
            target = *chosen;
            connected = DataBase_ConnectMdb(target, "", mdbPassword);
        }
    }
    // Only a target that connected is written back, so a chosen file replaces the stored path for
    // the next run.
    if (connected)
        IniFile_WR(section, std::string(product.serverKey), target, "W");
    return connected;
}

} // namespace

bool connectPos(const PosProduct& product, bool useSqlServer, UploadView& view,
                DialogsPort& dialogs) {
    const std::string section(product.iniSection);
    const std::string database(product.database);
    const DbLogin login = dbLogin(section);
    std::string server = IniFile_WR(section, std::string(product.serverKey), "", "R");
    // A missing value reads as "0"; B takes that as it was read, and a blank MDB file path
    // stays blank.
    const bool filePath = product.connector == ConnectorKind::SqlServerOrAccess && !useSqlServer;
    const std::string t = trimmed(server);
    // With SQL Server, a blank server takes the default; "0" takes it only when
    // missingServerIsDefault. For the Access file a blank path is passed on as it is.
    if ((t.empty() && !filePath) || (t == "0" && product.missingServerIsDefault))
        server = std::string(product.defaultServer);
    // For SqlServerOrAccess, runUpload has already turned the button off before this call.
    if (product.connector != ConnectorKind::SqlServerOrAccess)
        view.setUploadEnabled(false);

    switch (product.connector) {
    case ConnectorKind::MySql:
        return DataBase_ConnectMySql(server, database, login.user, login.password);
    case ConnectorKind::SqlServer:
        DbIsLocal = product.serverNamesCanBeLocal && isLocalServerText(server);
        return DataBase_Connect(server, database, login.user, login.password, DbIsLocal);
    case ConnectorKind::SqlServerOrAccess:
        return connectSqlServerOrAccess(product, useSqlServer, server, login, dialogs);
    }
    // Reached only for a connector value outside the three cases.
    return false;
}

} // namespace tolvex::upload
