#include "pos_sources/odbc/ConnectionStrings.h"

namespace tolvex {

std::string sqlServerConnectionString(const SqlServerLogin& login) {
    if (login.integrated)
        return "Provider=SQLOLEDB; Data Source=" + login.server +
               "; Initial Catalog= " + login.catalog + "; Integrated Security=SSPI;";
    return "Provider=sqloledb;Data Source=" + login.server + (login.withPort ? ",1433" : "") +
           ";Initial Catalog=" + login.catalog + ";User Id=" + login.user +
           ";Password=" + login.password;
}

std::string mySqlConnectionString(const MySqlLogin& login) {
    return "DRIVER={MySQL ODBC 3.51 Driver};SERVER=" + login.server +
           ";DATABASE=" + login.database + ";UID=" + login.user + ";PWD=" + login.password +
           ";OPTION=" + std::to_string(kMySqlOptions) + ";STMT=" + kMySqlInitStatement;
}

} // namespace tolvex
