#include "pos_sources/odbc/OdbcConnection.h"

#include "core/ErrorNumbers.h"
#include "platform/CodePage.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

namespace tolvex {

namespace {

// How long after the statement time-out the socket watch ends a step: the driver's own
// time-out comes first and gives the error its text.
constexpr int kWatchGraceSeconds = 1;

bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::vector<SQLWCHAR> toWide(const std::string& utf8) {
    auto utf16 = convertEncoding(utf8, "UTF-8", "UTF-16LE");
    if (!utf16)
        throw DbError(errors::kUnspecifiedError, "The text is not valid UTF-8.");
    std::vector<SQLWCHAR> out(utf16->size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<SQLWCHAR>(static_cast<unsigned char>((*utf16)[2 * i]) |
                                       static_cast<unsigned char>((*utf16)[2 * i + 1]) << 8);
    return out;
}

std::string fromWide(const SQLWCHAR* text, std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes += static_cast<char>(text[i] & 0xFF);
        bytes += static_cast<char>(text[i] >> 8);
    }
    return convertEncoding(bytes, "UTF-16LE", "UTF-8").value_or(std::string());
}

// Drops the "[vendor][component]" prefixes that drivers put before the server's own text.
std::string withoutPrefixes(std::string text) {
    while (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string::npos)
            break;
        text.erase(0, close + 1);
    }
    return text;
}

// A time-out, whatever the driver noticed after it (a connection ended while it waited for
// the answer to its cancel); else the first diagnostic that carries a server error number,
// else the first one.
DbError diagnostics(SQLSMALLINT type, SQLHANDLE handle, DriverText text) {
    long number = 0;
    std::string description;
    std::string firstText;
    std::optional<std::string> timeout;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::string msg;
        std::string sqlState;
        if (text == DriverText::Utf8) {
            SQLWCHAR state[6] = {};
            SQLWCHAR message[2048] = {};
            SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message,
                                          static_cast<SQLSMALLINT>(std::size(message)), &length);
            if (!succeeded(rc))
                break;
            std::size_t n = 0;
            while (n < std::size(message) && message[n] != 0)
                ++n;
            msg = fromWide(message, n);
            for (int c = 0; c < 5 && state[c] != 0; ++c)
                sqlState += static_cast<char>(state[c]);
        } else {
            SQLCHAR state[6] = {};
            SQLCHAR message[2048] = {};
            SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message,
                                         static_cast<SQLSMALLINT>(sizeof message), &length);
            if (!succeeded(rc))
                break;
            msg = reinterpret_cast<char*>(message);
            if (!isValidUtf8(msg))
                msg = decodeLegacyText(msg);
            sqlState = reinterpret_cast<char*>(state);
        }
        msg = withoutPrefixes(msg);
        if (i == 1)
            firstText = msg;
        if (sqlState == "HYT00" && !timeout)
            timeout = msg;
        if (native != 0 && number == 0) {
            number = native;
            description = msg;
        }
    }
    if (timeout)
        return DbError(errors::kUnspecifiedError, *timeout);
    if (number == 0)
        return DbError(errors::kUnspecifiedError,
                       firstText.empty() ? "Unspecified error" : firstText);
    return DbError(number, description);
}

enum class ColumnKind { Integer, Real, Timestamp, Binary, Text };

ColumnKind kindOf(SQLSMALLINT sqlType, SQLSMALLINT scale, SQLULEN precision) {
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return ColumnKind::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return scale == 0 && precision <= 18 ? ColumnKind::Integer : ColumnKind::Real;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ColumnKind::Real;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
        return ColumnKind::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return ColumnKind::Binary;
    default:
        return ColumnKind::Text;
    }
}

// CP949 bytes to UTF-8 for all the cells of a statement. Opening a converter per cell costs
// far more than converting a name, and even a reused one costs more per character than the
// rest of the reading; so each two-byte character met is converted by iconv once and then
// taken from a table. Anything the table does not know goes to iconv whole, so the answer is
// always iconv's.
class Cp949Decoder {
public:
    Cp949Decoder() = default;
    ~Cp949Decoder() {
        if (cd_ != kNone)
            iconv_close(cd_);
    }
    Cp949Decoder(const Cp949Decoder&) = delete;
    Cp949Decoder& operator=(const Cp949Decoder&) = delete;

