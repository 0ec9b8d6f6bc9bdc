/*
 * Tests xml_Member against FakeConnection, which SetUp installs as the global PosConn and TearDown
 * drops. Each test scripts the fake's rows or error, calls xml_Member with a query built by one of
 * the member query builders, and checks the returned flag, the document, the count and the lines
 * logged in the temporary program folder. The fake records the statement and parameters it was
 * given, so tests can compare them with what the query builder produced.
 */
#include "TempProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "upload/queries/MemberQuery.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace tolvex;
using namespace tolvex::upload;

namespace {

// Answers scripted rows or a scripted error and records what it was asked.
class FakeConnection : public PosConnection {
public:
    std::vector<Row> rows;
    std::optional<DbError> error;
    std::string lastSql;
    std::vector<FieldValue> lastParams;

    bool isOpen() const override { return true; }
    // The statement and parameters are recorded before the error check, so they are set even for a
    // failing call; rows stop at the first false from onRow, and the reported columns are the same
    // whatever the statement.
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override {
        lastSql = sql;
        lastParams = params;
        if (error)
            throw *error;
        for (const Row& r : rows)
            if (!onRow(r))
                break;
        return {"mem_cel", "mem_name"};
    }
    // Statements that change data are accepted and report no rows affected.
    long long execute(const std::string&, const std::vector<FieldValue>&) override { return 0; }
};

FieldValue text(const char* s) {
    return FieldValue{std::string(s)};
}

class XmlMember : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = std::make_unique<FakeConnection>();
        // The raw pointer is taken before the move so tests can script the fake while PosConn owns
        // it; it is valid only until PosConn is reset.
        fake = c.get();
        PosConn = std::move(c);
    }
    void TearDown() override { PosConn.reset(); }

    tolvex::testing::TempProgramFolder folder;
    FakeConnection* fake = nullptr;
};

TEST_F(XmlMember, NoRowAnswersTrueAndTouchesNothing) {
    fake->rows = {{text("01011112222"), text("김철수")}};
    XmlDocumentPtr doc;
    std::int32_t count = 0;
    ASSERT_TRUE(xml_Member(brenvoMemberQuery({}), doc, count));

    // A second call with no rows must leave a fresh null document and a zero count as they were.
    fake->rows.clear();
    XmlDocumentPtr untouched;
    std::int32_t zero = 0;
    EXPECT_TRUE(xml_Member(brenvoMemberQuery({}), untouched, zero));
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(zero, 0);
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_F(XmlMember, ThreeMembersGiveThreeRecordsInOrder) {
    fake->rows = {{text("01011112222"), text("김철수")},
                  {text("01033334444"), text("이영희")},
                  {text("0105556666"), text("")}};
    SearchConditions c;
    c.remainingPoints = "100";
    XmlDocumentPtr doc;
    std::int32_t count = 0;
    ASSERT_TRUE(xml_Member(vantorMemberQuery(c, false), doc, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(fake->lastSql, vantorMemberQuery(c, false).sql);
    // The remaining-points condition "100" reaches the connection as an integer parameter, not as
    // text.
    EXPECT_EQ(fake->lastParams, std::vector<FieldValue>{FieldValue{std::int64_t{100}}});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(XmlDocumentText(*doc),
              "<?xml version='1.0'?><?xml-stylesheet type = \"text/xml\" href = \"test.xsl\"?>"
              "<Root><Record><Column0>01011112222</Column0><Column1>김철수</Column1></Record>"
              "<Record><Column0>01033334444</Column0><Column1>이영희</Column1></Record>"
              "<Record><Column0>0105556666</Column0><Column1/></Record></Root>");
}

TEST_F(XmlMember, RefusedStatementLogsOneLineWithTheSqlAndAnswersFalse) {
    fake->error = DbError(-2147217865, "Invalid object name 'Customer_Info'.");
    XmlDocumentPtr doc;
    std::int32_t count = 0;
    MemberQuery q = zeltMemberQuery({});
    EXPECT_FALSE(xml_Member(q, doc, count));
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(count, 0);
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(18),
              "[-2147217865] [xml_Member---" + q.sql + "] \tInvalid object name 'Customer_Info'.");
}

TEST_F(XmlMember, NoConnectionIsAFailureNotACrash) {
    // After this reset `fake` dangles, so this test never touches it again.
    PosConn.reset();
    XmlDocumentPtr doc;
    std::int32_t count = 0;
    EXPECT_FALSE(xml_Member(vardenMemberQuery(), doc, count));
    ASSERT_EQ(folder.logLines().size(), 1u);
    EXPECT_NE(folder.logLines()[0].find("[xml_Member---SELECT "), std::string::npos);
}

TEST_F(XmlMember, AbsentNameFailsWithTheDocumentBuildersLineOnly) {
    // An empty FieldValue stands for a null name column.
    fake->rows = {{text("01011112222"), FieldValue{}}};
    XmlDocumentPtr doc;
    std::int32_t count = 0;
    EXPECT_FALSE(xml_Member(vardenMemberQuery(), doc, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(doc, nullptr);
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ArrayToXml---"), std::string::npos);
}

TEST_F(XmlMember, NumbersFromTheDatabaseBecomeText) {
    // A mobile number held as an integer must still come out as its digits.
    fake->rows = {{FieldValue{std::int64_t{1012345678}}, text("박")}};
    XmlDocumentPtr doc;
    std::int32_t count = 0;
    ASSERT_TRUE(xml_Member(vardenMemberQuery(), doc, count));
    EXPECT_NE(XmlDocumentText(*doc).find("<Column0>1012345678</Column0>"), std::string::npos);
}

} // namespace
