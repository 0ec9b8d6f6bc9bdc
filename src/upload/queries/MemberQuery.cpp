/*
 * Builds each product's member statement and runs it into the member document. Builder appends SQL
 * pieces; a piece that carries a value gets a "?" marker, and its value goes into params in the
 * same order, so the nth marker always binds params[n]. Each product builder starts from fixed
 * filters and adds a condition only when its box holds a readable number or its date box is on.
 * memberQuery picks the builder by product, and xml_Member runs the statement on PosConn, feeding
 * each row to MemberRowsToXml.
 */
#include "upload/queries/MemberQuery.h"

#include "core/MemberRowsToXml.h"
#include "core/basEnvironment.h"
#include "platform/Trim.h"
#include "pos_sources/PosConnection.h"
#include "upload/queries/NumberText.h"

#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

namespace tolvex::upload {

namespace {

class Builder {
public:
    Builder& add(const char* piece) {
        query_.sql += piece;
        return *this;
    }
    // Appends the piece, then the marker, then queues the value, so the piece must end where the
    // value belongs: " AND   mem_point >= " becomes " AND   mem_point >= ?".
    Builder& add(const char* piece, FieldValue value) {
        query_.sql += piece;
        query_.sql += '?';
        query_.params.push_back(std::move(value));
        return *this;
    }
    Builder& addIf(bool condition, const char* piece) { return condition ? add(piece) : *this; }
    // An empty optional adds nothing, so an unreadable or blank box drops its whole condition
    // rather than comparing against an empty value.
    Builder& addIf(const std::optional<FieldValue>& value, const char* piece) {
        return value ? add(piece, *value) : *this;
    }
    // Moves the query out, so call it once, at the end of the chain.
    MemberQuery take() { return std::move(query_); }

private:
    MemberQuery query_;
};

// Only the start day is bound, as "yyyy-mm-dd" text; with the box off the condition is left out.
std::optional<FieldValue> registrationDay(const SearchConditions& c) {
    if (!c.registrationDateOn)
        return std::nullopt;
    return FieldValue{dayText(c.registrationFrom)};
}

std::optional<FieldValue> visitDay(const SearchConditions& c) {
    if (!c.visitDateOn)
        return std::nullopt;
    return FieldValue{dayText(c.visitFrom)};
}

// readNumber only decides whether the condition applies; the bound value is the typed text after
// trimming, so " 03 " binds "03" rather than the number 3.
std::optional<FieldValue> gradeText(const std::string& text) {
    if (!readNumber(text))
        return std::nullopt;
    return FieldValue{trimmed(text, " \t")};
}

} // namespace

// Takes no conditions: rows are filtered only by a phone length of 10 to 13 characters ignoring
// "-", and by the mem_sout flag.
MemberQuery vardenMemberQuery() {
    return Builder()
        .add("SELECT ")
        .add("   replace(replace(mem_hp,'-',''),'*','') as mem_hp,")
        .add("   mem_nm as mem_nm")
        .add(" FROM  kp_mem")
        .add(" WHERE  length(replace(IFNULL(mem_hp,''),'-','')) >= 10")
        .add(" AND    length(replace(IFNULL(mem_hp,''),'-','')) <= 13")
        .add(" AND   mem_sout = '1'")
        .take();
}

MemberQuery lumoraPosMemberQuery(const SearchConditions& c, bool useSqlServer) {
    Builder b;
    b.add("SELECT ").add("    휴대폰번호 AS Expr2, ");
    // The name column is cut with each engine's own functions, so the SELECT differs between SQL
    // Server and the Access file.
    if (useSqlServer)
        b.add("    convert(varchar(20),고객명) AS Expr1");
    else
        b.add("    StrConv(LeftB(StrConv(고객명,128),20),64) AS Expr1");
    b.add(" FROM 고객코드").add(" WHERE len(휴대폰번호)>=10");
    // The flag's "on" value differs by engine: 1 on SQL Server, -1 in the Access file.
    b.add(useSqlServer ? " AND   문자수신여부= 1 " : " AND   문자수신여부= -1 ");
    // Here remaining points are the difference of two columns, not a stored column.
    return b.addIf(readNumber(c.remainingPoints), " AND   (총매출점수-총사용점수) >= ")
        .addIf(readNumber(c.accumulatedPoints), " AND   총매출점수 >= ")
        .addIf(registrationDay(c), " AND   POS적용일자 >= ")
        .addIf(visitDay(c), " AND   최종방문일>= ")
        .take();
}

MemberQuery brenvoMemberQuery(const SearchConditions& c) {
    return Builder()
        .add("SELECT ")
        .add("   convert(varchar(13),replace(A.Hphone,'-','')) as Hp,")
        .add("   convert(varchar(20),A.Name) as Mem_Name")
        .add(" FROM  Member A")
        .add(" WHERE  ISNULL(A.Hphone,'') <> ''")
        .add(" AND   LEN(A.Hphone) >= 10")
        .add(" AND   ISNULL(A.ReceiveSMS,'N') = 'Y'")
        .addIf(readNumber(c.remainingPoints), " AND   A.CurPoint >= ")
        .addIf(readNumber(c.accumulatedPoints), " AND   A.TotalPoint >= ")
        .addIf(registrationDay(c), " AND    convert(varchar(10),A.RegDate,120) >= ")
        .addIf(visitDay(c), " AND    convert(varchar(10),A.LastUseDate,120) >= ")
        .take();
}

MemberQuery zeltMemberQuery(const SearchConditions& c) {
    return Builder()
        .add("SELECT ")
        .add("   replace(replace(Cus_Mobile,'-',''),'*','') as Cus_Mobile,")
        .add("   Cus_Name as Cus_Name")
        .add(" FROM  Customer_Info")
        .add(" WHERE  LEN(ltrim(rtrim(ISNULL(Cus_Mobile,'')))) >= 10")
        .add(" AND   HPSend_YN = '1'")
        .addIf(gradeText(c.grade), " AND Cus_Class = ")
        .addIf(readNumber(c.remainingPoints), " AND   Cus_Point >= ")
        .addIf(readNumber(c.accumulatedPoints), " AND   Cus_TPoint >= ")
        .addIf(registrationDay(c), " AND    Write_Date >= ")
        .addIf(visitDay(c), " AND    Vis_Date >= ")
        .take();
}

// useStagingTable changes only the FROM table, so Member_ZQ must have every column the filters
// name, or the statement fails.
MemberQuery vantorMemberQuery(const SearchConditions& c, bool useStagingTable) {
    return Builder()
        .add("SELECT ")
        .add("   rtrim(convert(varchar(13),replace(replace(mem_cel,'-',''),'*',''))) as mem_cel,")
        .add("   rtrim(convert(varchar(20),mem_name)) as mem_name")
        .add(useStagingTable ? " FROM  Member_ZQ" : " FROM  Member")
        .add(" WHERE  mem_apply&0x1000 <> 0x1000 ")
        .add(" AND   ISNULL(mem_cel,'') <> '' ")
        .add(" AND   LEN(ltrim(rtrim(mem_cel))) >= 10")
        .add(" AND   mem_status = 1")
        .add(" AND   left(mem_cel,3) <>'***'")
        .addIf(readNumber(c.remainingPoints), " AND   mem_point >= ")
        .addIf(readNumber(c.accumulatedPoints), " AND   mem_pointsum >= ")
        .addIf(registrationDay(c), " AND    convert(varchar(10),mem_rdate,120) >= ")
        .addIf(visitDay(c), " AND    convert(varchar(10),mem_hdate,120) >= ")
        .take();
}

// Each Product value maps to exactly one builder.
MemberQuery memberQuery(Product product, const SearchConditions& conditions, bool useSqlServer,
                        bool useStagingTable) {
    switch (product) {
    case Product::A:
        return vardenMemberQuery();
    case Product::B:
        return lumoraPosMemberQuery(conditions, useSqlServer);
    case Product::C:
        return brenvoMemberQuery(conditions);
    case Product::D:
        return zeltMemberQuery(conditions);
    case Product::E:
        return vantorMemberQuery(conditions, useStagingTable);
    }
    // Reached only for a value outside the five listed, and answers an empty statement.
    return {};
}

bool xml_Member(const MemberQuery& query, XmlDocumentPtr& document, std::int32_t& count) {
    // Made at the first row: a statement without rows leaves no document.
    std::optional<MemberRowsToXml> members;
    std::size_t columns = 0;
    try {
        // A missing connection is raised as an error, so it takes the same log path as a failed
        // statement.
        if (!PosConn)
            throw closedConnectionError();
        // queryEach hands each row to the callback, which returns true to keep reading; the size
        // of what it returns is the column count passed on to ArrayToXml.
        columns = PosConn
                      ->queryEach(query.sql, query.params,
                                  [&](const Row& row) {
                                      if (!members)
                                          members.emplace();
                                      members->Reverse_Array(row);
                                      return true;
                                  })
                      .size();
    } catch (...) {
        // Any exception, of any type, becomes one log line with the SQL text, and the document
        // stays untouched.
        const ErrorInfo error = currentError();
        Error_Log(error.number, "xml_Member", query.sql, error.description);
        return false;
    }
    // count keeps its earlier value here; runUpload starts it at zero, so this reads as no member.
    if (!members)
        return true;
    if (!members->ArrayToXml(document, columns))
        return false;
    // Narrowed to the caller's 32-bit counter.
    count = static_cast<std::int32_t>(members->recordCount());
    return true;
}

} // namespace tolvex::upload
