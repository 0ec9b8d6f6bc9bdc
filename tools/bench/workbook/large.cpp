// A member sheet of up to Excel's most rows, written as Excel writes it (shared strings, row
// spans, a date column with its style), read as the fill reads it: the time, the program's
// peak and the reader program's peak; our reader alone; and the anchor, liborcus's zip reader
// and SAX parser visiting every cell. Then zip bombs: a sheet part that says what it unpacks
// to (1.5 GB), one that claims 1 MB and holds 1.5 GB, and one just inside the largest part the
// reader unpacks, all white space (packed far tighter than sheets pack, it is refused before
// it is unpacked). Each reading in a child process of its own; medians and minimums.
//   bench_workbook_large [members=1000000] [columns=8] [runs=3]
// The sheet holds the members under a header row: 1048575 members fill Excel's 1,048,576 rows.
#include "ChildReading.h"
#include "TightReaders.h"
#include "common/BenchStats.h"
#include "pos_sources/workbook/XlsxReader.h"
#include "pos_sources/workbook/modExcel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::minimum;
using bench::readInChild;
using bench::Reading;

// One zip entry, deflated as it is written.
class Deflated {
public:
    // Raw deflate (negative window bits, so no zlib header or trailer), as a zip entry stores it,
    // at level 6 and memory level 8. The CRC and unpacked size are kept beside it so the headers
    // can be written once the stream is finished.
    Deflated() { deflateInit2(&z_, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY); }
    ~Deflated() { deflateEnd(&z_); }
    void write(std::string_view text) { run(text, Z_NO_FLUSH); }
    void finish() { run({}, Z_FINISH); }
    std::string packed;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::uint64_t size = 0;

private:
    void run(std::string_view text, int flush) {
        if (!text.empty()) // (zlib answers a fresh CRC for no buffer)
            crc = static_cast<std::uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
        // size counts unpacked bytes. It becomes the entry's stated size unless a claim replaces
        // it.
        size += text.size();
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z_.avail_in = static_cast<uInt>(text.size());
        char out[1 << 16];
        // Drains 64 KiB of output at a time and repeats while deflate filled the whole buffer,
        // since a full buffer may leave output pending. With Z_FINISH the same loop empties the
        // stream's tail.
        do {
            z_.next_out = reinterpret_cast<Bytef*>(out);
            z_.avail_out = sizeof out;
            deflate(&z_, flush);
            packed.append(out, sizeof out - z_.avail_out);
        } while (z_.avail_out == 0);
    }
    z_stream z_{};
};

// Appends the low bytes of value, least significant first, as zip fields are stored: put(out,
// 0x0102, 2) appends 0x02 then 0x01.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Entry {
    std::string name;
    std::unique_ptr<Deflated> data;
    // When set, this is written as the unpacked size in both headers in place of what the entry
    // really holds.
    std::optional<std::uint32_t> claimedSize;
};

