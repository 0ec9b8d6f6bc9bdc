/*
 * Wraps SQLite prepared statements for the file providers. The constructor prepares the SQL and
 * records which result columns were declared with the Currency type. bind fills the parameters
 * from FieldValues, step advances, and readRow converts the current row into FieldValues, turning
 * Currency reals into exact decimal text through currencyText. Every SQLite failure goes through
 * fail, which first hands the connection to the provider's ErrorThrower and throws a generic
 * command error only if that returns. The free helpers quote identifiers, lower ASCII letters and
 * turn SQLite's error messages into Jet's numbers and texts.
 */
#include "pos_sources/SqliteStatement.h"

#include "core/ErrorNumbers.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include <sqlite3.h>

namespace tolvex {

void throwAsJetError(sqlite3* db, std::string_view noSuchTableBefore,
                     std::string_view noSuchTableAfter) {
    const std::string message = sqlite3_errmsg(db);
    // rfind at position 0 is a prefix test, and substr(15) drops the 15 characters of that prefix.
    // So "no such table: Sales" becomes before + "Sales" + after.
    if (message.rfind("no such table: ", 0) == 0)
        throw DbError(errors::kNoSuchTable, std::string(noSuchTableBefore) + message.substr(15) +
                                                std::string(noSuchTableAfter));
    if (message.rfind("no such column: ", 0) == 0)
        throw DbError(errors::kMissingParameter,
                      "No value given for one or more required parameters.");
    throw DbError(errors::kCommandError, message);
}

std::string sqliteQuoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // Doubling an embedded quote keeps it from closing the identifier; every other byte,
        // non-ASCII included, is copied as it is.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql, ErrorThrower throwError)
    : db_(db), throwError_(throwError) {
    // The byte length is passed explicitly, and the tail pointer is null, so only the first
    // statement in sql is compiled.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        fail();
    if (!stmt_) // nothing but blanks or comments
        throw DbError(errors::kCommandError, "Invalid SQL statement.");
    // Declared types are read once here so readRow can test a column by index. An expression
    // column has no declared type (null) and counts as not Currency.
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        const char* type = sqlite3_column_decltype(stmt_, i);
        currency_.push_back(type && std::string_view(type) == kCurrencyType);
    }
}

// Example: -12345 gives magnitude 12345, whole part 1 and fraction 2345, so "-1.2345". 15000 gives
// fraction 5000, which is trimmed to "5", so "1.5". 20000 gives "2" with no point.
std::string currencyText(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // In unsigned arithmetic, so that the smallest amount has a magnitude too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                       : static_cast<std::uint64_t>(tenThousandths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Left-padding to four digits makes fraction 50 into "0050", which trims to "005" and
        // gives ".005". The nonzero fraction guarantees the trimming loop stops before the string
        // is empty.
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::fail() const {
    // If the provider's thrower returns instead of throwing, the command error below carries
    // SQLite's own message.
    throwError_(db_);
    throw DbError(errors::kCommandError, sqlite3_errmsg(db_));
}

void SqliteStatement::bind(const std::vector<FieldValue>& params) {
    // The counts must match exactly: fewer values is Jet's missing-parameter error, more is a
    // command error. Element i binds to SQLite parameter i + 1, because SQLite numbers parameters
    // from 1.
    int expected = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<std::size_t>(expected) > params.size())
        throw DbError(errors::kMissingParameter,
                      "No value given for one or more required parameters.");
    if (static_cast<std::size_t>(expected) < params.size())
        throw DbError(errors::kCommandError, "Too many parameters were given for the statement.");
    for (int i = 0; i < expected; ++i) {
        const FieldValue& v = params[static_cast<std::size_t>(i)];
        int rc = SQLITE_OK;
        // SQLITE_TRANSIENT makes SQLite copy the text, so params need not outlive the call. Any
        // FieldValue alternative not tested here binds as NULL.
        if (const auto* s = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text64(stmt_, i + 1, s->data(), s->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        else if (const auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(stmt_, i + 1, *n);
        else if (const auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt_, i + 1, *d);
        else
            rc = sqlite3_bind_null(stmt_, i + 1);
        if (rc != SQLITE_OK)
            fail();
    }
}

bool SqliteStatement::step() {
    // Any result other than a row or done, such as a busy or constraint error, throws through
    // fail.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail();
}

std::vector<std::string> SqliteStatement::columns() const {
    std::vector<std::string> names;
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
        const char* name = sqlite3_column_name(stmt_, i);
        // A missing name becomes empty, so the names keep one entry per column in the same
        // positions readRow fills.
        names.emplace_back(name ? name : "");
    }
    return names;
}

void SqliteStatement::readRow(Row& row) const {
    const auto count = static_cast<std::size_t>(sqlite3_column_count(stmt_));
    // resize keeps the existing elements, which lets a string held from the previous row reuse its
    // buffer below.
    row.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Read straight from the statement's value: the connection has one thread at a time.
        sqlite3_value* value = sqlite3_column_value(stmt_, static_cast<int>(i));
        // The value's storage class picks the FieldValue alternative. The declared type matters
        // only for Currency.
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            row[i] = static_cast<std::int64_t>(sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(value);
            // The nearest double of an amount within 2^53 ten-thousandths gives the amount
            // back exactly; beyond, the double is all there is.
            if (i < currency_.size() && currency_[i] && std::fabs(d) < 9.0e11)
                row[i] = currencyText(std::llround(d * 10000.0));
            else
                row[i] = d;
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(value));
            const auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
            // Assigning into a string already held reuses its capacity; otherwise emplace switches
            // the alternative. A null pointer goes in as an empty string.
            if (auto* held = std::get_if<std::string>(&row[i]))
                held->assign(p ? p : "", n);
            else
                row[i].emplace<std::string>(p ? p : "", n);
            break;
        }
        default:
            // NULL, and any storage class not listed, reads as monostate.
            row[i] = std::monostate{};
        }
    }
}

} // namespace tolvex
