#pragma once

#include "JetTable.h"

#include <string>
#include <vector>

namespace tolvex::jet {

// The readers of JetReader, each run in a child process of its own: a file that makes libmdb
// crash, loop or eat memory ends that child (killed after a silence of idleSeconds, or at a
// memory limit of its own), never this process. Both throw JetReadError.
class JetReaderProcess {
public:
    // A table read signals after every row, so a silence this long means a loop.
    explicit JetReaderProcess(int idleSeconds = 15) : idleSeconds_(idleSeconds) {}

    std::vector<std::string> listTables(const std::string& path) const;
    JetTable readTable(const std::string& path, const std::string& tableName) const;

private:
    int idleSeconds_;
};

// The child's answer as bytes, and back (exposed for the tests).
std::string encodeTableList(const std::vector<std::string>& names);
std::string encodeTable(const JetTable& table);
std::string encodeError(const std::string& message);
// Throw JetReadError for an error answer or bytes that do not decode.
std::vector<std::string> decodeTableList(const std::string& bytes);
JetTable decodeTable(const std::string& bytes);

} // namespace tolvex::jet
