#pragma once

#include "core/FieldValue.h"
#include "core/MemberDocument.h"
#include "core/PosProducts.h"
#include "upload/queries/SearchConditions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::upload {

// One member statement: the SQL text with a "?" marker after every condition piece, and the
// values bound to the markers in order. Typed text never enters the text itself.
struct MemberQuery {
    std::string sql;
    std::vector<FieldValue> params;
};

// Product A: one fixed statement; the window's conditions do not apply.
MemberQuery vardenMemberQuery();
// Product B: SQL Server or the Access file, by the window's database kind.
MemberQuery lumoraPosMemberQuery(const SearchConditions& conditions, bool useSqlServer);
// Product C.
MemberQuery brenvoMemberQuery(const SearchConditions& conditions);
// Product D, the only one with the grade condition.
MemberQuery zeltMemberQuery(const SearchConditions& conditions);
// Product E: the staging table in workbook mode, the member table otherwise.
MemberQuery vantorMemberQuery(const SearchConditions& conditions, bool useStagingTable);

// The member query of a product's upload window: the one place that maps a product to its
// statement. useSqlServer is B's database kind; useStagingTable E's workbook mode.
MemberQuery memberQuery(Product product, const SearchConditions& conditions, bool useSqlServer,
                        bool useStagingTable);

// Runs the statement on PosConn and builds the member document from its rows. True when the
// statement found no row (document and count untouched) or the document was built (count set);
// false after a refused statement or failed reading (one log line) or a failed document.
bool xml_Member(const MemberQuery& query, XmlDocumentPtr& document, std::int32_t& count);

} // namespace tolvex::upload
