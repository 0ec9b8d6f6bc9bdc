/*
 * Sorts an ".xls" file's bytes by what they really hold, finds the character set of an HTML table
 * saved as a workbook, and rewrites such HTML in UTF-8 with every table cell marked as text. Tags
 * are scanned by hand: tagName and tagEnd give a tag's name and end, and charsetOfMeta and
 * declaredCharset take the first meta tag that names a charset. htmlCharset picks the set, and
 * htmlForResave converts from it before it rewrites the tags.
 */
#include "pos_sources/workbook/HtmlWorkbook.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>

namespace tolvex::workbook {

namespace {

// The UTF-8 byte order mark: htmlCharset takes it as UTF-8 before any meta tag is read.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A text number format on the cell: LibreOffice then takes the cell's text as it stands.
constexpr std::string_view kTextCell = " sdnum=\"1042;0;@\"";
// Put in front of every rewritten file, in place of the charset meta tags it drops.
constexpr std::string_view kUtf8Meta =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view withoutBom(std::string_view bytes) {
    return startsWith(bytes, kUtf8Bom) ? bytes.substr(kUtf8Bom.size()) : bytes;
}

// The tag's name, lower-cased, for the tag starting at `at` ('<').
std::string tagName(std::string_view text, std::size_t at) {
    // A closing tag such as "</td>" gets an empty name, since '/' stops the scan; "<TD class=x>"
    // gives "td".
    std::size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == ':' || text[end] == '-'))
        ++end;
    return lower(text.substr(at + 1, end - at - 1));
}

// End of the tag starting at `at`: one past its '>', quotes respected.
std::size_t tagEnd(std::string_view text, std::size_t at) {
    // A '>' inside a quoted attribute value does not end the tag; an unclosed tag runs to the end
    // of the text.
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return text.size();
}

std::string charsetOfMeta(std::string_view tag) {
    std::string low = lower(tag);
    std::size_t at = low.find("charset");
    if (at == std::string::npos)
        return {};
    // Skips the 7 letters of "charset", then spaces, '=' and quotes: content="text/html;
    // charset=euc-kr" gives "euc-kr".
    at += 7;
    while (at < low.size() && (low[at] == ' ' || low[at] == '='))
        ++at;
    while (at < low.size() && (low[at] == '"' || low[at] == '\''))
        ++at;
    std::size_t end = at;
    while (end < low.size() &&
           (std::isalnum(static_cast<unsigned char>(low[end])) || low[end] == '-' ||
            low[end] == '_' || low[end] == ':' || low[end] == '.'))
        ++end;
    return low.substr(at, end - at);
}

std::string declaredCharset(std::string_view text) {
    // A meta tag that names no charset is passed over; the first one that names one wins.
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (tagName(text, at) == "meta") {
            std::string charset = charsetOfMeta(text.substr(at, tagEnd(text, at) - at));
            if (!charset.empty())
                return charset;
        }
    }
    return {};
}

bool isKoreanCharset(const std::string& charset) {
    static const char* const names[] = {"euc-kr", "euckr",  "ks_c_5601-1987", "ks_c_5601",
                                        "cp949",  "ms949",  "windows-949",    "x-windows-949",
                                        "uhc",    "korean", "csEUCKR"};
    // Each name is lower-cased before the compare, so "csEUCKR" matches a declared "cseuckr".
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return charset == lower(name); });
}

} // namespace

WorkbookFileKind detectWorkbookFileKind(std::string_view bytes) {
    if (startsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WorkbookFileKind::CompoundFile;
    if (startsWith(bytes, "PK\x03\x04"))
        return WorkbookFileKind::OfficeOpenXml;
    std::string_view text = withoutBom(bytes);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return WorkbookFileKind::Blank;
    if (text[first] != '<')
        return WorkbookFileKind::Other;
    // Only the first 64 KiB is searched for the spreadsheet namespace, but the whole text for
    // "<table".
    std::string head = lower(text.substr(0, 65536));
    if (head.find("urn:schemas-microsoft-com:office:spreadsheet") != std::string::npos &&
        head.find("<workbook") != std::string::npos)
        return WorkbookFileKind::XmlSpreadsheet;
    if (lower(text).find("<table") != std::string::npos)
        return WorkbookFileKind::Html;
    return WorkbookFileKind::TablelessMarkup;
}

std::string htmlCharset(std::string_view bytes) {
    if (startsWith(bytes, kUtf8Bom))
        return "UTF-8";
    std::string declared = declaredCharset(bytes);
    // Undeclared: bytes that are valid UTF-8 are read as UTF-8, anything else as the Korean code
    // page.
    if (declared.empty())
        return isValidUtf8(bytes) ? "UTF-8" : kKoreanCodePage;
    if (isKoreanCharset(declared))
        return kKoreanCodePage;
    if (declared == "utf-8" || declared == "utf8")
        return "UTF-8";
    // Any other name goes to iconv lower-cased, as declared.
    return declared;
}

std::optional<std::string> htmlForResave(std::string_view bytes) {
    std::string charset = htmlCharset(bytes);
    std::string text;
    if (charset == "UTF-8") {
        text = std::string(withoutBom(bytes));
    } else {
        auto converted = convertEncoding(bytes, charset.c_str(), "UTF-8");
        if (!converted)
            return std::nullopt;
        text = std::move(*converted);
    }
    std::string out(kUtf8Meta);
    // An eighth extra leaves room for the attributes inserted into the cells.
    out.reserve(text.size() + text.size() / 8);
    std::size_t copied = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        // A comment is skipped whole, so tags inside it stay unchanged; an unclosed one ends the
        // scan and the rest is copied as it stands.
        if (text.compare(at, 4, "<!--") == 0) {
            std::size_t end = text.find("-->", at + 4);
            if (end == std::string::npos)
                break;
            // Points at the comment's closing '>', so the next search starts after it.
            at = end + 2;
            continue;
        }
        std::string name = tagName(text, at);
        std::size_t end = tagEnd(text, at);
        std::string_view tag(text.data() + at, end - at);
        if (name == "meta" && !charsetOfMeta(tag).empty()) {
            out.append(text, copied, at - copied);
            copied = end;
        } else if ((name == "td" || name == "th") &&
                   lower(tag).find("sdnum") == std::string::npos) {
            // Inserts the attribute right after the name: "<td class=x>" becomes "<td sdnum=…
            // class=x>". Cells that already carry an sdnum keep their own.
            out.append(text, copied, at + 1 + name.size() - copied);
            out += kTextCell;
            copied = at + 1 + name.size();
        }
        // Resumes at the tag's last character, so a '<' inside an attribute value is never taken
        // for a tag; the loop's +1 then steps past it.
        at = std::max(at, end) - 1;
        if (end >= text.size())
            break;
    }
    // Copies everything after the last dropped or changed tag.
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace tolvex::workbook
