#pragma once

#include "JetTable.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvex::jet {

struct JetReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a database file with libmdb, in the calling process. libmdb trusts the file's
// structure, so JetReaderProcess runs these in a child process; only the fuzz target and the
// child call them directly. Both throw JetReadError.

// The user tables of the catalog; every table's definition page lies inside the file.
std::vector<std::string> listJetTables(const std::string& path);

// All rows of one user table (name as the catalog spells it). onProgress, when given, is
// called after every row read.
JetTable readJetTable(const std::string& path, const std::string& tableName,
                      const std::function<void()>& onProgress = {});

// "yyyy-mm-dd hh:nn:ss" for a Jet date value (days since 1899-12-30, the fraction the time
// of day); nullopt outside the dates Jet accepts.
std::optional<std::string> jetDateText(double value);

} // namespace tolvex::jet
