/*
 * Tests how members are staged into Member_ZQ, against a TdsServerDouble loaded with a MEMBER
 * table. SetUp starts the server and connects PosConn through DataBase_Connect. Each test calls
 * Create_Table_Member_ZQ and then POST_Member_ZQ with a name and a mobile number, and checks the
 * staged rows, the statements the server recorded and the log. The recorded statements show the
 * flow: MEMBER codes are matched by the number's last four characters and the trimmed name, each
 * code is looked up in Member_ZQ, and the member is copied with the given number.
 */
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include "TdsServerDouble.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvex {
namespace {

using testing::RecordedRequest;
using testing::TdsDoubleOptions;
using testing::TdsServerDouble;

// Product E's member table as its POS keeps it: char columns padded with blanks, some
// numbers masked.
const char* kMemberTable = R"(CREATE TABLE MEMBER (mem_code int NULL,
  mem_cel char(20) NULL, mem_name char(20) NULL, mem_point int NULL, mem_pointsum int NULL,
  mem_rdate datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status smallint NULL)
GO
INSERT INTO MEMBER VALUES
  (1, '010-****-5678', '김철수', 100, 200, '2024-01-05', '2024-02-01 10:00:00', 0, 1),
  (2, '011-***-5678', '김철수', 10, 20, '2023-01-05', NULL, 4096, 1),
  (3, '  010-****-2222  ', '  이영희  ', 0, 0, NULL, NULL, NULL, NULL),
  (4, ' 12', '박민수', 1, 1, NULL, NULL, 0, 1),
  (5, '010-****-4444', 'O''Brien', 5, 5, NULL, NULL, 0, 1),
  (6, '010-****-6666', '최수진', 6, 6, NULL, NULL, 0, 1),
  (7, '010-****-7777', '김철수', 7, 7, NULL, NULL, 0, 1),
  (NULL, '010-****-9090', '코드없음', 8, 8, NULL, NULL, 0, 1)
)";

// The exact batch Create_Table_Member_ZQ must send. It creates Member_ZQ only when no table of
// that name exists, with mem_code as a clustered primary key and the Korean collation on both char
// columns.
const std::string kCreate =
    "if not exists ( select table_name from INFORMATION_SCHEMA.tables where table_name = "
    "'Member_ZQ') BEGIN CREATE TABLE [dbo].[Member_ZQ] (   [mem_code] int NOT NULL,   "
    "[mem_cel] char(20) COLLATE Korean_Wansung_CI_AS NULL,   [mem_name] char(20) COLLATE "
    "Korean_Wansung_CI_AS NULL,   [mem_point] int NULL,   [mem_pointsum] int NULL,   "
    "[mem_rdate] datetime NULL,   [mem_hdate] datetime NULL,   [mem_apply] int NULL,   "
    "[mem_status] smallint NULL,   CONSTRAINT [PK_Member_ZQ] PRIMARY KEY CLUSTERED "
    "([mem_code]) ) ON [PRIMARY]; END";

// A char(n) cell as it reads back: padded with blanks to n bytes of the Korean code page, where
// a Korean letter takes two.
std::string padded(const std::string& text, std::size_t bytes) {
    // Counts code-page bytes from UTF-8: 1 for an ASCII byte, 2 for a lead byte and 0 for a
    // continuation byte. A Korean letter's three UTF-8 bytes therefore count 2, so "김철수" uses 6 of
    // 20 and gets 14 blanks.
    std::size_t used = 0;
    for (unsigned char c : text)
        used += c < 0x80 ? 1 : (c & 0xC0) != 0x80 ? 2 : 0;
    return text + std::string(bytes - used, ' ');
}

class MemberStagingTable : public ::testing::Test {
protected:
    void SetUp() override {
        TdsDoubleOptions options;
        options.user = "admin";
        options.password = "pulan5302#";
        options.databases = {"vantor"};
        options.setupSql = kMemberTable;
        // The server is started on its default port, and DataBase_Connect gets only its host, with
        // the database, user and password set in the options.
        server = TdsServerDouble::onDefaultPort(options);
        ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    }
    // PosConn is global, so it is dropped here, before the fixture's server is destroyed.
    void TearDown() override { PosConn.reset(); }

    // Code, number and name of every staged member, by code.
    std::vector<std::vector<std::string>> staged() {
        RecordSet rs = PosConn->query("SELECT mem_code, mem_cel, mem_name FROM Member_ZQ");
        // Null cells print as <null>, and the rows are then sorted by code because the query
        // states no order.
        std::vector<std::vector<std::string>> out;
        for (const auto& row : rs.rows) {
            std::vector<std::string> r;
            for (const auto& v : row)
                r.push_back(fieldText(v).value_or("<null>"));
            out.push_back(r);
        }
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
        return out;
    }

    // Statements the server recorded whose SQL begins with start, in the order they were sent.
    std::vector<RecordedRequest> sent(const std::string& start) {
        std::vector<RecordedRequest> out;
        for (const auto& r : server->statements())
            if (r.sql.rfind(start, 0) == 0)
                out.push_back(r);
        return out;
    }