    // False when the bytes are not CP949.
    bool decode(const char* bytes, std::size_t size, std::string& out) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        std::size_t i = 0;
        while (i < size && b[i] < 0x80) // the code page's lower half is ASCII
            ++i;
        if (i == size) {
            out.assign(bytes, size);
            return true;
        }
        // Two bytes become at most three; one more for the last character's fixed-size copy.
        out.resize(i + (size - i) / 2 * 3 + (size - i) % 2 + 1);
        char* o = out.data();
        std::memcpy(o, bytes, i);
        std::size_t n = i;
        while (i < size) {
            if (b[i] < 0x80) {
                o[n++] = bytes[i++];
                continue;
            }
            if (b[i] < kFirstLead || b[i] > kLastLead || i + 1 == size)
                return convert(bytes, size, out);
            const Character& c = character(b[i], b[i + 1]);
            if (c.length == kNotKnown || c.length == kNotSimple)
                return convert(bytes, size, out);
            std::memcpy(o + n, c.utf8, sizeof c.utf8);
            n += c.length;
            i += 2;
        }
        out.resize(n);
        return true;
    }

private:
    static constexpr unsigned char kFirstLead = 0x81, kLastLead = 0xFE;
    static constexpr unsigned char kNotKnown = 0, kNotSimple = 0xFF;
    struct Character {
        unsigned char length = kNotKnown;
        char utf8[3];
    };

    const Character& character(unsigned char lead, unsigned char trail) {
        if (table_.empty())
            table_.resize((kLastLead - kFirstLead + 1) * 256);
        Character& c = table_[static_cast<std::size_t>(lead - kFirstLead) * 256 + trail];
        if (c.length != kNotKnown)
            return c;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string utf8;
        // One character of three bytes at most (CP949 lies in the BMP), or iconv decides.
        const bool simple = convert(pair, 2, utf8) && !utf8.empty() && utf8.size() <= 3 &&
                            static_cast<unsigned char>(utf8[0]) >= 0xC0 &&
                            std::all_of(utf8.begin() + 1, utf8.end(), [](char x) {
                                return (static_cast<unsigned char>(x) & 0xC0) == 0x80;
                            });
        c.length = simple ? static_cast<unsigned char>(utf8.size()) : kNotSimple;
        if (simple)
            std::memcpy(c.utf8, utf8.data(), utf8.size());
        return c;
    }

    bool convert(const char* bytes, std::size_t size, std::string& out) {
        if (cd_ == kNone) {
            cd_ = iconv_open("UTF-8", kKoreanCodePage);
            if (cd_ == kNone)
                return false;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(size / 2 * 3 + size % 2 + 16); // two bytes become at most three
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = size;
        std::size_t done = 0;
        auto step = [&](bool flush) {
            for (;;) {
                char* outPtr = out.data() + done;
                std::size_t outLeft = out.size() - done;
                std::size_t r = flush ? iconv(cd_, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
                done = out.size() - outLeft;
                if (r != static_cast<std::size_t>(-1))
                    return true;
                if (errno != E2BIG)
                    return false;
                out.resize(out.size() * 2);
            }
        };
        if (!step(false) || !step(true))
            return false;
        out.resize(done);
        return true;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_ = kNone;
    std::vector<Character> table_; // by lead and trail byte, filled as characters are met
};

std::string timestampText(const SQL_TIMESTAMP_STRUCT& ts) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day,
                  ts.hour, ts.minute, ts.second);
    return buf;
}

// One column's cells of a rowset.
struct BoundColumn {
    ColumnKind kind = ColumnKind::Text;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN cellBytes = 0;
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
};

// Rows fetched per call when every column fits a buffer of known size.
constexpr SQLULEN kMaxRowsPerFetch = 512;
constexpr std::size_t kFetchBufferBytes = 1 << 20;
// Text columns longer than this are read in pieces, one cell at a time.
constexpr SQLULEN kMaxBoundTextChars = 4000;

} // namespace

