/*
 * Checks the test server double against SQL Server behaviour through the FreeTDS ODBC driver. The
 * first fixture loads table T, opens PosConn with DataBase_Connect1 on the double's own port, and
 * runs string, date and bit tests, long values, unknown statements and parameter recording through
 * it. The second fixture bypasses PosConn and drives ODBC handles by hand, for prepared statements
 * and TDS protocol versions. Both fixtures start a fresh double for each test in SetUp.
 */
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include "TdsServerDouble.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

namespace tolvex {
namespace {

using testing::TdsServerDouble;

// What the stand-in keeps of SQL Server's behaviour, checked through FreeTDS.
class TdsServerDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::TdsDoubleOptions options;
        options.databases = {"vantor"};
        // Rows hold trailing blanks, Korean text in char, varchar and nvarchar columns, bit
        // patterns in f and NULLs in row 3 for the cases below.
        options.setupSql = R"(CREATE TABLE T (id int NOT NULL,
  c char(8) NULL, v varchar(30) NULL, n nvarchar(10) NULL, s smallint NULL, d datetime NULL,
  f int NULL)
GO
INSERT INTO T VALUES (1, 'ab', 'Kim  ', N'김철수', 7, '2024-01-05 13:45:10', 4096),
  (2, '가나', '가나다라마바사아자차카', N'이영희', NULL, NULL, 12288),
  (3, NULL, NULL, NULL, 1, '1999-12-31', 1)
)";
        server = std::make_unique<TdsServerDouble>(options);
        // The double is on a port of its own; DataBase_Connect1 with "host,port" reaches it.
        ASSERT_TRUE(DataBase_Connect1("127.0.0.1," + std::to_string(server->port()), "vantor",
                                      "admin", "pulan5302#", false));
    }
    void TearDown() override { PosConn.reset(); }

    // Returns the single cell's text, "<null>" for NULL, or a marker such as "<0 rows>" when the
    // result is not exactly one row by one column.
    std::string one(const std::string& sql, const std::vector<FieldValue>& params = {}) {
        RecordSet rs = PosConn->query(sql, params);
        if (rs.rows.size() != 1 || rs.rows[0].size() != 1)
            return "<" + std::to_string(rs.rows.size()) + " rows>";
        return fieldText(rs.rows[0][0]).value_or("<null>");
    }

    testing::TempProgramFolder folder;
    std::unique_ptr<TdsServerDouble> server;
};

