/*
 * Tests the MySQL path of the program's connection layer against one MariaDB server, which the
 * suite starts and seeds once in SetUpTestSuite and which every test shares. Each test logs in
 * through DataBase_ConnectMySql, which leaves its connection in PosConn, and then queries through
 * PosConn. TearDown resets PosConn so that no test inherits another's session. The MySqlTimeOut
 * fixture shortens the program's time-outs before each test. It freezes the shared server to stand
 * for one that stops answering, and its TearDown thaws the server and restores the default
 * time-outs so later tests find it running.
 */
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/odbc/OdbcTranslator.h"
#include "upload/queries/MemberQuery.h"

#include "MariaDbServer.h"
#include "TdsServerDouble.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tolvex {
namespace {

using testing::MariaDbServer;

// One server for the whole suite: making its data folder takes seconds.
class MySqlConnect : public ::testing::Test {
protected:
    // The kp_mem rows give the product query one case per filter: dashes and an asterisk to strip,
    // a number too short, a member whose mem_sout is '0', a NULL number and a number too long.
    static void SetUpTestSuite() {
        server = new MariaDbServer();
        server->run(R"(
CREATE DATABASE hmiy;
CREATE USER 'sa'@'%' IDENTIFIED BY 'KOLAVIRN';
GRANT ALL ON hmiy.* TO 'sa'@'%';
CREATE TABLE hmiy.kp_mem (mem_no int PRIMARY KEY, mem_hp varchar(20), mem_nm varchar(20),
  mem_sout char(1)) DEFAULT CHARSET=euckr;
INSERT INTO hmiy.kp_mem VALUES
  (1, '010-1234-5678', '김철수', '1'),
  (2, '010-*999-0000', '이영희', '1'),
  (3, '010-1', '박민수', '1'),
  (4, '010-2222-3333', '최수진', '0'),
  (5, NULL, '정다은', '1'),
  (6, '010-12345678-90123', '한지민', '1'),
  (7, '011-234-5678', '똠방각하', '1');
)");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void TearDown() override { PosConn.reset(); }

    static MariaDbServer* server;
    testing::TempProgramFolder folder;
};

MariaDbServer* MySqlConnect::server = nullptr;

// The length is counted with dashes removed but the asterisk kept, so '010-*999-0000' counts 11
// characters and passes, then comes back as 0109990000; '010-1' counts 4 and '010-12345678-90123'
// counts 16, so neither passes.
const char* kProductA = "SELECT    replace(replace(mem_hp,'-',''),'*','') as mem_hp,   mem_nm as "
                        "mem_nm FROM  kp_mem WHERE  length(replace(IFNULL(mem_hp,''),'-','')) >= "
                        "10 AND    length(replace(IFNULL(mem_hp,''),'-','')) <= 13 AND   mem_sout "
                        "= '1'";

TEST_F(MySqlConnect, ProductAsMembersComeBackWithTheirKoreanNames) {
    ASSERT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    ASSERT_TRUE(PosConn->isOpen());
    RecordSet rs = PosConn->query(kProductA);
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : rs.rows)
        rows.push_back({*fieldText(r[0]), *fieldText(r[1])});
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"01012345678", "김철수"},
                                                           {"0109990000", "이영희"},
                                                           {"0112345678", "똠방각하"}}));
    // The column names are the aliases given in the SELECT, not read from the table.
    EXPECT_EQ(rs.columns, (std::vector<std::string>{"mem_hp", "mem_nm"}));
    // A good login and query write nothing to the program's log.
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_F(MySqlConnect, TheSessionExchangesEucKr) {
    ASSERT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    RecordSet rs = PosConn->query(
        "SELECT @@character_set_client, @@character_set_results, @@character_set_connection");
    ASSERT_EQ(rs.rows.size(), 1u);
    // The client, results and connection character sets must all be euckr.
    for (const auto& v : rs.rows[0])
        EXPECT_EQ(fieldText(v), "euckr");
    // A Korean parameter reaches the server as the same text (CP949 beyond EUC-KR included).
    RecordSet byName =
        PosConn->query("SELECT mem_no FROM kp_mem WHERE mem_nm = ?", {std::string("똠방각하")});
    ASSERT_EQ(byName.rows.size(), 1u);
    EXPECT_EQ(fieldText(byName.rows[0][0]), "7");
    // Text the Korean code page cannot hold is refused, not sent garbled.
    EXPECT_THROW(PosConn->query("SELECT mem_no FROM kp_mem WHERE mem_nm = ?",
                                {std::string("\xF0\x9F\x98\x80")}),
                 DbError);
}

TEST_F(MySqlConnect, ARefusedLoginAnswersFalseWithoutALogLine) {
    ASSERT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    // A failed login after a good one still leaves a PosConn, but a closed one: the earlier
    // session does not survive.
    EXPECT_FALSE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "wrong"));
    ASSERT_TRUE(PosConn);
    EXPECT_FALSE(PosConn->isOpen());
    EXPECT_FALSE(DataBase_ConnectMySql(server->host(), "nodb", "sa", "KOLAVIRN"));
    // Nothing answers on a random loopback address, so the login fails like a refused one, again
    // without a log line.
    EXPECT_FALSE(DataBase_ConnectMySql(testing::randomLoopbackAddress(), "hmiy", "sa", "KOLAVIRN"));
    EXPECT_TRUE(folder.logLines().empty());
    // The closed connection left by the failed logins throws on any query.
    EXPECT_THROW(PosConn->query("SELECT 1"), DbError);
}

