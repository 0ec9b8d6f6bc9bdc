/*
 * Connects to a TDS server double with the two connector functions, DataBase_Connect and
 * DataBase_Connect1, and checks what lands in the shared PosConn and in the program folder's log.
 * productCases pairs each product's login and table script with its member query and the rows it
 * must return. serving builds the double's options for one login, one catalog and an optional
 * setup script. Each test opens through a connector before it uses PosConn, and the fixture's
 * TearDown resets PosConn so no connection outlives its test. The failure tests rebuild the
 * expected log line from the connection string and compare it only after maskPasswords.
 */
#include "core/LogSecrets.h"
#include "core/basEnvironment.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/odbc/ConnectionStrings.h"

#include "TdsServerDouble.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvex {
namespace {

using testing::RecordedRequest;
using testing::TdsDoubleOptions;
using testing::TdsServerDouble;

using Connector = bool (*)(const std::string&, const std::string&, const std::string&,
                           const std::string&, bool);

// Turns a record set into rows of plain text so the whole result compares with one EXPECT_EQ; a
// NULL field becomes the text "<null>", so it cannot be confused with an empty string.
std::vector<std::vector<std::string>> texts(const RecordSet& rs) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : rs.rows) {
        std::vector<std::string> r;
        for (const auto& v : row)
            r.push_back(fieldText(v).value_or("<null>"));
        out.push_back(r);
    }
    return out;
}

// Checks the tail with compare on the last tail.size() bytes; the size test comes first, so a tail
// longer than s gives false instead of an out-of-range start.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One product's login, table script, member query and expected result, run in a loop by the first
// test.
struct ProductCase {
    const char* product;
    // Either DataBase_Connect or DataBase_Connect1, called with host, catalog, user, password and
    // the local flag.
    Connector connector;
    // The connector's name as text.
    const char* procedure;
    const char* catalog;
    const char* user;
    const char* password;
    // Script loaded into the double before the login; statements are split by GO lines.
    const char* setupSql;
    const char* memberSql; // with every condition on
    // Bound in order to the query's ? marks, so their count and types must match the marks.
    std::vector<FieldValue> params;
    // Rows as texts() renders them, in the order the double returns them.
    std::vector<std::vector<std::string>> expected;
};

// For the member query below, row 2 fails the SMS flag and row 3's phone is 8 characters (under
// 10). Row 5's POS date is before the cut-off. Row 4 passes with 900 - 850 = 50 >= 50. Row 6
// passes with 300 >= 300 and a last visit equal to the bound date.
const char* kProductB =
    R"(CREATE TABLE 고객코드 (고객번호 int NOT NULL, 휴대폰번호 varchar(20) NULL,
  고객명 nvarchar(30) NULL, 문자수신여부 int NULL, 총매출점수 int NULL, 총사용점수 int NULL,
  POS적용일자 datetime NULL, 최종방문일 datetime NULL, PRIMARY KEY (고객번호))
GO
INSERT INTO 고객코드 VALUES
  (1, '010-1111-2222', N'김철수', 1, 500, 100, '2024-03-01', '2024-05-01 18:30:00'),
  (2, '010-3333-4444', N'이영희', 0, 900, 0, '2024-03-01', '2024-05-01'),
  (3, '010-5555', N'박민수', 1, 900, 0, '2024-03-01', '2024-05-01'),
  (4, '010-7777-8888', N'최수진최수진최수진최수진', 1, 900, 850, '2024-03-01', '2024-05-01'),
  (5, '010-9999-0000', N'정다은', 1, 900, 0, '2024-01-01', '2024-05-01'),
  (6, '010-2222-1111', N'A강하늘가나다라마바사', 1, 300, 0, '2024-04-02', '2024-04-30')
)";

// Row 1's flag is lower-case y and still passes the = 'Y' test. Row 2's NULL flag becomes 'N'. Row
// 3's phone is empty and row 4's has 7 characters. Row 5 has CurPoint 10 < 20, and row 6
// registered one second before 2024-02-01, so only row 1 is left.
const char* kProductC = R"(CREATE TABLE Member (Code int NOT NULL, Hphone varchar(20) NULL,
  Name varchar(30) NULL, ReceiveSMS char(1) NULL, CurPoint int NULL, TotalPoint int NULL,
  RegDate datetime NULL, LastUseDate datetime NULL)
