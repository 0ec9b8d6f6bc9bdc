#include "PosConnection.h"

namespace tolvex {

std::unique_ptr<PosConnection> PosConn;
bool DbIsLocal = false;

namespace {
[[noreturn]] void notOpen() {
    throw DbError(3704, "Operation is not allowed when the object is closed.");
}
} // namespace

RecordSet ClosedConnection::query(const std::string&, const std::vector<FieldValue>&) {
    notOpen();
}

std::vector<std::string> ClosedConnection::queryEach(const std::string&,
                                                     const std::vector<FieldValue>&,
                                                     const std::function<bool(const Row&)>&) {
    notOpen();
}

long long ClosedConnection::execute(const std::string&, const std::vector<FieldValue>&) {
    notOpen();
}

bool isLocalServerText(const std::string& server) {
    std::size_t b = server.find_first_not_of(' ');
    std::string trimmed =
        b == std::string::npos ? "" : server.substr(b, server.find_last_not_of(' ') - b + 1);
    return trimmed == "(local)" || trimmed == "127.0.0.1";
}

} // namespace tolvex