    testing::TempProgramFolder folder;
    std::unique_ptr<TdsServerDouble> server;
};

TEST_F(MemberStagingTable, CreatingTwiceKeepsTheTableAndItsRows) {
    ASSERT_TRUE(Create_Table_Member_ZQ());
    // Only member 6 matches 6666 with this name; it is staged under the given number rather than
    // its stored one.
    ASSERT_TRUE(POST_Member_ZQ("최수진", "01012346666"));
    // The second call sends the same guarded batch, which leaves the existing table and its one
    // row in place.
    EXPECT_TRUE(Create_Table_Member_ZQ());
    EXPECT_EQ(staged(), (std::vector<std::vector<std::string>>{
                            {"6", padded("01012346666", 20), padded("최수진", 20)}}));
    auto creates = sent("if not exists");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].sql, kCreate);
    // The create goes as a plain batch, not as a parameterized statement.
    EXPECT_EQ(creates[0].kind, "batch");
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_F(MemberStagingTable, ATableOfTheSameNameInOtherLettersCountsAsThere) {
    // MEMBER_ZQ already exists in upper case. The existence check accepts it, so no table is
    // created and its row 99 remains the only one.
    server->load("CREATE TABLE MEMBER_ZQ (mem_code int NOT NULL, mem_cel char(20) NULL, "
                 "mem_name char(20) NULL, mem_point int NULL, mem_pointsum int NULL, mem_rdate "
                 "datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status "
                 "smallint NULL)\nGO\nINSERT INTO MEMBER_ZQ (mem_code, mem_cel) VALUES (99, '0')");
    EXPECT_TRUE(Create_Table_Member_ZQ());
    EXPECT_EQ(staged().size(), 1u);
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_F(MemberStagingTable, WorkbookRowsAreMatchedByTheLastFourCharactersAndTheName) {
    ASSERT_TRUE(Create_Table_Member_ZQ());
    struct Row {
        const char* name;
        const char* mobile;
    };
    const Row rows[] = {
        {"김철수", "010-1234-5678"},   // two members with this name and ending: both copied
        {" 김철수 ", "01099995678"},   // the same members again: they keep the first number
        {"이영희", " 010-5555-2222"},  // blanks around the stored and before the given texts
        {"박민수", "12"},              // a number shorter than four: the whole of it
        {"최수진", "010-1234-6666  "}, // blanks at the end: the key is "66", nobody
        {"없는사람", "010-0000-0000"}, // nobody
        {"O'Brien", "010 9999 4444"},  // an apostrophe is plain data
        {"x' OR '1'='1", "5678"},      // and so is the rest of SQL
        {"코드없음", "01011119090"},   // a null code counts as 0
    };
    for (const Row& r : rows)
        EXPECT_TRUE(POST_Member_ZQ(r.name, r.mobile)) << r.name;
    // Codes 1 and 2 keep the first number given, and given numbers are stored trimmed. Member 3's
    // name keeps its leading blanks from MEMBER. The null code looks up 0 but copies nothing, so
    // five rows are staged from six inserts.
    EXPECT_EQ(staged(), (std::vector<std::vector<std::string>>{
                            {"1", padded("010-1234-5678", 20), padded("김철수", 20)},
                            {"2", padded("010-1234-5678", 20), padded("김철수", 20)},
                            {"3", padded("010-5555-2222", 20), padded("  이영희", 20)},
                            {"4", padded("12", 20), padded("박민수", 20)},
                            {"5", padded("010 9999 4444", 20), padded("O'Brien", 20)},
                        }));
    EXPECT_TRUE(folder.logLines().empty());

    // Every text went as a parameter; only codes read from the database are in SQL text.
    auto matches = sent("SELECT mem_code FROM MEMBER");
    // One match query is sent per workbook row, including rows that match nobody.
    ASSERT_EQ(matches.size(), std::size(rows));
    EXPECT_EQ(matches[0].sql, "SELECT mem_code FROM MEMBER WHERE right(ltrim(rtrim(mem_cel)),4) "
                              "= @P1 AND ltrim(rtrim(mem_name)) = @P2");
    EXPECT_EQ(matches[0].params, (std::vector<std::string>{"nvarchar=5678", "nvarchar=김철수"}));
    // The key is the last four characters of the given number, trimmed: "010-1234-6666  " gives
    // "66  " and then "66", which matches no stored number.
    EXPECT_EQ(matches[4].params, (std::vector<std::string>{"nvarchar=66", "nvarchar=최수진"}));
    EXPECT_EQ(matches[7].params,
              (std::vector<std::string>{"nvarchar=5678", "nvarchar=x' OR '1'='1"}));
    auto lookUps = sent("Select    mem_code FROM MEMBER_ZQ WHERE mem_code = ");
    std::vector<std::string> lookedUp;
    for (const auto& r : lookUps)
        lookedUp.push_back(r.sql.substr(r.sql.rfind(' ') + 1));
    // Each matched code is written into the look-up's SQL text: 1 and 2 twice for the repeated
    // member, then 3, 4, 5, and 0 for the null code.
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"1", "2", "1", "2", "3", "4", "5", "0"}));
    auto inserts = sent("INSERT INTO Member_ZQ");
    ASSERT_EQ(inserts.size(), 6u);
    // Inserts bind the given number as nvarchar and the code as bigint.
    EXPECT_EQ(inserts[0].params, (std::vector<std::string>{"nvarchar=010-1234-5678", "bigint=1"}));
}