GO
INSERT INTO Member VALUES
  (1, '010-1234-5678', '김철수', 'y', 50, 100, '2024-02-01 09:00:00', '2024-06-01'),
  (2, '010-1234-5679', '이영희', NULL, 50, 100, '2024-02-01', '2024-06-01'),
  (3, '', '박민수', 'Y', 50, 100, '2024-02-01', '2024-06-01'),
  (4, '0101234', '최수진', 'Y', 50, 100, '2024-02-01', '2024-06-01'),
  (5, '010-2345-6789', '정다은', 'Y', 10, 100, '2024-02-01', '2024-06-01'),
  (6, '010-3456-7890', '한지민', 'Y', 50, 100, '2024-01-31 23:59:59', '2024-06-01')
)";

// Row 2 matches class '2' because = ignores the trailing blank. Its phone trims to 13 characters,
// but the select only strips '-' and '*', so its blanks stay in the output. Row 3's flag is '0',
// row 4's class is '3', and row 5 trims to 7 characters. Row 6's NULL phone becomes '' with length
// 0.
const char* kProductD = R"(CREATE TABLE Customer_Info (Cus_No int NOT NULL,
  Cus_Mobile varchar(20) NULL, Cus_Name varchar(20) NULL, HPSend_YN char(1) NULL,
  Cus_Class varchar(5) NULL, Cus_Point int NULL, Cus_TPoint int NULL, Write_Date datetime NULL,
  Vis_Date datetime NULL)
GO
INSERT INTO Customer_Info VALUES
  (1, '010-1234-5678', '김철수', '1', '2', 10, 20, '2024-01-01', '2024-02-01'),
  (2, '  010*1234*5679  ', '이영희', '1', '2 ', 10, 20, '2024-01-01', '2024-02-01'),
  (3, '010-1234-5670', '박민수', '0', '2', 10, 20, '2024-01-01', '2024-02-01'),
  (4, '010-1234-5671', '최수진', '1', '3', 10, 20, '2024-01-01', '2024-02-01'),
  (5, '0101234 ', '정다은', '1', '2', 10, 20, '2024-01-01', '2024-02-01'),
  (6, NULL, '한지민', '1', '2', 10, 20, '2024-01-01', '2024-02-01')
)";

// Row 2 has mem_apply 4096 = 0x1000 and row 5 has 12288 = 0x3000, so the bit test drops both. Row
// 3 starts with '***', row 4 has status 2 and row 6 has 99 points, which leaves row 1. mem_cel is
// char(20), so the query rtrims the padding.
const char* kProductE = R"(CREATE TABLE Member (mem_code int NOT NULL,
  mem_cel char(20) NULL, mem_name char(20) NULL, mem_point int NULL, mem_pointsum int NULL,
  mem_rdate datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status smallint NULL,
  PRIMARY KEY (mem_code))
GO
INSERT INTO Member VALUES
  (1, '010-1234-5678', '김철수', 100, 200, '2024-01-05', '2024-02-01 10:00:00', 0, 1),
  (2, '010-9999-0000', '이영희', 100, 200, '2024-01-05', '2024-02-01', 4096, 1),
  (3, '***-9999-0001', '박민수', 100, 200, '2024-01-05', '2024-02-01', 0, 1),
  (4, '010-8888-0002', '최수진', 100, 200, '2024-01-05', '2024-02-01', 0, 2),
  (5, '010*7777*0003', '정다은', 100, 200, '2024-01-05', '2024-02-01', 12288, 1),
  (6, '010-6666-0004', '한지민', 99, 200, '2024-01-05', '2024-02-01', 1, 1)
)";

