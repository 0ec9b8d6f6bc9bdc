#pragma once

#include <string>

namespace tolvex {

// The connectors: each replaces PosConn with a new connection and opens it; true when open.
// None shows a message.
bool DataBase_Connect(const std::string& server, const std::string& catalog,
                      const std::string& user, const std::string& password, bool integrated);
bool DataBase_Connect1(const std::string& server, const std::string& catalog,
                       const std::string& user, const std::string& password, bool integrated);
bool DataBase_ConnectMdb(const std::string& path, const std::string& fileName,
                         const std::string& databasePassword);
bool DataBase_ConnectMySql(const std::string& server, const std::string& database,
                           const std::string& user, const std::string& password);

} // namespace tolvex
