#include "pos_sources/jet/JetReader.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#include <mdbtools.h>

namespace tolvex::jet {

namespace {

// Large enough for a memo of 65,535 characters as UTF-8: libmdb converts text into buffers
// of this size.
constexpr std::size_t kBindSize = 65535 * 3 + 16;
// The most columns a Jet table can have.
constexpr unsigned kMaxColumns = 255;
constexpr int kOffsetMask = 0x1fff;
constexpr int kDeletedRow = 0x4000;

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;

struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableCloser>;

[[noreturn]] void damaged() {
    throw TableReadError("The database is damaged or is not a database file.");
}

struct OpenFile {
    MdbPtr mdb;
    std::size_t pageCount = 0;
};

OpenFile openFile(const std::string& path, int fd) {
    // libmdb opens files by name: the file already open on fd is opened again through it.
    const std::string name = fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : path;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw TableReadError("Could not find file '" + path + "'.");
    // Jet 3 files keep their text in the code page of the computer that wrote them.
    ::setenv("MDB_JET3_CHARSET", kKoreanCodePage, 1);
    ::unsetenv("MDBICONV");
    MdbHandle* mdb = mdb_open(name.c_str(), MDB_NOFLAGS);
    if (!mdb)
        throw TableReadError("Unrecognized database format '" + path + "'.");
    // The size of the file libmdb opened, whatever became of the name meanwhile.
    if (!mdb->f || !mdb->f->stream || ::fstat(::fileno(mdb->f->stream), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        mdb_close(mdb);
        throw TableReadError("Could not find file '" + path + "'.");
    }
    OpenFile file{MdbPtr(mdb), static_cast<std::size_t>(st.st_size) / mdb->fmt->pg_size};
    mdb_set_bind_size(mdb, kBindSize);
    return file;
}

std::vector<MdbCatalogEntry*> userTables(const OpenFile& file) {
    MdbHandle* mdb = file.mdb.get();
    // The catalog lists itself at least; nothing at all means its pages are gone.
    if (!mdb_read_catalog(mdb, MDB_TABLE) || !mdb->catalog || mdb->num_catalog == 0)
        damaged();
    std::vector<MdbCatalogEntry*> tables;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry))
            continue;
        // A definition page past the end: the file was cut short.
        if (entry->table_pg == 0 || entry->table_pg >= file.pageCount)
            damaged();
        tables.push_back(entry);
    }
    return tables;
}

ColumnKind kindOf(int type) {
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return ColumnKind::Integer;
    case MDB_MONEY:
        return ColumnKind::Currency;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return ColumnKind::Real;
    case MDB_DATETIME:
        return ColumnKind::Date;
    case MDB_BINARY:
    case MDB_OLE:
        return ColumnKind::Binary;
    default:
        return ColumnKind::Text;
    }
}

template <typename T> T load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