// Products C, D and E share DataBase_Connect, which appends ",1433" to the host; product B uses
// DataBase_Connect1, which passes the host unchanged.
std::vector<ProductCase> productCases() {
    return {
        {"B",
         DataBase_Connect1,
         "DataBase_Connect1",
         "루모라포스XP",
         "admin",
         "pulan5302#",
         kProductB,
         "SELECT     휴대폰번호 AS Expr2,     convert(varchar(20),고객명) AS Expr1 FROM 고객코드"
         " WHERE len(휴대폰번호)>=10 AND   문자수신여부= 1  AND   (총매출점수-총사용점수) >= ? "
         "AND   총매출점수 >= ? AND   POS적용일자 >= ? AND   최종방문일>= ?",
         {std::int64_t{50}, 300.0, std::string("2024-03-01"), std::string("2024-04-30")},
         // The name is cut at 20 bytes of the Korean code page, never inside a character.
         {{"010-1111-2222", "김철수"},
          {"010-7777-8888", "최수진최수진최수진최"},
          {"010-2222-1111", "A강하늘가나다라마바"}}},
        {"C",
         DataBase_Connect,
         "DataBase_Connect",
         "QuentaServer",
         "admin",
         "pulan5302#",
         kProductC,
         "SELECT    convert(varchar(13),replace(A.Hphone,'-','')) as Hp,   "
         "convert(varchar(20),A.Name) as Mem_Name FROM  Member A WHERE  ISNULL(A.Hphone,'') <> ''"
         " AND   LEN(A.Hphone) >= 10 AND   ISNULL(A.ReceiveSMS,'N') = 'Y' AND   A.CurPoint >= ? "
         "AND   A.TotalPoint >= ? AND    convert(varchar(10),A.RegDate,120) >= ? AND    "
         "convert(varchar(10),A.LastUseDate,120) >= ? ",
         {std::int64_t{20}, std::int64_t{100}, std::string("2024-02-01"),
          std::string("2024-06-01")},
         {{"01012345678", "김철수"}}},
        {"D",
         DataBase_Connect,
         "DataBase_Connect",
         "ZELT",
         "sa",
         "mrob",
         kProductD,
         "SELECT    replace(replace(Cus_Mobile,'-',''),'*','') as Cus_Mobile,   Cus_Name as "
         "Cus_Name FROM  Customer_Info WHERE  LEN(ltrim(rtrim(ISNULL(Cus_Mobile,'')))) >= 10 AND"
         "   HPSend_YN = '1' AND Cus_Class = ? AND   Cus_Point >= ? AND   Cus_TPoint >= ? AND    "
         "Write_Date >= ? AND    Vis_Date >= ? ",
         {std::string("2"), std::int64_t{10}, std::int64_t{20}, std::string("2024-01-01"),
          std::string("2024-02-01")},
         {{"01012345678", "김철수"}, {"  01012345679  ", "이영희"}}},
        {"E",
         DataBase_Connect,
         "DataBase_Connect",
         "vantor",
         "admin",
         "pulan5302#",
         kProductE,
         "SELECT    rtrim(convert(varchar(13),replace(replace(mem_cel,'-',''),'*',''))) as "
         "mem_cel,   rtrim(convert(varchar(20),mem_name)) as mem_name FROM  Member WHERE  "
         "mem_apply&0x1000 <> 0x1000  AND   ISNULL(mem_cel,'') <> ''  AND   "
         "LEN(ltrim(rtrim(mem_cel))) >= 10 AND   mem_status = 1 AND   left(mem_cel,3) <>'***' AND"
         "   mem_point >= ? AND   mem_pointsum >= ? AND    convert(varchar(10),mem_rdate,120) >= ?"
         " AND    convert(varchar(10),mem_hdate,120) >= ? ",
         {std::int64_t{100}, std::int64_t{200}, std::string("2024-01-05"),
          std::string("2024-02-01")},
         {{"01012345678", "김철수"}}},
    };
}

// The double accepts exactly this user and password and serves only this one catalog; an empty
// setupSql leaves it with no tables.
TdsDoubleOptions serving(const std::string& user, const std::string& password,
                         const std::string& catalog, const std::string& setupSql = "") {
    TdsDoubleOptions options;
    options.user = user;
    options.password = password;
    options.databases = {catalog};
    options.setupSql = setupSql;
    return options;
}

// Every test opens through a connector, which stores its connection in the global PosConn;
// TearDown clears it so a later test never sees an earlier test's connection.
class SqlServerConnect : public ::testing::Test {
protected:
    void TearDown() override { PosConn.reset(); }
    testing::TempProgramFolder folder;
};

