/*
 * Tests the connection strings kept for SQL Server and MySQL, and their translation into strings
 * for the FreeTDS and MariaDB ODBC drivers. The SqlServerLogin values here give server, catalog,
 * user, password, an integrated-login flag and a flag that adds port 1433. The translation tests
 * first make a TempProgramFolder, because driver names can come from its TolvexSite.ini. They
 * check that no server, catalog, user, password or driver-name text can add an attribute to the
 * driver string.
 */
#include "pos_sources/odbc/ConnectionStrings.h"
#include "core/LogSecrets.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/odbc/OdbcTranslator.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// One case: what names it in failure output, login holds the arguments, and expected is the exact
// string.
struct SqlServerCase {
    const char* what;
    SqlServerLogin login;
    const char* expected;
};

// Every row of the product table, as each caller passes it, integrated and with a SQL login.
const SqlServerCase kSqlServerCases[] = {
    {"B integrated",
     {"(local)", "루모라포스XP", "admin", "pulan5302#", true, false},
     "Provider=SQLOLEDB; Data Source=(local); Initial Catalog= 루모라포스XP; Integrated "
     "Security=SSPI;"},
    {"B SQL login",
     {"192.168.0.10", "루모라포스XP", "admin", "pulan5302#", false, false},
     "Provider=sqloledb;Data Source=192.168.0.10;Initial Catalog=루모라포스XP;User "
     "Id=admin;Password=pulan5302#"},
    {"C integrated",
     {"127.0.0.1", "QuentaServer", "admin", "pulan5302#", true, true},
     "Provider=SQLOLEDB; Data Source=127.0.0.1; Initial Catalog= QuentaServer; Integrated "
     "Security=SSPI;"},
    {"C SQL login",
     {"POS-PC", "QuentaServer", "admin", "pulan5302#", false, true},
     "Provider=sqloledb;Data Source=POS-PC,1433;Initial Catalog=QuentaServer;User "
     "Id=admin;Password=pulan5302#"},
    {"D integrated",
     {"(local)", "ZELT", "sa", "mrob", true, true},
     "Provider=SQLOLEDB; Data Source=(local); Initial Catalog= ZELT; Integrated Security=SSPI;"},
    {"D SQL login",
     {"10.1.2.3", "ZELT", "sa", "mrob", false, true},
     "Provider=sqloledb;Data Source=10.1.2.3,1433;Initial Catalog=ZELT;User "
     "Id=sa;Password=mrob"},
    {"E integrated",
     {"(local)", "vantor", "admin", "pulan5302#", true, true},
     "Provider=SQLOLEDB; Data Source=(local); Initial Catalog= vantor; Integrated "
     "Security=SSPI;"},
    {"E SQL login",
     {"shop.example", "vantor", "admin", "pulan5302#", false, true},
     "Provider=sqloledb;Data Source=shop.example,1433;Initial Catalog=vantor;User "
     "Id=admin;Password=pulan5302#"},
    // Integrated: the login arguments never appear, whatever they hold.
    {"integrated ignores login",
     {"(local)", "vantor", "someone", "secret", true, false},
     "Provider=SQLOLEDB; Data Source=(local); Initial Catalog= vantor; Integrated "
     "Security=SSPI;"},
    {"(local) with SQL login, port",
     {"(local)", "vantor", "admin", "pw", false, true},
     "Provider=sqloledb;Data Source=(local),1433;Initial Catalog=vantor;User Id=admin;Password=pw"},
    {"(local) with SQL login, no port",
     {"(local)", "vantor", "admin", "pw", false, false},
     "Provider=sqloledb;Data Source=(local);Initial Catalog=vantor;User Id=admin;Password=pw"},
    {"instance gets the port appended",
     {"POS\\SQLEXPRESS", "ZELT", "sa", "mrob", false, true},
     "Provider=sqloledb;Data Source=POS\\SQLEXPRESS,1433;Initial Catalog=ZELT;User "
     "Id=sa;Password=mrob"},
};