struct GFreeer {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeer>;

// Writes "yyyy-mm-dd hh:nn:ss" into out (19 characters); false outside Jet's dates. Written
// digit by digit: a table has a date or two in every row.
bool formatJetDate(double value, char* out) {
    // 100-01-01 to 9999-12-31, the range of Jet's dates.
    if (!std::isfinite(value) || value < -657434.0 || value >= 2958466.0)
        return false;
    // Before 1899-12-30 the day counts back and the fraction still counts the time forward.
    double whole = std::trunc(value);
    long long seconds = std::llround(std::fabs(value - whole) * 86400.0);
    long long total = static_cast<long long>(whole) * 86400 + seconds;
    long long days = total / 86400;
    long long rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    using namespace std::chrono;
    year_month_day ymd{sys_days{year{1899} / 12 / 30} + std::chrono::days{days}};
    auto two = [](char* at, long long v) {
        at[0] = static_cast<char>('0' + v / 10 % 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    const int y = int(ymd.year());
    two(out, y / 100);
    two(out + 2, y % 100);
    out[4] = '-';
    two(out + 5, unsigned(ymd.month()));
    out[7] = '-';
    two(out + 8, unsigned(ymd.day()));
    out[10] = ' ';
    two(out + 11, rest / 3600);
    out[13] = ':';
    two(out + 14, rest / 60 % 60);
    out[16] = ':';
    two(out + 17, rest % 60);
    return true;
}

// Turns the fields of one cracked row into values, straight from the page: libmdb's own
// binding would make text of every value first.
class RowWriter {
public:
    RowWriter(MdbHandle* mdb, std::vector<MdbColumn*> columns, AnswerWriter& out)
        : mdb_(mdb), columns_(std::move(columns)), out_(out), text_(kBindSize, '\0') {}

    void write(const std::vector<MdbField>& fields) {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            value(*columns_[i], fields[i]);
        out_.endRow();
    }

private:
    const unsigned char* raw(const MdbField& field, std::size_t size) const {
        if (field.start < 0 || static_cast<std::size_t>(field.siz) != size ||
            static_cast<std::size_t>(field.start) + size >
                static_cast<std::size_t>(mdb_->fmt->pg_size))
            damaged();
        return mdb_->pg_buf + field.start;
    }

    // The bytes of a variable field; none for a negative size, as libmdb takes it.
    std::string_view bytes(const MdbField& field) const {
        if (field.siz <= 0)
            return {};
        if (field.start < 0 ||
            static_cast<std::size_t>(field.start) + static_cast<std::size_t>(field.siz) >
                static_cast<std::size_t>(mdb_->fmt->pg_size))
            damaged();
        return {reinterpret_cast<const char*>(mdb_->pg_buf + field.start),
                static_cast<std::size_t>(field.siz)};
    }

    void libmdbText(const MdbField& field, int type) {
        bytes(field);
        GText text(mdb_col_to_string(mdb_, mdb_->pg_buf, field.start, type, field.siz));
        out_.text(text ? text.get() : "");
    }

    void value(const MdbColumn& col, const MdbField& field) {
        if (col.col_type == MDB_BOOL) {
            out_.integer(field.is_null ? 0 : -1); // Yes/No lives in the null mask
            return;
        }
        if (field.is_null) {
            out_.null();
            return;
        }
        switch (col.col_type) {
        case MDB_BYTE:
            out_.integer(*raw(field, 1));
            return;
        case MDB_INT:
            out_.integer(load<std::int16_t>(raw(field, 2)));
            return;
        case MDB_LONGINT:
            out_.integer(load<std::int32_t>(raw(field, 4)));
            return;
        case MDB_MONEY:
            out_.real(static_cast<double>(load<std::int64_t>(raw(field, 8))) / 10000.0);
            return;
        case MDB_FLOAT: {
            // A Single as its shortest text, so that 0.1 reads 0.1 and not the double nearest
            // the float.
            char text[32];
            const float value = load<float>(raw(field, 4));
            double shortest = value;
            const auto end = std::to_chars(text, text + sizeof text, value).ptr;
            if (std::isfinite(value))
                std::from_chars(text, end, shortest);
            out_.real(shortest);
            return;
        }
        case MDB_DOUBLE:
            out_.real(load<double>(raw(field, 8)));
            return;
        case MDB_DATETIME: {
            char text[20];
            if (formatJetDate(load<double>(raw(field, 8)), text))
                out_.text(std::string_view(text, 19));
            else
                out_.null();
            return;
        }
        case MDB_NUMERIC: {
            raw(field, 17);
            GText text(mdb_numeric_to_string(mdb_, field.start, col.col_scale, col.col_prec));
            out_.real(text ? std::strtod(text.get(), nullptr) : 0.0);
            return;
        }
        case MDB_BINARY:
            out_.text(bytes(field));
            return;
        case MDB_OLE:
            out_.null();
            return;
        case MDB_TEXT: {
            std::string_view in = bytes(field);
            if (in.empty()) {
                out_.text({});
                return;
            }
            std::size_t n =
                mdb_unicode2ascii(mdb_, in.data(), in.size(), text_.data(), text_.size());
            out_.text(std::string_view(text_.data(), std::min(n, std::strlen(text_.data()))));
            return;
        }
        default:
            libmdbText(field, col.col_type); // memo, replication id, and the rest
        }
    }

    MdbHandle* mdb_;
    std::vector<MdbColumn*> columns_;
    AnswerWriter& out_;
    std::string text_;
};

// Reads the rows of the data page in mdb->pg_buf as libmdb's own row fetch does: deleted
// rows and rows whose place or layout does not hold are passed over. Answers the rows read.
std::size_t writePageRows(MdbTableDef* table, std::vector<MdbField>& fields, RowWriter& rows) {
    MdbHandle* mdb = table->entry->mdb;
    const int count = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
    std::size_t written = 0;
    for (int r = 0; r < count; ++r) {
        int start = 0;
        std::size_t size = 0;
        if (mdb_find_row(mdb, r, &start, &size) != 0 || size == 0 || (start & kDeletedRow))
            continue;
        if (mdb_crack_row(table, start & kOffsetMask, size, fields.data()) < 0)
            continue;
        rows.write(fields);
        ++written;
    }
    return written;
}

} // namespace

std::optional<std::string> jetDateText(double value) {
    char text[20];
    if (!formatJetDate(value, text))
        return std::nullopt;
    return std::string(text, 19);
}

std::vector<std::string> listJetTables(const std::string& path, int fd) {
    OpenFile file = openFile(path, fd);
    std::vector<std::string> names;
    for (MdbCatalogEntry* entry : userTables(file))
        names.emplace_back(entry->object_name);
    return names;
}

void readJetTable(const std::string& path, const std::string& tableName, AnswerWriter& out,
                  int fd) {
    OpenFile file = openFile(path, fd);
    MdbHandle* mdb = file.mdb.get();
    MdbCatalogEntry* entry = nullptr;
    for (MdbCatalogEntry* candidate : userTables(file))
        if (tableName == candidate->object_name)
            entry = candidate;
    if (!entry)
        throw TableReadError("The Microsoft Jet database engine cannot find the input table or "
                             "query '" +
                             tableName + "'.");

    TablePtr table(mdb_read_table(entry));
    if (!table || table->num_cols == 0 || table->num_cols > kMaxColumns ||
        !mdb_read_columns(table.get()) || !table->columns || table->columns->len != table->num_cols)
        damaged();
    if (!table->usage_map || table->map_sz == 0)
        damaged();

    const unsigned count = table->num_cols;
    std::vector<MdbColumn*> columns(count);
    std::vector<TableColumn> head;
    for (unsigned i = 0; i < count; ++i) {
        columns[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        head.push_back({columns[i]->name, kindOf(columns[i]->col_type)});
    }
    out.tableHead(tableName, head);
    // libmdb reads no rows of a table whose definition counts none.
    if (table->num_rows == 0) {
        out.tableEnd();
        return;
    }

    RowWriter rows(mdb, columns, out);
    std::vector<MdbField> fields(count);
    const auto mapSize = static_cast<unsigned>(table->map_sz);
    const guint32 owner = entry->table_pg;
    // A map of a kind libmdb does not know makes it look at every page, as it does here.
    bool everyPage = false;
    guint32 page = 0;
    std::size_t written = 0;
    for (std::size_t steps = 0;; ++steps) {
        if (steps > file.pageCount)
            damaged();
        guint32 next = page + 1;
        if (!everyPage) {
            gint32 found = mdb_map_find_next(mdb, table->usage_map, mapSize, page);
            if (found == 0)
                break;
            // A reference map whose map page is not in the file: the file was cut short.
            everyPage = found < 0 && table->usage_map[0] != 1;
            if (found < 0 && !everyPage)
                damaged();
            if (!everyPage)
                next = static_cast<guint32>(found);
            // libmdb takes a page past the end of the file for the end of the table.
            if (!everyPage && (next >= file.pageCount || next <= page))
                damaged();
        }
        if (everyPage && next >= file.pageCount)
            break;
        if (mdb_read_pg(mdb, next) != mdb->fmt->pg_size)
            damaged();
        page = next;
        // A page of the map that holds no rows of this table: libmdb would pass over it
        // with a warning, and the rows it should hold would go missing unnoticed.
        if (mdb->pg_buf[0] != MDB_PAGE_DATA ||
            static_cast<guint32>(mdb_get_int32(mdb->pg_buf, 4)) != owner) {
            if (everyPage)
                continue;
            damaged();
        }
        written += writePageRows(table.get(), fields, rows);
        // A page holds at most 1000 rows and the scan visits each page once.
        if (written > file.pageCount * 1000)
            damaged();
        out.alive();
    }
    out.tableEnd();
}

} // namespace tolvex::jet