// Each iteration starts its own double on the default port, so a product's table script never
// meets another product's tables.
TEST_F(SqlServerConnect, EachProductConnectsWithItsLoginAndReadsItsMembers) {
    for (const auto& c : productCases()) {
        SCOPED_TRACE(c.product);
        auto server =
            TdsServerDouble::onDefaultPort(serving(c.user, c.password, c.catalog, c.setupSql));
        // The double's host must not count as local, otherwise the connector would take the
        // integrated-security path and ignore the user and password.
        DbIsLocal = isLocalServerText(server->host());
        ASSERT_FALSE(DbIsLocal);
        ASSERT_TRUE(c.connector(server->host(), c.catalog, c.user, c.password, DbIsLocal));
        ASSERT_TRUE(PosConn && PosConn->isOpen());

        RecordSet rs = PosConn->query(c.memberSql, c.params);
        EXPECT_EQ(texts(rs), c.expected);
        // Checked after the rows, so a wrong result still shows its texts before the column count
        // stops the iteration.
        ASSERT_EQ(rs.columns.size(), 2u);

        auto statements = server->statements();
        ASSERT_FALSE(statements.empty());
        // The member query is the last statement sent, so its recorded parameters are compared
        // with the case's count.
        const RecordedRequest& sent = statements.back();
        EXPECT_EQ(sent.params.size(), c.params.size());
        auto logins = server->requests();
        // The first request the double records is the login, and its sql field holds the catalog
        // the connector asked for.
        EXPECT_EQ(logins.front().kind, "login");
        EXPECT_EQ(logins.front().sql, c.catalog);
    }
}

// A successful open through DataBase_Connect writes no log line. DataBase_Connect1 writes one,
// whose number field is 0, whose text after the tab is empty, and whose connection string has the
// password masked.
TEST_F(SqlServerConnect, OnlyProductBsConnectorLogsASuccessfulOpen) {
    auto server = TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor"));
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    EXPECT_TRUE(folder.logLines().empty());

    ASSERT_TRUE(DataBase_Connect1(server->host(), "vantor", "admin", "pulan5302#", false));
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    std::string cs = "Provider=sqloledb;Data Source=" + server->host() +
                     ";Initial Catalog=vantor;User Id=admin;Password=pulan5302#";
    EXPECT_TRUE(endsWith(lines[0], "[0] [DataBase_Connect1---" + maskPasswords(cs) + "] \t"))
        << lines[0];
    // Besides the masked form matching, the password text must not appear anywhere in the line.
    EXPECT_EQ(lines[0].find("pulan5302#"), std::string::npos);
}

// One failed open: which connector, which host, which password, and what the log line must hold.
struct FailureCase {
    const char* what;
    Connector connector;
    const char* procedure;
    // Called inside the loop so each case reads the host after the double is running.
    std::function<std::string()> server;
    const char* password;
    std::string number;      // empty: any
    std::string description; // empty: any non-empty text
};

