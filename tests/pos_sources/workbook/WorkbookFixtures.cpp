/*
 * Builds workbook files for the tests, either from in-memory FixtureWorkbook descriptions or from
 * raw parts: .xlsx packages, compound files and BIFF records. libxlsxwriter writes directly in
 * this process. The other writers get a JSON layout written beside the target file, which a Python
 * script under the source directory turns into the workbook. writeXlsxPackage leaves each sheet's
 * XML and name in side files, and a generated zipfile script assembles them into a package.
 * writeCompoundFile puts named streams into a compound file with libgsf, and biffRecord frames
 * data as one record.
 */
#include "WorkbookFixtures.h"

#include "JetFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace tolvex::testing {

namespace {

// The environment variable takes precedence over the built-in default when it is set.
std::string sourceDir() {
    const char* dir = std::getenv("TOLVEX_SOURCE_DIR");
    return dir ? dir : TOLVEX_SOURCE_DIR_DEFAULT;
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The unsigned cast keeps UTF-8 bytes (0x80 and up, negative as a signed char) from
        // counting as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Seventeen significant digits let the script read back the same double; 1012345678 prints as
// "1012345678" and 1.5 as "1.5".
std::string jsonNumber(double n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", n);
    return buffer;
}

// Each cell becomes one JSON value. Empty gives null, text gives a string, and a number gives a
// bare number when it has no format code, or {"number", "format"} when it does. A formula gives
// {"formula", "value"}, carrying the result a calculating writer would store.
std::string layoutJson(const FixtureWorkbook& workbook, bool date1904) {
    std::string json =
        std::string("{\"date1904\": ") + (date1904 ? "true" : "false") + ", \"sheets\": [";
    for (std::size_t s = 0; s < workbook.size(); ++s) {
        json += (s ? ", " : "") + std::string("{\"name\": ") + jsonText(workbook[s].name) +
                ", \"chart\": " + (workbook[s].chart ? "true" : "false") +
                ", \"small_dimension\": " + (workbook[s].smallDimension ? "true" : "false") +
                ", \"rows\": [";
        for (std::size_t r = 0; r < workbook[s].rows.size(); ++r) {
            // A separator goes before each row except the first; the cells in the loop below
            // follow the same pattern.
            json += r ? ", [" : "[";
            for (std::size_t c = 0; c < workbook[s].rows[r].size(); ++c) {
                const auto& cell = workbook[s].rows[r][c];
                json += c ? ", " : "";
                switch (cell.kind) {
                case FixtureCell::Kind::Empty:
                    json += "null";
                    break;
                case FixtureCell::Kind::Text:
                    json += jsonText(cell.text);
                    break;
                case FixtureCell::Kind::Number:
                    json += cell.format.empty()
                                ? jsonNumber(cell.number)
                                : "{\"number\": " + jsonNumber(cell.number) +
                                      ", \"format\": " + jsonText(cell.format) + "}";
                    break;
                case FixtureCell::Kind::Formula:
                    json += "{\"formula\": " + jsonText(cell.text) +
                            ", \"value\": " + jsonNumber(cell.number) + "}";
                    break;
                }
            }
            json += "]";
        }
        json += "]}";
    }
    return json + "]}";
}

// ASSERT_ macros only return from this void helper, so a failure here is recorded in the test
// while writeWorkbook still returns the path.
void writeWithLibXlsxWriter(const FixtureWorkbook& workbook, const std::string& path) {
    lxw_workbook* book = workbook_new(path.c_str());
    ASSERT_NE(book, nullptr);
    for (const auto& sheet : workbook) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.c_str());
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const auto& cell = sheet.rows[r][c];
                auto row = static_cast<lxw_row_t>(r);
                auto col = static_cast<lxw_col_t>(c);
                switch (cell.kind) {
                case FixtureCell::Kind::Empty:
                    break;
                case FixtureCell::Kind::Text:
                    worksheet_write_string(ws, row, col, cell.text.c_str(), nullptr);
                    break;
                // Each formatted cell gets its own format object from the workbook. A cell with an
                // empty code is written without a format, which means General.
                case FixtureCell::Kind::Number: {
                    lxw_format* format = nullptr;
                    if (!cell.format.empty()) {
                        format = workbook_add_format(book);
                        format_set_num_format(format, cell.format.c_str());
                    }
                    worksheet_write_number(ws, row, col, cell.number, format);
                    break;
                }
                case FixtureCell::Kind::Formula:
                    // FixtureCell keeps the formula without "=", so it is added here. The number
                    // is stored as the formula's cached result.
                    worksheet_write_formula_num(ws, row, col, ("=" + cell.text).c_str(), nullptr,
                                                cell.number);
                    break;
                }
            }
    }
    // The file is written at close, and only here are write errors reported.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

} // namespace

