/*
 * Shared pieces of the POS connection: query built on each provider's queryEach, the
 * ClosedConnection that refuses every statement, the closed-object error and the local-server
 * test.
 */
#include "pos_sources/PosConnection.h"

#include "core/ErrorNumbers.h"
#include "platform/Trim.h"

namespace tolvex {

namespace {
[[noreturn]] void notOpen() {
    throw closedConnectionError();
}
} // namespace

RecordSet PosConnection::query(const std::string& sql, const std::vector<FieldValue>& params) {
    RecordSet result;
    // Every row is kept because answering true never stops the read; queryEach answers the column
    // names.
    result.columns = queryEach(sql, params, [&](const Row& row) {
        result.rows.push_back(row);
        return true;
    });
    return result;
}

std::vector<std::string> ClosedConnection::queryEach(const std::string&,
                                                     const std::vector<FieldValue>&,
                                                     const std::function<bool(const Row&)>&) {
    notOpen();
}

long long ClosedConnection::execute(const std::string&, const std::vector<FieldValue>&) {
    notOpen();
}

DbError closedConnectionError() {
    return DbError(errors::kClosedObject, "Operation is not allowed when the object is closed.");
}

bool isLocalServerText(const std::string& server) {
    const std::string_view name = trimmedView(server);
    // The comparison is exact after trimming, so "localhost" or "(LOCAL)" do not count.
    return name == "(local)" || name == "127.0.0.1";
}

} // namespace tolvex
