#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

// A cell of a test workbook: empty, text, number, or a formula with the result a writer that
// calculates would store.
struct FixtureCell {
    enum class Kind { Empty, Text, Number, Formula } kind = Kind::Empty;
    std::string text;   // text, or the formula without "="
    double number = 0;  // number, or the formula's result
    std::string format; // a number's format code; empty: General

    FixtureCell() = default;
    FixtureCell(const char* t) : kind(Kind::Text), text(t) {}
    FixtureCell(double n) : kind(Kind::Number), number(n) {}
    FixtureCell(std::nullopt_t) {}
    static FixtureCell formatted(double n, std::string code) {
        FixtureCell c(n);
        c.format = std::move(code);
        return c;
    }
    static FixtureCell formula(std::string f, double result) {
        FixtureCell c;
        c.kind = Kind::Formula;
        c.text = std::move(f);
        c.number = result;
        return c;
    }
};

struct FixtureSheet {
    std::string name;
    std::vector<std::vector<FixtureCell>> rows;
    bool chart = false;          // an embedded chart in the sheet (xlwt only)
    bool smallDimension = false; // a DIMENSION record smaller than the cells (xlwt only)
};

using FixtureWorkbook = std::vector<FixtureSheet>;

// The shop's member export: sheet "회원목록" (name in the third column, mobile number in the
// eighth under "휴대전화") and a second sheet "기타".
FixtureWorkbook memberWorkbook();

enum class Writer { Xlwt, Openpyxl, LibXlsxWriter };
const char* writerName(Writer writer);
// Writes the workbook with the writer and answers the file's path (dir/name).
std::string writeWorkbook(const FixtureWorkbook& workbook, Writer writer, const std::string& dir,
                          const std::string& name, bool date1904 = false);

// An .xlsx package of the given sheets, each given by the XML inside its <sheetData> as it
// stands (cells in any order a writer may put them), written with Python's zipfile.
void writeXlsxPackage(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& sheets);

// An .xlsx (libxlsxwriter) of three sheets: "회원목록" (the header "휴대전화" over one
// number), "S" (a header cell and below it one text in rows cells of column A: one shared
// string used rows times) and "작은" (the header "메모" over "x").
void writeRepeatedTextXlsx(const std::string& path, const std::string& text, std::size_t rows);

// A compound file holding the given streams, written with libgsf.
void writeCompoundFile(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& streams);

// BIFF8 records: id, then the data.
std::string biffRecord(unsigned id, const std::string& data);

} // namespace tolvex::testing