// There are two formats. Integrated logins use "Provider=SQLOLEDB;" with a blank after each ";"
// and after "Initial Catalog=". SQL logins use "Provider=sqloledb;" with no blanks and no final
// ";". The port flag appends ",1433" to the data source only for SQL logins.
TEST(ConnectionStrings, SqlServerStringsAreExactlyAsWritten) {
    for (const auto& c : kSqlServerCases)
        EXPECT_EQ(sqlServerConnectionString(c.login), c.expected) << c.what;
}

TEST(ConnectionStrings, MySqlStringIsExactlyAsWritten) {
    EXPECT_EQ(mySqlConnectionString({"localhost", "hmiy", "sa", "KOLAVIRN"}),
              "DRIVER={MySQL ODBC 3.51 Driver};SERVER=localhost;DATABASE=hmiy;UID=sa;"
              "PWD=KOLAVIRN;OPTION=18475;STMT=SET NAMES EUCKR");
    // This sum of option bits is the 18475 in the expected string: 1 + 2 + 8 + 32 + 2048 + 16384.
    EXPECT_EQ(kMySqlOptions, 1 + 2 + 8 + 32 + 2048 + 16384);
}

struct TranslationCase {
    const char* what;
    SqlServerLogin login;
    const char* expected;
};

// The port comes from the flag or from ",n" in the server text, and otherwise defaults to 1433
// unless an instance is named. (local) becomes 127.0.0.1. Integrated logins become
// Trusted_Connection=Yes with no user or password. A given port replaces the instance name, and a
// value holding ";" or "{" is braced.
const TranslationCase kTranslations[] = {
    {"port from the data source",
     {"10.1.2.3", "ZELT", "sa", "mrob", false, true},
     "DRIVER={FreeTDS};SERVER=10.1.2.3;PORT=1433;DATABASE=ZELT;UID=sa;PWD=mrob;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"no port: SQL Server's own",
     {"10.1.2.3", "ZELT", "sa", "mrob", false, false},
     "DRIVER={FreeTDS};SERVER=10.1.2.3;PORT=1433;DATABASE=ZELT;UID=sa;PWD=mrob;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"a port in the server text",
     {"10.1.2.3,1500", "ZELT", "sa", "mrob", false, false},
     "DRIVER={FreeTDS};SERVER=10.1.2.3;PORT=1500;DATABASE=ZELT;UID=sa;PWD=mrob;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"(local) is this computer",
     {"(local)", "vantor", "admin", "pw", false, true},
     "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1433;DATABASE=vantor;UID=admin;PWD=pw;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"integrated: Kerberos, no login",
     {"(local)", "vantor", "admin", "pw", true, true},
     "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1433;DATABASE=vantor;Trusted_Connection=Yes;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"instance without port",
     {"POS\\SQLEXPRESS", "vantor", "admin", "pw", false, false},
     "DRIVER={FreeTDS};SERVER=POS\\SQLEXPRESS;DATABASE=vantor;UID=admin;PWD=pw;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"instance and port: the port wins",
     {"POS\\SQLEXPRESS", "vantor", "admin", "pw", false, true},
     "DRIVER={FreeTDS};SERVER=POS;PORT=1433;DATABASE=vantor;UID=admin;PWD=pw;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"(local) with an instance",
     {"(local)\\SQLEXPRESS", "vantor", "a", "pw", true, false},
     "DRIVER={FreeTDS};SERVER=127.0.0.1\\SQLEXPRESS;DATABASE=vantor;Trusted_Connection=Yes;"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
    {"a password that would end the value",
     {"h", "vantor", "admin", "a;b{c", false, false},
     "DRIVER={FreeTDS};SERVER=h;PORT=1433;DATABASE=vantor;UID=admin;PWD={a;b{c};"
     "TDS_Version=7.4;ClientCharset=UTF-8"},
};

TEST(OdbcTranslator, SqlServerStringsBecomeFreeTds) {
    testing::TempProgramFolder folder;
    for (const auto& c : kTranslations) {
        OdbcTarget t = translateSqlServer(c.login);
        EXPECT_EQ(t.connectionString, c.expected) << c.what;
        // Every SQL Server target declares its text as UTF-8, matching ClientCharset=UTF-8 in its
        // string.
        EXPECT_EQ(t.text, DriverText::Utf8) << c.what;
    }
}

TEST(OdbcTranslator, MySqlBecomesMariaDbWithInitialStatement) {
    testing::TempProgramFolder folder;
    OdbcTarget t = translateMySql({"localhost", "hmiy", "sa", "KOLAVIRN"});
    EXPECT_EQ(t.connectionString,
              "DRIVER={MariaDB Unicode};SERVER=localhost;DATABASE=hmiy;UID=sa;PWD=KOLAVIRN;"
              "OPTION=18475;INITSTMT=SET NAMES EUCKR;CONN_TIMEOUT=15;READ_TIMEOUT=30;"
              "WRITE_TIMEOUT=30");
    // The MySQL target keeps OPTION, moves STMT to INITSTMT, adds connect, read and write
    // timeouts, and declares its text as Cp949.
    EXPECT_EQ(t.text, DriverText::Cp949);
}

TEST(OdbcTranslator, DriverNamesAreInstallationSettings) {
    testing::TempProgramFolder folder;
    // The ini file uses CRLF line ends and an [ODBC] section; the names set there replace the
    // default driver names FreeTDS and MariaDB Unicode.
    folder.writeFile("TolvexSite.ini",
                     "[ODBC]\r\nSQLSERVER_DRIVER=TDS 1.3\r\nMYSQL_DRIVER=MariaDB ODBC 3.1\r\n");
    // rfind(prefix, 0) == 0 holds only when the string starts with that prefix.
    EXPECT_EQ(translateSqlServer({"h", "c", "u", "p", false, false})
                  .connectionString.rfind("DRIVER={TDS 1.3};", 0),
              0u);
    EXPECT_EQ(translateMySql({"h", "d", "u", "p"})
                  .connectionString.rfind("DRIVER={MariaDB ODBC 3.1};", 0),
              0u);
}

// No text of a setting or a box may add an attribute to the driver's string.
TEST(OdbcTranslator, APortThatIsNotANumberIsRefused) {
    testing::TempProgramFolder folder;
    // Each server text has a port part that is not a plain number from 1 to 65535, or that carries
    // extra characters. All are refused, with or without an integrated login.
    for (const char* server : {"db1,1;Trusted_Connection=Yes", "db1,1433}", "db1,{1}", "db1,0",
                               "db1,65536", "db1,-1", "db1\\X,1 2"})
        for (bool integrated : {false, true})
            EXPECT_THROW(translateSqlServer({server, "c", "u", "p", integrated, false}), DbError)
                << server;
    // Blanks around the host and the port are trimmed, and 65535, the highest allowed port, is
    // accepted.
    EXPECT_NE(translateSqlServer({" db1 , 65535 ", "c", "u", "p", false, false})
                  .connectionString.find(";SERVER=db1;PORT=65535;"),
              std::string::npos);
}

TEST(OdbcTranslator, OtherValuesAreBracedWhereTheyCouldAddAnAttribute) {
    testing::TempProgramFolder folder;
    // Server, catalog and user each hold ";", so each is braced whole; the password has no such
    // character and stays bare.
    EXPECT_EQ(
        translateSqlServer({"db1;Trusted_Connection=Yes", "v;x=1", "u;y=2", "p", false, false})
            .connectionString,
        "DRIVER={FreeTDS};SERVER={db1;Trusted_Connection=Yes};PORT=1433;DATABASE={v;x=1};"
        "UID={u;y=2};PWD=p;TDS_Version=7.4;ClientCharset=UTF-8");
    // A server with an instance and a ";" is braced whole, and with no port flag it gets no PORT
    // attribute.
    EXPECT_EQ(translateSqlServer({"POS\\A;B=1", "v", "u", "p", false, false}).connectionString,
              "DRIVER={FreeTDS};SERVER={POS\\A;B=1};DATABASE=v;UID=u;PWD=p;"
              "TDS_Version=7.4;ClientCharset=UTF-8");
    // A "}" inside a braced value is doubled, so d} becomes {d}}}.
    EXPECT_EQ(translateMySql({"h;PORT=1", "d}", "u", "p"})
                  .connectionString.rfind(
                      "DRIVER={MariaDB Unicode};SERVER={h;PORT=1};DATABASE={d}}};UID=u;", 0),
              0u);
}

// FreeTDS ends a braced value at the first "};": what follows would become attributes.
TEST(OdbcTranslator, AValueFreeTdsCannotReadWholeIsRefused) {
    testing::TempProgramFolder folder;
    // Values whose end FreeTDS and the driver manager would read at different places.
    const char* const refused[] = {"x};Trusted_Connection=Yes", "a} ;DRIVER=/nonexistent.so;x",
                                   "{pw}", " {p}w", "a;b}c"};
    // Each value is tried as password, user and catalog in turn and must be refused in all three;
    // SCOPED_TRACE names the value in any failure.
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        EXPECT_THROW(translateSqlServer({"h", "v", "u", value, false, false}), DbError);
        EXPECT_THROW(translateSqlServer({"h", "v", value, "p", false, false}), DbError);
        EXPECT_THROW(translateSqlServer({"h", value, "u", "p", false, false}), DbError);
    }
}

