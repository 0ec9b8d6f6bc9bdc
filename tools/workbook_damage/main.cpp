// Opens each workbook through the reader program, as the fill opens it, and prints one line per
// file: "refused" or, per table, its rows and non-empty cells with a digest of their texts.
//   tolvex_workbook_damage <file.xls|file.xlsx>...
#include "pos_sources/workbook/WorkbookConnection.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace tolvex;
using namespace tolvex::workbook;

int main(int argc, char** argv) {
    if (const char* home = std::getenv("TOLVEX_HOME"); !home || !*home)
        ::setenv("TOLVEX_HOME", TOLVEX_PROGRAM_DIR_DEFAULT, 1);
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        // Only a name longer than five characters ending exactly in lowercase ".xlsx" opens as
        // Xlsx. ".XLSX" and everything else open as Xls.
        const bool xlsx = path.size() > 5 && path.substr(path.size() - 5) == ".xlsx";
        WorkbookConnection connection;
        std::string line = path + ":";
        if (!connection.open("damage", path, xlsx ? WorkbookFormat::Xlsx : WorkbookFormat::Xls)) {
            std::printf("%s refused\n", line.c_str());
            continue;
        }
        try {
            for (const auto& table : connection.tableNames()) {
                RecordSet rs = connection.query("SELECT * FROM [" + table + "]", {});
                // Only string values count as cells. The digest is order-sensitive: two strings
                // give hash(s1) * 31 + hash(s2), wrapping in size_t. std::hash is only promised
                // stable within one execution, so compare digests from the same build.
                std::size_t cells = 0, digest = 0;
                for (const auto& row : rs.rows)
                    for (const auto& value : row)
                        if (const auto* s = std::get_if<std::string>(&value)) {
                            ++cells;
                            digest = digest * 31 + std::hash<std::string>{}(*s);
                        }
                line += " " + table + " columns " + std::to_string(rs.columns.size()) + " rows " +
                        std::to_string(rs.rows.size()) + " cells " + std::to_string(cells) +
                        " digest " + std::to_string(digest);
            }
        } catch (const DbError& e) {
            // A query error ends the line. Tables already appended keep their figures, and later
            // tables are not read.
            line += std::string(" query-error ") + e.what();
        }
        std::printf("%s\n", line.c_str());
    }
    // The status is 0 even when files are refused; the verdicts are in the printed lines.
    return 0;
}
