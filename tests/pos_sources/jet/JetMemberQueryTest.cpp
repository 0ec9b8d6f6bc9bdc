/*
 * Runs the member search built by lumoraPosMemberQuery against generated customer files of Jet
 * versions 4 and 3. It checks that the search finds the rows called for by the flags beside each
 * sample member. The first test tries all sixteen on-off combinations of the four conditions and
 * builds the expected rows from those flags. The second checks that xml_Member counts the found
 * members and writes their cut names into its document. Both open the file through
 * DataBase_ConnectMdb and query the shared PosConn.
 */
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "upload/queries/MemberQuery.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tolvex;
namespace tt = tolvex::testing;
using namespace std::chrono;

namespace {

struct Member {
    const char* row;  // the row as the fixture writer takes it
    bool listed;      // mobile number of 10 characters or more, and accepts messages (-1)
    bool remaining;   // (총매출점수-총사용점수) >= 100
    bool accumulated; // 총매출점수 >= 1000
    bool registered;  // POS적용일자 on or after 2024-01-05
    bool visited;     // 최종방문일 on or after 2024-03-01
    std::optional<std::string> name; // Expr1: the name cut to 20 bytes of CP949
};

// Columns: 휴대폰번호, 고객명, 문자수신여부, 총매출점수 (Currency), 총사용점수 (Long),
// POS적용일자, 최종방문일 (Date/Time).
const Member kMembers[] = {
    {R"(["010-1111-2222", "홍길동", true, 1500, 200, "2024-01-05 00:00:00", "2024-03-01 09:00:00"])",
     true, true, true, true, true, "홍길동"},
    {R"(["01022223333", "가나다라마바사아자차카", true, 1000, 950, "2024-01-04 23:59:59", null])",
     true, false, true, false, false, "가나다라마바사아자차"},
    {R"(["0103333444", "a가나다라마바사아자차", true, 999.99, 0, "2024-01-05 13:00:00", "2024-02-29 23:59:59"])",
     true, true, false, true, false, "a가나다라마바사아자"},
    {R"(["010-444-5555", "ABCDEFGHIJKLMNOPQRSTUVWXY", false, 5000, 0, "2024-06-01 00:00:00", "2024-06-01 00:00:00"])",
     false, true, true, true, true, "ABCDEFGHIJKLMNOPQRST"},
    {R"(["010444555", "짧은번호", true, 5000, 0, "2024-06-01 00:00:00", "2024-06-01 00:00:00"])",
     false, true, true, true, true, "짧은번호"},
    {R"([null, "번호없음", true, 5000, 0, "2024-06-01 00:00:00", "2024-06-01 00:00:00"])", false,
     true, true, true, true, "번호없음"},
    {R"(["01055556666", "김철수", true, null, null, null, "2025-01-01 00:00:00"])", true, false,
     false, false, true, "김철수"},
    {R"(["01066667777", "", true, 5000, 0, "2030-12-31 23:59:59", "2024-03-01 00:00:00"])", true,
     true, true, true, true, ""},
    {R"(["01077778888", null, true, 100, 0, "1899-12-29 06:00:00", "2024-03-01 00:00:00"])", true,
     true, false, false, true, std::nullopt},
    {R"(["01088889999", "ABCDEFGHIJKLMNOPQRS가", true, 2000.5, 1900, "2024-06-01 00:00:00", "2023-12-31 00:00:00"])",
     true, true, true, true, false, "ABCDEFGHIJKLMNOPQRS"},
    {R"(["01099990000", "a똠방각하똠방각하똠방각하", true, 100, 0, "2024-01-05 00:00:00", null])",
     true, true, false, true, false, "a똠방각하똠방각하똠"},
    {R"(["01012345678", "이영희 ", true, 1000, 0, "2024-02-01 00:00:00", "2024-05-05 00:00:00"])",
     true, true, true, true, true, "이영희 "},
};

// Builds the table layout with the sample rows joined by commas, at three rows per page, so the
// twelve rows take several pages.
std::string customerFile(int version) {
    std::string rows;
    for (const auto& m : kMembers)
        rows += std::string(rows.empty() ? "" : ",\n") + m.row;
    return R"({"version": )" + std::to_string(version) + R"(, "rowsPerPage": 3, "tables": [
        {"name": "고객코드", "columns": [
            {"name": "휴대폰번호", "type": "text", "size": 20},
            {"name": "고객명", "type": "text", "size": 30},
            {"name": "문자수신여부", "type": "bool"},
            {"name": "총매출점수", "type": "currency"},
            {"name": "총사용점수", "type": "long"},
            {"name": "POS적용일자", "type": "datetime"},
            {"name": "최종방문일", "type": "datetime"}],
         "rows": [)" +
           rows + "]}]}";
}

class JetMemberQueryTest : public ::testing::TestWithParam<int> {
protected:
    tt::TempProgramFolder folder;
};

TEST_P(JetMemberQueryTest, EveryCombinationOfConditionsGivesTheRowsJetGives) {
    const int version = GetParam();
    std::string file = tt::writeJetFile(folder.path(), "pos.mdb", customerFile(version));
    ASSERT_TRUE(DataBase_ConnectMdb(file, "", ""));

    // Bit 1 turns on the remaining-points bound, 2 the accumulated-points bound, 4 the
    // registration date and 8 the visit date.
    for (int mask = 0; mask < 16; ++mask) {
        upload::SearchConditions c;
        // Spaces around one number and a thousands separator in the other must still read as 100
        // and 1000.
        if (mask & 1)
            c.remainingPoints = " 100 ";
        if (mask & 2)
            c.accumulatedPoints = "1,000";
        c.registrationDateOn = mask & 4;
        // Both dates are set even when their condition is off, so an unused date must not narrow
        // the result.
        c.registrationFrom = 2024y / 1 / 5;
        c.visitDateOn = mask & 8;
        c.visitFrom = 2024y / 3 / 1;
        upload::MemberQuery q = upload::lumoraPosMemberQuery(c, false);

        std::vector<Row> expected;
        for (const auto& m : kMembers) {
            // Only listed members can appear, and each turned-on condition also needs its flag.
            if (!m.listed || ((mask & 1) && !m.remaining) || ((mask & 2) && !m.accumulated) ||
                ((mask & 4) && !m.registered) || ((mask & 8) && !m.visited))
                continue;
            std::string row = m.row;
            // The expected first column is the text inside the row's first pair of quotes, the
            // mobile number; the member with a null number is unlisted, so its row is never parsed
            // here.
            std::size_t b = row.find('"') + 1;
            Row r{row.substr(b, row.find('"', b) - b)};
            // The second column is the cut name, or null for the member whose name is null.
            r.push_back(m.name ? FieldValue{*m.name} : FieldValue{});
            expected.push_back(r);
        }

        RecordSet rs;
        try {
            rs = PosConn->query(q.sql, q.params);
        } catch (const DbError& e) {
            // The SQL is printed with the error so the failing combination can be traced.
            FAIL() << q.sql << ": " << e.what();
        }
        // The number comes back as Expr2 and the name as Expr1, in that order.
        EXPECT_EQ(rs.columns, (std::vector<std::string>{"Expr2", "Expr1"}));
        EXPECT_EQ(rs.rows, expected) << "conditions " << mask << ": " << q.sql;
    }
    // No combination may write to the log.
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_P(JetMemberQueryTest, TheMemberDocumentHoldsTheFoundMembers) {
    std::string file = tt::writeJetFile(folder.path(), "pos.mdb", customerFile(GetParam()));
    ASSERT_TRUE(DataBase_ConnectMdb(file, "", ""));
    upload::SearchConditions c;
    c.accumulatedPoints = "1000";
    c.remainingPoints = "100";
    c.registrationDateOn = true;
    c.registrationFrom = 2024y / 1 / 5;
    XmlDocumentPtr document;
    std::int32_t count = 0;
    // Accumulated at least 1000, remaining at least 100 and registered on or after 2024-01-05,
    // with no visit bound; for ABCDEFGHIJKLMNOPQRS가, 2000.5 - 1900 leaves 100.5, so it passes.
    EXPECT_TRUE(upload::xml_Member(upload::lumoraPosMemberQuery(c, false), document, count));
    EXPECT_EQ(count, 4); // 홍길동, "", ABCDEFGHIJKLMNOPQRS, 이영희
    ASSERT_TRUE(document);
    // Nineteen letters plus 가's two bytes would make 21, so the cut name drops 가.
    EXPECT_NE(XmlDocumentText(*document).find("<Column1>ABCDEFGHIJKLMNOPQRS</Column1>"),
              std::string::npos);
}

// Every test runs once per version, named Jet4 and Jet3.
INSTANTIATE_TEST_SUITE_P(JetVersions, JetMemberQueryTest, ::testing::Values(4, 3),
                         [](const auto& info) { return "Jet" + std::to_string(info.param); });

} // namespace
