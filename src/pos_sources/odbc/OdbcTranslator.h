#pragma once

#include "ConnectionStrings.h"

#include <string>

namespace tolvex {

// How text travels between the program (UTF-8) and the driver.
enum class DriverText {
    Utf8,  // the driver converts to and from the server's code page itself
    Cp949, // the session exchanges EUC-KR bytes; the connection converts them
};

struct OdbcTarget {
    std::string connectionString; // what SQLDriverConnect gets
    DriverText text = DriverText::Utf8;
};

// The one place where the connectors' provider strings become what the drivers installed
// here understand: SQLOLEDB to FreeTDS, "MySQL ODBC 3.51 Driver" to MariaDB Connector/ODBC.
// Driver names come from the installation settings.
OdbcTarget translateSqlServer(const SqlServerLogin& login);
OdbcTarget translateMySql(const MySqlLogin& login);

// One attribute value as ODBC connection strings carry it: in braces when it holds
// characters that would end or open a value.
std::string odbcValue(const std::string& value);

} // namespace tolvex
