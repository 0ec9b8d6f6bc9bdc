// .xlsx packages built here part by part, their zip entries as a damaged or hostile file may
// have them: read whole or refused, never read short.
#include "pos_sources/workbook/WorkbookData.h"
#include "pos_sources/workbook/XlsxReader.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace tolvex::testing {
namespace {

using workbook::WorkbookReadError;

struct ZipPart {
    ZipPart(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
    std::string name;
    std::string data;
    std::optional<std::uint32_t> claimedSize; // in both headers, instead of the true size
    bool wrongCrc = false;
};

std::string deflated(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip package of deflated parts, as any zip writer lays it out.
std::string zipOf(const std::vector<ZipPart>& parts) {
    std::string zip, directory;
    for (const ZipPart& part : parts) {
        const std::string packed = deflated(part.data);
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(part.data.data()), uInt(part.data.size())));
        if (part.wrongCrc)
            crc ^= 1;
        const auto size = part.claimedSize.value_or(static_cast<std::uint32_t>(part.data.size()));
        std::string fields; // version, flags, method, time, date, CRC, sizes, name length
        put(fields, 20, 2);
        put(fields, 0, 2);
        put(fields, 8, 2);
        put(fields, 0, 4);
        put(fields, crc, 4);
        put(fields, static_cast<std::uint32_t>(packed.size()), 4);
        put(fields, size, 4);
        put(fields, static_cast<std::uint32_t>(part.name.size()), 2);
        const auto offset = static_cast<std::uint32_t>(zip.size());
        put(zip, 0x04034b50, 4);
        zip += fields;
        put(zip, 0, 2);
        zip += part.name + packed;
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        directory += fields;
        put(directory, 0, 2 + 2 + 2 + 2 + 4);
        put(directory, offset, 4);
        directory += part.name;
    }
    const auto start = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, static_cast<std::uint32_t>(parts.size()), 2);
    put(zip, static_cast<std::uint32_t>(parts.size()), 2);
    put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    put(zip, start, 4);
    put(zip, 0, 2);
    return zip;
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string sheetXml(const std::string& rows) {
    return "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// The parts of a workbook of the given sheets' XML, with shared strings and styles when given.
std::vector<ZipPart> workbookParts(const std::vector<std::string>& sheets,
                                   const std::string& sharedStrings = {},
                                   const std::string& styles = {}) {
    std::string list, rels;
    std::vector<ZipPart> parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}};
    for (std::size_t i = 1; i <= sheets.size(); ++i) {
        const std::string n = std::to_string(i);
        list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"s" + n + "\"/>";
        rels += "<Relationship Id=\"s" + n + "\" Type=\"" + kRel +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    if (!sharedStrings.empty())
        rels += "<Relationship Id=\"t\" Type=\"" + kRel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (!styles.empty())
        rels += "<Relationship Id=\"y\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
    parts.push_back({"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                                            "\"><sheets>" + list + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>"});
    if (!sharedStrings.empty())
        parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    if (!styles.empty())
        parts.push_back({"xl/styles.xml", styles});
    for (std::size_t i = 1; i <= sheets.size(); ++i)
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", sheets[i - 1]});
    return parts;
}

std::string inlineRow(std::size_t row, const std::string& text) {
    const std::string r = std::to_string(row);
    return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + text +
           "</t></is></c></row>";
}

ZipPart& partNamed(std::vector<ZipPart>& parts, const std::string& name) {
    for (ZipPart& part : parts)
        if (part.name == name)
            return part;
    throw std::logic_error("no part " + name);
}

// A member sheet of 1,000 rows under its header, each entry's claims checked against what it
// holds: a sheet whose entry claims only its first rows, a wrong CRC-32, a claim past the
// part's end, and a sheet whose XML stops after a row, are damaged, not short.
TEST(XlsxPackage, APartThatDiffersFromItsEntryOrIsCutShortIsRefused) {
    std::string rows = inlineRow(1, "성명");
    std::size_t afterRow501 = 0;
    for (std::size_t r = 2; r <= 1001; ++r) {
        rows += inlineRow(r, "회원" + std::to_string(r));
        if (r == 502)
            afterRow501 = sheetXml("").find("</sheetData>") + rows.size();
    }
    const std::string sheet = sheetXml(rows);
    const std::string sheetPart = "xl/worksheets/sheet1.xml";
    {
        workbook::Workbook whole = workbook::readXlsxBytes(zipOf(workbookParts({sheet})));
        ASSERT_EQ(whole.sheets.at(0).rows().size(), 1001u);
    }
    struct Damage {
        const char* what;
        std::optional<std::uint32_t> claimedSize;
        bool wrongCrc;
        std::string xml;
    };
    const std::vector<Damage> damages = {
        {"entry claims the rows up to 501", static_cast<std::uint32_t>(afterRow501), false, sheet},
        {"entry claims more than the part holds", static_cast<std::uint32_t>(sheet.size() + 10),
         false, sheet},
        {"wrong CRC-32", std::nullopt, true, sheet},
        {"XML stops after a row", std::nullopt, false, sheet.substr(0, afterRow501)},
        {"XML stops inside the sheet's end", std::nullopt, false,
         sheet.substr(0, sheet.size() - std::string("</worksheet>").size())},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<ZipPart> parts = workbookParts({d.xml});
        ZipPart& part = partNamed(parts, sheetPart);
        part.claimedSize = d.claimedSize;
        part.wrongCrc = d.wrongCrc;
        EXPECT_THROW(workbook::readXlsxBytes(zipOf(parts)), WorkbookReadError);
    }
}

// Two entries of one name, in any case: readers that take different ones see different
// workbooks (and a size check could pass over the one that is unpacked).
TEST(XlsxPackage, APackageThatNamesAPartTwiceIsRefused) {
    std::vector<ZipPart> parts = workbookParts({sheetXml(inlineRow(1, "a") + inlineRow(2, "b"))});
    EXPECT_NO_THROW(workbook::readXlsxBytes(zipOf(parts)));
    const std::vector<std::pair<std::string, std::string>> twiceNamed = {
        {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "xl/workbook.xml"},
        {"xl/worksheets/sheet1.xml", "XL/worksheets/Sheet1.xml"},
        {"xl/workbook.xml", "xl/WORKBOOK.xml"},
    };
    for (const auto& [name, again] : twiceNamed) {
        SCOPED_TRACE(again);
        std::vector<ZipPart> twice = parts;
        twice.insert(twice.begin(), partNamed(parts, name));
        twice.front().name = again;
        twice.front().data += " ";
        EXPECT_THROW(workbook::readXlsxBytes(zipOf(twice)), WorkbookReadError);
    }
}

// The package with one name as its central directory spells it changed to another of the
// same length (the directory's CRC-32 covers no name).
std::string renamedInDirectory(std::string zip, const std::string& from, const std::string& to) {
    const std::size_t at = zip.rfind(from);
    if (at == std::string::npos || from.size() != to.size())
        throw std::logic_error("cannot rename " + from);
    zip.replace(at, from.size(), to);
    return zip;
}

// Part names compare case-insensitively: a relationship names a part in any case. A part that
// a relationship names and the package lacks is damage, not an empty part (the other sheets
// would read as if the missing one had no members).
TEST(XlsxPackage, APartARelationshipNamesIsFoundInAnyCaseAndRefusedWhenMissing) {
    const std::string strings = "<sst xmlns=\"" + kMain + "\"><si><t>성명</t></si></sst>";
    const std::string styles =
        "<styleSheet xmlns=\"" + kMain +
        "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>";
    const std::vector<std::string> sheets = {
        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
        sheetXml(inlineRow(1, "회원"))};
    const std::vector<ZipPart> whole = workbookParts(sheets, strings, styles);
    const std::string relsPart = "xl/_rels/workbook.xml.rels";
    const std::string sheet2 = "xl/worksheets/sheet2.xml";
    auto without = [&](const std::string& name) {
        std::vector<ZipPart> parts = whole;
        std::erase_if(parts, [&](const ZipPart& p) { return p.name == name; });
        return zipOf(parts);
    };
    auto withRels = [&](const std::string& from, const std::string& to) {
        std::vector<ZipPart> parts = whole;
        std::string& rels = partNamed(parts, relsPart).data;
        rels.replace(rels.find(from), from.size(), to);
        return parts;
    };
    auto renamed = [&](const std::string& name, const std::string& to) {
        std::vector<ZipPart> parts = whole;
        partNamed(parts, name).name = to;
        return zipOf(parts);
    };

    const std::vector<std::pair<const char*, std::string>> readable = {
        {"as written", zipOf(whole)},
        {"target Sheet2.xml", zipOf(withRels("sheet2.xml", "Sheet2.xml"))},
        {"target /XL/Worksheets/SHEET2.XML",
         zipOf(withRels("worksheets/sheet2.xml", "/XL/Worksheets/SHEET2.XML"))},
        {"entry XL/Worksheets/Sheet2.xml", renamed(sheet2, "XL/Worksheets/Sheet2.xml")},
        {"entry xl/SharedStrings.xml", renamed("xl/sharedStrings.xml", "xl/SharedStrings.xml")},
    };
    for (const auto& [what, zip] : readable) {
        SCOPED_TRACE(what);
        using Rows = std::vector<std::vector<workbook::CellText>>;
        std::vector<Rows> read;
        try {
            workbook::Workbook book = workbook::readXlsxBytes(zip);
            for (auto& sheet : book.sheets)
                read.push_back(sheet.rows());
        } catch (const WorkbookReadError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(read, (std::vector<Rows>{{{"성명"}}, {{"회원"}}}));
    }

    const std::string zip = zipOf(whole);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"no sheet2 entry", without(sheet2)},
        {"no sharedStrings entry", without("xl/sharedStrings.xml")},
        {"no styles entry", without("xl/styles.xml")},
        {"no workbook entry", without("xl/workbook.xml")},
        {"byte flipped in the directory's name",
         renamedInDirectory(zip, sheet2, "xl/worksheets/sheet2.xmm")},
        {"directory's name in another case than the local header's",
         renamedInDirectory(zip, sheet2, "xl/worksheets/Sheet2.xml")},
    };
    for (const auto& [what, bad] : damaged) {
        SCOPED_TRACE(what);
        EXPECT_THROW(workbook::readXlsxBytes(bad), WorkbookReadError);
    }
}

// Sheets of Excel's most rows read at a member export's width, as Excel writes them (about 36
// bytes a cell, deflated about ten to one); a part past what the reader holds, or one that
// claims more than deflate can pack, is refused before it is unpacked.
TEST(XlsxPackage, APartOfExcelsMostRowsIsReadAndABombIsNot) {
    constexpr std::uint64_t kRows = 1048576;
    for (std::uint64_t columns : {8, 12, 16}) {
        const std::uint64_t size = kRows * (columns * 36 + 60);
        EXPECT_TRUE(workbook::xlsxPartWithinBounds(size / 10, size)) << columns;
    }
    EXPECT_FALSE(workbook::xlsxPartWithinBounds(std::uint64_t(100) << 20, std::uint64_t(4) << 30));
    EXPECT_FALSE(
        workbook::xlsxPartWithinBounds(std::uint64_t(256) << 10, std::uint64_t(600) << 20));
    // Past 256 MiB a part packed more than 100:1 is refused at once; below, deflate's own bound.
    struct Claim {
        std::uint64_t packed, unpacked;
        bool read;
    };
    const std::vector<Claim> claims = {
        {700'000, 750'000'000, false},
        {(std::uint64_t(300) << 20) / 101, std::uint64_t(300) << 20, false},
        {(std::uint64_t(300) << 20) / 99, std::uint64_t(300) << 20, true},
        {std::uint64_t(200) << 10, std::uint64_t(200) << 20, true},
        {std::uint64_t(256) << 10, std::uint64_t(256) << 20, true},
    };
    for (const Claim& c : claims)
        EXPECT_EQ(workbook::xlsxPartWithinBounds(c.packed, c.unpacked), c.read)
            << c.packed << " " << c.unpacked;
}

// Counts the progress calls made before each sheet begins and after the last.
class ProgressSink final : public workbook::CellSink {
public:
    explicit ProgressSink(const std::size_t& calls) : calls_(calls) {}
    void beginSheet(std::string_view) override { atSheet.push_back(calls_); }
    void cell(std::uint32_t, std::uint32_t, std::string_view) override {}
    std::vector<std::size_t> atSheet;

private:
    const std::size_t& calls_;
};

// A reader shows it is getting on while it unpacks and parses the shared strings and every
// sheet, whether or not anything holds the cells.
TEST(XlsxPackage, ProgressComesWhileSharedStringsAndLaterSheetsAreParsed) {
    std::string strings = "<sst xmlns=\"" + kMain + "\">";
    for (int i = 0; i < 150000; ++i)
        strings += "<si><t>회원" + std::to_string(i) + "</t></si>";
    strings += "</sst>";
    std::string later;
    for (int r = 1; r <= 100000; ++r)
        later += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                 "\" t=\"s\"><v>" + std::to_string(r) + "</v></c></row>";
    const std::string small = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    const std::string package = zipOf(workbookParts({small, sheetXml(later)}, strings));

    std::size_t calls = 0;
    workbook::setCellProgress([&calls] { ++calls; });
    ProgressSink sink(calls);
    try {
        workbook::readXlsxBytes(package, sink);
    } catch (...) {
        workbook::setCellProgress({});
        throw;
    }
    workbook::setCellProgress({});
    ASSERT_EQ(sink.atSheet.size(), 2u);
    // 300,000 elements of shared strings and as many of the later sheet, several MB each.
    EXPECT_GE(sink.atSheet[0], 4u);
    EXPECT_GE(calls - sink.atSheet[1], 4u);
}

// A cell of type "d" holds its date as ISO 8601 text: it reads as the number of that date in
// the same format reads.
TEST(XlsxPackage, DateTextCellsReadAsDateNumbersRead) {
    const std::string styles =
        "<styleSheet xmlns=\"" + kMain +
        "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/></numFmts>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/>"
        "<xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    struct DateCase {
        const char* iso;
        int style;
        const char* serial; // the same date as a number
        int numberStyle;
        const char* text;
    };
    const std::vector<DateCase> cases = {
        {"2024-01-05T00:00:00", 1, "45296", 1, "2024-01-05"},
        {"2024-01-05", 1, "45296", 1, "2024-01-05"},
        {"2024-01-05T00:00:00", 0, "45296", 1, "2024-01-05"},
        {"2024-01-05T13:45:30", 0, "45296.5732638889", 2, "2024-01-05 13:45:30"},
        {"2024-01-05T13:45:30", 2, "45296.5732638889", 2, "2024-01-05 13:45:30"},
        {"2024-01-05T13:45:30.000Z", 3, "45296.5732638889", 3, "13:45:30"},
        {"1900-03-01T00:00:00", 1, "61", 1, "1900-03-01"},
        {"1900-02-28", 0, "59", 1, "1900-02-28"},
    };
    std::string rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string r = std::to_string(i + 1);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"d\" s=\"" +
                std::to_string(cases[i].style) + "\"><v>" + cases[i].iso + "</v></c><c r=\"B" + r +
                "\" s=\"" + std::to_string(cases[i].numberStyle) + "\"><v>" + cases[i].serial +
                "</v></c></row>";
    }
    rows += "<row r=\"20\"><c r=\"A20\" t=\"d\"><v>no date</v></c></row>";
    workbook::Workbook book =
        workbook::readXlsxBytes(zipOf(workbookParts({sheetXml(rows)}, {}, styles)));
    const auto read = book.sheets.at(0).rows();
    ASSERT_EQ(read.size(), 20u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(read[i].size(), 2u) << cases[i].iso;
        EXPECT_EQ(read[i][0], std::string(cases[i].text)) << cases[i].iso;
        EXPECT_EQ(read[i][0], read[i][1]) << cases[i].iso;
    }
    EXPECT_EQ(read[19].at(0), "no date");
}

} // namespace
} // namespace tolvex::testing