TEST_F(TdsServerDoubleTest, StringSemanticsOfTheServer) {
    struct Case {
        const char* sql;
        std::vector<FieldValue> params;
        const char* expected;
    };
    // convert(varchar(5)) on the second row keeps 2 syllables (4 bytes) because the third would
    // need bytes 5 and 6, while varchar(6) fits 3. Of f values 4096, 12288 and 1, only 1 lacks bit
    // 0x1000. The date test keeps row 1 because its 13:45 time is still on or after the date. s =
    // 2.0 matches no row, and 1 <= s < 1.5 leaves only row 3's 1.
    const std::vector<Case> cases = {
        // LEN ignores trailing blanks; char(n) pads to n bytes.
        {"SELECT LEN(v) AS x FROM T WHERE id = 1", {}, "3"},
        {"SELECT c AS x FROM T WHERE id = 1", {}, "ab      "},
        {"SELECT LEN(c) AS x FROM T WHERE id = 1", {}, "2"},
        {"SELECT c AS x FROM T WHERE id = 2", {}, "가나    "},
        // convert to varchar(n) cuts at n bytes of CP949, never inside a character.
        {"SELECT convert(varchar(5),v) AS x FROM T WHERE id = 2", {}, "가나"},
        {"SELECT convert(varchar(6),v) AS x FROM T WHERE id = 2", {}, "가나다"},
        {"SELECT convert(varchar(10),d,120) AS x FROM T WHERE id = 1", {}, "2024-01-05"},
        {"SELECT convert(varchar(19),d,120) AS x FROM T WHERE id = 1", {}, "2024-01-05 13:45:10"},
        // = ignores trailing blanks and letter case.
        {"SELECT id FROM T WHERE v = ?", {std::string("KIM")}, "1"},
        {"SELECT id FROM T WHERE n = ?", {std::string("김철수   ")}, "1"},
        {"SELECT id FROM T WHERE c = 'AB'", {}, "1"},
        // hex literals and &.
        {"SELECT id FROM T WHERE f&0x1000 <> 0x1000 AND id > 1", {}, "3"},
        {"SELECT id FROM T WHERE f&0x1000 = 0x1000 AND f <> 4096", {}, "2"},
        // text against a date column compares as a date.
        {"SELECT id FROM T WHERE d >= ?", {std::string("2024-01-05")}, "1"},
        {"SELECT left(v,2) AS x FROM T WHERE id = 1", {}, "Ki"},
        {"SELECT replace(v,'KIM','Lee') AS x FROM T WHERE id = 1", {}, "Lee  "},
        {"SELECT ISNULL(v,'none') AS x FROM T WHERE id = 3", {}, "none"},
        {"SELECT s FROM T WHERE id = 1", {}, "7"},
        {"SELECT d FROM T WHERE id = 3", {}, "1999-12-31 00:00:00"},
        {"SELECT n FROM T WHERE id = 2", {}, "이영희"},
        {"SELECT id FROM T WHERE s = ?", {2.0}, "<0 rows>"},
        {"SELECT id FROM T WHERE s >= ? AND s < ?", {std::int64_t{1}, 1.5}, "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(one(c.sql, c.params), c.expected) << c.sql;
}

// 1500 repetitions of a two-syllable string give 3000 characters, within nvarchar(4000). The
// second value is 7000 bytes in varchar(8000). Both must read back with nothing cut.
TEST_F(TdsServerDoubleTest, LongTextArrivesWhole) {
    std::string longName;
    for (int i = 0; i < 1500; ++i)
        longName += "가나";
    server->load("CREATE TABLE L (id int NOT NULL, t nvarchar(4000) NULL, a varchar(8000) NULL)\n"
                 "GO\nINSERT INTO L VALUES (1, N'" +
                 longName + "', '" + std::string(7000, 'x') + "')\n");
    RecordSet rs = PosConn->query("SELECT t, a FROM L WHERE id = 1");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(fieldText(rs.rows[0][0]), longName);
    EXPECT_EQ(fieldText(rs.rows[0][1]), std::string(7000, 'x'));
}

// Updates, SELECT *, drops, unknown functions, LIKE and a second statement after a semicolon all
// fail with DbError naming the exact text. The final count shows the connection still answers a
// known query afterwards.
TEST_F(TdsServerDoubleTest, AnyOtherStatementFailsNamingIt) {
    for (const char* sql :
         {"UPDATE T SET v = 'x'", "SELECT * FROM T", "DROP TABLE T", "SELECT upper(v) AS x FROM T",
          "SELECT v FROM T WHERE v LIKE 'K%'", "SELECT v FROM T; DELETE FROM T"}) {
        try {
            PosConn->query(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("The test double does not know this statement: ") + sql);
        }
    }
    EXPECT_EQ(PosConn->query("SELECT id FROM T WHERE id >= 1").rows.size(), 3u);
}

TEST_F(TdsServerDoubleTest, RecordsStatementsWithTheirParameters) {
    // The three ? marks arrive as @P1 to @P3 in a single sp_executesql call. A text parameter is
    // sent as nvarchar and an integer as bigint, and the empty FieldValue is sent as a bare
    // varchar type with no value.
    PosConn->query("SELECT id FROM T WHERE v = ? AND s >= ? AND f < ?",
                   {std::string("Kim"), std::int64_t{5}, FieldValue{}});
    auto statements = server->statements();
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].kind, "sp_executesql");
    EXPECT_EQ(statements[0].sql, "SELECT id FROM T WHERE v = @P1 AND s >= @P2 AND f < @P3");
    EXPECT_EQ(statements[0].params,
              (std::vector<std::string>{"nvarchar=Kim", "bigint=5", "varchar"}));
}