// Writes each entry as a local header followed by its packed data, and builds the central
// directory in memory alongside. The directory and its end record are appended last. Sizes and
// offsets take 4 bytes each, so every figure must fit 32 bits: 1500 MiB is 1,572,864,000 and fits.
void writeZip(const std::string& path, std::vector<Entry>& entries) {
    std::ofstream out(path, std::ios::binary);
    std::string directory;
    std::uint64_t offset = 0;
    for (Entry& e : entries) {
        // Finishing first settles the CRC, the packed bytes and the size that the header fields
        // read.
        e.data->finish();
        std::string fields;
        // These fields are shared by the local header and the directory entry: version needed,
        // flags, method 8 for deflate, a zero time and date, CRC, packed size, unpacked size and
        // name length.
        put(fields, 20, 2);
        put(fields, 0, 2);
        put(fields, 8, 2);
        put(fields, 0, 4);
        put(fields, e.data->crc, 4);
        put(fields, e.data->packed.size(), 4);
        put(fields, e.claimedSize.value_or(static_cast<std::uint32_t>(e.data->size)), 4);
        put(fields, e.name.size(), 2);
        std::string local;
        put(local, 0x04034b50, 4);
        local += fields;
        put(local, 0, 2);
        local += e.name;
        out << local << e.data->packed;
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        directory += fields;
        // Then come the directory entry's extra-field length, comment length, disk number and
        // internal attributes, all zero, followed by zero external attributes and the offset where
        // its local header starts.
        put(directory, 0, 8);
        put(directory, 0, 4);
        put(directory, offset, 4);
        directory += e.name;
        // After the loop, offset is where the directory begins, which the end record needs.
        offset += local.size() + e.data->packed.size();
        // The packed bytes are freed once written, so an entry can go through here only once.
        e.data.reset();
    }
    std::string end;
    put(end, 0x06054b50, 4);
    // The end record holds both disk numbers as zero, the entry counts for this disk and in all,
    // the directory size, the directory's start and no comment.
    put(end, 0, 4);
    put(end, entries.size(), 2);
    put(end, entries.size(), 2);
    put(end, directory.size(), 4);
    put(end, offset, 4);
    put(end, 0, 2);
    out << directory << end;
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

Entry text(const std::string& name, const std::string& xml) {
    Entry e{name, std::make_unique<Deflated>(), std::nullopt};
    e.data->write(xml);
    return e;
}

// Builds the parts every workbook here shares: content types, the package link to xl/workbook.xml,
// a workbook of one sheet, and the workbook's links to its sheet, shared strings and styles. The
// caller appends the sheet part, plus the shared strings where it has them.
std::vector<Entry> frame(const std::string& styles) {
    std::vector<Entry> entries;
    entries.push_back(text("[Content_Types].xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                           "content-types\"/>"));
    entries.push_back(text("_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" +
                                              kRel +
                                              "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                              "</Relationships>"));
    entries.push_back(text("xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                                                  kRel +
                                                  "\"><sheets><sheet name=\"회원목록\" "
                                                  "sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                                  "</workbook>"));
    entries.push_back(text("xl/_rels/workbook.xml.rels",
                           "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                               "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
                               "Id=\"rId2\" Type=\"" +
                               kRel +
                               "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship "
                               "Id=\"rId3\" Type=\"" +
                               kRel + "/styles\" Target=\"styles.xml\"/></Relationships>"));
    entries.push_back(text("xl/styles.xml", styles));
    return entries;
}

// Turns a zero-based column index into letters, in base 26 with no zero digit. For c = 27, ++c
// gives 28; its last letter is B (27 % 26 = 1), then (28 - 1) / 26 = 1 gives A, so the result is
// AB.
std::string columnName(int c) {
    std::string name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// The member sheet: a number, a date, then text columns, each text cell a shared string (the
// codes and mobile numbers one of their own, the others from a few).
void writeMembers(const std::string& path, long rows, int columns) {
    const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
    const char* given[] = {"민준", "서연", "도윤", "하은", "지호", "수아", "예준", "지우"};
    std::vector<Entry> entries =
        frame("<styleSheet xmlns=\"" + kMain +
              "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
              "</styleSheet>");
    // Both large parts are deflated as they grow, so neither the sheet nor the shared strings is
    // held whole; each buffer holds a little over 1 MiB at most before it is written.
    Entry strings{"xl/sharedStrings.xml", std::make_unique<Deflated>(), std::nullopt};
    Entry sheet{"xl/worksheets/sheet1.xml", std::make_unique<Deflated>(), std::nullopt};
    long nextString = 0;
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\"" + kMain +
        "\">";
    // Answers the new item's index. Items are written in call order, so the index is the item's
    // place in the part, which is what a t="s" cell's v refers to.
    auto addString = [&](const std::string& t) {
        s += "<si><t>" + t + "</t></si>";
        return nextString++;
    };
    // The 64 names take indices 0 to 63, and the two sexes and the address follow them, all before
    // any header or per-row string.
    std::vector<long> fixed;
    for (int f = 0; f < 8; ++f)
        for (int g = 0; g < 8; ++g)
            fixed.push_back(addString(std::string(family[f]) + given[g]));
    const long male = addString("남"), female = addString("여"), address = addString("서울시 중구");
    const std::string spans = "1:" + std::to_string(columns);
    // The dimension covers the header plus every member row: 1000 members at 8 columns gives
    // A1:H1001.
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet "
                    "xmlns=\"" +
                    kMain + "\" xmlns:r=\"" + kRel +
                    "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                    "mc:Ignorable=\"x14ac\" "
                    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/"
                    "ac\"><dimension ref=\"A1:" +
                    columnName(columns - 1) + std::to_string(rows + 1) +
                    "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
                    "</sheetViews><sheetFormatPr defaultRowHeight=\"16.5\" "
                    "x14ac:dyDescent=\"0.3\"/><sheetData>";
    // Row 0 is the header, so the loop runs rows + 1 times and each row number is r + 1.
    for (long r = 0; r <= rows; ++r) {
        const std::string n = std::to_string(r + 1);
        x += "<row r=\"" + n + "\" spans=\"" + spans + "\" x14ac:dyDescent=\"0.3\">";
        for (int c = 0; c < columns; ++c) {
            const std::string ref = columnName(c) + n;
            if (r == 0) {
                // Header cells are shared strings 열1, 열2 and so on, except the last column, 휴대전화,
                // which the provider's query filters on.
                x += "<c r=\"" + ref + "\" t=\"s\"><v>" +
                     std::to_string(
                         addString(c == columns - 1 ? "휴대전화" : "열" + std::to_string(c + 1))) +
                     "</v></c>";
            } else if (c == 0) {
                x += "<c r=\"" + ref + "\"><v>" + std::to_string(r) + "</v></c>";
            } else if (c == 4 % columns && c != columns - 1) {
                x += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(20000 + r % 20000) +
                     "</v></c>";
            } else {
                long index;
                // Codes and mobiles get a string of their own in every row, so the shared strings
                // grow with the rows. Names cycle through the 64 fixed ones, sexes alternate, and
                // the remaining columns point at the one address.
                if (c == 1)
                    index = addString(std::to_string(100000 + r));
                else if (c == columns - 1) {
                    char mobile[32];
                    // The mobile is 11 characters, past the provider's LEN > 8 test: row 1 gives
                    // 01010000001.
                    std::snprintf(mobile, sizeof mobile, "010%08ld", 10000000 + r % 90000000);
                    index = addString(mobile);
                } else if (c == 2)
                    index = fixed[static_cast<std::size_t>(r % 64)];
                else if (c == 3)
                    index = r % 2 ? male : female;
                else
                    index = address;
                x += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
            }
        }
        x += "</row>";
        // Each buffer goes to its deflater once it passes 1 MiB.
        if (x.size() > (1 << 20)) {
            sheet.data->write(x);
            x.clear();
        }
        if (s.size() > (1 << 20)) {
            strings.data->write(s);
            s.clear();
        }
    }
    x += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
         "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    sheet.data->write(x);
    s += "</sst>";
    strings.data->write(s);
    // These are unpacked sizes. The file size is printed after the zip is written.
    std::printf("%s: %ld rows under the header x %d columns: sheet part %.1f MB, shared strings "
                "%.1f MB (%ld), ",
                fs::path(path).filename().c_str(), rows, columns,
                static_cast<double>(sheet.data->size) / 1e6,
                static_cast<double>(strings.data->size) / 1e6, nextString);
    // The shared strings follow the five frame parts, and the sheet comes last.
    entries.push_back(std::move(strings));
    entries.push_back(std::move(sheet));
    writeZip(path, entries);
    std::printf("file %.1f MB\n", static_cast<double>(fs::file_size(path)) / 1e6);
}

// A sheet of white space between its tags.
void writeBomb(const std::string& path, std::uint64_t bytes, std::optional<std::uint32_t> claim) {
    std::vector<Entry> entries = frame("<styleSheet/>");
    // When claim is set, it replaces the true unpacked size in the sheet's headers.
    Entry sheet{"xl/worksheets/sheet1.xml", std::make_unique<Deflated>(), claim};
    sheet.data->write("<worksheet><sheetData>");
    // Whole 1 MiB blocks are written until at least bytes is reached. 1500 << 20 is exactly 1500
    // blocks, and any remainder would add one more block.
    const std::string block(1 << 20, ' ');
    for (std::uint64_t done = 0; done < bytes; done += block.size())
        sheet.data->write(block);
    sheet.data->write("</sheetData></worksheet>");
    entries.push_back(std::move(sheet));
    writeZip(path, entries);
}

// The provider as the fill uses it: member rows answered by the fill's query; -1 refused.
long providerRows(const std::string& path) {
    // Answers -1 when the workbook does not open and -2 when it opens but the query fails.
    // Otherwise it answers the number of rows whose mobile is longer than 8 characters.
    if (!ExcelFile_ConnectXlsx(path))
        return -1;
    std::string table = ExcelFile_FirstTable(ExcelConn.get());
    long rows = 0;
    try {
        ExcelConn->queryEach("SELECT * From [" + table + "] WHERE LEN([휴대전화]) > 8", {},
                             [&](const Row&) {
                                 ++rows;
                                 return true;
                             });
    } catch (const DbError&) {
        rows = -2;
    }
    ExcelConn.reset();
    return rows;
}

// Counts every cell the reader hands over, header cells included, and keeps nothing.
class CountingSink final : public workbook::CellSink {
public:
    void beginSheet(std::string_view) override {}
    void cell(std::uint32_t, std::uint32_t, std::string_view) override { ++cells; }
    long cells = 0;
};

// Answers -1 when the reader refuses the file, otherwise the cell count.
long readerCells(const std::string& path) {
    CountingSink sink;
    try {
        workbook::readXlsxFile(path, sink);
    } catch (const workbook::WorkbookReadError&) {
        return -1;
    }
    return sink.cells;
}

} // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int columns = argc > 2 ? std::atoi(argv[2]) : 8;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    // Fewer than 2 columns or no rows exit with 2 before anything is written.
    if (columns < 2 || rows < 1)
        return 2;
    // TOLVEX_HOME is set to the build's default program folder only when it is unset or empty.
    if (const char* home = std::getenv("TOLVEX_HOME"); !home || !*home)
        ::setenv("TOLVEX_HOME", TOLVEX_PROGRAM_DIR_DEFAULT, 1);
    // The folder is named by process id, so two runs at once do not share files.
    fs::path dir =
        fs::temp_directory_path() / ("bench_workbook_large_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string members = (dir / "members.xlsx").string();
    writeMembers(members, rows, columns);

    // One table row: each run's seconds and both peaks, plus the count from the last run.
    struct Measure {
        const char* label;
        std::function<long()> read;
        std::vector<double> seconds, self, children;
        long count = 0;
    };
    std::vector<Measure> measures = {
        {"provider (fill's query)", [&] { return providerRows(members); }, {}, {}, {}},
        {"our reader alone", [&] { return readerCells(members); }, {}, {}, {}},
        {"anchor: orcus zip + SAX", [&] { return tightXlsxCells(members); }, {}, {}, {}},
    };
    // Each run reads the provider, then our reader, then the anchor, each in a child of its own,
    // so the readers interleave across runs.
    for (int i = 0; i < runs; ++i)
        for (auto& m : measures) {
            Reading r = readInChild(m.read);
            m.seconds.push_back(r.seconds);
            m.self.push_back(static_cast<double>(r.selfKb));
            m.children.push_back(static_cast<double>(r.childrenKb));
            m.count = r.count;
        }
    std::printf("  %-26s %9s %9s %8s %14s %14s %10s\n", "", "median s", "min s", "x anchor",
                "peak KB", "reader peak KB", "count");
    // The anchor is the last measure. Every median time is divided by its median, so the anchor's
    // own ratio prints as 1.00x.
    const Measure& anchor = measures.back();
    for (const auto& m : measures)
        std::printf("  %-26s %9.3f %9.3f %7.2fx %14.0f %14.0f %10ld\n", m.label, median(m.seconds),
                    minimum(m.seconds), median(m.seconds) / median(anchor.seconds), median(m.self),
                    median(m.children), m.count);
    // The provider passes only with one row per member. The header supplies the column names, and
    // every 11-character mobile passes the filter. The bombs below leave the exit status
    // unchanged.
    int failed = measures[0].count == rows ? 0 : 1;

    struct Bomb {
        const char* name;
        std::uint64_t bytes;
        std::optional<std::uint32_t> claim;
    };
    // The honest and lying bombs both unpack to 1500 MiB, but the lying one states 1 MiB in its
    // headers.
    for (const Bomb& b : {Bomb{"bomb-honest.xlsx", std::uint64_t(1500) << 20, std::nullopt},
                          Bomb{"bomb-lying.xlsx", std::uint64_t(1500) << 20, 1u << 20},
                          Bomb{"largest-part.xlsx", std::uint64_t(760) << 20, std::nullopt}}) {
        const std::string path = (dir / b.name).string();
        writeBomb(path, b.bytes, b.claim);
        // Only the provider reads the bombs. A count of -1 prints refused, and any other count
        // prints opened.
        Reading r = readInChild([&] { return providerRows(path); });
        std::printf("%-18s %7.0f KB file: %s after %.3f s, program peak %ld KB, reader peak %ld "
                    "KB\n",
                    b.name, static_cast<double>(fs::file_size(path)) / 1024.0,
                    r.count == -1 ? "refused" : "opened", r.seconds, r.selfKb, r.childrenKb);
        // Setting BENCH_KEEP keeps the bombs and the folder. Otherwise each bomb is removed once
        // it has been read.
        if (!std::getenv("BENCH_KEEP"))
            fs::remove(path);
    }
    if (std::getenv("BENCH_KEEP"))
        std::printf("kept %s\n", dir.c_str());
    else
        fs::remove_all(dir);
    return failed;
}
