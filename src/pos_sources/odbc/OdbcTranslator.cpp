#include "pos_sources/odbc/OdbcTranslator.h"

#include "core/ErrorNumbers.h"
#include "core/InstallSettings.h"
#include "platform/Trim.h"
#include "pos_sources/PosConnection.h"

#include <algorithm>
#include <cctype>

namespace tolvex {

namespace {

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The number ADO gives an error that carries none of its own.

OdbcTimeouts currentTimeouts;

// This computer, where SQL Server clients take "(local)" or an empty server.
constexpr const char* kThisComputer = "127.0.0.1";

struct DataSource {
    std::string host;
    std::string instance;
    std::string port;
};

// "host", "host\instance", "host,port", "host\instance,port"; a port given beside an instance
// wins over it, as with SQL Server's own clients.
DataSource parseDataSource(const std::string& text) {
    DataSource ds;
    std::string rest = trimmed(text, kBlanks);
    std::size_t comma = rest.find(',');
    if (comma != std::string::npos) {
        std::string ports = rest.substr(comma + 1);
        ds.port = trimmed(ports.substr(0, ports.find(',')), kBlanks);
        rest = trimmed(rest.substr(0, comma), kBlanks);
    }
    std::size_t slash = rest.find('\\');
    if (slash != std::string::npos) {
        ds.instance = trimmed(rest.substr(slash + 1), kBlanks);
        rest = trimmed(rest.substr(0, slash), kBlanks);
    }
    ds.host = rest.empty() || equalsNoCase(rest, "(local)") ? kThisComputer : rest;
    return ds;
}

// A port is digits and nothing else: any other text would reach the driver as attributes.
std::string checkedPort(const std::string& port) {
    bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits || std::stol(port) < 1 || std::stol(port) > 65535)
        throw DbError(errors::kUnspecifiedError,
                      "The port of the server is not a number from 1 to 65535.");
    return port;
}

// Driver names are always braced; a brace inside one would end the value early.
std::string driverAttribute(const std::string& name) {
    if (name.find_first_of("{}") != std::string::npos)
        throw DbError(errors::kUnspecifiedError, "The ODBC driver name must not hold braces.");
    return "DRIVER={" + name + "}";
}

// FreeTDS reads a value up to the next ";", or, when it opens with "{", up to the next "};"
// as it stands: a doubled "}" stays doubled. The driver manager reads the same string first,
// and ends a braced value at the first "}" that is not doubled. So a value goes plain where it
// can, else in braces as it is, and a braced one may hold no "}": where the two readings part,
// the rest of the value would become attributes for one of them (a DRIVER of its own, say).
// Every value here is followed by another attribute: braces at the string's end would not do.
std::string freeTdsValue(const std::string& value) {
    const auto first = value.find_first_not_of(' ');
    const bool braced =
        value.find(';') != std::string::npos || (first != std::string::npos && value[first] == '{');
    if (!braced)
        return value;
    if (value.find('}') != std::string::npos)
        throw DbError(errors::kUnspecifiedError,
                      "The SQL Server driver cannot take a value that holds \"}\" together with "
                      "\";\" or an opening \"{\".");
    return "{" + value + "}";
}

} // namespace

OdbcTimeouts odbcTimeouts() {
    return currentTimeouts;
}

void setOdbcTimeouts(OdbcTimeouts timeouts) {
    currentTimeouts = timeouts;
}

std::string odbcValue(const std::string& value) {
    bool plain = value.find_first_of(";{}") == std::string::npos &&
                 trimmed(value, kBlanks).size() == value.size();
    if (plain)
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

OdbcTarget translateSqlServer(const SqlServerLogin& login) {
    DataSource ds = parseDataSource(login.withPort && !login.integrated ? login.server + ",1433"
                                                                        : login.server);
    std::string s = driverAttribute(sqlServerOdbcDriver()) + ";SERVER=";
    if (ds.port.empty() && !ds.instance.empty())
        s += freeTdsValue(ds.host + "\\" + ds.instance);
    else
        s += freeTdsValue(ds.host) + ";PORT=" + (ds.port.empty() ? "1433" : checkedPort(ds.port));
    s += ";DATABASE=" + freeTdsValue(trimmed(login.catalog, kBlanks));
    if (login.integrated)
        s += ";Trusted_Connection=Yes"; // Kerberos through GSSAPI, the integrated login here
    else
        s += ";UID=" + freeTdsValue(login.user) + ";PWD=" + freeTdsValue(login.password);
    s += ";TDS_Version=7.4;ClientCharset=UTF-8";
    return {s, DriverText::Utf8, currentTimeouts};
}

OdbcTarget translateMySql(const MySqlLogin& login) {
    // The MariaDB driver ignores STMT; INITSTMT is its name for the statement run after login.
    std::string s = driverAttribute(mysqlOdbcDriver()) + ";SERVER=" + odbcValue(login.server) +
                    ";DATABASE=" + odbcValue(login.database) + ";UID=" + odbcValue(login.user) +
                    ";PWD=" + odbcValue(login.password) +
                    ";OPTION=" + std::to_string(kMySqlOptions) +
                    ";INITSTMT=" + odbcValue(kMySqlInitStatement);
    // The driver's login and query time-out attributes do not bound a server that accepts the
    // connection and then stops answering; its own socket time-outs do.
    s += ";CONN_TIMEOUT=" + std::to_string(currentTimeouts.loginSeconds) +
         ";READ_TIMEOUT=" + std::to_string(currentTimeouts.statementSeconds) +
         ";WRITE_TIMEOUT=" + std::to_string(currentTimeouts.statementSeconds);
    return {s, DriverText::Cp949, currentTimeouts};
}

} // namespace tolvex
