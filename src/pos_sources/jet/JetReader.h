#pragma once

#include "pos_sources/ReaderFrames.h"
#include "pos_sources/TableSource.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvex::jet {

// Reads a database file with libmdb, in the calling process. libmdb trusts the file's
// structure, so only the reader program (and the fuzz target) calls these; the program
// reaches them through FileReaderProcess. Both throw TableReadError.

// Both read the file at path, or, given fd, the file open on that descriptor (path then only
// names it in messages).

// The user tables of the catalog; every table's definition page lies inside the file.
std::vector<std::string> listJetTables(const std::string& path, int fd = -1);

// Writes one user table (name as the catalog spells it) to out: its head, every row as its
// pages are read, then its end. A table whose pages are not all its own is damaged.
void readJetTable(const std::string& path, const std::string& tableName, AnswerWriter& out,
                  int fd = -1);

// "yyyy-mm-dd hh:nn:ss" for a Jet date value (days since 1899-12-30, the fraction the time
// of day); nullopt outside the dates Jet accepts.
std::optional<std::string> jetDateText(double value);

} // namespace tolvex::jet