TEST_F(MemberStagingTable, TheCopyCarriesTheMembersOtherColumns) {
    ASSERT_TRUE(Create_Table_Member_ZQ());
    // Only member 7 matches 7777 with this name; its points, dates, apply and status must come
    // along unchanged.
    ASSERT_TRUE(POST_Member_ZQ("김철수", "01077777777"));
    RecordSet rs = PosConn->query("SELECT mem_point, mem_pointsum, mem_rdate, mem_hdate, "
                                  "mem_apply, mem_status FROM Member_ZQ WHERE mem_code = 7");
    ASSERT_EQ(rs.rows.size(), 1u);
    std::vector<std::string> row;
    for (const auto& v : rs.rows[0])
        row.push_back(fieldText(v).value_or("<null>"));
    EXPECT_EQ(row, (std::vector<std::string>{"7", "7", "<null>", "<null>", "0", "1"}));
    // 010-2222-5678 matches codes 1 and 2. Code 1 carries both dates, which read back as full
    // date-time text.
    ASSERT_TRUE(POST_Member_ZQ("김철수", "010-2222-5678"));
    rs = PosConn->query("SELECT mem_point, mem_pointsum, mem_rdate, mem_hdate, mem_apply, "
                        "mem_status FROM Member_ZQ WHERE mem_code = 1");
    ASSERT_EQ(rs.rows.size(), 1u);
    row.clear();
    for (const auto& v : rs.rows[0])
        row.push_back(fieldText(v).value_or("<null>"));
    EXPECT_EQ(row, (std::vector<std::string>{"100", "200", "2024-01-05 00:00:00",
                                             "2024-02-01 10:00:00", "0", "1"}));
}

TEST_F(MemberStagingTable, ANumberLongerThanTheColumnFailsWithItsLogLine) {
    ASSERT_TRUE(Create_Table_Member_ZQ());
    const std::string tooLong = std::string(17, '0') + "5678"; // 21 characters
    // mem_cel holds 20 bytes, so the insert fails with error 8152 and nothing is staged. The one
    // log line shows the error number, the function and the statement with its ? markers, but not
    // the number itself.
    EXPECT_FALSE(POST_Member_ZQ("김철수", tooLong));
    EXPECT_TRUE(staged().empty());
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[8152] [POST_Member_ZQ---INSERT INTO Member_ZQ (mem_code, mem_cel, "
                            "mem_name, mem_point, mem_pointsum, mem_rdate, mem_hdate, mem_apply, "
                            "mem_status) SELECT mem_code, ?, mem_name, mem_point, mem_pointsum, "
                            "mem_rdate, mem_hdate, mem_apply, mem_status FROM MEMBER WHERE "
                            "mem_code = ?] \tString or binary data would be truncated."),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find(tooLong), std::string::npos) << lines[0];
    // The connection goes on: the next row is copied.
    EXPECT_TRUE(POST_Member_ZQ("김철수", std::string(16, '0') + "5678"));
    // Sixteen zeros and 5678 fill the 20 bytes exactly, and both matching codes, 1 and 2, are
    // copied.
    EXPECT_EQ(staged().size(), 2u);
}

TEST_F(MemberStagingTable, FailuresAnswerFalseWithTheStatementInTheLogLine) {
    // No staging table yet: the look-up fails.
    EXPECT_FALSE(POST_Member_ZQ("최수진", "6666"));
    // After the ClosedConnection replaces the open one, both calls fail with error 3704.
    PosConn = std::make_unique<ClosedConnection>();
    EXPECT_FALSE(Create_Table_Member_ZQ());
    EXPECT_FALSE(POST_Member_ZQ("최수진", "6666"));
    auto lines = folder.logLines();
    // There are three lines. The look-up fails with 208 because Member_ZQ was never created, and
    // its line shows code 6 written into the SQL. The two calls after the swap fail with 3704, and
    // the match query's line shows its ? markers.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[208] [POST_Member_ZQ---Select    mem_code FROM MEMBER_ZQ WHERE "
                            "mem_code = 6] \tInvalid object name"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[3704] [Create_Table_Member_ZQ---" + kCreate + "] \t"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("[3704] [POST_Member_ZQ---SELECT mem_code FROM MEMBER WHERE "
                            "right(ltrim(rtrim(mem_cel)),4) = ? AND ltrim(rtrim(mem_name)) = ?] "
                            "\tOperation is not allowed when the object is closed."),
              std::string::npos)
        << lines[2];
}

} // namespace
} // namespace tolvex