// The member sheet mixes the cell kinds the reader must handle. Mobile numbers appear as text, as
// a plain number, as a formula and as a 14-digit number; there is also a short number, a row
// without a name, and a fraction (1.5) in the fifth column.
FixtureWorkbook memberWorkbook() {
    using C = FixtureCell;
    // std::nullopt converts through FixtureCell(std::nullopt_t) into an Empty cell.
    const auto empty = std::nullopt;
    FixtureSheet members{
        "회원목록",
        {
            {"번호", "회원코드", "성명", "성별", "비율", "전화번호", "주소", "휴대전화"},
            {1.0, "0001", "홍길동", "남", empty, "02-123-4567", "서울시", "01012345678"},
            {2.0, "0002", "김철수", "남", empty, empty, empty, 1012345678.0},
            {3.0, "0003", "이영희", "여", empty, empty, empty, "010-1234-5678"},
            {4.0, "0004", empty, empty, empty, empty, empty, "01098765432"},
            {5.0, "0005", "박", "여", empty, empty, empty, empty},
            {6.0, "0006", "최", "남", empty, empty, empty, "0101234"},
            {7.0, "0007", "정", "여", empty, empty, empty,
             C::formula("1012340000+5678", 1012345678)},
            {8.0, "0008", "강", "남", 1.5, empty, empty, 12345678901234.0},
        }};
    FixtureSheet other{"기타", {{"a", "b"}, {"x", 2.0}}};
    return {members, other};
}

// The returned name is passed to the Python script as its writer argument.
const char* writerName(Writer writer) {
    switch (writer) {
    case Writer::Xlwt:
        return "xlwt";
    case Writer::Openpyxl:
        return "openpyxl";
    case Writer::LibXlsxWriter:
        return "libxlsxwriter";
    }
    // This line is reached only for a value outside the three enumerators.
    return "";
}

// The result is always dir + "/" + name. date1904 reaches only the JSON layout, so the
// libxlsxwriter branch ignores it.
std::string writeWorkbook(const FixtureWorkbook& workbook, Writer writer, const std::string& dir,
                          const std::string& name, bool date1904) {
    const std::string file = dir + "/" + name;
    if (writer == Writer::LibXlsxWriter) {
        writeWithLibXlsxWriter(workbook, file);
        return file;
    }
    // The layout stays on disk as name + ".json" next to the workbook.
    const std::string layout = file + ".json";
    writeBytes(layout, layoutJson(workbook, date1904));
    // The script receives the layout path, the output path and the writer name, each single-quoted
    // for the shell.
    runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/tools/workbook_writer.py' '" + layout +
               "' '" + file + "' " + writerName(writer));
    return file;
}

