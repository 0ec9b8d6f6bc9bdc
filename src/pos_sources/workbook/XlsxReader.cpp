#include "XlsxReader.h"


#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace tolvex::workbook {

namespace {

using Attributes = std::map<std::string, std::string>; // local name -> value

// Collects an element's attributes (the parser reports them before the element itself).
class AttributeCollector {
public:
    void attribute(const orcus::sax::parser_attribute& attr) {
        pending_[std::string(attr.name)] = std::string(attr.value);
    }
    Attributes take() { return std::exchange(pending_, {}); }
    void drop() { pending_.clear(); }

private:
    Attributes pending_;
};

// Base of the part readers: the parser's other calls are of no interest.
struct PartHandler {
    AttributeCollector attributes;
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) { attributes.drop(); }
    void end_declaration(std::string_view) { attributes.drop(); }
    void attribute(const orcus::sax::parser_attribute& attr) { attributes.attribute(attr); }
};

template <typename Handler>
void parsePart(const std::vector<unsigned char>& xml, Handler& handler) {
    if (xml.empty())
        return;
    // The parser looks past the end of a part that is cut short (found by fuzzing): it finds
    // zero bytes there, which no XML holds, and stops with an error.
    constexpr std::size_t kPadding = 64;
    std::string text(xml.size() + kPadding, '\0');
    std::copy(xml.begin(), xml.end(), text.begin());
    orcus::sax_parser<Handler> parser(text.data(), xml.size(), handler);
    parser.parse();
}

struct Relationship {
    std::string type;
    std::string target; // part name, resolved
};

// "/xl/x.xml" or "x.xml" relative to the folder "xl/", "." and ".." resolved.
std::string resolvePart(const std::string& folder, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string folderOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsPartOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + name + ".rels";
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct RelsHandler : PartHandler {
    std::string folder;
    std::map<std::string, Relationship> byId;
    void start_element(const orcus::sax::parser_element& e) {
        Attributes a = attributes.take();
        if (e.name == "Relationship" && a.count("Id") && a.count("Target") &&
            a["TargetMode"] != "External")
            byId[a["Id"]] = {a["Type"], resolvePart(folder, a["Target"])};
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

struct WorkbookHandler : PartHandler {
    std::vector<std::pair<std::string, std::string>> sheets; // name, relationship id
    void start_element(const orcus::sax::parser_element& e) {
        Attributes a = attributes.take();
        if (e.name == "sheet" && a.count("name") && a.count("id"))
            sheets.emplace_back(a["name"], a["id"]);
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

// Text of <t> elements, leaving out phonetic runs (<rPh>).
class TextRuns {
public:
    void start(std::string_view name) {
        if (name == "rPh")
            ++phonetic_;
        else if (name == "t" && phonetic_ == 0)
            inText_ = true;
    }
    void end(std::string_view name) {
        if (name == "rPh" && phonetic_ > 0)
            --phonetic_;
        else if (name == "t")
            inText_ = false;
    }
    void characters(std::string_view text) {
        if (inText_)
            text_ += text;
    }
    std::string take() { return std::exchange(text_, {}); }

private:
    int phonetic_ = 0;
    bool inText_ = false;
    std::string text_;
};

struct SharedStringsHandler : PartHandler {
    std::vector<std::string> strings;
    TextRuns runs;
    void start_element(const orcus::sax::parser_element& e) {
        attributes.drop();
        if (e.name == "si")
            runs.take();
        runs.start(e.name);
    }
    void end_element(const orcus::sax::parser_element& e) {
        runs.end(e.name);
        if (e.name == "si")
            strings.push_back(runs.take());
    }
    void characters(std::string_view text, bool) { runs.characters(text); }
};

// "B12" -> column 1; nullopt when it is no cell address.
std::optional<std::size_t> columnOf(const std::string& ref) {
    std::size_t column = 0, i = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && column <= 16384)
        column = column * 26 + static_cast<std::size_t>(std::toupper(ref[i++]) - 'A' + 1);
    if (i == 0 || column == 0)
        return std::nullopt;
    return column - 1;
}

std::optional<std::size_t> rowOf(const std::string& text) {
    std::size_t row = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (ec != std::errc() || end != text.data() + text.size() || row == 0)
        return std::nullopt;
    return row - 1;
}

class SheetHandler : public PartHandler {
public:
    SheetHandler(WorkbookSheet& sheet, const std::vector<std::string>& strings)
        : sheet_(sheet), strings_(strings) {}

    void start_element(const orcus::sax::parser_element& e) {
        Attributes a = attributes.take();
        if (e.name == "row") {
            auto r = a.count("r") ? rowOf(a["r"]) : std::nullopt;
            row_ = r ? *r : row_ + (started_ ? 1 : 0);
            started_ = true;
            column_ = 0;
            firstInRow_ = true;
        } else if (e.name == "c") {
            auto c = a.count("r") ? columnOf(a["r"]) : std::nullopt;
            column_ = c ? *c : column_ + (firstInRow_ ? 0 : 1);
            firstInRow_ = false;
            type_ = a.count("t") ? a["t"] : "n";
            value_.clear();
            hasValue_ = false;
            runs_.take();
        } else if (e.name == "v") {
            inValue_ = true;
            hasValue_ = true;
        } else {
            runs_.start(e.name);
        }
    }

    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "v") {
            inValue_ = false;
        } else if (e.name == "c") {
            sheet_.set(row_, column_, cellText());
        } else {
            runs_.end(e.name);
        }
    }

    void characters(std::string_view text, bool) {
        if (inValue_)
            value_ += text;
        else
            runs_.characters(text);
    }

private:
    CellText cellText() {
        if (type_ == "inlineStr")
            return runs_.take();
        // A formula without a stored result, or any cell without a value, is empty.
        if (!hasValue_)
            return std::nullopt;
        if (type_ == "s") {
            std::size_t index = 0;
            auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (ec != std::errc() || index >= strings_.size())
                throw WorkbookReadError("bad shared string");
            return strings_[index];
        }
        if (type_ == "str" || type_ == "d")
            return value_;
        if (type_ == "b")
            return booleanText(value_ == "1" || value_ == "true");
        if (type_ == "e")
            return std::nullopt;
        if (value_.empty())
            return std::nullopt;
        double number = 0;
        auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), number);
        if (ec != std::errc() || end != value_.data() + value_.size())
            return value_;
        return numberText(number);
    }

    WorkbookSheet& sheet_;
    const std::vector<std::string>& strings_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    bool started_ = false;
    bool firstInRow_ = true;
    std::string type_;
    std::string value_;
    bool inValue_ = false;
    bool hasValue_ = false;
    TextRuns runs_;
};