TEST_F(TdsServerDoubleTest, ADelayedAnswerStillArrives) {
    // Answers wait 0.3 seconds; the delay is set back to 0 so later steps of the test are not
    // slowed.
    server->delayAnswers(0.3);
    EXPECT_EQ(one("SELECT id FROM T WHERE id = 2"), "2");
    server->delayAnswers(0);
}

// The double serves only the catalog set in SetUp, so the login for another catalog is refused and
// recorded with that catalog name.
TEST_F(TdsServerDoubleTest, LoginOpensOnlyTheDatabasesItServes) {
    EXPECT_FALSE(DataBase_Connect1("127.0.0.1," + std::to_string(server->port()), "other", "admin",
                                   "pulan5302#", false));
    auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().kind, "login");
    EXPECT_EQ(requests.back().sql, "other");
    // SetUp's successful open through DataBase_Connect1 already wrote one line.
    ASSERT_EQ(folder.logLines().size(), 2u); // the open above and the refused one
}

} // namespace
} // namespace tolvex

namespace tolvex {
namespace {

// Prepared statements and protocol versions, straight through the driver.
class TdsServerDoubleProtocol : public ::testing::Test {
protected:
    // The environment must have its ODBC version set to 3 before the connection handle is
    // allocated from it.
    void SetUp() override {
        testing::TdsDoubleOptions options;
        options.databases = {"vantor"};
        options.setupSql = "CREATE TABLE P (id int NOT NULL, name varchar(20) NULL)\nGO\n"
                           "INSERT INTO P VALUES (1, '김철수'), (2, '이영희')\n";
        server = std::make_unique<TdsServerDouble>(options);
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    }
    // Disconnects before freeing, and frees the connection handle before the environment it came
    // from.
    void TearDown() override {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // ClientCharset=UTF-8 makes the driver exchange UTF-8 text with the program. Success-with-info
    // also counts as an open.
    bool connect(const std::string& version) {
        std::string cs =
            "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=" + std::to_string(server->port()) +
            ";DATABASE=vantor;UID=admin;PWD=pulan5302#;ClientCharset=UTF-8;"
            "TDS_Version=" +
            version;
        SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
    }

    std::unique_ptr<TdsServerDouble> server;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

// The parameter is bound by address, so changing id between SQLExecute calls changes what each run
// sends. The cursor is closed before the second run. The recorded kinds show the first run both
// prepares and executes, the second only executes, and freeing the statement unprepares it.
TEST_F(TdsServerDoubleProtocol, PreparedStatementRunsTwiceAndIsUnprepared) {
    ASSERT_TRUE(connect("7.4"));
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLCHAR sql[] = "SELECT name FROM P WHERE id = ?";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, sql, SQL_NTS)));
    SQLINTEGER id = 0;
    SQLLEN idLength = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength);
    std::vector<std::string> names;
    for (SQLINTEGER wanted : {1, 2}) {
        id = wanted;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt)));
        char name[64] = {};
        SQLLEN length = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
        SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &length);
        names.push_back(name);
        SQLCloseCursor(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(names, (std::vector<std::string>{"김철수", "이영희"}));

    std::vector<std::string> kinds;
    for (const auto& r : server->statements())
        kinds.push_back(r.kind + " " + (r.params.empty() ? "" : r.params.front()));
    EXPECT_EQ(kinds, (std::vector<std::string>{"sp_prepexec int=1", "sp_execute int=2",
                                               "sp_unprepare int=1"}));
}

// Disconnects after each successful connect so the same connection handle can connect again;
// version 7.1 must be refused.
TEST_F(TdsServerDoubleProtocol, AcceptsTdsVersionsFrom72To74Only) {
    for (const char* version : {"7.2", "7.3", "7.4"}) {
        EXPECT_TRUE(connect(version)) << version;
        SQLDisconnect(dbc);
    }
    EXPECT_FALSE(connect("7.1"));
}

} // namespace
} // namespace tolvex
