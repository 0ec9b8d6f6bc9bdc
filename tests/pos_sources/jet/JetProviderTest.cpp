/*
 * Exercises the Jet (.mdb) provider end to end. Each test writes a database file from a JSON
 * layout with tt::writeJetFile, opens it through DataBase_ConnectMdb, which replaces the global
 * PosConn, and then queries it. The cases cover how the connection string is assembled, which
 * passwords open version 3 and version 4 files, and how Single and Currency values read back. They
 * also check that a failed open still leaves a closed connection in PosConn, and which error
 * numbers refused statements carry. All tests share PosConn, so each one connects before it
 * queries.
 */
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/jet/JetConnection.h"
#include "pos_sources/jet/basDatabaseMdb.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace tolvex;
namespace tt = tolvex::testing;

namespace {

// A two-column table whose first row has a Korean name, so text leaving the file is checked beyond
// ASCII. The password test expects that name back for Id 1.
const char* kPeopleTable = R"({"name": "People", "columns": [
    {"name": "Id", "type": "long"}, {"name": "Name", "type": "text", "size": 20}],
    "rows": [[1, "하나"], [2, "Two"]]})";

// Builds a whole file layout holding only kPeopleTable. The version picks the Jet format, 3 or 4,
// and the password is stored as the file's database password; for example, peopleFile(4, "pw")
// gives a version 4 layout with password pw.
std::string peopleFile(int version, const std::string& password) {
    return R"({"version": )" + std::to_string(version) + R"(, "password": ")" + password +
           R"(", "created": 45123.75, "tables": [)" + kPeopleTable + "]}";
}

TEST(MdbConnectionString, IsBuiltPieceByPiece) {
    // Folder, file name and password are separate arguments. The expected strings show that the
    // folder and file name are joined by plain concatenation ("C:\POS\" + "pos.mdb"), that any
    // non-empty password adds the password clause (even two blanks), and that an empty path still
    // yields "DATA SOURCE = ;".
    struct Case {
        const char* path;
        const char* fileName;
        const char* password;
        const char* expected;
    } cases[] = {
        {"C:\\POS\\pos.mdb", "", "",
         "Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = C:\\POS\\pos.mdb;"},
        {"C:\\POS\\pos.mdb", "", "4827",
         "Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = C:\\POS\\pos.mdb; Jet OLEDB:Database "
         "Password=4827;"},
        {"C:\\POS\\", "pos.mdb", "  ",
         "Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = C:\\POS\\pos.mdb; Jet OLEDB:Database "
         "Password=  ;"},
        {"", "", "", "Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = ;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mdbConnectionString(c.path, c.fileName, c.password), c.expected);
}

TEST(MdbConnect, KeepsTheConnectionStringOnTheOpenConnection) {
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "a.mdb", peopleFile(4, ""));
    // The folder goes in with a trailing slash and the file name apart, so the kept string must
    // show them joined into the path that writeJetFile returned. The password is given to a file
    // that has none, which still opens.
    ASSERT_TRUE(DataBase_ConnectMdb(folder.path() + "/", "a.mdb", "4827"));
    // The connection string is only reachable on the concrete type, so the cast must succeed for
    // the check below to mean anything.
    auto* jet = dynamic_cast<jet::JetConnection*>(PosConn.get());
    ASSERT_NE(jet, nullptr);
    EXPECT_EQ(jet->connectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = " + file +
                                           "; Jet OLEDB:Database Password=4827;");
}

// One open attempt: version is the Jet format, stored is the password written into the file, given
// is the one passed to DataBase_ConnectMdb, and opens says whether the open must succeed.
struct PasswordCase {
    int version;
    const char* stored;
    const char* given;
    bool opens;
};

class MdbPassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(MdbPassword, OpensOnlyWithTheDatabasePassword) {
    const auto& c = GetParam();
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "p.mdb", peopleFile(c.version, c.stored));
    // The whole file path goes in as the folder, with an empty file name.
    EXPECT_EQ(DataBase_ConnectMdb(file, "", c.given), c.opens);
    // Whether or not the open succeeds, DataBase_ConnectMdb leaves a connection object in PosConn,
    // and isOpen must agree with the returned value.
    ASSERT_TRUE(PosConn);
    EXPECT_EQ(PosConn->isOpen(), c.opens);
    if (c.opens) {
        EXPECT_EQ(PosConn->query("SELECT Name FROM People WHERE Id = ?", {std::int64_t{1}}).rows,
                  (std::vector<Row>{{std::string("하나")}}));
    }
    EXPECT_TRUE(folder.logLines().empty()); // the Access connector never writes the log
}