// Both login refusals use the running double with a wrong password. The other two cases fail
// before any login: a name under the reserved .invalid domain cannot resolve, and the loopback
// address from randomLoopbackAddress serves nothing. In every case the connector answers false,
// leaves a PosConn that is not open, and appends exactly one line.
TEST_F(SqlServerConnect, FailedOpensAnswerFalseAndLogTheMaskedString) {
    auto server = TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor"));
    const std::string closedPort = testing::randomLoopbackAddress();
    const std::vector<FailureCase> cases = {
        {"refused login", DataBase_Connect, "DataBase_Connect", [&] { return server->host(); },
         "wrong", "18456", "Login failed for user 'admin'."},
        {"refused login, no port", DataBase_Connect1, "DataBase_Connect1",
         [&] { return server->host(); }, "wrong", "18456", "Login failed for user 'admin'."},
        {"unknown host", DataBase_Connect, "DataBase_Connect",
         [] { return std::string("no-such-host.invalid"); }, "pulan5302#", "", ""},
        {"closed port", DataBase_Connect1, "DataBase_Connect1", [&] { return closedPort; },
         "pulan5302#", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before the call, because every earlier case has also appended a line.
        size_t linesBefore = folder.logLines().size();
        std::string host = c.server();
        EXPECT_FALSE(c.connector(host, "vantor", "admin", c.password, false));
        ASSERT_TRUE(PosConn);
        EXPECT_FALSE(PosConn->isOpen());
        auto lines = folder.logLines();
        ASSERT_EQ(lines.size(), linesBefore + 1);
        const std::string& line = lines.back();
        // Only DataBase_Connect adds ",1433", so the expected string must follow the connector for
        // the masked text to match.
        bool withPort = std::string(c.procedure) == "DataBase_Connect";
        std::string cs = "Provider=sqloledb;Data Source=" + host + (withPort ? ",1433" : "") +
                         ";Initial Catalog=vantor;User Id=admin;Password=" + c.password;
        std::string context = "] [" + std::string(c.procedure) + "---" + maskPasswords(cs) + "] \t";
        EXPECT_NE(line.find(context), std::string::npos) << line;
        EXPECT_EQ(line.find(std::string("Password=") + c.password), std::string::npos) << line;
        if (!c.number.empty()) {
            // The line reads "[number] [procedure---string] \t description", so the number sits
            // just in front of the context.
            EXPECT_NE(line.find("[" + c.number + context), std::string::npos) << line;
        }
        // The description is everything after the first "] \t", the end of the context; the
        // refused login expects the server's own message there.
        std::string description = line.substr(line.find("] \t") + 3);
        if (!c.description.empty()) {
            EXPECT_EQ(description, c.description);
        } else {
            EXPECT_FALSE(description.empty()) << line;
        }
    }
}

// With the local flag set, DataBase_Connect builds an integrated-security string without user or
// password and logs it as built. The double has no ticket to accept, so the open fails.
TEST_F(SqlServerConnect, IntegratedSecurityWithoutATicketFailsLikeARefusedLogin) {
    auto server = TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor"));
    EXPECT_FALSE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", true));
    EXPECT_FALSE(PosConn->isOpen());
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[DataBase_Connect---Provider=SQLOLEDB; Data Source=" + server->host() +
                            "; Initial Catalog= vantor; Integrated "
                            "Security=SSPI;] \t"),
              std::string::npos)
        << lines[0];
}

// The second call closes the open session, so the double records a logout, before it tries the
// wrong password. The third call then logs in again from a connection that is not open.
TEST_F(SqlServerConnect, TwoCallsInARowReleaseTheFirstConnectionBeforeTheSecondOpen) {
    auto server = TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor"));
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    EXPECT_FALSE(DataBase_Connect(server->host(), "vantor", "admin", "wrong", false));
    EXPECT_FALSE(PosConn->isOpen());
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));

    std::vector<std::string> kinds;
    for (const auto& r : server->requests())
        kinds.push_back(r.kind);
    // The refused login records no logout: it never got a session.
    EXPECT_EQ(kinds, (std::vector<std::string>{"login", "logout", "login", "login"}));
}

// Users and passwords holding what connection strings use as signs, or blanks at either end,
// reach the server exactly as typed.
const std::pair<const char*, const char*> kSignedLogins[] = {
    {"u;x", "p;w"}, {"u{x", "p{w"},   {"u}x", "p}w"},           {"u=x", "p=w"},
    {"u'x", "p'w"}, {"u\"x", "p\"w"}, {"u x", "p w"},           {" ux ", " pw "},
    {"ux}", "pw}"}, {"{ux", "{pw"},   {"a;b{c", "p;w{d=x'\"q"},
};

// The double accepts only this exact user and password, so a successful open shows the connector
// passed both through unaltered. The login's recorded parameter shows the user arrived with no
// quoting, trimming or escaping.
TEST_F(SqlServerConnect, UsersAndPasswordsWithSignsAndBlanksLogIn) {
    for (const auto& [user, password] : kSignedLogins) {
        SCOPED_TRACE(std::string("user [") + user + "] password [" + password + "]");
        auto server = TdsServerDouble::onDefaultPort(serving(user, password, "vantor"));
        EXPECT_TRUE(DataBase_Connect1(server->host(), "vantor", user, password, false));
        ASSERT_TRUE(PosConn);
        EXPECT_TRUE(PosConn->isOpen());
        auto requests = server->requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().params, (std::vector<std::string>{std::string("user=") + user}));
        // The log keeps the connector's own string, its password masked.
        std::string cs = "Provider=sqloledb;Data Source=" + server->host() +
                         ";Initial Catalog=vantor;User Id=" + user + ";Password=" + password;
        auto lines = folder.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(endsWith(lines.back(), "[DataBase_Connect1---" + maskPasswords(cs) + "] \t"))
            << lines.back();
        // Closes the connection while this iteration's double is still running, before the double
        // goes out of scope.
        PosConn.reset();
    }
}

