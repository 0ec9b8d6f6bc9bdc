/*
 * Counts a workbook's cells by the shortest path the libraries offer, as the anchor the workbook
 * bench measures against. For an .xlsx, the whole file is read into memory, then the
 * shared-strings part is parsed into a vector. After that the first sheet's part is parsed with a
 * handler that looks shared indices up in that vector, so the strings must be parsed first. For an
 * .xls, FreeXL is walked sheet by sheet, row by row and cell by cell. Both readers total the bytes
 * of the contents they touch and answer 0 when that total is 0.
 */
#include "TightReaders.h"

#include <freexl.h>
#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Quiet {
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
};

struct SharedStrings : Quiet {
    std::vector<std::string> strings;
    bool inText = false;
    // Each si opens one new string, so vector index i matches shared index i. The text of every t
    // inside it, rich-text runs included, is appended to that string.
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "si")
            strings.emplace_back();
        inText = e.name == "t";
    }
    void end_element(const orcus::sax::parser_element&) { inText = false; }
    void characters(std::string_view text, bool) {
        if (inText && !strings.empty())
            strings.back() += text;
    }
    void attribute(const orcus::sax::parser_attribute&) {}
};

struct Cells : Quiet {
    const std::vector<std::string>* strings = nullptr;
    long cells = 0;
    std::size_t bytes = 0;
    bool shared = false, inValue = false;
    // Only a t attribute of "s" marks a shared-string cell. The flag stays set until the c closes,
    // so the value inside it sees the flag.
    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "t")
            shared = a.value == "s";
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "c")
            ++cells;
        // A value, or the text of an inline string.
        inValue = e.name == "v" || e.name == "t";
    }
    void end_element(const orcus::sax::parser_element& e) {
        inValue = false;
        if (e.name == "c")
            shared = false;
    }
    // For a shared cell whose value parses as an index inside the vector, the length of the
    // looked-up string is added, so a v of 3 adds the size of string 3. Anything else (a number,
    // an index out of range or inline text) adds its own length.
    void characters(std::string_view text, bool) {
        if (!inValue)
            return;
        std::size_t index = 0;
        if (shared &&
            std::from_chars(text.data(), text.data() + text.size(), index).ec == std::errc() &&
            index < strings->size())
            bytes += (*strings)[index].size();
        else
            bytes += text.size();
    }
};

// An empty part gives a length of 0, so size() - 1 is never taken on zero.
template <typename Handler> void parse(const std::vector<unsigned char>& xml, Handler& handler) {
    // The zip reader ends the bytes with a zero of its own.
    orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()),
                                      xml.empty() ? 0 : xml.size() - 1, handler);
    parser.parse();
}

} // namespace

long tightXlsxCells(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();
    SharedStrings shared;
    {
        // libxlsxwriter's constant-memory mode writes inline strings and no shared ones.
        std::vector<unsigned char> xml;
        if (archive.read_file_entry("xl/sharedStrings.xml", xml))
            parse(xml, shared);
    }
    Cells cells;
    cells.strings = &shared.strings;
    std::vector<unsigned char> xml;
    archive.read_file_entry("xl/worksheets/sheet1.xml", xml);
    parse(xml, cells);
    // Answers 0 when no value or text byte was seen, so the count stands only when cell contents
    // were actually reached.
    return cells.bytes > 0 ? cells.cells : 0;
}

long tightXlsCells(const std::string& path) {
    const void* handle = nullptr;
    // A failed open answers 0 cells.
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK || !handle)
        return 0;
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    long cells = 0;
    std::size_t bytes = 0;
    // Sheets are selected one at a time, and the dimensions read after each selection bound that
    // sheet's row and column loops.
    for (unsigned short s = 0; s < sheets; ++s) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_select_active_worksheet(handle, s);
        freexl_worksheet_dimensions(handle, &rows, &columns);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                // Cells that fail to read or hold nothing are skipped without being counted. Only
                // text cells, plain or shared, add bytes.
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK ||
                    cell.type == FREEXL_CELL_NULL)
                    continue;
                ++cells;
                if (cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT)
                    bytes += std::char_traits<char>::length(cell.value.text_value);
            }
    }
    freexl_close(handle);
    return bytes > 0 ? cells : 0;
}
