#pragma once

#include "pos_sources/odbc/ConnectionStrings.h"

#include <string>

namespace tolvex {

// How text travels between the program (UTF-8) and the driver.
enum class DriverText {
    Utf8,  // the driver converts to and from the server's code page itself
    Cp949, // the session exchanges EUC-KR bytes; the connection converts them
};

// How long a login and a statement may wait for the server: ADO's defaults.
struct OdbcTimeouts {
    int loginSeconds = 15;
    int statementSeconds = 30;
};

// The time-outs that connections opened from now on take; tests shorten them.
OdbcTimeouts odbcTimeouts();
void setOdbcTimeouts(OdbcTimeouts timeouts);

struct OdbcTarget {
    std::string connectionString; // what SQLDriverConnect gets
    DriverText text = DriverText::Utf8;
    OdbcTimeouts timeouts;
};

// The one place where the connectors' provider strings become what the drivers installed
// here understand: SQLOLEDB to FreeTDS, "MySQL ODBC 3.51 Driver" to MariaDB Connector/ODBC.
// Driver names come from the installation settings. Throws DbError for a server text whose
// port is not a number and for a driver name that braces cannot hold.
OdbcTarget translateSqlServer(const SqlServerLogin& login);
OdbcTarget translateMySql(const MySqlLogin& login);

// One attribute value as ODBC connection strings carry it: in braces, "}" doubled, when it
// holds characters that would end or open a value. The MariaDB driver reads it so (and trims
// blanks at either end of every value); FreeTDS, which undoes no doubling, gets its own.
std::string odbcValue(const std::string& value);

} // namespace tolvex