// Matching is exact and case-sensitive. A trailing blank, a changed letter case, a prefix such as
// "비밀" of "비밀번호", or the 19-letter prefix of a 20-letter password all fail. A file stored without
// a password opens whatever is given, in both version 3 and version 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MdbPassword,
    ::testing::Values(PasswordCase{4, "4827", "4827", true}, PasswordCase{4, "4827", "4828", false},
                      PasswordCase{4, "4827", "", false}, PasswordCase{4, "4827", "4827 ", false},
                      PasswordCase{4, "Secret", "secret", false},
                      PasswordCase{4, "Secret", "Secret", true},
                      PasswordCase{4, "비밀번호", "비밀번호", true},
                      PasswordCase{4, "비밀번호", "비밀", false},
                      PasswordCase{4, "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", true},
                      PasswordCase{4, "abcdefghijklmnopqrst", "abcdefghijklmnopqrs", false},
                      PasswordCase{4, "", "", true}, PasswordCase{4, "", "4827", true},
                      PasswordCase{3, "4827", "4827", true}, PasswordCase{3, "4827", "", false},
                      PasswordCase{3, "비번", "비번", true}, PasswordCase{3, "비번", "비반", false},
                      PasswordCase{3, "", "4827", true}));

// A second, failing connect must not keep the first open connection. PosConn then holds a new
// object that is closed, and any query on it throws DbError.
TEST(MdbConnect, AFailedOpenReplacesThePreviousConnection) {
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "a.mdb", peopleFile(4, "pw"));
    ASSERT_TRUE(DataBase_ConnectMdb(file, "", "pw"));
    // Only the address is kept, for comparison; it is not dereferenced after the reconnect.
    PosConnection* first = PosConn.get();
    EXPECT_FALSE(DataBase_ConnectMdb(file, "", "wrong"));
    ASSERT_TRUE(PosConn);
    EXPECT_NE(PosConn.get(), first);
    EXPECT_FALSE(PosConn->isOpen());
    EXPECT_THROW(PosConn->query("SELECT 1", {}), DbError);
}

TEST(MdbConnect, ReadsTheFileThatAccessWrote) {
    tt::TempProgramFolder folder;
    // tt::accessMadeFile supplies a ready-made file with a Users table. The rows show Yes/No
    // columns reading as -1 and 0, and dates reading as full "YYYY-MM-DD hh:mm:ss" text.
    ASSERT_TRUE(DataBase_ConnectMdb(tt::accessMadeFile(), "", "4827"));
    RecordSet rs = PosConn->query(
        "SELECT UserId, UserName, UserSex, UserBirthday, UserMarried FROM Users ORDER BY UserId");
    EXPECT_EQ(rs.columns, (std::vector<std::string>{"UserId", "UserName", "UserSex", "UserBirthday",
                                                    "UserMarried"}));
    using S = std::string;
    using I = std::int64_t;
    EXPECT_EQ(rs.rows, (std::vector<Row>{
                           {I{1}, S("Nuintun"), S("Male"), S("1989-01-25 00:00:00"), I{-1}},
                           {I{2}, S("Angela"), S("Female"), S("1988-12-18 00:00:00"), I{0}},
                           {I{3}, S("张三"), S("男"), S("1986-12-18 00:00:00"), I{-1}},
                       }));

    // The Jet functions on Access's own text: 张 is not in the Korean code page.
    rs = PosConn->query("SELECT len(UserName), StrConv(LeftB(StrConv(UserName,128),20),64) "
                        "FROM [users] WHERE UserMarried = -1 AND UserBirthday >= ?",
                        {S("1986-12-18")});
    // The text parameter still compares as a date, and [users] finds Users, so rows 1 and 3 are
    // selected. len counts characters, giving 7 and 2. The StrConv round trip turns the letter
    // with no place in the code page into "?", leaving "?三".
    EXPECT_EQ(rs.rows, (std::vector<Row>{{I{7}, S("Nuintun")}, {I{2}, S("?三")}}));
}

