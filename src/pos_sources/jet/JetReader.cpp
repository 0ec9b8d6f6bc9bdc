#include "JetReader.h"

#include "CodePage.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include <mdbtools.h>

namespace tolvex::jet {

namespace {

// Large enough for a memo of 65,535 characters as UTF-8; every bound column gets this much,
// because libmdb writes up to the bind size into each buffer.
constexpr std::size_t kBindSize = 65535 * 3 + 16;
// The most columns a Jet table can have.
constexpr unsigned kMaxColumns = 255;
constexpr int kOffsetMask = 0x1fff;

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;

struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableCloser>;

[[noreturn]] void damaged() {
    throw JetReadError("The database is damaged or is not a database file.");
}

struct OpenFile {
    MdbPtr mdb;
    std::size_t pageCount = 0;
};

OpenFile openFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw JetReadError("Could not find file '" + path + "'.");
    // Jet 3 files keep their text in the code page of the computer that wrote them.
    ::setenv("MDB_JET3_CHARSET", kKoreanCodePage, 1);
    ::unsetenv("MDBICONV");
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb)
        throw JetReadError("Unrecognized database format '" + path + "'.");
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

// libmdb takes a page past the end of the file for the end of the table, and passes over a
// page of the map that holds no rows of the table with a warning only; either way rows would
// go missing unnoticed, so such a table is damaged.
void checkPagesInFile(MdbHandle* mdb, MdbTableDef* table, std::size_t pageCount) {
    if (!table->usage_map || table->map_sz == 0)
        damaged();
    guint32 page = 0;
    for (std::size_t steps = 0; steps <= pageCount; ++steps) {
        gint32 next =
            mdb_map_find_next(mdb, table->usage_map, static_cast<unsigned>(table->map_sz), page);
        if (next <= 0)
            return; // the end of the map, or a map libmdb will scan page by page
        if (static_cast<std::size_t>(next) >= pageCount || static_cast<guint32>(next) <= page)
            damaged();
        if (mdb_read_alt_pg(mdb, static_cast<unsigned long>(next)) != mdb->fmt->pg_size ||
            mdb->alt_pg_buf[0] != MDB_PAGE_DATA ||
            static_cast<guint32>(mdb_get_int32(mdb->alt_pg_buf, 4)) != table->entry->table_pg)
            damaged();
        page = static_cast<guint32>(next);
    }
    damaged();
}

ColumnKind kindOf(int type) {
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return ColumnKind::Integer;
    case MDB_MONEY:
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

FieldValue fieldValue(MdbHandle* mdb, const MdbColumn& col, const MdbField& field,
                      const std::string& bound) {
    if (col.col_type == MDB_BOOL)
        return std::int64_t{field.is_null ? 0 : -1}; // Yes/No lives in the null mask
    if (field.is_null)
        return {};
    auto raw = [&](std::size_t size) -> const unsigned char* {
        if (field.start < 0 || static_cast<std::size_t>(field.siz) != size ||
            static_cast<std::size_t>(field.start) + size >
                static_cast<std::size_t>(mdb->fmt->pg_size))
            damaged();
        return mdb->pg_buf + field.start;
    };
    switch (col.col_type) {
    case MDB_BYTE:
        return std::int64_t{*raw(1)};
    case MDB_INT:
        return std::int64_t{load<std::int16_t>(raw(2))};
    case MDB_LONGINT:
        return std::int64_t{load<std::int32_t>(raw(4))};
    case MDB_MONEY:
        return static_cast<double>(load<std::int64_t>(raw(8))) / 10000.0;
    case MDB_FLOAT:
        return static_cast<double>(load<float>(raw(4)));
    case MDB_DOUBLE:
        return load<double>(raw(8));
    case MDB_DATETIME: {
        auto text = jetDateText(load<double>(raw(8)));
        return text ? FieldValue{*text} : FieldValue{};
    }
    case MDB_NUMERIC:
        return std::strtod(bound.c_str(), nullptr);
    case MDB_BINARY:
        if (field.start < 0 || field.siz < 0 ||
            static_cast<std::size_t>(field.start + field.siz) >
                static_cast<std::size_t>(mdb->fmt->pg_size))
            damaged();
        return std::string(reinterpret_cast<const char*>(mdb->pg_buf + field.start), field.siz);
    case MDB_OLE:
        return {};
    default:
        return std::string(bound.c_str());
    }
}

} // namespace

std::optional<std::string> jetDateText(double value) {
    // 100-01-01 to 9999-12-31, the range of Jet's dates.
    if (!std::isfinite(value) || value < -657434.0 || value >= 2958466.0)
        return std::nullopt;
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
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), rest / 3600, rest / 60 % 60,
                  rest % 60);
    return std::string(text);
}

std::vector<std::string> listJetTables(const std::string& path) {
    OpenFile file = openFile(path);
    std::vector<std::string> names;
    for (MdbCatalogEntry* entry : userTables(file))
        names.emplace_back(entry->object_name);
    return names;
}

JetTable readJetTable(const std::string& path, const std::string& tableName,
                      const std::function<void()>& onProgress) {
    OpenFile file = openFile(path);
    MdbHandle* mdb = file.mdb.get();
    MdbCatalogEntry* entry = nullptr;
    for (MdbCatalogEntry* candidate : userTables(file))
        if (tableName == candidate->object_name)
            entry = candidate;
    if (!entry)
        throw JetReadError("The Microsoft Jet database engine cannot find the input table or "
                           "query '" +
                           tableName + "'.");

    TablePtr table(mdb_read_table(entry));
    if (!table || table->num_cols == 0 || table->num_cols > kMaxColumns ||
        !mdb_read_columns(table.get()) || !table->columns || table->columns->len != table->num_cols)
        damaged();
    checkPagesInFile(mdb, table.get(), file.pageCount);

    JetTable result;
    result.name = tableName;
    const unsigned count = table->num_cols;
    std::vector<std::string> bound(count, std::string(kBindSize, '\0'));
    std::vector<int> lengths(count, 0);
    std::vector<MdbColumn*> columns(count);
    for (unsigned i = 0; i < count; ++i) {
        columns[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        result.columns.push_back({columns[i]->name, kindOf(columns[i]->col_type)});
        mdb_bind_column(table.get(), static_cast<int>(i + 1), bound[i].data(), &lengths[i]);
    }

    std::vector<MdbField> fields(count);
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        // Crack the row libmdb just read once more: its null mask tells a NULL from "".
        int start = 0;
        std::size_t size = 0;
        if (table->cur_row == 0 ||
            mdb_find_row(mdb, static_cast<int>(table->cur_row - 1), &start, &size) != 0)
            damaged();
        start &= kOffsetMask;
        if (mdb_crack_row(table.get(), start, size, fields.data()) < 0)
            damaged();
        std::vector<FieldValue> row;
        row.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            row.push_back(fieldValue(mdb, *columns[i], fields[i], bound[i]));
        result.rows.push_back(std::move(row));
        // A page holds at most 1000 rows and the scan visits each page once.
        if (result.rows.size() > file.pageCount * 1000)
            damaged();
        if (onProgress)
            onProgress();
    }
    return result;
}

} // namespace tolvex::jet