std::vector<unsigned char> partBytes(const orcus::zip_archive& archive, const std::string& name) {
    std::vector<unsigned char> bytes;
    if (!archive.read_file_entry(name, bytes))
        bytes.clear();
    return bytes;
}

std::map<std::string, Relationship> relationshipsOf(const orcus::zip_archive& archive,
                                                    const std::string& part) {
    RelsHandler rels;
    rels.folder = folderOf(part);
    parsePart(partBytes(archive, relsPartOf(part)), rels);
    return rels.byId;
}

Workbook readPackage(const orcus::zip_archive& archive) {
    std::string workbookPart;
    for (const auto& [id, rel] : relationshipsOf(archive, ""))
        if (endsWith(rel.type, "/officeDocument"))
            workbookPart = rel.target;
    if (workbookPart.empty())
        throw WorkbookReadError("no workbook part");
    WorkbookHandler workbook;
    parsePart(partBytes(archive, workbookPart), workbook);
    auto rels = relationshipsOf(archive, workbookPart);

    SharedStringsHandler shared;
    for (const auto& [id, rel] : rels)
        if (endsWith(rel.type, "/sharedStrings"))
            parsePart(partBytes(archive, rel.target), shared);

    Workbook result;
    for (const auto& [name, id] : workbook.sheets) {
        auto rel = rels.find(id);
        // Chart sheets and dialog sheets are no tables.
        if (rel == rels.end() || !endsWith(rel->second.type, "/worksheet"))
            continue;
        WorkbookSheet sheet;
        sheet.name = name;
        SheetHandler handler(sheet, shared.strings);
        parsePart(partBytes(archive, rel->second.target), handler);
        result.sheets.push_back(std::move(sheet));
    }
    if (result.sheets.empty())
        throw WorkbookReadError("no worksheet");
    return result;
}

} // namespace

Workbook readXlsxBytes(std::string_view bytes) {
    try {
        orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
        orcus::zip_archive archive(&stream);
        archive.load();
        return readPackage(archive);
    } catch (const WorkbookReadError&) {
        throw;
    } catch (const std::exception& e) {
        throw WorkbookReadError(e.what());
    }
}

Workbook readXlsxFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw WorkbookReadError("cannot open the file");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readXlsxBytes(bytes);
}

} // namespace tolvex::workbook