// A Single reads as its shortest text and a Currency as its exact amount, as Jet prints them,
// while both still compare and count as numbers.
TEST(MdbConnect, SingleAndCurrencyReadAsTheirOwnDigits) {
    tt::TempProgramFolder folder;
    // Currency values are given as strings so their four decimals arrive exact. Row 5 holds the
    // largest finite float, and rows 6 and 7 put a null in each column in turn.
    const std::string file = tt::writeJetFile(folder.path(), "n.mdb", R"({"version": 4, "tables": [
        {"name": "N", "columns": [{"name": "Id", "type": "long"}, {"name": "S", "type": "single"},
                                  {"name": "C", "type": "currency"}],
         "rows": [[1, 0.1, "-0.0001"], [2, 1.5, "1000"], [3, -3.25e-7, "12.3400"],
                  [4, 16777216, "-0.5"], [5, 3.4028234663852886e38, "900719925474.0991"],
                  [6, null, "-900719925474.0991"], [7, 0.3, null]]}]})");
    ASSERT_TRUE(DataBase_ConnectMdb(file, "", ""));
    RecordSet rs = PosConn->query("SELECT S, C FROM N ORDER BY Id", {});
    // fieldText gives nullopt for a null cell, so nulls stay distinct from empty text.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> read;
    for (const auto& row : rs.rows)
        read.emplace_back(fieldText(row.at(0)), fieldText(row.at(1)));
    using P = std::pair<std::optional<std::string>, std::optional<std::string>>;
    // A Single reads as its shortest round-trip text (3.4028235e+38, -3.25e-07), and a Currency
    // drops its trailing zeros (12.3400 becomes 12.34). The following query binds "12" as text,
    // yet only row 2 passes. Row 3's Single is negative, row 5's C - 1 is far above 1000, and the
    // null rows fail their comparisons.
    EXPECT_EQ(read, (std::vector<P>{{"0.1", "-0.0001"},
                                    {"1.5", "1000"},
                                    {"-3.25e-07", "12.34"},
                                    {"16777216", "-0.5"},
                                    {"3.4028235e+38", "900719925474.0991"},
                                    {std::nullopt, "-900719925474.0991"},
                                    {"0.3", std::nullopt}}));
    // Numbers still, as the member query compares them.
    EXPECT_EQ(PosConn
                  ->query("SELECT Id FROM N WHERE C >= ? AND S > 0 AND C - 1 < 1000 ORDER BY Id",
                          {std::string("12")})
                  .rows,
              (std::vector<Row>{{std::int64_t{2}}}));
}

// The reader reads the file it opened: a file put in its place after the open (renamed over
// it) changes nothing of the tables read later.
TEST(MdbConnect, TablesComeFromTheFileThatWasOpened) {
    tt::TempProgramFolder folder;
    const std::string file = tt::writeJetFile(folder.path(), "a.mdb", peopleFile(4, ""));
    const std::string other = tt::writeJetFile(folder.path(), "b.mdb", R"({"version": 4, "tables": [
        {"name": "People", "columns": [{"name": "Id", "type": "long"}], "rows": [[7]]}]})");
    ASSERT_TRUE(DataBase_ConnectMdb(file, "", ""));
    // The rename puts b.mdb, with its single row 7, at the opened path. The query must still see
    // rows 1 and 2, so the reader keeps using the file it opened rather than reopening the path.
    std::filesystem::rename(other, file);
    EXPECT_EQ(PosConn->query("SELECT Id FROM People ORDER BY Id", {}).rows,
              (std::vector<Row>{{std::int64_t{1}}, {std::int64_t{2}}}));
}

