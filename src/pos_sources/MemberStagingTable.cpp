/*
 * Copies members of the MEMBER table into the staging table Member_ZQ on the shared connection
 * PosConn, matched by the last four characters of a mobile number and by a name.
 * Create_Table_Member_ZQ makes Member_ZQ when it is absent. POST_Member_ZQ then finds the MEMBER
 * rows whose trimmed mobile ends in those characters and whose trimmed name matches, and copies
 * each one not yet staged. Neither function throws: each answers false after writing one error-log
 * line.
 */
#include "platform/Trim.h"
#include "pos_sources/DbErrorLog.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex {

namespace {

// The existence check makes the statement harmless to run again: a second call finds the table and
// does nothing.
const char* const kCreateMemberZq =
    "if not exists ( select table_name from INFORMATION_SCHEMA.tables where table_name = "
    "'Member_ZQ')"
    " BEGIN"
    " CREATE TABLE [dbo].[Member_ZQ] ("
    "   [mem_code] int NOT NULL,"
    "   [mem_cel] char(20) COLLATE Korean_Wansung_CI_AS NULL,"
    "   [mem_name] char(20) COLLATE Korean_Wansung_CI_AS NULL,"
    "   [mem_point] int NULL,"
    "   [mem_pointsum] int NULL,"
    "   [mem_rdate] datetime NULL,"
    "   [mem_hdate] datetime NULL,"
    "   [mem_apply] int NULL,"
    "   [mem_status] smallint NULL,"
    "   CONSTRAINT [PK_Member_ZQ] PRIMARY KEY CLUSTERED ([mem_code])"
    " )"
    " ON [PRIMARY];"
    " END";

// Both keys are parameters: the workbook's texts never become SQL.
const char* const kMatchMembers = "SELECT mem_code FROM MEMBER"
                                  " WHERE right(ltrim(rtrim(mem_cel)),4) = ?"
                                  " AND ltrim(rtrim(mem_name)) = ?";

// The first parameter takes the place of mem_cel, so the staged row carries the mobile text handed
// to POST_Member_ZQ, trimmed, rather than MEMBER's own.
const char* const kCopyMember =
    "INSERT INTO Member_ZQ (mem_code, mem_cel, mem_name, mem_point, mem_pointsum, mem_rdate, "
    "mem_hdate, mem_apply, mem_status)"
    " SELECT mem_code, ?, mem_name, mem_point, mem_pointsum, mem_rdate, mem_hdate, mem_apply, "
    "mem_status FROM MEMBER WHERE mem_code = ?";

// Blanks only, as the database's ltrim and rtrim do.
// The last n characters of UTF-8 text (the whole text when it is shorter).
std::string lastCharacters(const std::string& s, std::size_t n) {
    // Each turn steps back one character, skipping UTF-8 continuation bytes (10xxxxxx) to reach
    // its lead byte. For "010-1234-5678" with n = 4 it stops at '5' and answers "5678"; for two
    // 3-byte characters with n = 1 it answers the last 3 bytes.
    std::size_t pos = s.size();
    while (n > 0 && pos > 0) {
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
            --pos;
        --n;
    }
    return s.substr(pos);
}

// An unset PosConn throws the closed-object error, so callers log it like any driver error.
PosConnection& openConnection() {
    if (!PosConn)
        throw closedConnectionError();
    return *PosConn;
}

// A real is cut toward zero (12.9 gives 12). A text is parsed by std::stoll, which throws for text
// that is no number, and that exception reaches the caller's catch.
std::int64_t memberCode(const FieldValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return *n;
    if (const auto* d = std::get_if<double>(&value))
        return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&value))
        return std::stoll(*s);
    return 0; // a null code counts as 0
}

} // namespace

bool Create_Table_Member_ZQ() {
    try {
        openConnection().execute(kCreateMemberZq);
        return true;
    } catch (...) {
        logCurrentError("Create_Table_Member_ZQ", kCreateMemberZq);
        return false;
    }
}

bool POST_Member_ZQ(std::string name, std::string mobile) {
    // statement always holds the SQL under way, so the log line names the statement that failed.
    std::string statement = kMatchMembers;
    try {
        PosConnection& conn = openConnection();
        const std::string numberKey = trimmed(lastCharacters(mobile, 4));
        // Both keys are trimmed to match the ltrim/rtrim the query applies to the stored columns.
        const std::string nameKey = trimmed(name);
        // All codes first: the connection runs one statement at a time.
        std::vector<std::int64_t> codes;
        conn.queryEach(kMatchMembers, {numberKey, nameKey}, [&](const Row& row) {
            // A row without columns counts as code 0; answering true reads every matching row.
            codes.push_back(row.empty() ? 0 : memberCode(row[0]));
            return true;
        });
        const std::string number = trimmed(mobile);
        // A code already in Member_ZQ is skipped, so repeated calls with the same name and number
        // add no second row.
        for (std::int64_t code : codes) {
            statement =
                "Select    mem_code FROM MEMBER_ZQ WHERE mem_code = " + std::to_string(code);
            bool copied = false;
            conn.queryEach(statement, {}, [&](const Row&) {
                copied = true;
                // Answering false stops at the first row: one row is enough to know the member is
                // staged.
                return false;
            });
            if (copied)
                continue;
            statement = kCopyMember;
            conn.execute(kCopyMember, {number, code});
        }
        // True also when no member matched.
        return true;
    } catch (...) {
        logCurrentError("POST_Member_ZQ", statement);
        return false;
    }
}

} // namespace tolvex