// One statement handle with the buffers of its bound parameters.
class OdbcConnection::Statement {
public:
    explicit Statement(OdbcConnection& conn) : conn_(conn) {
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, conn.dbc_, &stmt_)))
            throw diagnostics(SQL_HANDLE_DBC, conn.dbc_, conn.text_);
        SQLSetStmtAttr(
            stmt_, SQL_ATTR_QUERY_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(conn.timeouts_.statementSeconds)), 0);
    }
    ~Statement() {
        SocketWatch::Call step(conn_.watch_.get());
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void run(const std::string& sql, const std::vector<FieldValue>& params) {
        SocketWatch::Call step(conn_.watch_.get());
        bind(params);
        SQLRETURN rc;
        if (conn_.text_ == DriverText::Utf8) {
            // Narrow SQL text would be read in the driver manager's locale, not as UTF-8.
            std::vector<SQLWCHAR> text = toWide(sql);
            rc = SQLExecDirectW(stmt_, text.data(), static_cast<SQLINTEGER>(text.size()));
        } else {
            std::string text = conn_.toDriver(sql);
            rc = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLINTEGER>(text.size()));
        }
        // A statement without rows may end in SQL_NO_DATA: that is success.
        if (!succeeded(rc) && rc != SQL_NO_DATA)
            fail();
    }

    // Moves to the first result that has columns; false when there is none.
    bool toRowResult() {
        SocketWatch::Call step(conn_.watch_.get());
        for (;;) {
            SQLSMALLINT count = 0;
            if (!succeeded(SQLNumResultCols(stmt_, &count)))
                fail();
            if (count > 0) {
                describe(count);
                bindRowset();
                return true;
            }
            if (!nextResult())
                return false;
        }
    }

    // Rows affected by the statements of the batch, -1 when none reports a count.
    long long affectedRows() {
        SocketWatch::Call step(conn_.watch_.get());
        long long total = -1;
        do {
            SQLLEN n = -1;
            if (succeeded(SQLRowCount(stmt_, &n)) && n >= 0)
                total = (total < 0 ? 0 : total) + n;
        } while (nextResult());
        return total;
    }

    // The watch bounds the driver's calls only: a row taken from a fetched rowset is not one.
    bool fetch(Row& row) {
        if (!bound_.empty())
            return fetchBound(row);
        SocketWatch::Call step(conn_.watch_.get());
        SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA)
            return false;
        if (!succeeded(rc))
            fail();
        row.clear();
        for (std::size_t i = 0; i < kinds_.size(); ++i)
            row.push_back(read(static_cast<SQLUSMALLINT>(i + 1), kinds_[i]));
        return true;
    }

    // Reads past the remaining results so that an error the server sends after the rows
    // is not lost.
    void finish() {
        SocketWatch::Call step(conn_.watch_.get());
        unbind();
        while (nextResult()) {
        }
    }

    void stopEarly() {
        SocketWatch::Call step(conn_.watch_.get());
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }

    const std::vector<std::string>& columns() const { return names_; }

