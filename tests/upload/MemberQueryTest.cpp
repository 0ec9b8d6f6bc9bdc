/*
 * Tests the member-query builders against a table of expected statement pieces for each product. A
 * product's table lists fixed pieces and pieces tied to one search condition; the exhaustive test
 * rebuilds the expected SQL and bound values from that table for all 32 on/off combinations of the
 * five conditions and compares them with what the builder returns. Further tests check the single
 * fixed statement of vardenMemberQuery, compare whole statements written out by hand, and check
 * that typed text reaches only the bound values and never the SQL text.
 */
#include "upload/queries/MemberQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tolvex;
using namespace tolvex::upload;
using namespace std::chrono;

namespace {

// Each enumerator is also its bit position in a mask, and ConditionCount (5) is the bit count, so
// masks run from 0 to 31.
enum Condition { Remaining, Accumulated, Grade, RegDate, VisitDate, ConditionCount };

// Values that make each condition hold, and values that make it not hold.
SearchConditions conditionsFor(unsigned mask) {
    // The from-dates are set in every case; only the On flags decide whether a date condition
    // applies.
    SearchConditions c;
    c.registrationFrom = year{2024} / January / 15;
    c.visitFrom = year{2025} / June / 30;
    // On-values carry blanks and a thousands comma to check trimming and reading; the off-values
    // "", "abc" and "A3" are texts the builder is expected to drop.
    c.remainingPoints = (mask & 1u << Remaining) ? " 1,500 " : "";
    c.accumulatedPoints = (mask & 1u << Accumulated) ? "20000" : "abc";
    c.grade = (mask & 1u << Grade) ? " 3 " : "A3";
    c.registrationDateOn = mask & 1u << RegDate;
    c.visitDateOn = mask & 1u << VisitDate;
    return c;
}

// The values a builder should bind for each condition in conditionsFor: " 1,500 " becomes the
// integer 1500, " 3 " becomes the trimmed text "3", and each date becomes yyyy-mm-dd text.
FieldValue boundValue(Condition c) {
    switch (c) {
    case Remaining:
        return FieldValue{std::int64_t{1500}};
    case Accumulated:
        return FieldValue{std::int64_t{20000}};
    case Grade:
        return FieldValue{std::string("3")};
    case RegDate:
        return FieldValue{std::string("2024-01-15")};
    case VisitDate:
        return FieldValue{std::string("2025-06-30")};
    default:
        return {};
    }
}

struct Piece {
    // A condition piece is emitted only when its bit is on, and then is followed by a '?'
    // placeholder.
    const char* text;
    int condition = -1; // -1: always
};

struct ProductCase {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Condition> conditions; // the conditions this product reads
    // Lambdas fix the builder's bool argument, so one builder can appear as two products.
    std::function<MemberQuery(const SearchConditions&)> build;
};

// Products B and E each appear twice, once for each value of their builder's flag; B's pieces
// differ in the name column and the receive-flag value, E's in the table name.
std::vector<ProductCase> products() {
    return {
        {"B SQL Server",
         {{"SELECT "},
          {"    휴대폰번호 AS Expr2, "},
          {"    convert(varchar(20),고객명) AS Expr1"},
          {" FROM 고객코드"},
          {" WHERE len(휴대폰번호)>=10"},
          {" AND   문자수신여부= 1 "},
          {" AND   (총매출점수-총사용점수) >= ", Remaining},
          {" AND   총매출점수 >= ", Accumulated},
          {" AND   POS적용일자 >= ", RegDate},
          {" AND   최종방문일>= ", VisitDate}},
         {Remaining, Accumulated, RegDate, VisitDate},
         [](const SearchConditions& c) { return lumoraPosMemberQuery(c, true); }},
        {"B MDB",
         {{"SELECT "},
          {"    휴대폰번호 AS Expr2, "},
          {"    StrConv(LeftB(StrConv(고객명,128),20),64) AS Expr1"},
          {" FROM 고객코드"},
          {" WHERE len(휴대폰번호)>=10"},
          {" AND   문자수신여부= -1 "},
          {" AND   (총매출점수-총사용점수) >= ", Remaining},
          {" AND   총매출점수 >= ", Accumulated},
          {" AND   POS적용일자 >= ", RegDate},
          {" AND   최종방문일>= ", VisitDate}},
         {Remaining, Accumulated, RegDate, VisitDate},
         [](const SearchConditions& c) { return lumoraPosMemberQuery(c, false); }},
        {"C",
         {{"SELECT "},
          {"   convert(varchar(13),replace(A.Hphone,'-','')) as Hp,"},
          {"   convert(varchar(20),A.Name) as Mem_Name"},
          {" FROM  Member A"},
          {" WHERE  ISNULL(A.Hphone,'') <> ''"},
          {" AND   LEN(A.Hphone) >= 10"},
          {" AND   ISNULL(A.ReceiveSMS,'N') = 'Y'"},
          {" AND   A.CurPoint >= ", Remaining},
          {" AND   A.TotalPoint >= ", Accumulated},
          {" AND    convert(varchar(10),A.RegDate,120) >= ", RegDate},
          {" AND    convert(varchar(10),A.LastUseDate,120) >= ", VisitDate}},
         {Remaining, Accumulated, RegDate, VisitDate},
         brenvoMemberQuery},
        {"D",
         {{"SELECT "},
          {"   replace(replace(Cus_Mobile,'-',''),'*','') as Cus_Mobile,"},
          {"   Cus_Name as Cus_Name"},
          {" FROM  Customer_Info"},
          {" WHERE  LEN(ltrim(rtrim(ISNULL(Cus_Mobile,'')))) >= 10"},
          {" AND   HPSend_YN = '1'"},
          {" AND Cus_Class = ", Grade},
          {" AND   Cus_Point >= ", Remaining},
          {" AND   Cus_TPoint >= ", Accumulated},
          {" AND    Write_Date >= ", RegDate},
          {" AND    Vis_Date >= ", VisitDate}},
         {Remaining, Accumulated, Grade, RegDate, VisitDate},
         zeltMemberQuery},
        {"E member table",
         {{"SELECT "},
          {"   rtrim(convert(varchar(13),replace(replace(mem_cel,'-',''),'*',''))) as mem_cel,"},
          {"   rtrim(convert(varchar(20),mem_name)) as mem_name"},
          {" FROM  Member"},
          {" WHERE  mem_apply&0x1000 <> 0x1000 "},
          {" AND   ISNULL(mem_cel,'') <> '' "},
          {" AND   LEN(ltrim(rtrim(mem_cel))) >= 10"},
          {" AND   mem_status = 1"},
          {" AND   left(mem_cel,3) <>'***'"},
          {" AND   mem_point >= ", Remaining},
          {" AND   mem_pointsum >= ", Accumulated},
          {" AND    convert(varchar(10),mem_rdate,120) >= ", RegDate},
          {" AND    convert(varchar(10),mem_hdate,120) >= ", VisitDate}},
         {Remaining, Accumulated, RegDate, VisitDate},
         [](const SearchConditions& c) { return vantorMemberQuery(c, false); }},
        {"E staging table",
         {{"SELECT "},
          {"   rtrim(convert(varchar(13),replace(replace(mem_cel,'-',''),'*',''))) as mem_cel,"},
          {"   rtrim(convert(varchar(20),mem_name)) as mem_name"},
          {" FROM  Member_ZQ"},
          {" WHERE  mem_apply&0x1000 <> 0x1000 "},
          {" AND   ISNULL(mem_cel,'') <> '' "},
          {" AND   LEN(ltrim(rtrim(mem_cel))) >= 10"},
          {" AND   mem_status = 1"},
          {" AND   left(mem_cel,3) <>'***'"},
          {" AND   mem_point >= ", Remaining},
          {" AND   mem_pointsum >= ", Accumulated},
          {" AND    convert(varchar(10),mem_rdate,120) >= ", RegDate},
          {" AND    convert(varchar(10),mem_hdate,120) >= ", VisitDate}},
         {Remaining, Accumulated, RegDate, VisitDate},
         [](const SearchConditions& c) { return vantorMemberQuery(c, true); }},
    };
}

// Every combination of every condition (the ones a product ignores included) gives the fixed
// pieces, each holding condition's piece followed by a marker, and the values in piece order.
TEST(MemberQuery, EveryCombinationOfConditionsOfEveryProduct) {
    for (const auto& product : products()) {
        // Each mask turns on the conditions whose bits are set; mask 5 (binary 00101) turns on
        // Remaining and Grade, and for a product with no Grade piece the grade contributes
        // nothing, which checks that ignored conditions stay out of the statement.
        for (unsigned mask = 0; mask < (1u << ConditionCount); ++mask) {
            std::string sql;
            std::vector<FieldValue> params;
            for (const Piece& p : product.pieces) {
                // Tracing product C with mask 3: all fixed pieces, then " AND   A.CurPoint >= ?"
                // and " AND   A.TotalPoint >= ?", with params {1500, 20000}; the date pieces are
                // left out.
                if (p.condition < 0) {
                    sql += p.text;
                } else if (mask & 1u << p.condition) {
                    sql += p.text;
                    sql += '?';
                    params.push_back(boundValue(static_cast<Condition>(p.condition)));
                }
            }
            MemberQuery q = product.build(conditionsFor(mask));
            // The product name and mask in the message identify the failing combination.
            EXPECT_EQ(q.sql, sql) << product.name << " mask " << mask;
            EXPECT_EQ(q.params, params) << product.name << " mask " << mask;
        }
    }
}

TEST(MemberQuery, ProductAIsOneFixedStatementWhateverTheConditions) {
    const std::string fixed =
        "SELECT    replace(replace(mem_hp,'-',''),'*','') as mem_hp,   mem_nm as mem_nm"
        " FROM  kp_mem WHERE  length(replace(IFNULL(mem_hp,''),'-','')) >= 10"
        " AND    length(replace(IFNULL(mem_hp,''),'-','')) <= 13 AND   mem_sout = '1'";
    // This builder takes no conditions, so one fixed string with no params is the whole
    // expectation.
    MemberQuery q = vardenMemberQuery();
    EXPECT_EQ(q.sql, fixed);
    EXPECT_TRUE(q.params.empty());
}

// Whole statements written out, so a slip in a piece table above cannot hide in both places.
TEST(MemberQuery, WholeStatementsWrittenOut) {
    // A default SearchConditions is expected to add no condition piece, so each statement ends at
    // its last fixed piece, trailing blank included.
    SearchConditions none;
    EXPECT_EQ(lumoraPosMemberQuery(none, true).sql,
              "SELECT     휴대폰번호 AS Expr2,     convert(varchar(20),고객명) AS Expr1 FROM "
              "고객코드 WHERE len(휴대폰번호)>=10 AND   문자수신여부= 1 ");
    EXPECT_EQ(brenvoMemberQuery(none).sql,
              "SELECT    convert(varchar(13),replace(A.Hphone,'-','')) as Hp,   "
              "convert(varchar(20),A.Name) as Mem_Name FROM  Member A WHERE  "
              "ISNULL(A.Hphone,'') <> '' AND   LEN(A.Hphone) >= 10 AND   "
              "ISNULL(A.ReceiveSMS,'N') = 'Y'");

    // All five bits on; the double blank in "-1  AND" is the fixed piece's trailing blank followed
    // by the condition piece's leading blank.
    SearchConditions all = conditionsFor((1u << ConditionCount) - 1);
    EXPECT_EQ(lumoraPosMemberQuery(all, false).sql,
              "SELECT     휴대폰번호 AS Expr2,     StrConv(LeftB(StrConv(고객명,128),20),64) AS "
              "Expr1 FROM 고객코드 WHERE len(휴대폰번호)>=10 AND   문자수신여부= -1  AND   "
              "(총매출점수-총사용점수) >= ? AND   총매출점수 >= ? AND   POS적용일자 >= ? AND   "
              "최종방문일>= ?");
    EXPECT_EQ(zeltMemberQuery(all).sql,
              "SELECT    replace(replace(Cus_Mobile,'-',''),'*','') as Cus_Mobile,   Cus_Name "
              "as Cus_Name FROM  Customer_Info WHERE  "
              "LEN(ltrim(rtrim(ISNULL(Cus_Mobile,'')))) >= 10 AND   HPSend_YN = '1' AND "
              "Cus_Class = ? AND   Cus_Point >= ? AND   Cus_TPoint >= ? AND    Write_Date >= ? "
              "AND    Vis_Date >= ?");
    EXPECT_EQ(vantorMemberQuery(all, true).sql,
              "SELECT    rtrim(convert(varchar(13),replace(replace(mem_cel,'-',''),'*',''))) as "
              "mem_cel,   rtrim(convert(varchar(20),mem_name)) as mem_name FROM  Member_ZQ "
              "WHERE  mem_apply&0x1000 <> 0x1000  AND   ISNULL(mem_cel,'') <> ''  AND   "
              "LEN(ltrim(rtrim(mem_cel))) >= 10 AND   mem_status = 1 AND   left(mem_cel,3) "
              "<>'***' AND   mem_point >= ? AND   mem_pointsum >= ? AND    "
              "convert(varchar(10),mem_rdate,120) >= ? AND    "
              "convert(varchar(10),mem_hdate,120) >= ?");
}

struct ValueCase {
    // The texts typed into the remaining-points and grade boxes, and the params expected from them
    // in statement order.
    const char* remaining;
    const char* grade;
    std::vector<FieldValue> expected;
};

// Typed text reaches the database only as a bound value, never inside the statement.
TEST(MemberQuery, TypedTextIsBoundNeverPasted) {
    // " 1,234.5 " binds as real 1234.5; with "-10" and " 7 " the grade comes first because zelt's
    // Cus_Class piece precedes Cus_Point; an injection-like text in either box yields no param at
    // all; a blank remaining text with a tab-padded grade yields only "12"; a grade of "1,000" is
    // bound as the text "1,000".
    const std::vector<ValueCase> cases = {
        {" 1,234.5 ", "", {FieldValue{1234.5}}},
        {"-10", " 7 ", {FieldValue{std::string("7")}, FieldValue{std::int64_t{-10}}}},
        {"0'; DELETE FROM Customer_Info --", "1 OR 1=1", {}},
        {"   ", "\t12\t", {FieldValue{std::string("12")}}},
        {"", "1,000", {FieldValue{std::string("1,000")}}},
    };
    for (const auto& c : cases) {
        SearchConditions s;
        s.remainingPoints = c.remaining;
        s.grade = c.grade;
        MemberQuery q = zeltMemberQuery(s);
        EXPECT_EQ(q.params, c.expected) << c.remaining << " / " << c.grade;
        // Neither injected fragment may appear anywhere in the statement.
        EXPECT_EQ(q.sql.find("DELETE"), std::string::npos);
        EXPECT_EQ(q.sql.find("OR 1"), std::string::npos);
        // Each placeholder must match exactly one bound value; the count is cast so both sides
        // compare as long.
        EXPECT_EQ(std::count(q.sql.begin(), q.sql.end(), '?'), static_cast<long>(q.params.size()));
    }
}

} // namespace
