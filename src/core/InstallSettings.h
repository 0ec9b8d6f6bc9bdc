#pragma once

#include <string>

namespace tolvex {

// Settings of the installation that the shop never edits: service hosts, database logins,
// driver names, the administrator code. They live in "TolvexSite.ini" in the program folder
// (not in Tolvex.INI); a missing key takes the built-in default.
inline constexpr const char* kInstallSettingsFile = "TolvexSite.ini";

std::string installSettingsPath();
std::string installSetting(const std::string& section, const std::string& key,
                           const std::string& defaultValue);

std::string soapHost();  // [SERVICE] SOAP_HOST, e.g. "ws.example.com" or "https://host:port"
std::string webHost();   // [SERVICE] WEB_HOST
std::string adminCode(); // [ADMIN] CODE, default "3140531405"
std::string defaultMdbPassword(); // [LUMORAPOS] DEFAULT_MDBPASSWORD, default "4827"

// An address on the web host: "http://" + host + path, or the host as written when it carries
// its own scheme ("https://host:port").
std::string webPageAddress(const std::string& pathAndQuery);
// The member page of the web site for a page code (J0201 sign up, J0301 find ID, J0401 find
// password): the sign-in window's links and the settings windows' sign-up link.
std::string MemberPageUrl(const std::string& titleCode);

struct DbLogin {
    std::string user;
    std::string password;
};
// [<POS section>] DB_USER / DB_PASSWORD, defaults from the product table (PosProducts).
DbLogin dbLogin(const std::string& posSection);

std::string sqlServerOdbcDriver(); // [ODBC] SQLSERVER_DRIVER, default "FreeTDS"
std::string mysqlOdbcDriver();     // [ODBC] MYSQL_DRIVER, default "MariaDB Unicode"

} // namespace tolvex