private:
    [[noreturn]] void fail() { throw diagnostics(SQL_HANDLE_STMT, stmt_, conn_.text_); }

    bool nextResult() {
        SQLRETURN rc = SQLMoreResults(stmt_);
        if (rc == SQL_NO_DATA)
            return false;
        if (!succeeded(rc))
            fail();
        return true;
    }

    void bind(const std::vector<FieldValue>& params) {
        buffers_.clear();
        indicators_.assign(params.size(), 0);
        buffers_.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
            const FieldValue& v = params[i];
            SQLRETURN rc;
            if (const auto* s = std::get_if<std::string>(&v);
                s && conn_.text_ == DriverText::Utf8) {
                // As NVARCHAR: the driver converts VARCHAR text to the server's code page, and
                // a character that page lacks fails the statement and leaves the connection
                // unusable.
                std::vector<SQLWCHAR> wide = toWide(*s);
                buffers_.emplace_back(reinterpret_cast<const char*>(wide.data()),
                                      wide.size() * sizeof(SQLWCHAR));
                std::string& b = buffers_.back();
                indicators_[i] = static_cast<SQLLEN>(b.size());
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      wide.empty() ? 1 : wide.size(), 0, b.data(),
                                      static_cast<SQLLEN>(b.size()), &indicators_[i]);
            } else if (s) {
                buffers_.push_back(conn_.toDriver(*s));
                std::string& b = buffers_.back();
                indicators_[i] = static_cast<SQLLEN>(b.size());
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                      b.empty() ? 1 : b.size(), 0, b.data(),
                                      static_cast<SQLLEN>(b.size()), &indicators_[i]);
            } else if (const auto* k = std::get_if<std::int64_t>(&v)) {
                buffers_.emplace_back(reinterpret_cast<const char*>(k), sizeof *k);
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                      buffers_.back().data(), 0, &indicators_[i]);
            } else if (const auto* d = std::get_if<double>(&v)) {
                buffers_.emplace_back(reinterpret_cast<const char*>(d), sizeof *d);
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0,
                                      buffers_.back().data(), 0, &indicators_[i]);
            } else {
                buffers_.emplace_back(1, '\0');
                indicators_[i] = SQL_NULL_DATA;
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                                      buffers_.back().data(), 0, &indicators_[i]);
            }
            if (!succeeded(rc))
                fail();
        }
    }

    void describe(SQLSMALLINT count) {
        names_.clear();
        kinds_.clear();
        sizes_.clear();
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            if (conn_.text_ == DriverText::Utf8) {
                SQLWCHAR name[512] = {};
                if (!succeeded(SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(i), name,
                                               static_cast<SQLSMALLINT>(std::size(name)),
                                               &nameLength, &type, &size, &scale, &nullable)))
                    fail();
                names_.push_back(fromWide(
                    name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), 511)));
            } else {
                SQLCHAR name[512] = {};
                if (!succeeded(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(i), name,
                                              static_cast<SQLSMALLINT>(sizeof name), &nameLength,
                                              &type, &size, &scale, &nullable)))
                    fail();
                names_.push_back(conn_.fromDriver(reinterpret_cast<char*>(name)));
            }
            kinds_.push_back(kindOf(type, scale, size));
            sizes_.push_back(size);
        }
    }

    // The cells' buffer for a whole rowset, when every column has a size known beforehand;
    // else the cells are read one by one. Reading rowsets saves the driver manager's and the
    // driver's work per cell, most of the time of a large result.
    void bindRowset() {
        std::vector<BoundColumn> columns;
        std::size_t rowBytes = 0;
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            BoundColumn c;
            switch (kinds_[i]) {
            case ColumnKind::Integer:
                c.cType = SQL_C_SBIGINT;
                c.cellBytes = sizeof(std::int64_t);
                break;
            case ColumnKind::Real:
                c.cType = SQL_C_DOUBLE;
                c.cellBytes = sizeof(double);
                break;
            case ColumnKind::Timestamp:
                c.cType = SQL_C_TYPE_TIMESTAMP;
                c.cellBytes = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case ColumnKind::Text:
                if (sizes_[i] == 0 || sizes_[i] > kMaxBoundTextChars)
                    return;
                // A character takes at most four bytes in any code page the drivers deliver.
                c.cType = SQL_C_CHAR;
                c.cellBytes = static_cast<SQLLEN>(sizes_[i] * 4 + 1);
                break;
            case ColumnKind::Binary:
                return;
            }
            c.kind = kinds_[i];
            rowBytes += static_cast<std::size_t>(c.cellBytes) + sizeof(SQLLEN);
            columns.push_back(std::move(c));
        }
        const SQLULEN rows = std::clamp<SQLULEN>(
            kFetchBufferBytes / std::max<std::size_t>(rowBytes, 1), 1, kMaxRowsPerFetch);
        status_.assign(rows, SQL_ROW_NOROW);
        rowsetSize_ = rows;
        bool ok = succeeded(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE,
                                           reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
                  SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows),
                                 0) == SQL_SUCCESS &&
                  succeeded(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)) &&
                  succeeded(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0));
        for (std::size_t i = 0; ok && i < columns.size(); ++i) {
            BoundColumn& c = columns[i];
            c.data.resize(static_cast<std::size_t>(c.cellBytes) * rows);
            c.indicators.resize(rows);
            ok = succeeded(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), c.cType,
                                      c.data.data(), c.cellBytes, c.indicators.data()));
        }
        if (!ok) {
            // A driver without rowsets: back to one row and cell at a time.
            unbind();
            return;
        }
        bound_ = std::move(columns);
    }

    void unbind() {
        if (rowsetSize_ == 0 && bound_.empty())
            return;
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        bound_.clear();
        rowsetSize_ = 0;
    }

    bool fetchBound(Row& row) {
        if (next_ >= fetched_) {
            if (ended_)
                return false;
            fetched_ = 0;
            next_ = 0;
            SocketWatch::Call step(conn_.watch_.get());
            SQLRETURN rc = SQLFetch(stmt_);
            if (rc == SQL_NO_DATA) {
                ended_ = true;
                return false;
            }
            if (!succeeded(rc))
                fail();
            if (fetched_ == 0) {
                ended_ = true;
                return false;
            }
        }
        const SQLULEN r = next_++;
        if (status_[r] == SQL_ROW_ERROR)
            fail();
        row.clear();
        for (const BoundColumn& c : bound_)
            row.push_back(cell(c, r));
        return true;
    }

    FieldValue cell(const BoundColumn& c, SQLULEN r) {
        const SQLLEN indicator = c.indicators[r];
        if (indicator == SQL_NULL_DATA)
            return {};
        const char* data = c.data.data() + static_cast<std::size_t>(c.cellBytes) * r;
        switch (c.kind) {
        case ColumnKind::Integer: {
            std::int64_t value;
            std::memcpy(&value, data, sizeof value);
            return value;
        }
        case ColumnKind::Real: {
            double value;
            std::memcpy(&value, data, sizeof value);
            return value;
        }
        case ColumnKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, data, sizeof ts);
            return timestampText(ts);
        }
        default:
            break;
        }
        // Cut text would be garbled data: refused, never passed on.
        if (indicator == SQL_NO_TOTAL || indicator < 0 || indicator >= c.cellBytes)
            throw DbError(errors::kUnspecifiedError,
                          "A text value was longer than the driver reported for its column.");
        return text(data, static_cast<std::size_t>(indicator));
    }

    std::string text(const char* bytes, std::size_t size) {
        if (conn_.text_ == DriverText::Utf8)
            return std::string(bytes, size);
        std::string out;
        if (!decoder_.decode(bytes, size, out))
            throw DbError(errors::kUnspecifiedError, "The text is not in the Korean code page.");
        return out;
    }

    FieldValue read(SQLUSMALLINT column, ColumnKind kind) {
        SQLLEN indicator = 0;
        switch (kind) {
        case ColumnKind::Integer: {
            std::int64_t value = 0;
            if (!succeeded(SQLGetData(stmt_, column, SQL_C_SBIGINT, &value, 0, &indicator)))
                fail();
            return indicator == SQL_NULL_DATA ? FieldValue{} : FieldValue{value};
        }
        case ColumnKind::Real: {
            double value = 0;
            if (!succeeded(SQLGetData(stmt_, column, SQL_C_DOUBLE, &value, 0, &indicator)))
                fail();
            return indicator == SQL_NULL_DATA ? FieldValue{} : FieldValue{value};
        }
        case ColumnKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT ts{};
            if (!succeeded(
                    SQLGetData(stmt_, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator)))
                fail();
            if (indicator == SQL_NULL_DATA)
                return {};
            return timestampText(ts);
        }
        case ColumnKind::Binary:
            return readLong(column, SQL_C_BINARY);
        case ColumnKind::Text:
            break;
        }
        FieldValue bytes = readLong(column, SQL_C_CHAR);
        if (const auto* s = std::get_if<std::string>(&bytes))
            return text(s->data(), s->size());
        return bytes;
    }

    // Text and binary data in pieces, however long.
    FieldValue readLong(SQLUSMALLINT column, SQLSMALLINT cType) {
        std::string out;
        char buf[4096];
        const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
        for (;;) {
            SQLLEN indicator = 0;
            SQLRETURN rc = SQLGetData(stmt_, column, cType, buf, sizeof buf, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            if (!succeeded(rc))
                fail();
            if (indicator == SQL_NULL_DATA)
                return {};
            SQLLEN room = static_cast<SQLLEN>(sizeof buf) - terminator;
            if (indicator == SQL_NO_TOTAL || indicator > room) {
                out.append(buf, static_cast<std::size_t>(room));
                continue;
            }
            out.append(buf, static_cast<std::size_t>(indicator));
            break;
        }
        return out;
    }

    OdbcConnection& conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<std::string> buffers_;
    std::vector<SQLLEN> indicators_;
    std::vector<std::string> names_;
    std::vector<ColumnKind> kinds_;
    std::vector<SQLULEN> sizes_;
    // Rowset reading
    std::vector<BoundColumn> bound_;
    std::vector<SQLUSMALLINT> status_;
    SQLULEN rowsetSize_ = 0;
    SQLULEN fetched_ = 0;
    SQLULEN next_ = 0;
    bool ended_ = false;
    Cp949Decoder decoder_;
};

