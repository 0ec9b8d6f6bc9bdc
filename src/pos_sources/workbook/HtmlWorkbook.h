#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::workbook {

// What an ".xls" file really holds, by its first bytes. Blank: nothing but white space;
// TablelessMarkup: a tagged text (HTML) that holds no table, so no cells.
enum class WorkbookFileKind {
    CompoundFile,
    OfficeOpenXml,
    Html,
    XmlSpreadsheet,
    Blank,
    TablelessMarkup,
    Other
};
WorkbookFileKind detectWorkbookFileKind(std::string_view bytes);

// The character set of an HTML table saved as a workbook: the one its meta tag names, else
// UTF-8 when the bytes are valid UTF-8, else the Korean code page (CP949). The name as iconv
// knows it.
std::string htmlCharset(std::string_view bytes);

// The HTML as the spreadsheet program must read it so that every cell keeps the text the shop
// sees (leading zeros, dashes): in UTF-8 under a meta tag that says so (the file's own charset
// tags are dropped), and every table cell marked as text. nullopt when the file's character
// set does not convert.
std::optional<std::string> htmlForResave(std::string_view bytes);

} // namespace tolvex::workbook
