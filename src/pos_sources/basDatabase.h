#pragma once

#include <string>

namespace tolvex {

// The connectors: each replaces PosConn with a new connection and opens it; true when open.
// None shows a message.
bool DataBase_Connect(const std::string& server, const std::string& catalog,
                      const std::string& user, const std::string& password, bool integrated);
bool DataBase_Connect1(const std::string& server, const std::string& catalog,
                       const std::string& user, const std::string& password, bool integrated);
bool DataBase_ConnectMdb(const std::string& path, const std::string& fileName,
                         const std::string& databasePassword);
bool DataBase_ConnectMySql(const std::string& server, const std::string& database,
                           const std::string& user, const std::string& password);

// Product E's staging table Member_ZQ: the members whose numbers are masked in MEMBER, with
// the full numbers of the shop's member workbook. Both work on PosConn, open on product E's
// database, show no message and never throw; a failure answers false and leaves one error-log
// line with the procedure's name and the statement that failed as its context.

// Creates Member_ZQ unless a table of that name (in any letter case) exists; an existing table
// and its rows stay as they are. True when the statement ran.
bool Create_Table_Member_ZQ();

// One workbook row (name, mobile number, as read): copies into Member_ZQ, once each, the
// members of MEMBER whose trimmed number ends in the workbook number's last four characters
// (taken before trimming, then trimmed) and whose trimmed name equals the trimmed name; the
// copy carries the workbook's trimmed number. A member already in Member_ZQ keeps its row.
// Both texts travel as parameters. True when the row was handled, also when nobody matched;
// false on a failed statement (a number longer than 20 characters fails the insert), with
// the rows copied before it kept.
bool POST_Member_ZQ(std::string name, std::string mobile);

} // namespace tolvex
