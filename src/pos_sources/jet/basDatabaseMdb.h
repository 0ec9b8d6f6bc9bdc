#pragma once

#include <string>

namespace tolvex {

// The connection string of DataBase_ConnectMdb, as the Jet provider is given it.
std::string mdbConnectionString(const std::string& path, const std::string& fileName,
                                const std::string& databasePassword);

} // namespace tolvex
