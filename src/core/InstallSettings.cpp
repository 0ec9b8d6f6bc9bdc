/*
 * Reads installation settings from an INI file in the program folder and falls back to built-in
 * defaults for missing keys. Web addresses and database logins are built from those settings. Each
 * setting is read through installSetting, which opens the file again for every read and sends any
 * file problems reported during the read to the error log.
 */
#include "core/InstallSettings.h"

#include "core/PosProducts.h"
#include "core/basEnvironment.h"
#include "platform/FileProblems.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cctype>

namespace tolvex {

std::string installSettingsPath() {
    return joinPath(programFolder(), kInstallSettingsFile);
}

std::string installSetting(const std::string& section, const std::string& key,
                           const std::string& defaultValue) {
    // Problems reported while this listener exists are logged under the settings file's name.
    ScopedFileProblemListener problems(
        [](const std::string& d) { Error_Log("0", kProgramTitle, kInstallSettingsFile, d); });
    auto value = IniFile(installSettingsPath()).read(section, key);
    return value ? *value : defaultValue;
}

std::string soapHost() {
    return installSetting("SERVICE", "SOAP_HOST", "127.0.0.1:8731");
}

std::string webHost() {
    return installSetting("SERVICE", "WEB_HOST", "127.0.0.1:8731");
}

std::string webPageAddress(const std::string& pathAndQuery) {
    std::string host = webHost();
    if (host.rfind("http://", 0) != 0 && host.rfind("https://", 0) != 0)
        host = "http://" + host;
    return host + pathAndQuery;
}

std::string MemberPageUrl(const std::string& titleCode) {
    return webPageAddress("/Mypage/Mypage_Search_Id.aspx?TitleCode=" + titleCode);
}

std::string adminCode() {
    return installSetting("ADMIN", "CODE", "3140531405");
}

std::string defaultMdbPassword() {
    return installSetting("LUMORAPOS", "DEFAULT_MDBPASSWORD", "4827");
}

DbLogin dbLogin(const std::string& posSection) {
    std::string section = posSection;
    // The section name is upper-cased, so a name in any case finds the same section and product
    // entry.
    std::transform(section.begin(), section.end(), section.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    DbLogin fallback;
    // An unknown section leaves the fallback login empty, so missing keys then give empty strings.
    if (const PosProduct* product = posProductByIniSection(section))
        fallback = {std::string(product->dbUser), std::string(product->dbPassword)};
    return {installSetting(section, "DB_USER", fallback.user),
            installSetting(section, "DB_PASSWORD", fallback.password)};
}

std::string sqlServerOdbcDriver() {
    return installSetting("ODBC", "SQLSERVER_DRIVER", "FreeTDS");
}

std::string mysqlOdbcDriver() {
    return installSetting("ODBC", "MYSQL_DRIVER", "MariaDB Unicode");
}

} // namespace tolvex
