#pragma once

#include <string>

namespace tolvex {

// What a SQL Server connector was given; the connection string and its translation for the
// driver are both made from it.
struct SqlServerLogin {
    std::string server;
    std::string catalog;
    std::string user;
    std::string password;
    bool integrated = false;
    bool withPort = false; // DataBase_Connect appends ",1433" to the server with a SQL login
};

struct MySqlLogin {
    std::string server;
    std::string database;
    std::string user;
    std::string password;
};

// The connection strings exactly as the connectors write them (and the log shows them).
std::string sqlServerConnectionString(const SqlServerLogin& login);
std::string mySqlConnectionString(const MySqlLogin& login);

// The driver options of the MySQL string: the sum of the driver's flags 1, 2, 8, 32, 2048 and
// 16384, and the statement that makes the session exchange text in EUC-KR.
inline constexpr int kMySqlOptions = 18475;
inline constexpr const char* kMySqlInitStatement = "SET NAMES EUCKR";

} // namespace tolvex