// Builds a MySQL string literal by doubling single quotes, so u'x becomes 'u''x'.
std::string sqlText(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Users and passwords holding what connection strings use as signs reach the server exactly
// as typed. (The driver trims blanks at either end of every value it is given.)
TEST_F(MySqlConnect, UsersAndPasswordsWithSignsAndBlanksLogIn) {
    // Each pair puts a semicolon, brace, equals sign, quote or inner blank where a connection
    // string would read it as syntax, at the start, middle or end.
    const std::pair<const char*, const char*> logins[] = {
        {"u;x", "p;w"},   {"u{x", "p{w"},   {"u}x", "p}w"},   {"u=x", "p=w"},
        {"u'x", "p'w"},   {"u\"x", "p\"w"}, {"u x", "p w"},   {"{ux", "{pw"},
        {"{ux}", "{pw}"}, {"ux}", "pw}"},   {"u};x", "p};w"}, {"a;b}c", "p;w{d}}=x'\"q"},
    };
    for (const auto& [user, password] : logins) {
        SCOPED_TRACE(std::string("user [") + user + "] password [" + password + "]");
        server->run("CREATE USER " + sqlText(user) + "@'%' IDENTIFIED BY " + sqlText(password) +
                    ";\nGRANT SELECT ON hmiy.* TO " + sqlText(user) + "@'%';");
        EXPECT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", user, password));
        ASSERT_TRUE(PosConn);
        ASSERT_TRUE(PosConn->isOpen());
        RecordSet rs = PosConn->query("SELECT CURRENT_USER()");
        ASSERT_EQ(rs.rows.size(), 1u);
        // CURRENT_USER() answers with user@host as the account was created, here with host '%'.
        EXPECT_EQ(fieldText(rs.rows[0][0]), std::string(user) + "@%");
        // Dropped so that each login starts without a connection from the previous pair.
        PosConn.reset();
    }
}

TEST_F(MySqlConnect, StatementsReportAffectedRowsAndErrors) {
    ASSERT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    PosConn->execute("CREATE TABLE IF NOT EXISTS scratch (n int, t varchar(10)) DEFAULT "
                     "CHARSET=euckr");
    // One multi-row INSERT reports both rows as affected, and an empty FieldValue binds as NULL.
    EXPECT_EQ(PosConn->execute("INSERT INTO scratch VALUES (?, ?), (?, ?)",
                               {std::int64_t{1}, std::string("가"), std::int64_t{2}, FieldValue{}}),
              2);
    RecordSet rs = PosConn->query("SELECT n, t FROM scratch ORDER BY n");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(fieldText(rs.rows[0][1]), "가");
    EXPECT_TRUE(isNull(rs.rows[1][1]));
    try {
        PosConn->query("SELECT nope FROM kp_mem");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        // 1054 is MySQL's unknown-column error, and its message names the column.
        EXPECT_EQ(e.number, 1054);
        EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos);
    }
}

// The connection's time-outs, shortened so that a test waits seconds, not half a minute; the
// driver options that carry them are the ones the program uses.
class MySqlTimeOut : public MySqlConnect {
protected:
    // The first value is the login time-out and the second the statement time-out, in seconds: 2
    // and 3 here.
    void SetUp() override { setOdbcTimeouts({2, 3}); }
    void TearDown() override {
        // Thawing first keeps the shared server from staying stopped for the tests after this one.
        server->thaw();
        setOdbcTimeouts({});
        MySqlConnect::TearDown();
    }

    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(MySqlTimeOut, TheProgramsTimeOutsAreAdosDefaults) {
    // An empty setting restores the defaults, which reach the driver as CONN_TIMEOUT for login and
    // READ_TIMEOUT and WRITE_TIMEOUT for statements.
    setOdbcTimeouts({});
    EXPECT_EQ(odbcTimeouts().loginSeconds, 15);
    EXPECT_EQ(odbcTimeouts().statementSeconds, 30);
    std::string s = translateMySql({"h", "hmiy", "sa", "KOLAVIRN"}).connectionString;
    EXPECT_NE(s.find(";CONN_TIMEOUT=15;READ_TIMEOUT=30;WRITE_TIMEOUT=30"), std::string::npos) << s;
}

TEST_F(MySqlTimeOut, AStoppedServerEndsTheLoginWithFalse) {
    server->freeze();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    double waited = secondsSince(start);
    // A login that fails much sooner than the 2-second login time-out would not have waited for
    // it.
    EXPECT_GE(waited, 1.5);
    EXPECT_LT(waited, 10.0);
    ASSERT_TRUE(PosConn);
    EXPECT_FALSE(PosConn->isOpen());
    EXPECT_TRUE(folder.logLines().empty());

    server->thaw();
    // After the thaw the same server accepts a login, so the stop did not break it.
    EXPECT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
}

TEST_F(MySqlTimeOut, AServerThatStopsMidQueryFailsTheMemberQueryWithItsLogLine) {
    ASSERT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    // SLEEP(0.5) runs once per row, so the query is still running when the server is stopped 300
    // ms in; the wait ends at the 3-second statement time-out.
    upload::MemberQuery query{"SELECT mem_hp, mem_nm FROM kp_mem WHERE SLEEP(0.5) = 0", {}};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server->freeze();
    });
    XmlDocumentPtr document;
    std::int32_t count = -1;
    auto start = std::chrono::steady_clock::now();
    bool answered = upload::xml_Member(query, document, count);
    double waited = secondsSince(start);
    // Joined before the checks, so the thread has ended before the fixture tears down.
    stopper.join();
    EXPECT_FALSE(answered);
    // count keeps its starting -1, so a failed query leaves it unwritten.
    EXPECT_EQ(count, -1);
    EXPECT_GE(waited, 2.5);
    EXPECT_LT(waited, 15.0);
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("xml_Member"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("SLEEP(0.5)"), std::string::npos) << lines[0];
}

} // namespace
} // namespace tolvex