// Constructs the double directly with a named instance instead of on the default port, then
// reaches it by instance name through "(local)".
TEST_F(SqlServerConnect, LocalNamedInstanceIsFoundOnThisComputer) {
    TdsDoubleOptions options = serving("admin", "pulan5302#", "ZELT");
    options.instance = "TOLVEX";
    TdsServerDouble server(options);
    // No port: the instance's port comes from the browser of this computer.
    ASSERT_TRUE(DataBase_Connect1("(local)\\TOLVEX", "ZELT", "admin", "pulan5302#", false));
    EXPECT_TRUE(PosConn->isOpen());
    auto lines = folder.logLines();
    // The log line shows a successful open ("[0]") and shows that the host was passed through with
    // no port added.
    EXPECT_NE(lines.back().find("[0] [DataBase_Connect1---Provider=sqloledb;Data "
                                "Source=(local)\\TOLVEX;Initial Catalog=ZELT;"),
              std::string::npos)
        << lines.back();
}

// The staging table's statements and the workbook fill's delete, as the system sends them.
TEST_F(SqlServerConnect, StagingTableStatementsRunWithKoreanParameters) {
    // Loads product E's Member table, which the insert below copies from.
    auto server =
        TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor", kProductE));
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    const std::string create =
        "if not exists ( select table_name from INFORMATION_SCHEMA.tables where table_name = "
        "'Member_ZQ') BEGIN CREATE TABLE [dbo].[Member_ZQ] (   [mem_code] int NOT NULL,   "
        "[mem_cel] char(20) COLLATE Korean_Wansung_CI_AS NULL,   [mem_name] char(20) COLLATE "
        "Korean_Wansung_CI_AS NULL,   [mem_point] int NULL,   [mem_pointsum] int NULL,   "
        "[mem_rdate] datetime NULL,   [mem_hdate] datetime NULL,   [mem_apply] int NULL,   "
        "[mem_status] smallint NULL,   CONSTRAINT [PK_Member_ZQ] PRIMARY KEY CLUSTERED "
        "([mem_code]) ) ON [PRIMARY]; END";
    PosConn->execute(create);
    // The IF NOT EXISTS guard makes the second run a no-op instead of a duplicate-table error.
    PosConn->execute(create); // an existing table stays as it is
    PosConn->execute("Delete from Member_ZQ");

    // The name parameter carries a trailing blank. = ignores trailing blanks on the server, so it
    // still matches member 1, whose mem_cel ends in 5678.
    RecordSet match =
        PosConn->query("SELECT mem_code FROM MEMBER WHERE right(ltrim(rtrim(mem_cel)),4) = ? AND "
                       "ltrim(rtrim(mem_name)) = ?",
                       {std::string("5678"), std::string("김철수 ")});
    ASSERT_EQ(texts(match), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_TRUE(
        PosConn->query("Select    mem_code FROM MEMBER_ZQ WHERE mem_code = 1").rows.empty());
    // execute returns the affected row count; one source row with mem_code 1 is copied.
    EXPECT_EQ(PosConn->execute(
                  "INSERT INTO Member_ZQ (mem_code, mem_cel, mem_name, mem_point, mem_pointsum, "
                  "mem_rdate, mem_hdate, mem_apply, mem_status) SELECT mem_code, ?, mem_name, "
                  "mem_point, mem_pointsum, mem_rdate, mem_hdate, mem_apply, mem_status FROM "
                  "MEMBER WHERE mem_code = 1",
                  {std::string("010-1234-5678")}),
              1);
    RecordSet copied = PosConn->query("SELECT mem_code, mem_cel, mem_name, mem_status, mem_rdate "
                                      "FROM Member_ZQ");
    // char(20) pads to 20 bytes of the Korean code page: the 13-character phone gets 7 blanks, and
    // the three-syllable name takes 6 bytes and gets 14. The datetime reads back with a zero time.
    EXPECT_EQ(texts(copied), (std::vector<std::vector<std::string>>{
                                 {"1", "010-1234-5678" + std::string(7, ' '),
                                  "김철수" + std::string(14, ' '), "1", "2024-01-05 00:00:00"}}));

    // A number longer than the column fails as on the server.
    try {
        // The 24-character number is longer than the char(20) column, so the server raises error
        // 8152 instead of cutting it.
        PosConn->execute("INSERT INTO Member_ZQ (mem_code, mem_cel) SELECT mem_code, ? FROM "
                         "MEMBER WHERE mem_code = 2",
                         {std::string("010-1234-5678-9999-00000")});
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number, 8152);
        EXPECT_STREQ(e.what(), "String or binary data would be truncated.");
    }

    auto statements = server->statements();
    // Finds the lookup by its text, because the create, delete and insert statements were recorded
    // before it.
    auto it = std::find_if(statements.begin(), statements.end(), [](const RecordedRequest& r) {
        return r.sql.find("right(ltrim(rtrim(mem_cel)),4)") != std::string::npos;
    });
    ASSERT_NE(it, statements.end());
    // Text parameters travel as NVARCHAR, whatever the server's code page holds.
    EXPECT_EQ(it->params, (std::vector<std::string>{"nvarchar=5678", "nvarchar=김철수 "}));
}