TEST(MdbConnect, RefusedStatementsAreReportedAsJetReportsThem) {
    tt::TempProgramFolder folder;
    ASSERT_TRUE(
        DataBase_ConnectMdb(tt::writeJetFile(folder.path(), "a.mdb", peopleFile(4, "")), "", ""));
    // Each statement is paired with the error number its refusal must carry. A missing column and
    // a missing parameter value share one number; an extra parameter, an unaccepted StrConv
    // argument, a syntax error and ATTACH share another; a missing table and a DELETE each have
    // their own.
    struct Case {
        const char* sql;
        std::vector<FieldValue> params;
        long number;
    } cases[] = {
        {"SELECT 휴대폰번호 FROM 고객코드", {}, -2147217865},
        {"SELECT Nickname FROM People", {}, -2147217904},
        {"SELECT Name FROM People WHERE Id = ?", {}, -2147217904},
        {"SELECT Name FROM People WHERE Id = ?", {std::int64_t{1}, std::int64_t{2}}, -2147217900},
        {"SELECT StrConv(Name, 3) FROM People", {}, -2147217900},
        {"SELEC Name FROM People", {}, -2147217900},
        {"DELETE FROM People", {}, -2147467259},
        {"ATTACH 'other.db' AS other", {}, -2147217900},
    };
    // A statement that runs is recorded as a failure and the loop goes on, so one case cannot hide
    // the others.
    for (const auto& c : cases) {
        try {
            PosConn->query(c.sql, c.params);
            ADD_FAILURE() << c.sql << " was not refused";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number, c.number) << c.sql << ": " << e.what();
        }
    }
    // The message for a missing table must name the table in single quotes.
    try {
        PosConn->query("SELECT * FROM 고객코드", {});
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("'고객코드'"), std::string::npos) << e.what();
    }
    // execute refuses the UPDATE with DbError, just as query refuses the DELETE above.
    EXPECT_THROW(PosConn->execute("UPDATE People SET Name = 'x'", {}), DbError);
    // Nothing changed: the file is read-only to this system.
    EXPECT_EQ(PosConn->query("SELECT count(*) FROM People WHERE Name = 'x'", {}).rows,
              (std::vector<Row>{{std::int64_t{0}}}));
}

TEST(MdbConnect, QueryEachStopsWhenAsked) {
    tt::TempProgramFolder folder;
    ASSERT_TRUE(
        DataBase_ConnectMdb(tt::writeJetFile(folder.path(), "a.mdb", peopleFile(3, "")), "", ""));
    int seen = 0;
    // The callback returns false after its first row, which must stop the walk, so seen stays 1
    // even though People has two rows. queryEach still returns the column names.
    auto columns = PosConn->queryEach("SELECT Id, Name FROM People", {}, [&](const Row&) {
        ++seen;
        return false;
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(columns, (std::vector<std::string>{"Id", "Name"}));
}

TEST(MdbConnect, TextComparesWithoutLetterCaseAsInJet) {
    tt::TempProgramFolder folder;
    ASSERT_TRUE(
        DataBase_ConnectMdb(tt::writeJetFile(folder.path(), "a.mdb", peopleFile(4, "")), "", ""));
    // Binding "TWO" matches the stored "Two" and nothing else.
    EXPECT_EQ(PosConn->query("SELECT Id FROM People WHERE Name = ?", {std::string("TWO")}).rows,
              (std::vector<Row>{{std::int64_t{2}}}));
}

} // namespace
