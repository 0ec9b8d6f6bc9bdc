#pragma once

#include "pos_sources/jet/JetTable.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvex::jet {

// The reader program, in the program folder beside the program.
inline constexpr const char* kJetReaderProgram = "tolvex_jet_reader";

// Runs libmdb on a file in the reader program, one process per request: a file that makes
// libmdb crash, loop or eat memory ends that process (killed after a silence of idleSeconds,
// or at a memory limit of its own), never this one. Both throw JetReadError.
class JetReaderProcess {
public:
    // A table read shows its progress at least once a second, so a silence this long means
    // a loop.
    explicit JetReaderProcess(int idleSeconds = 15) : idleSeconds_(idleSeconds) {}

    std::vector<std::string> listTables(const std::string& path) const;
    // Hands on the table's columns, then its rows one by one as they arrive. A table that
    // fails midway throws after some rows were handed on.
    void readTable(const std::string& path, const std::string& tableName,
                   const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                   const std::function<void(const JetRow&)>& onRow) const;

private:
    int idleSeconds_;
};

} // namespace tolvex::jet