// A statement naming a missing table throws DbError with the server's number 208 and its message.
// dropNextRequest makes the double ignore the next request, and that lost answer must also surface
// as DbError, not as an empty result.
TEST_F(SqlServerConnect, DriverErrorsCarryTheServersNumberAndText) {
    auto server =
        TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor", kProductE));
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    try {
        PosConn->query("SELECT mem_code FROM Member_Missing WHERE mem_code = 1");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number, 208);
        EXPECT_STREQ(e.what(), "Invalid object name 'Member_Missing'.");
    }
    // The connection is still usable after a refused statement.
    EXPECT_EQ(PosConn->query("SELECT mem_code FROM Member WHERE mem_code = ?", {std::int64_t{3}})
                  .rows.size(),
              1u);

    server->dropNextRequest();
    EXPECT_THROW(PosConn->query("SELECT mem_code FROM Member WHERE mem_code = 1"), DbError);
}

TEST_F(SqlServerConnect, ForwardOnlyReadingStopsWhenAsked) {
    auto server =
        TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor", kProductE));
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    int seen = 0;
    // The callback returns true after row 1 (seen = 1) and false after row 2 (seen = 2), so
    // reading stops with rows still unread. queryEach still returns the column names.
    auto columns = PosConn->queryEach("SELECT mem_code, mem_name FROM Member WHERE mem_point >= ?",
                                      {std::int64_t{0}}, [&](const Row&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(columns, (std::vector<std::string>{"mem_code", "mem_name"}));
    // The statement after an early stop runs normally.
    EXPECT_EQ(PosConn->query("SELECT mem_code FROM Member WHERE mem_status = 2").rows.size(), 1u);
}

// Names read from workbooks may hold characters the Korean code page lacks.
TEST_F(SqlServerConnect, TextBeyondTheKoreanCodePageLeavesTheConnectionWorking) {
    auto server =
        TdsServerDouble::onDefaultPort(serving("admin", "pulan5302#", "vantor", kProductE));
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    const std::string byName = "SELECT mem_code FROM Member WHERE ltrim(rtrim(mem_name)) = ?";
    // None of these names can be written in the Korean code page. Each lookup must still run
    // without an exception and match no member.
    for (const char* name : {"张三", "\xF0\x9F\x98\x80", "김철수张"}) {
        RecordSet none;
        EXPECT_NO_THROW(none = PosConn->query(byName, {std::string(name)})) << name;
        EXPECT_TRUE(none.rows.empty()) << name;
    }
    EXPECT_TRUE(PosConn->isOpen());
    RecordSet kim, second;
    // A name the code page can hold still finds member 1 after the failed lookups.
    EXPECT_NO_THROW(kim = PosConn->query(byName, {std::string("김철수")}));
    EXPECT_EQ(texts(kim), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_NO_THROW(second = PosConn->query("SELECT mem_code FROM Member WHERE mem_code = 2"));
    EXPECT_EQ(texts(second), (std::vector<std::vector<std::string>>{{"2"}}));
    auto statements = server->statements();
    ASSERT_FALSE(statements.empty());
    // The first recorded statement is the first lookup, and its text arrived unchanged as NVARCHAR
    // instead of being converted to the code page.
    EXPECT_EQ(statements[0].params, (std::vector<std::string>{"nvarchar=张三"}));
}

} // namespace
} // namespace tolvex
