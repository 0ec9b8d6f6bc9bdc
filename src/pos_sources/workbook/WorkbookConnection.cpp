/*
 * Fits workbooks under the generic file database so that they answer like Jet's Excel provider.
 * The rules handed to FileDatabase give Jet's error wording, route each statement through
 * engineSql and treat double-quoted text as a name. Either open overload first closes the
 * connection, stores the connection string and hands a source to openSource: a FileReaderProcess
 * that reads the file at `path` in a process of its own, or a HeldWorkbook that owns a workbook
 * already read. An exception while opening closes the connection again and turns into false.
 */
#include "pos_sources/workbook/WorkbookConnection.h"

#include "pos_sources/FileReaderProcess.h"
#include "pos_sources/workbook/WorkbookTables.h"

#include <algorithm>
#include <cctype>

#include <sqlite3.h>

namespace tolvex::workbook {

namespace {

// Both halves of Jet's "could not find the object" message go to throwAsJetError with the handle;
// the attribute means this must leave by an exception.
[[noreturn]] void throwSqlError(sqlite3* db) {
    throwAsJetError(db, "The Microsoft Jet database engine could not find the object '",
                    "'.  Make sure the object exists and that you spell its name and the path "
                    "name correctly.");
}

// The same text is set as the rules' bad-table text and given to the reader process, so a damaged
// file reports one wording whichever side finds it.
constexpr const char* kBadTable = "External table is not in the expected format.";

// Built once per connection in the constructor; engineSql is the function defined below, so the
// engine sees statements with Jet's brackets already rewritten.
FileDatabaseRules workbookRules() {
    FileDatabaseRules rules;
    rules.throwSqlError = throwSqlError;
    rules.engineSql = engineSql;
    rules.quotedTextIsName = true;
    rules.badTableText = kBadTable;
    return rules;
}

} // namespace

// One left-to-right pass; every word that starts with a letter, "_", "$" or a byte from 0x80 goes
// into `names`, keywords such as SELECT included. Digits are copied one by one, so in "12ab" only
// "ab" is taken as a name.
std::string engineSql(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    out.reserve(sql.size() + 8);
    auto isWord = [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
    };
    for (std::size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'' || c == '"') {
            // A doubled quote character inside a literal is its escape, so "a""b" runs on to the
            // last quote instead of ending after the a.
            std::size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == static_cast<char>(c) && end + 1 < sql.size() &&
                    sql[end + 1] == static_cast<char>(c))
                    end += 2;
                else if (sql[end] == static_cast<char>(c))
                    break;
                else
                    ++end;
            }
            // One past the closing quote; clamped so that a literal with no closing quote takes
            // the rest of the statement.
            end = std::min(end + 1, sql.size());
            if (c == '"') {
                std::string name;
                // Collects the name between the quotes, keeping one quote of each doubled pair:
                // "a""b" gives the name a"b. The literal itself is copied unchanged.
                for (std::size_t k = i + 1; k + 1 < end; ++k) {
                    name += sql[k];
                    if (sql[k] == '"')
                        ++k;
                }
                names.push_back(name);
            }
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment is copied with its newline, or to the end of the statement when none
            // follows.
            std::size_t end = sql.find('\n', i);
            end = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            std::size_t end = sql.find("*/", i + 2);
            end = end == std::string::npos ? sql.size() : end + 2;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '[') {
            std::string name;
            std::size_t k = i + 1;
            for (; k < sql.size(); ++k) {
                if (sql[k] == ']') {
                    // "]]" inside brackets is one "]" of the name, so [a]]b] gives the name a]b.
                    if (k + 1 < sql.size() && sql[k + 1] == ']') {
                        name += ']';
                        ++k;
                        continue;
                    }
                    break;
                }
                name += sql[k];
            }
            names.push_back(name);
            // Only bracketed names are rewritten: the engine gets the name in the quoting of
            // sqliteQuoted, e.g. [Sheet1$] as a quoted Sheet1$.
            out += sqliteQuoted(name);
            // Steps past the closing bracket; an unclosed bracket ends at the end of the
            // statement.
            i = std::min(k + 1, sql.size());
        } else if (isWord(c) && !std::isdigit(c)) {
            std::size_t end = i;
            while (end < sql.size() && isWord(static_cast<unsigned char>(sql[end])))
                ++end;
            names.push_back(sql.substr(i, end - i));
            out.append(sql, i, end - i);
            i = end;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

// The rules go to the base before any open, so every statement on this connection is read in Jet's
// spelling.
WorkbookConnection::WorkbookConnection() : FileDatabase(workbookRules()) {}

bool WorkbookConnection::open(const std::string& connectionString, const std::string& path,
                              WorkbookFormat format) {
    // Drops any earlier source before the new one is read.
    close();
    connectionString_ = connectionString;
    try {
        // The format picks the reader kind; the reader runs as a separate process, so a crash of
        // its library does not end this one.
        return openSource(std::make_unique<FileReaderProcess>(
            path, format == WorkbookFormat::Xls ? ReadFileKind::Xls : ReadFileKind::Xlsx,
            kBadTable));
    } catch (const std::exception&) {
        close();
        return false;
    }
}

bool WorkbookConnection::open(const std::string& connectionString, Workbook workbook) {
    close();
    connectionString_ = connectionString;
    try {
        // The workbook is moved into the source, which owns it from here on.
        return openSource(std::make_unique<HeldWorkbook>(std::move(workbook)));
    } catch (const std::exception&) {
        close();
        return false;
    }
}

pid_t WorkbookConnection::readerPid() const {
    // A held workbook or no source at all is no FileReaderProcess, so the cast gives null and the
    // result is -1.
    auto* reader = dynamic_cast<FileReaderProcess*>(source());
    return reader ? reader->readerPid() : -1;
}

} // namespace tolvex::workbook