OdbcConnection::OdbcConnection(DriverText text, OdbcTimeouts timeouts)
    : text_(text), timeouts_(timeouts) {}

OdbcConnection::~OdbcConnection() {
    if (open_)
        SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void OdbcConnection::open(const std::string& odbcConnectionString) {
    if (open_)
        return;
    if (env_ == SQL_NULL_HENV) {
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
            throw DbError(errors::kUnspecifiedError,
                          "The ODBC driver manager could not be loaded.");
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (dbc_ == SQL_NULL_HDBC && !succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
        throw diagnostics(SQL_HANDLE_ENV, env_, text_);
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeouts_.loginSeconds)),
                      0);
    const std::set<int> socketsBefore = connectedTcpSockets();
    SQLRETURN rc;
    SQLSMALLINT outLength = 0;
    if (text_ == DriverText::Utf8) {
        // The wide call: the narrow one hands the string to the driver before it knows the
        // client character set, and a Korean database name reaches the server garbled.
        std::vector<SQLWCHAR> in = toWide(odbcConnectionString);
        SQLWCHAR out[1024];
        rc = SQLDriverConnectW(dbc_, nullptr, in.data(), static_cast<SQLSMALLINT>(in.size()), out,
                               static_cast<SQLSMALLINT>(sizeof out / sizeof out[0]), &outLength,
                               SQL_DRIVER_NOPROMPT);
    } else {
        std::string in = toDriver(odbcConnectionString);
        SQLCHAR out[1024];
        rc =
            SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                             static_cast<SQLSMALLINT>(in.size()), out,
                             static_cast<SQLSMALLINT>(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
    }
    if (!succeeded(rc))
        throw diagnostics(SQL_HANDLE_DBC, dbc_, text_);
    open_ = true;
    // A driver may wait longer than the statement time-out for a server that stopped
    // answering: FreeTDS, timed out, sends a cancel and waits as long again for its answer.
    // A step still waiting a second after the time-out has the driver's socket shut down.
    if (timeouts_.statementSeconds > 0)
        watch_ = SocketWatch::onNewSocket(
            socketsBefore, std::chrono::seconds(timeouts_.statementSeconds + kWatchGraceSeconds));
}

std::vector<std::string> OdbcConnection::queryEach(const std::string& sql,
                                                   const std::vector<FieldValue>& params,
                                                   const std::function<bool(const Row&)>& onRow) {
    if (!open_)
        throw closedConnectionError();
    Statement stmt(*this);
    stmt.run(sql, params);
    if (!stmt.toRowResult())
        return {};
    Row row;
    while (stmt.fetch(row)) {
        if (!onRow(row)) {
            stmt.stopEarly();
            return stmt.columns();
        }
    }
    std::vector<std::string> names = stmt.columns();
    stmt.finish();
    return names;
}

long long OdbcConnection::execute(const std::string& sql, const std::vector<FieldValue>& params) {
    if (!open_)
        throw closedConnectionError();
    Statement stmt(*this);
    stmt.run(sql, params);
    return stmt.affectedRows();
}

std::string OdbcConnection::toDriver(const std::string& utf8) const {
    if (text_ == DriverText::Utf8)
        return utf8;
    auto bytes = utf8ToCp949(utf8);
    if (!bytes)
        throw DbError(errors::kUnspecifiedError,
                      "The text cannot be written in the Korean code page.");
    return *bytes;
}

std::string OdbcConnection::fromDriver(const std::string& bytes) const {
    if (text_ == DriverText::Utf8)
        return bytes;
    auto text = cp949ToUtf8(bytes);
    if (!text)
        throw DbError(errors::kUnspecifiedError, "The text is not in the Korean code page.");
    return *text;
}

} // namespace tolvex
