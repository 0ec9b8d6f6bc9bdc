#include "OdbcTranslator.h"

#include "InstallSettings.h"

#include <algorithm>
#include <cctype>

namespace tolvex {

namespace {

std::string trimBlanks(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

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
    std::string rest = trimBlanks(text);
    std::size_t comma = rest.find(',');
    if (comma != std::string::npos) {
        std::string ports = rest.substr(comma + 1);
        ds.port = trimBlanks(ports.substr(0, ports.find(',')));
        rest = trimBlanks(rest.substr(0, comma));
    }
    std::size_t slash = rest.find('\\');
    if (slash != std::string::npos) {
        ds.instance = trimBlanks(rest.substr(slash + 1));
        rest = trimBlanks(rest.substr(0, slash));
    }
    ds.host = rest.empty() || equalsNoCase(rest, "(local)") ? kThisComputer : rest;
    return ds;
}

} // namespace

std::string odbcValue(const std::string& value) {
    bool plain =
        value.find_first_of(";{}") == std::string::npos && trimBlanks(value).size() == value.size();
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
    std::string s = "DRIVER={" + sqlServerOdbcDriver() + "};SERVER=";
    if (ds.port.empty() && !ds.instance.empty())
        s += odbcValue(ds.host + "\\" + ds.instance);
    else
        s += odbcValue(ds.host) + ";PORT=" + (ds.port.empty() ? std::string("1433") : ds.port);
    s += ";DATABASE=" + odbcValue(trimBlanks(login.catalog));
    if (login.integrated)
        s += ";Trusted_Connection=Yes"; // Kerberos through GSSAPI, the integrated login here
    else
        s += ";UID=" + odbcValue(login.user) + ";PWD=" + odbcValue(login.password);
    s += ";TDS_Version=7.4;ClientCharset=UTF-8";
    return {s, DriverText::Utf8};
}

OdbcTarget translateMySql(const MySqlLogin& login) {
    // The MariaDB driver ignores STMT; INITSTMT is its name for the statement run after login.
    std::string s = "DRIVER={" + mysqlOdbcDriver() + "};SERVER=" + odbcValue(login.server) +
                    ";DATABASE=" + odbcValue(login.database) + ";UID=" + odbcValue(login.user) +
                    ";PWD=" + odbcValue(login.password) +
                    ";OPTION=" + std::to_string(kMySqlOptions) +
                    ";INITSTMT=" + odbcValue(kMySqlInitStatement);
    return {s, DriverText::Cp949};
}

} // namespace tolvex