// Sheet i is numbered from 1 and becomes two side files. For example, two sheets give path.sheet1,
// path.sheet1.name, path.sheet2 and path.sheet2.name, which the script reads back by count.
void writeXlsxPackage(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& sheets) {
    std::string names, data;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string part = path + ".sheet" + std::to_string(i + 1);
        writeBytes(part, sheets[i].second);
        writeBytes(part + ".name", sheets[i].first);
    }
    const std::string script = path + ".py";
    // The script writes root relationships pointing at xl/workbook.xml and one xl/sheetN.xml per
    // sheet, wrapping the given XML in sheetData. It then writes workbook.xml, listing each sheet
    // with r:id sN, and the workbook relationships mapping sN to sheetN.xml. Names and data go
    // into the XML as they stand.
    writeBytes(script,
               "import sys, zipfile\n"
               "path, count = sys.argv[1], int(sys.argv[2])\n"
               "ns = 'http://schemas.openxmlformats.org/'\n"
               "rel = ns + 'officeDocument/2006/relationships'\n"
               "z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
               "z.writestr('_rels/.rels', '<Relationships><Relationship Id=\"r1\" Type=\"' + "
               "rel + '/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>')\n"
               "sheets, rels = '', ''\n"
               "for i in range(1, count + 1):\n"
               "    name = open(path + '.sheet%d.name' % i, encoding='utf-8').read()\n"
               "    data = open(path + '.sheet%d' % i, encoding='utf-8').read()\n"
               "    sheets += '<sheet name=\"%s\" sheetId=\"%d\" r:id=\"s%d\"/>' % (name, i, i)\n"
               "    rels += '<Relationship Id=\"s%d\" Type=\"%s/worksheet\" "
               "Target=\"sheet%d.xml\"/>' % (i, rel, i)\n"
               "    z.writestr('xl/sheet%d.xml' % i, '<worksheet xmlns=\"' + ns + "
               "'spreadsheetml/2006/main\"><sheetData>' + data + '</sheetData></worksheet>')\n"
               "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"' + rel + '\"><sheets>' + "
               "sheets + '</sheets></workbook>')\n"
               "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships>' + rels + "
               "'</Relationships>')\n"
               "z.close()\n");
    // The count must match the number of side files written above, because the script opens that
    // many.
    runCommand("/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(sheets.size()));
}

// The member sheet comes first, so it is the workbook's first table; "S" and "작은" follow in that
// order.
void writeRepeatedTextXlsx(const std::string& path, const std::string& text, std::size_t rows) {
    lxw_workbook* book = workbook_new(path.c_str());
    ASSERT_NE(book, nullptr);
    lxw_worksheet* member = workbook_add_worksheet(book, "회원목록");
    worksheet_write_string(member, 0, 0, "휴대전화", nullptr);
    worksheet_write_string(member, 1, 0, "01012345678", nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "S");
    worksheet_write_string(sheet, 0, 0, "a", nullptr);
    // Row 0 holds the header "a", so the text fills rows 1 through rows, which is rows cells in
    // all.
    for (std::size_t r = 1; r <= rows; ++r)
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), 0, text.c_str(), nullptr);
    lxw_worksheet* small = workbook_add_worksheet(book, "작은");
    worksheet_write_string(small, 0, 0, "메모", nullptr);
    worksheet_write_string(small, 1, 0, "x", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

void writeCompoundFile(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& streams) {
    GError* error = nullptr;
    GsfOutput* output = gsf_output_stdio_new(path.c_str(), &error);
    ASSERT_NE(output, nullptr);
    GsfOutfile* file = gsf_outfile_msole_new(output);
    for (const auto& [name, bytes] : streams) {
        // FALSE makes each child a stream rather than a storage, placed at the root of the
        // compound file.
        GsfOutput* stream = gsf_outfile_new_child(file, name.c_str(), FALSE);
        gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        gsf_output_close(stream);
        g_object_unref(stream);
    }
    // Closing the compound file closes the file under it.
    gsf_output_close(GSF_OUTPUT(file));
    // Both objects were created in this function, so each releases its own single reference, the
    // outfile before the output under it.
    g_object_unref(file);
    g_object_unref(output);
}

// The record header is the id and then the data size, each as two little-endian bytes, followed by
// the data. For example, id 0x000A with empty data gives the bytes 0A 00 00 00.
std::string biffRecord(unsigned id, const std::string& data) {
    std::string out;
    out += static_cast<char>(id & 0xFF);
    out += static_cast<char>((id >> 8) & 0xFF);
    out += static_cast<char>(data.size() & 0xFF);
    out += static_cast<char>((data.size() >> 8) & 0xFF);
    return out + data;
}

} // namespace tolvex::testing