// The driver manager never sees an attribute a password brought.
TEST(SqlServerConnectors, APasswordThatWouldNameADriverIsRefusedBeforeTheDriverManager) {
    testing::TempProgramFolder folder;
    // The connection must be stopped before any driver library is loaded. Its last log line must
    // hold the refusal and no message about failing to open a library.
    EXPECT_FALSE(
        DataBase_Connect1("127.0.0.1,1", "vantor", "admin", "a} ;DRIVER=/nonexistent.so;x", false));
    auto lines = folder.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().find("Can't open lib"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("cannot take a value"), std::string::npos) << lines.back();
    // Its pieces ("x", "a") would be masked in the logs of the tests that follow.
    clearLogSecretsForTesting();
}

TEST(OdbcTranslator, ADriverNameWithABraceIsRefused) {
    testing::TempProgramFolder folder;
    // Driver names holding "}" are refused for both drivers, since such a name could close the
    // braces placed around it.
    folder.writeFile("TolvexSite.ini", "[ODBC]\r\nSQLSERVER_DRIVER=FreeTDS};PORT=1\r\n"
                                       "MYSQL_DRIVER=x}{y\r\n");
    EXPECT_THROW(translateSqlServer({"h", "c", "u", "p", false, false}), DbError);
    EXPECT_THROW(translateMySql({"h", "d", "u", "p"}), DbError);
    // A name with blanks and ";" stays whole inside its braces.
    folder.writeFile("TolvexSite.ini", "[ODBC]\r\nSQLSERVER_DRIVER=Free TDS;x\r\n");
    EXPECT_EQ(translateSqlServer({"h", "c", "u", "p", false, false})
                  .connectionString.rfind("DRIVER={Free TDS;x};SERVER=h;", 0),
              0u);
}

TEST(SqlServerConnectors, ARefusedPortAnswersFalseWithTheLogLine) {
    testing::TempProgramFolder folder;
    // A refused port makes DataBase_Connect1 answer false instead of throwing. It leaves a closed
    // connection in PosConn and writes exactly one log line naming the function and the reason.
    EXPECT_FALSE(DataBase_Connect1("db1,1;Trusted_Connection=Yes", "vantor", "admin", "pw", false));
    ASSERT_TRUE(PosConn);
    EXPECT_FALSE(PosConn->isOpen());
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("DataBase_Connect1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("The port of the server is not a number"), std::string::npos)
        << lines[0];
    // PosConn is global, so it is cleared to keep this closed connection away from later tests.
    PosConn.reset();
}

} // namespace
} // namespace tolvex
