/*
 * Opens Access files read-only on the shared file database engine. open checks the first page (the
 * Jet header, the file size as whole pages, and the password) before handing the file to a reader
 * process that supplies the tables; any exception leaves the connection closed. SQL statements
 * pass through unchanged, and statementIdentifiers scans them for the names the engine should look
 * up among the tables. SQLite errors are reported in Jet's wording through throwSqlError.
 */
#include "pos_sources/jet/JetConnection.h"

#include "pos_sources/FileReaderProcess.h"
#include "pos_sources/jet/JetHeader.h"

#include <cctype>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

namespace tolvex::jet {

namespace {

constexpr const char* kDamaged = "The database is damaged or is not a database file.";

[[noreturn]] void throwSqlError(sqlite3* db) {
    throwAsJetError(db, "The Microsoft Jet database engine cannot find the input table or query '",
                    "'.  Make sure it exists and that its name is spelled correctly.");
}

// Returns nullopt only when the file cannot be opened. A non-regular file gives an empty page and
// leaves fileSize as the caller set it, and a short file gives only the bytes it has.
std::optional<std::string> readFirstPage(const std::string& path, std::size_t& fileSize) {
    // Not blocking: a named pipe given for a file must not hold the program up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string page(4096, '\0');
    std::size_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        fileSize = static_cast<std::size_t>(st.st_size);
        // read may return fewer bytes than asked, so it is called again until the page is full.
        // The loop stops at end of file (0) or on an error (-1).
        while (got < page.size()) {
            ssize_t n = ::read(fd, page.data() + got, page.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    page.resize(got);
    return page;
}

} // namespace

// Scans once from left to right, and each branch moves i past one token. Example: SELECT [Member
// Name] FROM t WHERE x='a''b' -- note gives SELECT, Member Name, FROM, t, WHERE and x; the literal
// and the comment add nothing.
std::set<std::string> statementIdentifiers(const std::string& sql) {
    std::set<std::string> names;
    // Bytes of 0x80 and above count as word characters, so the UTF-8 letters of a name stay in its
    // word.
    auto isWord = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    for (std::size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            std::size_t end = i + 1;
            while (end < sql.size()) {
                // Two quotes in a row are an escaped quote inside the literal. An unterminated
                // literal runs to the end, and i = end + 1 then passes the size, which ends the
                // loop.
                if (sql[end] == '\'' && end + 1 < sql.size() && sql[end + 1] == '\'')
                    end += 2;
                else if (sql[end] == '\'')
                    break;
                else
                    ++end;
            }
            i = end + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            i = end == std::string::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 2;
        } else if (c == '[' || c == '"' || c == '`') {
            // A bracket closes with ]; a double quote or backtick closes with the same character.
            // The name ends at the first closing character, or at the end of the text.
            char close = c == '[' ? ']' : static_cast<char>(c);
            std::size_t end = sql.find(close, i + 1);
            if (end == std::string::npos)
                end = sql.size();
            names.insert(sql.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (isWord(c) && !std::isdigit(c)) {
            std::size_t end = i;
            while (end < sql.size() && isWord(static_cast<unsigned char>(sql[end])))
                ++end;
            names.insert(sql.substr(i, end - i));
            i = end;
        } else if (std::isdigit(c)) {
            while (i < sql.size() && isWord(static_cast<unsigned char>(sql[i])))
                ++i;
        } else {
            ++i;
        }
    }
    return names;
}

namespace {

// Jet's SQL runs as written; the names it mentions are looked up among the tables.
std::string asWritten(const std::string& sql, std::vector<std::string>& names) {
    // The set gives each name once, in sorted order rather than statement order.
    for (const auto& name : statementIdentifiers(sql))
        names.push_back(name);
    return sql;
}

FileDatabaseRules jetRules() {
    FileDatabaseRules rules;
    // Only the error thrower and the SQL pass are set; the other FileDatabaseRules fields keep
    // their defaults.
    rules.throwSqlError = throwSqlError;
    rules.engineSql = asWritten;
    return rules;
}

} // namespace

JetConnection::JetConnection() : FileDatabase(jetRules()) {}

bool JetConnection::open(const std::string& connectionString, const std::string& path,
                         const std::string& databasePassword) {
    // Closing first means a failed open never leaves the previous file open.
    close();
    connectionString_ = connectionString;
    try {
        std::size_t fileSize = 0;
        auto firstPage = readFirstPage(path, fileSize);
        if (!firstPage)
            return false;
        // Example: with 4096-byte pages, a file must be a multiple of 4096 and at least 12288
        // bytes. 12288 passes; 12000 fails.
        auto header = readJetHeader(*firstPage);
        // Every Access file is whole pages: the header, the page map and the catalog at least.
        if (!header || fileSize % header->pageSize != 0 || fileSize < 3 * header->pageSize)
            return false;
        if (!passwordMatches(*header, databasePassword))
            return false;
        // open returns openSource's result; the reader process is built with the path, the Mdb
        // kind and kDamaged.
        return openSource(std::make_unique<FileReaderProcess>(path, ReadFileKind::Mdb, kDamaged));
    } catch (const std::exception&) {
        // Closing again releases anything opened before the exception.
        close();
        return false;
    }
}

void JetConnection::setReaderIdleSeconds(int seconds) {
    // Only a FileReaderProcess source has an idle limit; with no source or another kind of source,
    // the call does nothing.
    if (auto* reader = dynamic_cast<FileReaderProcess*>(source()))
        reader->setIdleSeconds(seconds);
}

pid_t JetConnection::readerPid() const {
    auto* reader = dynamic_cast<FileReaderProcess*>(source());
    return reader ? reader->readerPid() : -1;
}

} // namespace tolvex::jet
